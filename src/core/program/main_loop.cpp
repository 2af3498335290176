#include "core/program/main_loop.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/program/command_line.h"
#include "core/program/control_inputs.h"
#include "core/program/display_mode.h"
#include "core/program/hand_over.h"
#include "core/program/head_tracker.h"
#include "core/program/startup.h"
#include "core/program/window.h"
#include "external/external.h"
#include "net/downloads.h"
#include "net/net.h"
#include "platform/native_window.h"
#include "race/race.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/screenshot.h"
#include "render/view.h"
#include "sound/sound.h"
#include "ui/input_method.h"
#include "ui/screen.h"
#include "ui/ui.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
uint32_t previousTimingPoint = 0;
uint32_t appliedBackBufferFormat = 0;
float scaleRemainder = 0.0f; ///< fraction of a game ms carried while the scale is below 0.9
} // namespace

const char* ApplyBackBufferFormat() {
    using namespace platform::gpu_format;
    uint32_t format = RenderDev.backBufferFormat;
    appliedBackBufferFormat = format;
    const char* name = "unknown";
    if (format == kA8R8G8B8 || format == kX8R8G8B8) {
        SetColourPacker(32, 888);
        name = format == kA8R8G8B8 ? "A888" : "X888";
    } else if (format == kR5G6B5) {
        SetColourPacker(16, 565);
        name = "565";
    } else if (format == kX1R5G5B5) {
        SetColourPacker(16, 555);
        name = "X555";
    }
    return name;
}

void ResetMainLoop(platform::Clock& clock) {
    Timing.clock = 0;
    Timing.gameMs = 0;
    Timing.lastRedraw = 0;
    Timing.frameTime = clock.Now();
    previousTimingPoint = Timing.frameTime;
    scaleRemainder = 0.0f;
    RedrawFlag = true; // the new window's first paint
}

namespace {

int FrameTarget() {
    int target =
        (Config.gameLimitFps || StartMode.dedicated != kDedicatedNo) ? Config.minFrameTime : 0;
    if (GameMode == GameNone || RaceView.noCarInView)
        target = std::max(target, Config.menuFrameTime);
    return target;
}

void ReadTimeOfDay() {
    if (Timing.frameTime - Timing.timeOfDayStamp <= 1000u) return;
    if (Timing.timeOfDayLocalNext) {
        platform::WallTime t = platform::LocalTimeNow();
        Timing.localHour = t.hour % 24;
        Timing.localMinute = t.minute;
    } else {
        platform::WallTime t = platform::UtcTimeNow();
        Timing.utcHour = t.hour;
        Timing.utcMinute = t.minute;
    }
    Timing.timeOfDayLocalNext ^= 1;
    Timing.timeOfDayStamp = Timing.frameTime;
}

// Game milliseconds for this frame's real milliseconds.
int ScaledGameMs(int realMs) {
    float x = float(realMs) * TimeScale;
    if (TimeScale < 0.9f) {
        float v = x + scaleRemainder;
        float n = std::nearbyint(v);
        scaleRemainder = v - n;
        return int(n);
    }
    return int(std::nearbyint(x));
}

int ClockAdjustment(uint32_t frameTime) {
    int k = Timing.clockAdjust;
    if (k == 0) return 0;
    uint32_t period = ClockAdjustPeriods[std::min(std::abs(k), 50)];
    uint32_t phase = frameTime / period;
    if (phase == Timing.adjustPhase) return 0;
    Timing.adjustPhase = phase;
    return k > 0 ? 1 : -1;
}

} // namespace

void FrameTimingStep(platform::Clock& clock) {
    Timing.frameTime = clock.Now();
    Timing.realMs = int(Timing.frameTime - previousTimingPoint);

    int target = FrameTarget();
    int sleep = Config.minSleep;
    if (Timing.realMs < target && target - Timing.realMs > Config.minSleep)
        sleep = target - Timing.realMs;
    clock.Sleep(uint32_t(sleep));
    Timing.frameTime = clock.Now();
    Timing.realMs = int(Timing.frameTime - previousTimingPoint);

    ReadTimeOfDay();

    if (StartMode.mode == kStartReplayCheck) {
        Timing.realMs = 1000;
    } else if (Timing.realMs > 2000 && TimeScale > 1.5f) {
        TimeScale = 1.0f;
        ShowTimeScale();
    }

    int n = ScaledGameMs(Timing.realMs);
    previousTimingPoint = Timing.frameTime;
    n += ClockAdjustment(Timing.frameTime);
    if (n < 0 || NetTimeStop || TelvexTimeStopped()) n = 0;
    Timing.gameMs = n;
    Timing.clock += uint32_t(n);
}

