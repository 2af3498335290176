// The choice of the full-screen display mode at start-up, and switching
// between full screen and a window while the program runs: the controllers are
// released around the switch and the window is placed for the new mode.
#include "core/program/display_mode.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "core/program/controllers.h"
#include "core/program/startup.h"
#include "core/program/window.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/view.h"

namespace {

bool Matches(const DisplayMode& e, const ModeSetting& m) {
    return int(e.is16Bit) == m.is16Bit && int(e.refresh) <= m.refreshRate &&
           int(e.width) == m.width && int(e.height) == m.height;
}

void TakeMode(ModeSetting& m, const DisplayMode& e) {
    m.is16Bit = e.is16Bit;
    m.refreshRate = e.refresh;
    m.width = int(e.width);
    m.height = int(e.height);
}

bool Is16BitFormat(uint32_t format) {
    return format == platform::gpu_format::kR5G6B5 || format == platform::gpu_format::kX1R5G5B5;
}

// The window's client size as it really is (the desktop may have given another
// size than the one asked for, or the user resized the window) becomes the
// drawing size and the program's window size, whose bounds the mouse is taken
// within. An empty client area (minimised) leaves the window size as it was.
void TakeWindowSize() {
    TakeClientSize();
    if (ScreenArea.width == 0 || ScreenArea.height == 0) return;
    WindowWidth = int(ScreenArea.width);
    WindowHeight = int(ScreenArea.height);
}

} // namespace

void ChooseDisplayMode() {
    const AdapterInfo& adapter = AdapterInUse();
    ModeSetting& wanted = Config.screenInfo;
    if (wanted.width == 0 && wanted.height == 0) {
        const platform::DisplayModeDesc& desktop = adapter.desktop;
        if (desktop.width && desktop.height) {
            wanted = {Is16BitFormat(desktop.format) ? 1 : 0, int(desktop.refreshRate),
                      int(desktop.width), int(desktop.height)};
            Config.presetModes[3] = wanted;
        } else {
            wanted = {1, 0, 1024, 768};
        }
    }

    // Entries with the exclusion byte set are passed over; the last match wins.
    const std::vector<DisplayMode>& modes = adapter.modes;
    int chosen = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].zero) continue;
        for (int p = 0; p < 4; ++p)
            if (Matches(modes[i], Config.presetModes[p])) Config.presetModeIndex[p] = int(i);
        if (Matches(modes[i], wanted)) chosen = int(i);
    }

    if (chosen < 0 && !modes.empty()) {
        chosen = 0;
        TakeMode(wanted, modes[0]);
        for (size_t i = 0; i < modes.size(); ++i) {
            const DisplayMode& e = modes[i];
            if (!e.zero && e.is16Bit && e.refresh <= 100 && e.width == 1024 && e.height == 768) {
                chosen = int(i);
                TakeMode(wanted, e);
            }
        }
    }
    Config.fullScreenModeIndex = chosen;
}

int GoFullScreen(int modeIndex) {
    Config.fullScreenModeIndex = modeIndex;
    const DisplayMode mode = CurrentDisplayMode();
    Config.screenInfo = {mode.is16Bit, mode.refresh, int(mode.width), int(mode.height)};
    Config.startWindowed = 0;
    if (!ModeChangeGuard && DeviceExists()) {
        FreeControllers();
        ModeChangeGuard = true;
        ScreenArea.width = mode.width;
        ScreenArea.height = mode.height;
        WindowWidth = int(mode.width);
        WindowHeight = int(mode.height);
        SetWindowMode();
        DevSetMode(mode.width, mode.height, modeIndex, false, uint32_t(Config.antialiasing));
        AfterDisplayChange("go full screen");
        ModeChangeGuard = false;
        RequestControllerReset();
    }
    UpdateViewGeometry();
    UpdateCursorClip();
    return 1;
}

int GoToWindow() {
    if (CheckWindowedMode()) return 0;
    Config.startWindowed = 1;
    if (!ModeChangeGuard && DeviceExists()) {
        FreeControllers();
        ModeChangeGuard = true;
        SetWindowMode();
        TakeWindowSize();
        DevSetMode(ScreenArea.width, ScreenArea.height, -1, true, uint32_t(Config.antialiasing));
        AfterDisplayChange("go to window");
        ModeChangeGuard = false;
        RequestControllerReset();
    }
    UpdateViewGeometry();
    UpdateCursorClip();
    return 1;
}

int OnWindowResize() {
    if (!ModeChangeGuard && DeviceExists()) {
        if (RenderDev.windowed) {
            TakeWindowSize();
            if (ScreenArea.width != 0 && ScreenArea.height != 0) {
                DevSetMode(ScreenArea.width, ScreenArea.height, -1, RenderDev.windowed,
                           uint32_t(Config.antialiasing));
                AfterDisplayChange("resize");
            }
        }
        UpdateViewGeometry();
    }
    UpdateCursorClip();
    return 0;
}
