/*
 * Carries the program from process entry to its exit code. TvnMain settles the working folder and
 * may end early once a file has been passed on; otherwise RunProgram does start-up in two halves,
 * before and after the window is made, then the main loop, then ShutDown. A start-up step that
 * fails shows its message and reports by return value, which ends the run with exit code 1. The
 * order matters, because later steps read globals filled by earlier ones, chiefly Config,
 * StartMode, UiTexts and the window size. ShutDown writes the settings back, except after a replay
 * check.
 */
#include "core/program/startup.h"
#include "core/program/services.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/fixed_math.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/grip_curves.h"
#include "core/base/log.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "core/program/command_line.h"
#include "core/program/control_inputs.h"
#include "core/program/controllers.h"
#include "core/program/hand_over.h"
#include "core/program/head_tracker.h"
#include "core/program/main_loop.h"
#include "core/program/settings_files.h"
#include "core/program/window.h"
#include "core/program/working_folder.h"
#include "external/external.h"
#include "net/downloads.h"
#include "net/net.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/native_window.h"
#include "platform/process.h"
#include "platform/time.h"
#include "presentation/humans.h"
#include "presentation/presentation.h"
#include "race/spr_replay.h"
#include "render/colour.h"
#include "render/custom_view.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/mesh_object.h"
#include "render/model/car_models.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/texture.h"
#include "render/view.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "ui/charset.h"
#include "ui/input_method.h"
#include "ui/keyboard_layout.h"
#include "ui/screen.h"
#include "ui/ui.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/draw/world_draw.h"
#include "world/world.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The callers' "if (int r = ...)" tests and RunProgram's test of failed take a non-zero value as
// the sign to stop, so this must not become 0.
constexpr int StartupFailed = 1;

// Set at program start; the first controller start loads the assignments.
bool configurationPending = true;

// Shared by the two data folder warnings; the caption passed beside it tells which step failed.
const char* const InstallText = "Is TVN correctly installed on a hard drive?";

// Returns the code so that a caller can show the message and leave in one statement. CheckTimer
// drops the value and returns false instead.
int Fail(const char* text) {
    ShowErrorBox(text);
    return StartupFailed;
}

int FailWarning(const char* text, const char* caption) {
    ShowWarningBox(text, caption);
    return StartupFailed;
}

// The prefix comes from UiTexts, so ResetUiTexts has to run before a caller gets here. A message
// longer than 255 characters is cut by snprintf.
int FailMissingFile(const char* path) {
    char text[256];
    snprintf(text, sizeof text, "%s %s", UiTexts[TX_3a_cnocolon], ShownPath(path).c_str());
    return Fail(text);
}

// Asks for the shortest period the timer offers, but not less than 1 ms: a reported minimum of 0
// or 1 asks for 1, a minimum of 5 asks for 5.
bool CheckTimer() {
    platform::TimerCaps caps;
    if (!platform::GetTimerCaps(caps)) {
        Fail("Could not get timer info");
        return false;
    }
    LogPrintf("timer resolution %d ms", int(caps.minPeriod));
    if (!platform::BeginTimerPeriod(std::max(1u, caps.minPeriod))) {
        Fail("Could not set time period");
        return false;
    }
    return true;
}

// LoadConfig derives the default window from the desktop size, so GetDesktopSize must have filled
// DesktopWidth and DesktopHeight first. The command line is parsed after this and so works on top
// of the loaded values.
void ReadConfiguration() {
    LogLine("read config");
    ResetScriptFontWeights();
    LoadConfig(DesktopWidth, DesktopHeight);
    CardConfigRead();
    LoadInterfaceConfig();
    ReadUpdateConfig();
    DefaultPlayerProfile();
    DetectLanguageFlag();
}

// The data folder must take a new file; its write time is the start stamp.
bool CheckDataFolderWritable() {
    const char* testFile = "data\\file.fl";
    platform::RemoveFile(testFile); // left behind by a run that stopped here
    if (!platform::CreateNewFile(testFile)) {
        FailWarning(InstallText, "Could not write to data folder");
        return false;
    }
    Timing.StartTimeMinutes = GetFileMinutes(testFile); // the scale of every file time
    platform::RemoveFile(testFile);
    return true;
}

