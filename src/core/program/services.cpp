/*
 * Connects the program's modules by filling hook tables and function pointers, such as Ui,
 * RenderCallbacks, GameServices and Toolkit, with their functions or with small lambdas that adapt
 * them. InstallServices runs the groups one after another, then installs the session and control
 * server handlers and resets the network session. From then on control comes back through the
 * pointers: a race step reaches UpdatePlayerControls and the car sound that way. The lambdas read
 * shared state such as CurrentWorld, Config and Builtins when they are called, so they follow
 * later changes and need no new installation.
 */
#include "core/program/services.h"
#include "core/program/command_line.h"

#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/info_line.h"
#include "core/base/log.h"
#include "core/base/small_files.h"
#include "core/base/ui_hooks.h"
#include "core/program/commands.h"
#include "core/program/control_inputs.h"
#include "core/program/controllers.h"
#include "core/program/head_tracker.h"
#include "core/program/host_status.h"
#include "core/program/player_controls.h"
#include "core/program/startup.h"
#include "core/program/window.h"
#include "external/external.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/session_chat.h"
#include "net/track_change.h"
#include "platform/time.h"
#include "presentation/car_draw.h"
#include "presentation/humans.h"
#include "presentation/presentation.h"
#include "presentation/race_camera.h"
#include "presentation/scenery_figures.h"
#include "presentation/skins.h"
#include "presentation/smoke.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/race.h"
#include "race/race_record.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/model/car_models.h"
#include "render/model/object3d.h"
#include "render/model/plate_slots.h"
#include "render/number_plates.h"
#include "render/render_services.h"
#include "render/texture.h"
#include "screens/game_keys.h"
#include "screens/garage.h"
#include "screens/race_display.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "screens/setup_preview.h"
#include "sound/car/car_sound.h"
#include "sound/car_sound_stream.h"
#include "sound/radio.h"
#include "sound/sound.h"
#include "ui/charset.h"
#include "ui/font_textures.h"
#include "ui/glyph_cache.h"
#include "ui/messages.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "world/draw/world_draw.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdio>
#include <string>
#include <strings.h>

