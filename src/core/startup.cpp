/*
 * Takes the program from process start through its main loop to shutdown. TvnMain sets the folder
 * and joins the arguments, then RunProgram runs StartUpToWindow, StartAfterWindow, the loop and
 * ShutDown in that order. The first stage reads the settings and checks data and display before a
 * window exists; the second loads what the screens need. A stage returns 0 to go on and a positive
 * code on failure, and the first returns -1 when a running instance took the file. ShutDown runs
 * only after both stages succeed, so a failing step in the second stage releases what it must by
 * itself.
 */
#include "core/startup.h"

#include "core/config.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "core/main_loop.h"
#include "core/pending.h"
#include "external/external.h"
#include "net/net.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/native_window.h"
#include "platform/process.h"
#include "platform/time.h"
#include "presentation/presentation.h"
#include "render/object3d.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "ui/screen.h"
#include "ui/ui.h"
#include "vehicle/vehicle.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Set to 0 by RunProgram and returned after ShutDown. A failed start returns its own code and does
// not use this.
int ExitCode = 0;

namespace {

constexpr int StartupFailed = 1;
constexpr int CarModelCount = 13;

Object3D* carModels[CarModelCount];
int desktopWidth = 0, desktopHeight = 0;
// True until the first call of InitControllersAndEffects, which loads the controller configuration
// instead of setting up force feedback.
bool configurationPending = true;
int headTrackingState = 2; ///< 0 loaded, 2 not tried yet, other values failed

const char* const InstallText = "Is TVN correctly installed on a hard drive?";

// Shows the text and returns the failure code, so a caller can report and leave in one statement.
int Fail(const char* text) {
    ShowErrorBox(text);
    return StartupFailed;
}

int FailWarning(const char* text, const char* caption) {
    ShowWarningBox(text, caption);
    return StartupFailed;
}

int FailMissingFile(const char* path) {
    char text[256];
    snprintf(text, sizeof text, "%s %s", UiText("Could not open file :"), path);
    return Fail(text);
}

bool CheckTimer() {
    platform::TimerCaps caps;
    if (!platform::GetTimerCaps(caps)) {
        Fail("Could not get timer info");
        return false;
    }
    LogPrintf("timer resolution %d ms", int(caps.minPeriod));
    // A reported minimum of 0 is raised to 1 ms.
    if (!platform::BeginTimerPeriod(std::max(1u, caps.minPeriod))) {
        Fail("Could not set time period");
        return false;
    }
    return true;
}

void ReadConfiguration() {
    LogLine("read config");
    ResetScriptFontWeights();
    LoadConfig();
    CardConfigRead();
    ReadInterfaceConfig();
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
    // The write time has to be read before the file is removed again.
    platform::FileTimeMinutes(testFile, Timing.StartTimeMinutes);
    platform::RemoveFile(testFile);
    return true;
}

// Default skins of the helmet and the 20 cars, and the cars' engine files.
int CheckDefaultFiles() {
    char path[128];
    // Row -1 is the helmet and rows 0 to 19 are the cars, so one loop checks the skins of both.
    for (int row = -1; row < 20; ++row) {
        const char* code = row < 0 ? "HEL" : CarCode(row);
        snprintf(path, sizeof path, "data\\skins_dds\\%s_%s.dds", code, "DEFAULT");
        // Either skin format will do. The .jpg is tried second, so its path is the one named when
        // both are missing.
        if (!platform::FileExists(path)) {
            snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", code, "DEFAULT");
            if (!platform::FileExists(path)) return FailMissingFile(path);
        }
        // The helmet has no engine file.
        if (row < 0) continue;
        snprintf(path, sizeof path, "data\\engine\\%s_default.eng", code);
        if (!platform::FileExists(path)) return FailMissingFile(path);
    }
    return 0;
}

int InitRenderDevice() {
    LogLine("preinit d3d");
    int result = DevInit(1, Config.zbdSelect, Config.adapterSelect);
    // Tested before the general case, since -2 is below 0 as well and would get the wrong message.
    if (result == -2)
        return FailWarning("Probable error in graphics driver",
                           "Could not detect any suitable screen modes");
    if (result < 0)
        return FailWarning("DirectX 8.1 or later is required", "Could not initialise D3D");
    // Falls back to full screen when the desktop cannot take a windowed device.
    if (Config.startWindowed && !CheckWindowedMode()) Config.startWindowed = 0;
    return 0;
}

int CreateDataFolders() {
    static const char* const folders[] = {"spr",    "mpr",       "knw",     "raf",
                                          "layout", "skins_dds", "skins_x", "skins_y",
                                          "views",  "shots",     "grids"};
    for (const char* f : folders)
        if (!EnsureDataFolder(f)) return FailWarning(InstallText, "Could not create a data folder");
    return 0;
}

void LimitWindowToDesktop(int& width, int& height) {
    // A desktop size of 0 means it could not be read, and then no limit applies.
    if (!Config.startWindowed || desktopWidth <= 0 || desktopHeight <= 0) return;
    // Leaves room around the window: a 1920 by 1080 desktop allows at most 1792 by 984. Smaller
    // sizes stay as they are.
    width = std::min(width, desktopWidth - 128);
    height = std::min(height, desktopHeight - 96);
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
    // Configurations count from 1 and light schemes from 0, hence > here and >= below. The
    // configuration must be corrected first, because it then indexes reversible: configuration 1
    // reads entry 0.
    if (SelectedTrack.config > row.configCount) SelectedTrack.config = 1;
    if (SelectedTrack.reversed && !row.reversible[SelectedTrack.config - 1])
        SelectedTrack.reversed = 0;
    if (SelectedTrack.lighting >= row.schemeCount) SelectedTrack.lighting = 0;
}

// Gives back what StartAfterWindow has built by the time the car models are loaded.
void ReleaseAfterObjectFailure() {
    KillGraphics();
    FreeHumans(&Humans);
    FreeCharacterSet();
}

void FreeCarModels() {
    // The loop takes references, so each slot itself becomes null and no pointer to a deleted
    // model remains.
    for (Object3D*& model : carModels) {
        FreeObject3D(model);
        delete model;
        model = nullptr;
    }
}

int LoadCarModels() {
    LogLine("load objects");
    char path[64];
    for (int i = 0; i < CarModelCount; ++i) {
        carModels[i] = NewObject3D();
        snprintf(path, sizeof path, "data\\veh\\%s.vob", CarModelCode(i));
        if (!LoadObjectFile(carModels[i], nullptr, path, 1, CarModelCode(i))) {
            // The models loaded so far are freed along with the one that failed. The path still
            // holds the failing name for the message.
            ReleaseAfterObjectFailure();
            FreeCarModels();
            return FailMissingFile(path);
        }
    }
    return 0;
}

// Steps up to the window: configuration, command line, checks of the data
// folder, the render device and the display mode.
int StartUpToWindow(const std::string& commandLine, bool otherInstance) {
    FormatVersionText();
    // Comes before ClearDebugLog, so a start that only hands its file to the running instance does
    // not clear the log.
    if (!OpenFileFromCommandLine(otherInstance, commandLine.c_str())) return -1;

    ClearDebugLog();
    // Zero in both marks the size as unknown, and LimitWindowToDesktop then does nothing.
    if (!platform::GetDesktopSize(desktopWidth, desktopHeight)) desktopWidth = desktopHeight = 0;
    LogVersion();

    if (!CheckTimer()) return StartupFailed;
    ReadConfiguration();
    FillClockAdjustPeriods();
    ResetUiTexts();

    LogLine("get command line");
    LoadViews();
    // Parsed after ReadConfiguration, so loading the settings cannot overwrite what the command
    // line chose. It is skipped while a hand-over is pending.
    if (!HandOverPending() && !commandLine.empty()) ParseCommandLine(commandLine.c_str());
    // StartMode 0 at this point means the command line gave no valid start, and the program ends
    // with its error text.
    if (StartMode == 0) return Fail(CommandLineErrorText());
    // Graphics are off for StartMode 4 and for DedicatedMode 2 and above. The steps below use this
    // flag, so it must be settled before the render device and the window.
    GraphicsOn = !(StartMode == 4 || DedicatedMode >= 2);
    if (!GraphicsOn) Config.startWindowed = 1;

    if (!CheckDataFolderWritable()) return StartupFailed;
    if (int r = CheckDefaultFiles()) return r;
    if (GraphicsOn)
        if (int r = InitRenderDevice()) return r;
    if (int r = CreateDataFolders()) return r;
    if (PlayerName()[0]) LoadPlayerProfile(1);

    int width = 0, height = 0;
    if (GraphicsOn) {
        ChooseDisplayMode();
        width = Config.screenInfo.width;
        height = Config.screenInfo.height;
    } else {
        Config.fullScreenModeIndex = 0;
    }
    LimitWindowToDesktop(width, height);
    // DedicatedMode 3 runs without a window at all, which is why StartAfterWindow asks whether one
    // exists before drawing to it.
    if (DedicatedMode != 3 && !CreateMainWindow(!GraphicsOn))
        return Fail("Could not create window");
    return 0;
}

// Steps from the window to the first screen.
int StartAfterWindow() {
    InitMessagePalette();
    InitCrcTable();
    if (!GraphicsOn) InitHostWindowText();
    InitDownloadLocks();
    InitConnectionLock();

    LogLine("load bans");
    LoadBans();
    LogLine("load font");
    if (!LoadCharacterSet("data\\abc\\tvn.abc")) return Fail("Could not load font");

    BuildWheelAngleTables();
    if (MainWindowExists() && !GraphicsOn) DrawHostWindow();

    if (GraphicsOn) {
        if (!InitGraphics()) {
            // Each failure undoes only the steps before it: just the font here, and the graphics
            // as well once InitGraphics has succeeded.
            FreeCharacterSet();
            return Fail("Could not initialise graphics");
        }
        ProbeGraphicsCaps();
        if (!CreateBuiltinTextures()) {
            KillGraphics();
            FreeCharacterSet();
            return Fail("Could not set up textures");
        }
    }

    LogLine("create english file");
    // Written while the texts are still those set by ResetUiTexts, before LoadLanguage can replace
    // them.
    WriteEnglishLanguageFile();
    if (LanguageSetting()[0]) {
        LogLine("load language");
        LoadLanguage(LanguageSetting(), 0);
    }
    SetTranslationCodePage();
    DescribeKeyboardLayout(0);

    LogLine("initialisations");
    InitTyreCurves();
    InitPointField();
    LoadAINames();
    LoadFKeyMessages();
    ClearSmokeParticles();

    // With DedicatedMode 2 and above the humans are not loaded.
    if (DedicatedMode < 2) {
        LogLine("human system");
        if (!LoadHumans(&Humans, 0)) {
            KillGraphics();
            FreeCharacterSet();
            return Fail("Could not load humans");
        }
    }
    Config.edCharSize = 1;

    LogLine("tables");
    InitTrigTables();

    if (GraphicsOn) {
        LogLine("helmet");
        LoadHelmet();
        LogLine("controllers");
        // The defaults go in first, because InitControllersAndEffects then loads the saved
        // configuration, which would otherwise be overwritten by them.
        DefaultControlAssignments();
        ClearAxisCalibration(0);
        InitControllersAndEffects();
    }

    EmptyScreenModeStack();
    InitViewCamera();
    // Corrects a track selection that no longer fits before the first screen can use it.
    CheckTrackSelection();
    if (int r = LoadCarModels()) return r;
    if (GraphicsOn) {
        LogLine("default light map");
        MakeDefaultLightMap();
    }
    return 0;
}

// Frees first and saves last: controllers, sound and graphics are already released when the
// settings are written, so the save functions must work from stored values and not from a device.
void ShutDown() {
    LogLine("shutting down");
    platform::RemoveFile("data\\mpr\\temp_mpr.mpr");
    TelvexShutdown();

    LogLine("free objects");
    FreeCarModels();

    LogLine("free languages");
    FreeLanguages();
    platform::RemoveFile("data\\spr\\temp_spr.spr");

    LogLine("free controllers");
    FreeControllers();
    LogLine("clear light map");
    FreeLightMap();
    LogLine("close sound");
    CloseSound();
    // Only state 0 means that the library was loaded and has to be unloaded.
    if (headTrackingState == 0) {
        LogLine("close TrackIR");
        HeadTrackerUnload();
    }
    LogLine("free humans");
    FreeHumans(&Humans);
    LogLine("free font");
    FreeCharacterSet();
    LogLine("free helmet");
    FreeHelmet();
    LogLine("free host list");
    FreeHostList();
    LogLine("kill graphics");
    KillGraphics();
    // Controllers are set up only with graphics on, so without them there are no calibrations to
    // save.
    if (GraphicsOn) {
        LogLine("save calibrations");
        SaveCalibration();
    }
    LogLine("save controls");
    SaveControllerConfig();
    LogLine("save views");
    SaveViews();
    SaveCustomView();
    LogLine("save config");
    SaveConfiguration();
    LogLine("free mouse");
    ReleaseCursorClip();
    LogLine("EXIT");
}

} // namespace