// Default skins of the helmet and the 20 cars, and the cars' engine files.
int CheckDefaultFiles() {
    char path[128];
    // Row -1 stands for the helmet, which has a skin but no engine file; with 20 cars the loop
    // makes 21 passes.
    for (int row = -1; row < CarCount; ++row) {
        const char* code = row < 0 ? HelmetCode : CarNameTable[row].code;
        snprintf(path, sizeof path, "data\\skins_dds\\%s_%s.dds", code, "DEFAULT");
        if (!platform::FileExists(path)) {
            snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", code, "DEFAULT");
            // The path now holds the .jpg name, so the message names that file, although a .dds
            // skin would have been accepted as well.
            if (!platform::FileExists(path)) return FailMissingFile(path);
        }
        if (row < 0) continue;
        snprintf(path, sizeof path, "data\\engine\\%s_default.eng", code);
        if (!platform::FileExists(path)) return FailMissingFile(path);
    }
    return 0;
}

int InitRenderDevice() {
    LogLine("preinit d3d");
    int result = DevInit(true, Config.zbdSelect, Config.adapterSelect);
    // The value -2 has its own message and must be tested before the general negative case, which
    // would catch it too.
    if (result == -2)
        return FailWarning("Probable error in graphics driver",
                           "Could not detect any suitable screen modes");
    if (result < 0)
        return FailWarning("DirectX 8.1 or later is required", "Could not initialise D3D");
    // A windowed start is kept only when CheckWindowedMode returns 0; otherwise this run goes on
    // in full screen.
    if (Config.startWindowed && CheckWindowedMode() != 0) Config.startWindowed = 0;
    // Copies the render device's depth choice back, so that later readers of Config see that value
    // and not just what was asked for.
    Config.zbdSelect = RenderDev.depthPreference;
    if (AdapterInUse().optionalFeature) Config.simpleTrack = 0;
    return 0;
}

// Stops at the first folder for which EnsureDataFolder returns non-zero; the folders handled
// before it stay.
int CreateDataFolders() {
    // The last two hold the saved setups and colours.
    static const char* const folders[] = {"spr",       "mpr",     "knw",     "raf",   "layout",
                                          "skins_dds", "skins_x", "skins_y", "views", "shots",
                                          "grids",     "setups",  "colours"};
    for (const char* f : folders)
        if (EnsureDataFolder(f) != 0)
            return FailWarning(InstallText, "Could not create a data folder");
    return 0;
}

// Keeps 128 pixels of the desktop's width and 96 of its height free: on a 1920 x 1080 desktop a
// size of 1920 x 1080 becomes 1792 x 984, while 800 x 600 stays. In full screen, or when the
// desktop size is zero or less, both values are left alone.
void LimitWindowToDesktop(int& width, int& height) {
    if (!Config.startWindowed || DesktopWidth <= 0 || DesktopHeight <= 0) return;
    width = std::min(width, DesktopWidth - 128);
    height = std::min(height, DesktopHeight - 96);
}

// A configured site must exist, with a configuration, direction and light
// scheme it offers.
void CheckTrackSelection() {
    int site = FindTrackSite(SelectedTrack.mapName);
    if (site < 0) {
        ResetTrackSelection();
        return;
    }
    const TrackSiteRow& row = TrackSites[site];
    // Configurations count from 1 and light schemes from 0: with 2 configurations a 3 becomes 1,
    // with 4 schemes a 4 becomes 0. The configuration is corrected before the direction is
    // checked, because it is the index into reversible.
    if (SelectedTrack.config > row.configCount) SelectedTrack.config = 1;
    if (SelectedTrack.flip && !row.reversible[SelectedTrack.config - 1]) SelectedTrack.flip = 0;
    if (SelectedTrack.lighting >= row.schemeCount) SelectedTrack.lighting = 0;
}

// Rounding to nearest and no trapped exceptions, whatever a library left set.
void ResetFloatingPoint() {
    std::fesetenv(FE_DFL_ENV);
}

// The car models load near the end of StartAfterWindow, when graphics, humans and font are already
// there. They are released here because RunProgram, on a failed start, does no more than destroy
// the window.
void ReleaseAfterObjectFailure() {
    KillGraphics();
    FreeHumans(&Humans);
    FreeCharacterSet();
}