namespace {

// The joined string is a temporary, so the pointer given to ShowMessage is good only until that
// call returns.
void ShowJoined(Screen* screen, const char* text, const char* detail) {
    ShowMessage(screen, (std::string(text) + detail).c_str());
}

// A car skin is needed while a car of the race is painted with it.
bool SkinNeededInRace(const char* fullName) {
    // Compares full skin names without regard to case over the race's slots, passing over slots
    // without a car. With no race no skin is needed.
    RaceRecord* race = CurrentRace;
    if (!race) return false;
    for (int i = 0; i < race->playerCount; ++i) {
        const Car* car = race->slots[i].car;
        if (!car) continue;
        char name[32];
        CarSkinFullName(*car, name, sizeof name);
        if (strcasecmp(name, fullName) == 0) return true;
    }
    return false;
}

// Looks the material up in the world loaded at the time of the call; null without a world or for a
// kind not listed.
Material* LoadedTrackMaterial(TrackMaterialKind kind) {
    if (!CurrentWorld) return nullptr;
    switch (kind) {
    case TrackSky:
        return TrackSkyMaterial(CurrentWorld);
    case TrackEnvironment:
        return TrackEnvironmentMaterial(CurrentWorld);
    case TrackReflection:
        return TrackReflectionMaterial(CurrentWorld);
    }
    return nullptr;
}

void InstallBaseServices() {
    MessageClock = platform::TimeMs;
    CommandClock = platform::TimeMs;
    Ui.message = MessageAdd;
    Ui.codePageWithoutFont = CodePageWithoutFont;
    Ui.codePageLetter = CodePageLetterOf;
    Ui.messageError = MessageError;
    Ui.notice = MessageNotice;
    Ui.messageRemote = MessageAddRemote;
    Ui.infoLine = InfoLineMessage;
    TimedInfoLine.show = ShowTimedInfoLine;
    Ui.showMessage = ShowMessage;
    Ui.showMessage2 = ShowJoined;
}

void InstallRenderServices() {
    RenderCallbacks.startWorldPreload = StartWorldPreload;
    RenderCallbacks.trackMaterial = LoadedTrackMaterial;
    RenderCallbacks.racePlayerCount = RacePlayerCount;
    RenderCallbacks.listSkinsInUse = ListSkinsInUse;
    SkinNeededHook = SkinNeededInRace;
    RenderCallbacks.reapplyHelmetTextures = ReapplyHelmetTextures;
    RenderCallbacks.screenshotReply = TelvexSendScreenshotReply;
    RenderCallbacks.stripMaterial = LoadedStripMaterial;
    RenderCallbacks.splitPattern = LoadedSplitPattern;
    // Each listener pairs a function that lets go of device resources with one that brings them
    // back.
    DevAddResourceListener({ForgetFontTextures, [] { CreateFontTextures(); }});
    // Glyph cache pages are dropped with the device and drawn again on demand.
    DevAddResourceListener({ClearGlyphCaches, [] {}});
    // The pictures of the open car list and track selection come back with the device.
    DevAddResourceListener({ForgetCarListPictures, ReloadCarListPictures});
    DevAddResourceListener({ForgetTrackScreenPictures, TrackScreenResetImages});
    InstallWorldDeviceListener();
    InstallWorldDrawing();
    InstallSceneryFigures();
    KnockedObjects.count = KnockedObjectCount;
    KnockedObjects.pose = KnockedObjectPose;
    ObjectReader.fixAdvertTexture = FixAdvertTexture;
    PlateSlotHooks.taken = PlateSlotTaken;
}

// The car sounds keep pace with the simulation: the ring is topped up after
// every world step.
void TopUpCarSound(const PhysicsScene& scene, int last) {
    // The pacing is filled afresh after each step because time scale, window state, lag and
    // countdown can change from one step to the next.
    CarSoundPacing pacing;
    pacing.timeScale = TimeScale;
    pacing.windowInactive = Timing.windowInactive;
    pacing.lag = scene.soundLag;
    pacing.countdown = scene.endingCountdown;
    StreamCarSoundBlocks(last, pacing);
}

void InstallVehicleServices() {
    CarHooks.findBuiltInObject = FindBuiltInObject;
    CarHooks.freeGraphics = FreeCarGraphics;
    LayoutRemovalHook = LayoutObjectsChanging;
    WorldStepOutput.stepped = TopUpCarSound;
    InstallCarSoundMixer();
}

// Copies the reading field by field into the presentation's own type, so that side needs no
// knowledge of HeadTrackerData. On failure it returns -1 and leaves out untouched.
int ReadHeadTracker(HeadTrackerReading& out) {
    HeadTrackerData data;
    if (HeadTrackerGetData(&data) != 0) return -1;
    out.status = data.status;
    out.frameSignature = data.frameSignature;
    out.yaw = data.yaw;
    out.pitch = data.pitch;
    out.roll = data.roll;
    out.x = data.x;
    out.y = data.y;
    out.z = data.z;
    return 0;
}

void InstallPresentationServices() {
    HeadTrackerHooks.running = [] { return HeadTrackerState == HeadTrackerLoaded; };
    HeadTrackerHooks.read = ReadHeadTracker;
    HeadTrackerHooks.unload = HeadTrackerUnload;
    // Three results: 1 when no tracker is loaded, 0 when it started, -1 when starting failed.
    HeadTracking.start = [] {
        if (HeadTrackerState != HeadTrackerLoaded) return 1;
        return HeadTrackerStart() == 0 ? 0 : -1;
    };
    HeadTracking.stop = [] {
        return HeadTrackerState == HeadTrackerLoaded ? HeadTrackerStop() : 0;
    };
    HeadTracking.unload = HeadTrackerUnload;
    InstallCarEffects();
}

void InstallRaceServices() {
    UpdatePlayerControlsHook = UpdatePlayerControls;
    OpenRouteHook = UseOneLapForOpenRoute;
    // Entering and leaving mirror each other: the radio's in-game flag first, then the race view.
    // What is added on one side needs its undoing on the other.
    GameServices.enterGameScreen = [](GameSession& game) {
        SetRadioInGame(true);
        RaceViewStart(game);
    };
    GameServices.leaveGameScreen = [](GameSession&) {
        SetRadioInGame(false);
        RaceViewRelease();
        // The HUD level, the racing line and the message block end with
        // the game; the shadow maps are made again by the next one.
        ResetGameKeys();
        TexFreeShadowTextures();
    };
    GameServices.menuOnTop = MenuModeOnTop;
    GameServices.dialogOpen = RaceViewDialogOpen;
    GameServices.pollControllers = PollControllerInputs;
    // The frame's outputs before its drawing: the wheel's force.
    GameServices.drawFrame = [](GameSession& game, float seconds) {
        RaceForceFeedback(game, RaceViewDialogOpen());
        DrawRaceView(game, seconds);
    };
    GameKeyHooks.controlHeld = [](int function) { return ControlPressed(function, 1); };
    GameKeyHooks.keyDrivesCar = KeyDrivesCar;
    GameKeyHooks.resetControllers = RequestControllerReset;
    GameServices.releaseCars = RaceViewRelease;
    GameServices.realTimeMs = platform::TimeMs;
    GameServices.exitWithCode = ExitWithCode;
    GameServices.pushWaitOverlay = [] { ScreenModePush(1); };
    GameServices.popWaitOverlay = [] { ScreenModePop(); };
    GameServices.stepEffects = UpdateSmokeParticles;
    GameServices.clearEffects = ClearCarEffects;
    GameServices.chosenCarInfo = ApplyChosenCar;
    // Wrapped in lambdas so that the world and the humans are those of the moment of the call;
    // passing CurrentWorld at installation would bind the world of start-up.
    GameServices.buildSceneryFigures = [] { BuildSceneryFigures(CurrentWorld, Humans); };
    GameServices.releaseSceneryFigures = [] { ReleaseSceneryFigures(CurrentWorld); };
    GameServices.beep = PlayBeep;
    GameServices.effectVoice = StartEffectVoice;
    // Tells the caller whether there was a logo to free, false meaning nothing was done.
    GameServices.freeMenuLogo = [] {
        if (!Builtins.logo) return false;
        FreeMaterialAndTexture(&Builtins.logo);
        return true;
    };
    // Needs a device to hold the texture and skips a logo that is already loaded, so repeated
    // calls do not load it twice.
    GameServices.loadMenuLogo = [] {
        if (DeviceExists() && !Builtins.logo) LoadLogoTexture();
    };
    GameServices.beginMenuFrame = BeginInterfaceFrame;
    // Force effects belong to control type 1, the one that reads the analogue axes; keyboard and
    // mouse skip the update.
    GameServices.updateForceEffects = [] {
        if (Config.controlType == 1) UpdateForceFeedback();
    };
    // Lines from this machine run with OriginLocal, while InstallTelvexServices passes
    // OriginRemote. Keep the two apart, since a wrong origin gives a line the wrong rights.
    NetRunLocalCommand = [](const char* line) { ClientCommand(line, 0, OriginLocal); };
    NetWriteStatusFile = [] { WriteHostStatusFile(); };
    NetDeleteStatusFile = DeleteHostStatusFile;
    SessionChat.show = MessageAddFromPlayer;
    SessionChat.isOutsidePrefix = IsTelvexPrefix;
    SessionChat.messagesBlocked = [] { return MessageFilter != 0; };
    HostCommandHooks.runScript = [](const char* name) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\script\\%s.tvn", name);
        // The name is checked before the path is looked up, because || stops at the first true
        // side. The name race stands for data\script\race.tvn; false tells the caller that nothing
        // was run.
        if (!NameFitsFileName(name) || !FileExists(path)) return false;
        RunScript(name, OriginLocal);
        return true;
    };
    // The host log takes only a new file or one it started before, so that
    // the command never deletes another file.
    HostCommandHooks.hostLog = [](const char* name) {
        if (!name[0]) {
            SetSecondLogName("");
            return true;
        }
        if (!CanStartLogFile(name)) return false;
        StartSecondLog(name);
        return true;
    };
    HostCommandHooks.parseCars = ParseCarsOption;
    NetApplyTrackChoice = ApplyTrackChoice;
}

