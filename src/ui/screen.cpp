/*
 * Manages the chain of screens linked by parent and child, and the default handling of keys and
 * mouse. A parent runs its child each frame and keeps whatever the child's frame function returns,
 * so a child ends by returning null. Closing shows the parent and clears alive, but frees nothing.
 */
#include "ui/screen.h"

#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "platform/keys.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/toolkit_services.h"

int MessageLayerMode = 0;

Screen* InitScreen(Screen* screen, Screen* parent, ScreenFrameFn frame, ScreenKeyFn key,
                   ScreenMouseFn mouse, const char* name, int modal) {
    screen->parent = parent;
    screen->child = nullptr;
    screen->alive = 1;
    screen->modal = StartMode.graphics ? uint8_t(modal != 0) : 0;
    screen->name = name;
    screen->frame = frame;
    screen->key = key;
    screen->mouse = mouse;
    // Tests the stored modal flag, so it must follow that assignment; without graphics the flag is
    // 0 even for a modal request.
    if (Input.rawKey && !screen->modal) Input.swallowNextChar = true;
    return screen;
}

Screen* SetScreenChild(Screen* screen, Screen* child) {
    if (Toolkit.replayBarCancelDrag) Toolkit.replayBarCancelDrag();
    // A null child keeps the present one, yet null is returned.
    if (child) screen->child = child;
    return child;
}

void RunScreenChild(Screen* screen) {
    if (screen->child) screen->child = screen->child->frame(screen->child);
}

void CloseScreen(Screen* screen) {
    ShowScreen(screen->parent);
    screen->alive = 0;
}

void ActivateScreen(Screen* screen) {
    screen->child = nullptr;
    if (StartMode.graphics) TypingMode = 0;
    ShowScreen(screen);
}

int ScreenPoll(Screen* screen) {
    // Comes before the exit test, so a screen with an open child does not close itself first.
    if (screen->child) return 1;
    if (Input.exitState != ExitRunning) CloseScreen(screen);
    return Frame.skip ? 1 : 0;
}

void ScreenDefaultKey(Screen* screen, int key) {
    switch (key) {
    case 13:
    case 27:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    case 'H':
        MessageHistoryShown ^= 1;
        return;
    case 'N':
        // Only with shift is the key used up, even if no sound hook is set; a plain N goes on to
        // the game.
        if (Input.shiftHeld) {
            if (Toolkit.toggleSound) Toolkit.toggleSound();
            return;
        }
        break;
    case 'T':
        OpenChatEntry(screen, nullptr);
        return;
    case platform::VkDivide:
    case platform::VkSlash:
        OpenChatEntry(screen, "/");
        return;
    default:
        break;
    }
    if (Toolkit.forwardKeyToGame) Toolkit.forwardKeyToGame(key);
}

void ShowScreen(Screen* screen) {
    Input.screen = screen;
    // A null screen or name leaves the background as it was.
    if (screen && screen->name) SetScreenBackground(screen->name);
}

int ScreenDefaultMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}