int LoadDefaultCarModels() {
    LogLine("load objects");
    // A null result means success; otherwise the result is the path shown in the message.
    if (const char* missing = LoadCarModels()) {
        ReleaseAfterObjectFailure();
        return FailMissingFile(missing);
    }
    return 0;
}

// Steps up to the window: configuration, command line, checks of the data
// folder, the render device and the display mode.
int StartUpToWindow(const std::string& commandLine) {
    InstallServices();
    ResetInputState();
    ResetGameState();
    MessagesReset();
    ClearDebugLog();
    platform::GetDesktopSize(nullptr, DesktopWidth, DesktopHeight);
    LogVersion();

    if (!CheckTimer()) return StartupFailed;
    ReadConfiguration();
    FillClockAdjustPeriods();
    ResetUiTexts();
    SetDefaultPathTemplates();

    LogLine("get command line");
    LoadViews();
    // When HandOverKind is already set, the command line is not parsed as options. Results of the
    // parse arrive through StartMode, which is why the error mode is tested separately below.
    if (HandOverKind == kHandOverNone && !commandLine.empty())
        ParseCommandLine(commandLine.c_str());
    if (StartMode.mode == kStartError) return Fail(StartMode.errorText);
    // Without graphics neither InitRenderDevice nor ChooseDisplayMode runs, so there is no
    // full-screen mode to start in.
    if (!StartMode.graphics) Config.startWindowed = 1;

    if (!CheckDataFolderWritable()) return StartupFailed;
    if (int r = CheckDefaultFiles()) return r;
    if (StartMode.graphics)
        if (int r = InitRenderDevice()) return r;
    if (int r = CreateDataFolders()) return r;
    StartHandOverListener();
    if (Player.name[0]) LoadPlayerProfile(1);

    // Without graphics the size stays 0 x 0, as LimitWindowToDesktop takes the smaller value;
    // CreateMainWindow then uses a fixed size of its own.
    WindowWidth = WindowHeight = 0;
    if (StartMode.graphics) {
        ChooseDisplayMode();
        WindowWidth = Config.screenInfo.width;
        WindowHeight = Config.screenInfo.height;
    } else {
        Config.fullScreenModeIndex = 0;
    }
    LimitWindowToDesktop(WindowWidth, WindowHeight);
    // The invisible dedicated mode goes on without a window, so later code has to test MainWindow
    // before using it. The size must be settled above this line, since SetWindowMode reads it when
    // placing a full-screen window.
    if (StartMode.dedicated != kDedicatedInvisible && !CreateMainWindow(!StartMode.graphics))
        return Fail("Could not create window");
    return 0;
}

// A stored window the device cannot be made for gives way to the default
// window, so that one bad rectangle does not stop every later start.
bool RetryInDefaultWindow() {
    // A retry is worth making only for a framed window whose stored rectangle differs from the
    // default. When UseDefaultWindow changes nothing, a second try would just repeat the first.
    if (Config.startWindowed != 1 || !UseDefaultWindow(DesktopWidth, DesktopHeight)) return false;
    LogLine("default window");
    // SetWindowMode also takes WindowWidth and WindowHeight from the new rectangle, so ScreenArea
    // has to be filled after it and before the second InitGraphics.
    SetWindowMode();
    ScreenArea = {uint32_t(WindowWidth), uint32_t(WindowHeight)};
    return InitGraphics() != 0;
}