void InstallToolkitServices() {
    Toolkit.forwardKeyToGame = ForwardKeyToGame;
    Toolkit.replayBarCancelDrag = ReplayBarCancelDrag;
    Toolkit.toggleSound = ToggleSound;
    Toolkit.openHelpScreen = OpenHelpScreen;
    Toolkit.connectionCount = ConnectionCount;
    Toolkit.connectionName = ConnectionName;
    Toolkit.connectionId = ConnectionId;
    Toolkit.connectionPlayerId = ConnectionPlayerId;
    Toolkit.relayActive = TelvexActive;
    Toolkit.relayMessage = TelvexSendMessageOut;
    Toolkit.isOutsidePrefix = IsTelvexPrefix;
    Toolkit.runCommand = ClientCommand;
    Toolkit.commandFloodGuard = CommandFloodGuard;
    RunLocalScript = [](const char* name) { RunScript(name, OriginLocal); };
    CentreMouseCursor = CentreCursor;
    // The full save also writes controllers, calibration and function key messages;
    // SaveConfigurationFiles writes the configuration alone. Both ask for the adapter name at the
    // time of saving.
    SaveSettingsFiles = [] {
        SaveConfiguration(CurrentAdapterName().c_str());
        SaveControllerConfig();
        SaveCalibration();
        SaveFKeyMessages();
    };
    SaveConfigurationFiles = [] { SaveConfiguration(CurrentAdapterName().c_str()); };
    KeyName = KeyNameOf;
    // Describes the first controller but returns the count of all. With none it still writes an
    // empty name and type 0, so both outputs are set in either case.
    ControllerSummary = [](const char** name, int* type) {
        *name = ControllerCount > 0 ? Controllers[0].name : "";
        *type = ControllerCount > 0 ? Controllers[0].type : 0;
        return ControllerCount;
    };
    ControllerPanel.buttons = ControllerButtons;
    ControllerPanel.axisCount = [] { return ControllerAxisCount; };
    // Callers must pass an index from 0 to axisCount() - 1, which is used as it stands.
    ControllerPanel.axis = [](int index, int* kind, int* value) {
        *kind = ControllerAxes[index].kind;
        *value = ControllerAxes[index].value;
    };
    ControllerPanel.centreAxis = CentreAxisRange;
    ControllerPanel.calibrationLocked = [] { return CalibrationLock; };
    // A changed lock is saved at once, so it does not wait for a full save.
    ControllerPanel.lockCalibration = [](int lock) {
        CalibrationLock = lock;
        SaveCalibration();
    };
    // Unlocks before clearing, so the axes start again with the lock off. Nothing is saved here;
    // the result reaches the file with the next calibration save.
    ControllerPanel.recalibrate = [] {
        CalibrationLock = 0;
        ClearAxisCalibration(1);
    };
    ControllerPanel.holdFunctionKeyButtons = HoldFunctionKeyButtons;
    ControllerPanel.buttonPressed = [](int function) { return ControlPressed(function, 0); };
    ControllerPanel.forceDevices = ForceDevicesFound;
}

} // namespace