namespace {

// Ctrl, Shift or an arrow key held, or Page Up or Page Down pressed.
bool NavigationKeysHeld() {
    return Input.ctrlHeld || Input.shiftHeld || Input.upHeld || Input.downHeld || Input.leftHeld ||
           Input.rightHeld || Input.keys[PressedPageUp] || Input.keys[PressedPageDown];
}

// Menus skip updating and drawing while nothing happens; a running game
// always steps, a screen that animates draws on, a world whose loader works
// (its meshes too) loads on, and an outside program that sent something is
// served at once.
bool IdleFrame() {
    bool animating = ScreenAnimating;
    ScreenAnimating = false;
    if (GameMode != GameNone || RedrawFlag || animating || IsWorldLoaderWorking(CurrentWorld) ||
        NavigationKeysHeld() || TelvexWaiting())
        return false;
    return Timing.clock - Timing.lastRedraw <= 2500u;
}

// Nothing is drawn without graphics or into a window of zero size; with
// graphics the interface geometry follows the window.
void UpdateGeometry() {
    Frame.skip = !StartMode.graphics || WindowWidth == 0 || WindowHeight == 0;
    if (StartMode.graphics) UpdateScreenGeometry(WindowWidth, WindowHeight);
    Frame.aspect = ScreenArea.height > 0 ? float(ScreenArea.width) / float(ScreenArea.height) : 1;
}

// The drawing's level-of-detail factor for this frame ("Main LOD" is at
// least 0.4); 1.0 without graphics.
float FrameLodFactor() {
    if (!StartMode.graphics) return 1.0f;
    return 1024.0f / (Config.mainLod * 1920.0f);
}

void DrawAndPresent() {
    if (!Frame.skip && !Frame.begun) BeginFrame();
    if (!Frame.skip) DrawButtonsAndMessages();
    if (!Frame.skip) EndFrame();
    if (!Frame.skip && Timing.screenshotRequest) SaveScreenshot();
    if (!Frame.skip) DevPresent();
}

// Runs fn with the sound stopped around it when the device exists.
template <typename Fn> void WithoutSound(Fn fn) {
    bool restart = SoundState != 0;
    if (restart) StopSound();
    fn();
    if (restart) StartSound();
}

void CarryOutRequests() {
    if (SkinDownloadFinished) PollSkinDownload();
    // Skins fetched during a game are drawn from the next one on.
    if (GameMode == GameNone && HeldSkinCount() > 0) InstallAllDownloadedSkins();
    if (LoopRequests.fullScreenMode >= 0) {
        int mode = LoopRequests.fullScreenMode;
        if (RenderDev.windowed || mode != Config.fullScreenModeIndex)
            WithoutSound([mode] { GoFullScreen(mode); });
        LoopRequests.fullScreenMode = -1;
    }
    if (Timing.toWindowRequest) {
        if (!RenderDev.windowed) WithoutSound(GoToWindow);
        Timing.toWindowRequest = false;
    }
    if (Timing.resizeRequest) {
        OnWindowResize();
        Timing.resizeRequest = false;
    }
    if (StartMode.graphics && RenderDev.state == DeviceState::Created &&
        uint32_t(Config.antialiasing) != RenderDev.multisample) {
        DevSetMode(uint32_t(WindowWidth), uint32_t(WindowHeight), -1, RenderDev.windowed,
                   uint32_t(Config.antialiasing));
        TextureRefreshRequest = 2;
    }
    if (Timing.controllerReset) {
        Timing.controllerReset = false;
        RetryHeadTracker();
        InitControllersAndEffects();
    }
}

} // namespace

/*
 * One frame: timing, the session's net frames, the screen, drawing, then
 * window messages, files handed over by another copy of the program, and the
 * requests other code left in flags.
 * In:  the current screen; Config; the game state; the clock.
 * Out: Timing (clock, gameMs, ...), the screen for the next frame (null ends
 *      the program after this frame).
 */
Screen* RunFrame(platform::Clock& clock, Screen* current) {
    Timing.seed = NextSeed(Timing.seed);
    if (!StartMode.graphics) UpdateHostWindow(); // the dedicated host's page
    FrameTimingStep(clock);
    // The session steps every frame: a running game's frame runs it with the
    // race steps (GameFrame), menus run it here, since an online session must
    // keep its links.
    if (!CurrentGame) NetSessionGameFrame(false);
    UpdateBlinkingColours(Timing.clock % 1000u <= 500u);
    Frame.begun = false;
    Frame.skyCleared = false;

    Screen* next = current;
    if (!IdleFrame()) {
        Timing.lastRedraw = Timing.clock;
        RedrawFlag = true;
        ButtonsResetInput();
        UpdateGeometry();
        if (RenderDev.state == DeviceState::Created &&
            RenderDev.backBufferFormat != appliedBackBufferFormat)
            ApplyBackBufferFormat();
        if (TextureRefreshRequest) AfterModeChange();
        if (!Frame.skip) BeginFrameByMode();
        Config.lodFactor = FrameLodFactor();
        ResetFrameUiState();
        RaceView.infoLineShown = false;
        RaceView.raisedCaption = false;
        // Work sliced over frames (a track load) gets its time on the loop's
        // clock while the screen runs.
        WorkBudget = {&clock, clock.Now() + SlicedWorkMs};
        next = current && current->frame ? current->frame(current) : nullptr;
        WorkBudget = SlicedWorkBudget{};
        if (!CurrentGame) PollControllerInputs();
        DrawAndPresent();
        if (next != current) ScreenAnimating = true; // the new screen draws at once
        if (!next) RequestQuit();
    }
    // The music ring holds 1.49 s: it is refilled on idle menu frames too.
    if (next && SoundState == 2) UpdateMusicStream();

    RedrawFlag = false;
    PumpWindowMessages();
    // Files another copy of the program hands over; a replay it will open
    // brings this window to the front, where the user now looks for it.
    PollHandOver([](int kind, const char* name) {
        int reply = OnFileHandOver(kind, name);
        if (reply == 1 && MainWindow) platform::RaiseNativeWindow(MainWindow);
        return reply;
    });
    if (Input.inputLanguageChanged) {
        Input.inputLanguageChanged = false;
        InitIme();
    }
    CarryOutRequests();
    return next;
}

void RunMainLoop(platform::Clock& clock, Screen* first) {
    Screen* current = first;
    while (!LoopRequests.quit) current = RunFrame(clock, current);
}