// Steps from the window to the first screen.
int StartAfterWindow() {
    InitMessagePalette();
    InitCrcTable();
    if (!StartMode.graphics) InitHostWindowText();
    InitDownloadLocks();
    InstallDownloadServices();
    InitConnectionLock();

    LogLine("load bans");
    LoadBans();
    LogLine("load font");
    if (!LoadCharacterSet("data\\abc\\tvn.abc")) return Fail("Could not load font");

    if (MainWindow && !StartMode.graphics) DrawHostWindow();

    if (StartMode.graphics) {
        ScreenArea = {uint32_t(WindowWidth), uint32_t(WindowHeight)};
        if (!InitGraphics() && !RetryInDefaultWindow()) {
            FreeCharacterSet();
            return Fail("Could not initialise graphics");
        }
        GraphicsCaps caps;
        // When the capabilities cannot be read, ProbeGraphicsCaps is not called: no setting is
        // lowered and compressedFormats keeps the value it had.
        if (DevGraphicsCaps(caps)) TexLoad.compressedFormats = ProbeGraphicsCaps(caps);
        if (!CreateBuiltinTextures()) {
            KillGraphics();
            FreeCharacterSet();
            return Fail("Could not set up textures");
        }
    }

    LogLine("create english file");
    WriteEnglishFile();
    if (LanguageName[0]) {
        LogLine("load language");
        LoadLanguage(LanguageName, false);
    }
    SetTranslationCodePage();
    DescribeKeyboardLayout(0);
    InitIme();

    LogLine("initialisations");
    // Comes before the tyre tables are computed, so that their rounding does not depend on what
    // the steps above left set. It is repeated further down, after the controllers and sound have
    // been started.
    ResetFloatingPoint();
    InitTyreCurves();
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    InitPointField();
    LoadAINames();
    LoadFKeyMessages();
    ClearSmokeParticles();

    if (StartMode.dedicated < kDedicatedNoGraphics) {
        LogLine("human system");
        std::string failure;
        if (!LoadHumans(&Humans, 0, &failure)) {
            KillGraphics();
            FreeCharacterSet();
            return Fail(("Could not load humans : " + failure).c_str());
        }
    }
    CameraViewportTop = 0;
    CameraViewportBottom = WindowHeight;
    Config.edCharSize = 1;

    LogLine("tables");
    InitTrigTables();
    InitIdentityTransform();

    if (StartMode.graphics) {
        LogLine("helmet");
        LoadHelmet();
        LogLine("controllers");
        // The defaults go in first, because the first call of InitControllersAndEffects loads the
        // saved assignments over them.
        DefaultControlAssignments();
        ClearAxisCalibration(0);
        InitControllersAndEffects();
        LogLine("sound");
        InitSound();
    }

    ScreenModes = ScreenModeStack{};
    ResetFloatingPoint();
    InitProgramViewCamera();
    CheckTrackSelection();
    if (int r = LoadDefaultCarModels()) return r;
    if (StartMode.graphics) {
        LogLine("default light map");
        MakeDefaultLightMap();
    }
    return 0;
}

// The replay check's result for the tool that ran it: one line on standard
// output besides the exit code.
void PrintReplayCheckVerdict(int code) {
    std::printf("hlvc %s: %d %s\n", HandOverName, code, ReplayCheckVerdict(code));
    std::fflush(stdout);
}

// Runs only after a complete start-up. The settings files are written when controllers and
// graphics have already been released, so code that saves must work from records in memory and not
// from an open device.
void ShutDown() {
    LogLine("shutting down");
    // Where the multiplayer replays go (the mprdir option may have moved them).
    char tempReplay[96];
    snprintf(tempReplay, sizeof tempReplay, PathTemplates.mprFile, "temp_mpr");
    platform::RemoveFile(tempReplay);
    TelvexShutdown();

    LogLine("free objects");
    FreeCarModels();

    LogLine("free languages");
    FreeLanguageFile();
    platform::RemoveFile("data\\spr\\temp_spr.spr");

    LogLine("free controllers");
    FreeControllers();
    LogLine("clear light map");
    FreeLightMap();
    LogLine("close sound");
    CloseSound();
    if (HeadTrackerState == HeadTrackerLoaded) {
        LogLine("close TrackIR");
        HeadTrackerUnload();
    }
    LogLine("free humans");
    FreeHumans(&Humans);
    LogLine("free font");
    FreeCharacterSet();
    StopDownloads(2000);
    LogLine("free helmet");
    FreeHelmet();
    LogLine("free host list");
    FreeHostList();
    // The adapter list goes with the graphics; card_cfg.txt names the adapter.
    std::string adapterName = CurrentAdapterName();
    LogLine("kill graphics");
    KillGraphics();
    // A replay check is a tool's run: it leaves the user's settings as they
    // were (it runs without a window, which would otherwise be saved).
    if (StartMode.mode == kStartReplayCheck) {
        LogLine("replay check: settings left unchanged");
    } else {
        SaveShutDownFiles(adapterName.c_str());
    }
    StopHandOverListener();
    LogLine("free mouse");
    ReleaseCursorClip();
    DestroyMainWindow();
    ResetScreens();
    LogLine("EXIT");
}

} // namespace

std::string CurrentAdapterName() {
    return RenderDev.adapterCount ? AdapterInUse().identity.description : std::string();
}