// The control server's view of the program: typed lines and key presses
// with a remote line's rights, the entry screen, replays and the window.
void InstallTelvexServices() {
    TelvexHooks.runCommand = [](const char* text) { ClientCommand(text, 0, OriginRemote); };
    TelvexHooks.pressKey = RemoteKeyPress;
    TelvexHooks.entryIdle = [] { return CanEnterRaceSetup() != 0; };
    TelvexHooks.canOpenReplay = CanAcceptFile;
    // Kind 0 is handed over as kHandOverSpr and any other kind as kHandOverMpr, so a new kind
    // needs its own case here.
    TelvexHooks.queueReplay = [](const char* name, int kind) {
        OnFileHandOver(kind == 0 ? kHandOverSpr : kHandOverMpr, name);
    };
    TelvexHooks.windowed = [] { return Config.startWindowed == 1; };
    // Comes last so that the hooks are filled by the time the external side is installed.
    InstallExternal();
}

// Must run before code that calls through the hooks. The session reset stands last, when the
// tables above are filled and it can rely on them.
void InstallServices() {
    InstallBaseServices();
    InstallRenderServices();
    InstallToolkitServices();
    InstallVehicleServices();
    InstallPresentationServices();
    InstallRaceServices();
    InstallSessionHandlers();
    InstallTelvexServices();
    NetSessionReset();
}
