/*
 * Makes and places the main window, confines the cursor, and takes requests from the user or
 * another copy of the program. Config.startWindowed is read afresh on each call, so a changed
 * setting takes effect at the next SetWindowMode or cursor update. Quit, display mode and
 * controller requests are only recorded in flags, while RequestExit also begins the leaving
 * itself.
 */
#include "core/program/window.h"

#include "core/base/config.h"
#include "core/base/text.h"
#include "core/program/command_line.h"
#include "core/program/main_loop.h"
#include "external/external.h"
#include "net/net.h"
#include "platform/native_window.h"
#include "race/race.h"
#include "render/game_textures.h"
#include "render/view.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool Windowed() {
    return Config.startWindowed == 1;
}

// Each mode has a bit of its own in Config.screenFlags, so the clip choice for a framed window and
// the one for full screen are kept apart.
int CursorClipBit() {
    return Windowed() ? 0x100 : 0x200;
}

} // namespace

int CreateMainWindow(bool noGraphics) {
    platform::NativeWindowDesc desc;
    desc.title = "Tarvolan";
    desc.width = 200;
    desc.height = noGraphics ? 400 : 1; // with graphics SetWindowMode sizes it
    desc.hidden = true;
    desc.openGl = !noGraphics;
    MainWindow = platform::CreateNativeWindow(desc);
    if (!MainWindow) return 0;
    if (noGraphics)
        platform::PlaceWindow(MainWindow, true, {64, 32, 64 + 200, 32 + 400});
    else
        SetWindowMode();
    return 1;
}

void DestroyMainWindow() {
    platform::DestroyNativeWindow(MainWindow);
    MainWindow = nullptr;
}

// A framed window sets the size from its rectangle: {100, 50, 1124, 818} gives 1024 x 768. Full
// screen goes the other way and needs WindowWidth and WindowHeight filled beforehand. The size is
// updated even when there is no window.
void SetWindowMode() {
    platform::ScreenRect client;
    if (Windowed()) {
        client = {Config.window[0], Config.window[1], Config.window[2], Config.window[3]};
        WindowWidth = client.right - client.left;
        WindowHeight = client.bottom - client.top;
    } else {
        client = {0, 0, WindowWidth, WindowHeight};
    }
    if (MainWindow) platform::PlaceWindow(MainWindow, Windowed(), client);
}

void CentreCursor() {
    // The pixel whose screen coordinates are (0, 0).
    int x = int(PixelOffsetX * PixelScaleX);
    int y = int(PixelOffsetY * PixelScaleY);
    if (MainWindow) platform::WarpCursor(MainWindow, x, y);
    // Recorded here as well, so that readers of Input have the new position without waiting for a
    // mouse event.
    Input.mouseX = x;
    Input.mouseY = y;
    Input.mouseScreenX = 0;
    Input.mouseScreenY = 0;
}

void ClipCursorToWindow() {
    if (MainWindow) platform::ConfineCursor(MainWindow, true);
}

void ReleaseCursorClip() {
    if (MainWindow) platform::ConfineCursor(MainWindow, false);
}

void UpdateCursorClip() {
    if (Config.screenFlags & CursorClipBit())
        ClipCursorToWindow();
    else
        ReleaseCursorClip();
}

void ToggleCursorClip() {
    // Flips only the current mode's bit: flags of 0x300 become 0x200 in a window, and the
    // full-screen choice stays.
    Config.screenFlags ^= CursorClipBit();
    UpdateCursorClip();
    bool clipped = (Config.screenFlags & CursorClipBit()) != 0;
    char text[96];
    std::snprintf(text, sizeof text, "%s %s",
                  clipped ? "CTRL + C - mouse clipped to" : "CTRL + C - free mouse when in",
                  Windowed() ? "window" : "full screen");
    InfoLineMessage(text, ColourWarning);
}

void RequestQuit() {
    LoopRequests.quit = true;
}

void RequestExit(int reason) {
    // Only the first request counts, because exitState leaves ExitRunning below. A non-zero reason
    // returns before the network and sound are stopped.
    if (Input.exitState != ExitRunning) return;
    if (IsLiveOnlineHost()) {
        RemoveAllGuests();
        EntryExitStage = 1;
        Input.exitState = ExitRequestedHosting;
    } else {
        Input.exitState = ExitRequested;
    }
    if (reason != 0) {
        EntryExitReason = reason;
        if (strcasecmp(ScreenBackgroundName(), "entry") != 0) SetScreenBackground(nullptr);
        return;
    }
    TelvexShutdown();
    StopSound();
    SetScreenBackground(nullptr);
}

void RequestFullScreenMode(int modeIndex) {
    if (modeIndex == -1) return;
    // In a window the request is kept even for the stored index, since it still means a change to
    // full screen.
    if (!Windowed() && modeIndex == Config.fullScreenModeIndex) return;
    LoopRequests.fullScreenMode = modeIndex;
}

void RequestControllerReset() {
    Timing.controllerReset = true;
}

void SelectInfoView(int n) {
    if (InLayoutEditor()) return;
    // Choosing the view already shown closes it: with view 3 up and showNames 2, a 3 sets infoView
    // to 0. With showNames 1 the view stays and showNames becomes 2.
    if (n == RaceView.infoView) {
        RaceView.infoInterfaceShown = 1;
        RaceView.infoSubState = 0;
        if (Config.showNames != 1) {
            RaceView.infoView = 0;
            return;
        }
        Config.showNames = 2;
    } else if (Config.showNames == 1) {
        Config.showNames = 2;
    }
    RaceView.infoView = n;
    RaceView.infoInterfaceShown = 1;
    RaceView.infoSubState = 0;
}

bool CanAcceptFile() {
    return CanEnterRaceSetup() || ReplayListIdle() || SessionAcceptsFile();
}

int OnFileHandOver(int kind, const char* name) {
    switch (kind) {
    case 1:
    case 2:
        // The busy test comes first, so a bad name is answered with 3 while busy. A null name or
        // one of 64 characters gives 4; 63 still fits.
        if (!CanAcceptFile()) return 3;
        if (!name || std::strlen(name) > 63) return 4;
        BoundedCopy(HandOverName, name, sizeof HandOverName);
        HandOverKind = kind;
        return 1;
    case 3:
        ReloadSetupsList();
        return 0;
    default:
        return 0;
    }
}