// Controllers are opened only with graphics, so without graphics there is no calibration from this
// run to save. The other files are written in both cases.
void SaveShutDownFiles(const char* adapterName) {
    if (StartMode.graphics) {
        LogLine("save calibrations");
        SaveCalibration();
    }
    LogLine("save controls");
    SaveControllerConfig();
    LogLine("save views");
    SaveViews();
    SaveCustomView();
    LogLine("save config");
    SaveConfiguration(adapterName);
}

void SaveConfiguration(const char* adapterName) {
    SaveConfig();
    CardConfigWrite(adapterName);
    SaveInterfaceConfig();
    SavePlayerProfile();
}

void InitControllersAndEffects() {
    bool opened = false;
    if (StartMode.graphics) {
        opened = InitControllers() == 0;
        if (!opened) LogLine("Could not initialise DirectInput");
    }
    // The first call of a run ends here: it loads the saved assignments, whether or not a
    // controller could be opened, and leaves force feedback alone. Later calls keep the
    // assignments in use and start force feedback instead, provided InitControllers returned 0.
    if (configurationPending) {
        configurationPending = false;
        LoadControllerConfig();
        return;
    }
    if (StartMode.graphics && opened && InitForceFeedback() != 0)
        LogLine("Could not initialise FF");
}

int RunProgram(const std::string& commandLine, platform::Clock& clock) {
    // Set again for each run, so that a second RunProgram in the same process loads the
    // assignments afresh.
    configurationPending = true;
    Controls.path[0] = 0; // nothing is saved before this run loads a file
    FormatVersionText();
    // Looked for before this copy starts listening for hand-overs itself.
    bool otherInstance = OtherInstanceRunning();
    int failed = StartUpToWindow(commandLine);
    if (!failed) failed = StartAfterWindow();
    if (failed) {
        DestroyMainWindow(); // the error box has been shown; the window goes with the program
        return failed;
    }

    LogLine("start intro");
    Screen* first = IntroScreen();
    for (const std::string& notice : StartMode.notices) MessageAdd(notice.c_str(), ColourError);
    if (otherInstance) MessageAdd("Warning : Another instance of TVN is running", ColourError);
    // These are the bits that window.cpp toggles, 0x100 for a framed window and 0x200 for full
    // screen, so the choice saved for one mode does not clip the cursor in the other.
    int clipFlag = Config.startWindowed ? 0x100 : 0x200;
    if (Config.screenFlags & clipFlag) ClipCursorToWindow();

    LogLine("end of initialisation");
    ResetMainLoop(clock);
    // A quit flag that is already set here skips the loop but not ShutDown, so the settings are
    // still saved in the usual way.
    if (!LoopRequests.quit) RunMainLoop(clock, first);
    ShutDown();
    if (StartMode.mode == kStartReplayCheck) PrintReplayCheckVerdict(RecordedExitCode());
    return RecordedExitCode();
}

int TvnMain(int argc, char** argv) {
    platform::UseClassicNumberFormat();
    platform::InstallQuitSignals();
    std::string folder = ChooseWorkingFolder();
    FillReport filled;
    std::string fillError;
    if (!FillWorkingFolder(platform::ExecutableFolder(), folder, filled, fillError)) {
        fprintf(stderr, "TVN: %s\n", fillError.c_str());
        return StartupFailed;
    }
    // A file named on the command line is read from the folder the program was
    // started in and handed over; either way this copy may end here. The
    // program folder is the working folder afterwards.
    std::string commandLine = JoinCommandLine(argc, argv);
    int handOver = OpenFileFromCommandLine(commandLine.c_str(), folder.c_str());
    // kHandOverGoOn starts the program in this copy, kHandOverFailed ends it with 1, and any other
    // result means this copy has nothing left to do and ends with 0.
    if (handOver != kHandOverGoOn) return handOver == kHandOverFailed ? StartupFailed : 0;
    // An empty name keeps the folder the process is already in. The change must come before
    // RunProgram, whose data paths are relative to the working folder.
    if (!folder.empty() && !platform::ChangeWorkingFolder(folder)) {
        fprintf(stderr, "TVN: cannot use the folder %s\n", folder.c_str());
        return StartupFailed;
    }
    return RunProgram(commandLine, platform::SystemClock());
}