void SaveConfiguration() {
    SaveConfig();
    CardConfigWrite();
    WriteInterfaceConfig();
    SavePlayerProfile();
}

// The first call, made during the start, opens the controllers, loads their configuration and
// returns. Later calls open them again and then set up force feedback, provided graphics are on
// and the opening worked. Failures are logged and do not stop the program.
void InitControllersAndEffects() {
    bool opened = false;
    if (GraphicsOn) {
        opened = InitControllers();
        if (!opened) LogLine("Could not initialise DirectInput");
    }
    if (configurationPending) {
        configurationPending = false;
        LoadControllerConfig();
        return;
    }
    if (GraphicsOn && opened && !InitForceFeedback()) LogLine("Could not initialise FF");
}

void FreeControllers() {
    if (GraphicsOn) ReleaseControllers();
}

// Does something only while the state is 2. Once the load has succeeded or failed with another
// value, further calls return at once; another 2 leaves the next try open.
void RetryHeadTracker() {
    if (headTrackingState != 2) return;
    headTrackingState = HeadTrackerLoad();
    if (headTrackingState == 0) {
        LogLine("TrackIR initialised");
        StartTrackIR();
    } else if (headTrackingState == 2) {
        LogLine("TrackIR not initialised");
    }
}

int RunProgram(const std::string& commandLine, platform::Clock& clock) {
    ExitCode = 0;
    bool otherInstance = FindOtherInstance();
    int r = StartUpToWindow(commandLine, otherInstance);
    // Handing the file over is a success, so the process ends with 0.
    if (r < 0) return 0; // the file was handed to the running instance
    if (r) return r;
    if (int f = StartAfterWindow()) return f;

    LogLine("start intro");
    Screen* first = IntroScreen();
    if (otherInstance) MessageAdd("Warning : Another instance of TVN is running", 9);
    // Windowed and full screen each have their own flag for holding the cursor: with startWindowed
    // 0, flags of 0x200 clip it and flags of 0x100 do not.
    int clipFlag = Config.startWindowed ? 0x100 : 0x200;
    if (Config.screenFlags & clipFlag) ClipCursorToWindow();

    LogLine("end of initialisation");
    ResetMainLoop(clock);
    // A quit may be requested during the start. The loop is then skipped, but ShutDown still frees
    // everything and saves the settings.
    if (!LoopRequests.quit) RunMainLoop(clock, first);
    ShutDown();
    return ExitCode;
}

int TvnMain(int argc, char** argv) {
    platform::UseClassicNumberFormat();
    platform::InstallQuitSignals();
    const char* root = getenv("TVN_ROOT");
    // An empty TVN_ROOT counts as not set.
    std::string folder = root && *root ? root : platform::ExecutableFolder();
    // The data paths used during the start are relative, so the folder has to change before
    // RunProgram. An empty folder name leaves the current one in use.
    if (!folder.empty() && !platform::ChangeWorkingFolder(folder)) {
        fprintf(stderr, "TVN: cannot use the folder %s\n", folder.c_str());
        return StartupFailed;
    }
    // The parser takes one string, so the arguments are joined by single blanks. An argument that
    // contains a blank looks the same as two arguments afterwards.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return RunProgram(commandLine, platform::SystemClock());
}
