// The window procedure: keys, characters, mouse and activation become the
// input state and calls of the current input screen.
#include "core/program/window.h"

#include "core/base/config.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "core/program/command_line.h"
#include "core/program/commands.h"
#include "core/program/controllers.h"
#include "core/program/main_loop.h"
#include "net/net.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/native_window.h"
#include "race/race.h"
#include "render/game_textures.h"
#include "render/view.h"
#include "sound/sound.h"
#include "ui/input_method.h"
#include "ui/ui.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>

using namespace platform;

namespace {

bool Windowed() {
    return Config.startWindowed == 1;
}

// A key-state code went down: its state, its hit for the next race step and
// its place in the press queue.
void SetKeyState(int vk) {
    // While text is being typed nothing is recorded, so typed letters neither steer the car nor
    // fill the press queue. Callers that need the state even then write Input.keys themselves.
    if (TypingMode) return;
    Input.keys[vk] = 1;
    Input.keyHits[vk] = 1;
    QueueKeyPress(vk);
}

// A special code or character for the current screen.
void SendToScreen(int code) {
    // Without graphics the host window takes the code and the current screen does not see it.
    if (!StartMode.graphics) {
        HostWindowKey(code);
        return;
    }
    // A value drag in progress uses up the code: the drag is cancelled and the screen gets
    // nothing.
    if (CancelValueDrag()) return;
    if (Input.screen && Input.screen->key) Input.screen->key(Input.screen, code);
}

// Function keys without Shift: the message slots and the info views. Returns
// true when the key was handled.
bool FunctionKeyDown(int n) {
    int slot;
    // Alt gives slots 20 to 31, Ctrl 8 to 19 and the bare keys F1 to F8 give 0 to 7. Ctrl wins
    // when both are held: Ctrl+Alt+F1 is slot 8, not 20.
    if (Input.altHeld && !Input.ctrlHeld) {
        slot = 19 + n;
    } else if (Input.ctrlHeld) {
        slot = 7 + n;
    } else if (n >= 9) {
        // The bare keys F9 to F12 choose an info view even while typing, as TypingMode is tested
        // only further down. F9 selects view 1 and F12 view 4; in a replay F11 and F12 switch the
        // view off instead.
        RaceView.inCarSetupSelection = 0;
        if (GameMode == GameReplay && n >= 11)
            RaceView.infoView = 0;
        else
            SelectInfoView(n - 8);
        return true;
    } else if (n <= 3 && (GameMode == GameReplay || RaceView.multiplayerReplayPlayback)) {
        // Left unhandled in a replay, so that OnKeyDown goes on and sends F1 to F3 to the screen
        // as KeyCodeF1 and the two codes after it.
        return false;
    } else {
        slot = n - 1;
    }
    if (TypingMode) {
        // Stored one higher than the slot, so F1 leaves 1 and a stored key is never 0.
        Input.typedFunctionKey = slot + 1;
    } else if (ChatFloodGuard(FKeyMessages[slot], 0)) {
        ClientCommand(FKeyMessages[slot], 0, OriginLocal);
    }
    // A message held back by the flood guard still counts as handled; the key must not go on to
    // the screen.
    return true;
}

void ShowResultsModeKey() {
    static const char* const names[3] = {"no", "auto", "yes"};
    // Steps 0, 1, 2 and back to 0, which also keeps the index into names within its three entries.
    Config.showResultsMode = (Config.showResultsMode + 1) % 3;
    char text[96];
    std::snprintf(text, sizeof text, "%s : %s", UiTexts[TX_3a_ctabshwr],
                  names[Config.showResultsMode]);
    InfoLineMessage(text, ColourLightYellow);
}

void ToggleNetworkDebug() {
    NetworkDebug = !NetworkDebug;
    char text[96];
    // The translated text is itself the format, so every language must keep exactly one %s in it.
    std::snprintf(text, sizeof text, UiTexts[TX_3a_shf8nwdb], NetworkDebug ? "On" : "Off");
    InfoLineMessage(text, ColourOrange);
}

// Shift with a function key. Returns true when the key was handled.
bool ShiftFunctionKey(int n) {
    // The display mode may change only with graphics on and while no world is loading. Outside
    // that the keys that switch it are still swallowed, so they do not reach the screen as
    // something else.
    bool maySwitch = StartMode.graphics && !IsWorldLoading(CurrentWorld);
    switch (n) {
    case 4:
        if (!maySwitch) return true;
        // Only a request is stored here; the switch is not made inside the event handler.
        if (Windowed())
            LoopRequests.fullScreenMode = Config.fullScreenModeIndex;
        else
            Timing.toWindowRequest = true;
        return true;
    case 5:
        if (LanguageName[0]) {
            // The reset has to come before the load, or it would wipe the translation just read.
            ResetUiTexts();
            LoadLanguage(LanguageName, true);
            SetTranslationCodePage();
        }
        return true;
    case 8:
        ToggleNetworkDebug();
        return true;
    case 9:
    case 10:
    case 11:
    case 12:
        // F9 to F12 pick presets 0 to 3.
        if (maySwitch) RequestFullScreenMode(Config.presetModeIndex[n - 9]);
        return true;
    default:
        // Shift with F1 to F3 goes on as a special code, and with F6 or F7 as a plain key.
        return false;
    }
}

// Keeps two records of an arrow: the held flag and the Pressed state, both cleared by OnKeyUp or
// OnActivate. While typing, the held flag is not raised and no hit is queued, but the Pressed
// state is still set.
void ArrowDown(int vk) {
    bool held = !TypingMode;
    int pressed = 0;
    switch (vk) {
    case VkUp:
        // OR with false leaves the flag as it was, so an arrow held since before typing began
        // stays held until its release.
        Input.upHeld |= held;
        pressed = PressedUp;
        break;
    case VkDown:
        Input.downHeld |= held;
        pressed = PressedDown;
        break;
    case VkRight:
        Input.rightHeld |= held;
        pressed = PressedRight;
        break;
    case VkLeft:
        Input.leftHeld |= held;
        pressed = PressedLeft;
        break;
    default:
        return;
    }
    Input.keys[pressed] = 1;
    if (!held) return;
    Input.keyHits[pressed] = 1;
    QueueKeyPress(pressed);
}

// The special code a key gives, 0 for none, -1 when the key is fully handled.
int SpecialKeyDown(int vk) {
    bool ctrl = Input.ctrlHeld;
    switch (vk) {
    case VkBack:
    case VkPause:
    case VkNumLock:
    case VkScrollLock:
        // These keys end here: no key state, no hit and no call of the screen.
        return -1;
    case VkTab:
        // Tab without Ctrl gives 0 and goes on to PlainKeyDown like an ordinary key.
        if (!ctrl) return 0;
        ShowResultsModeKey();
        return -1;
    case VkPageUp:
        SetKeyState(PressedPageUp);
        // SetKeyState does nothing while typing, so the state is written again here; the hit and
        // the queue entry are left out in that case.
        Input.keys[PressedPageUp] = 1;
        return KeyCodePageUp;
    case VkPageDown:
        SetKeyState(PressedPageDown);
        Input.keys[PressedPageDown] = 1;
        return KeyCodePageDown;
    case VkEnd:
        return KeyCodeEnd;
    case VkHome:
        return KeyCodeHome;
    case VkLeft:
        ArrowDown(vk);
        return KeyCodeLeft;
    case VkUp:
        ArrowDown(vk);
        return KeyCodeUp;
    case VkRight:
        ArrowDown(vk);
        return KeyCodeRight;
    case VkDown:
        ArrowDown(vk);
        return KeyCodeDown;
    case VkInsert:
        // Ctrl is tested first, so Ctrl+Shift+Insert copies and does not paste.
        return ctrl ? KeyCodeCopy : Input.shiftHeld ? KeyCodePaste : KeyCodeInsert;
    case VkDelete:
        // Delete sets only its state, without a hit or a queue entry; the last line of OnKeyUp
        // clears it.
        Input.keys[VkDelete] = 1;
        return KeyCodeDelete;
    }
    if (!ctrl) return 0;
    switch (vk) {
    case 'C':
        // Ctrl+C copies only while text is being typed; otherwise it switches the cursor clip.
        if (TypingMode) return KeyCodeCopy;
        ToggleCursorClip();
        return -1;
    case 'H':
        MessagesClear();
        return -1;
    case 'S':
        Timing.screenshotRequest = true;
        return -1;
    case 'T':
        if (PositionsByUdp)
            RequestTcpPositions();
        else
            MessageAdd("Using TCP for position updates", ColourInfo);
        return -1;
    case 'V':
        return KeyCodePaste;
    default:
        return 0;
    }
}

bool ModifierDown(int vk) {
    switch (vk) {
    case VkShift:
        Input.shiftHeld = true;
        break;
    case VkControl:
        Input.ctrlHeld = true;
        break;
    case VkAlt:
        Input.altHeld = true;
        // Each press of Alt starts a new character number, which OnChar collects and AltReleased
        // sends. Key repeats of a held Alt do not clear the digits, since OnKeyDown returns
        // earlier while altHeld is set.
        Input.altDigits = 0;
        Input.altDigitCount = 0;
        break;
    default:
        return false;
    }
    SetKeyState(vk);
    return true;
}

bool IsCtrlDigit(int vk) {
    // Digits 0 to 8 on either part of the keyboard; 9 is not included.
    return (vk >= '0' && vk <= '8') || (vk >= VkNumpad0 && vk <= VkNumpad0 + 8);
}

// Any other key: Ctrl with a digit to a non-modal screen, else the key to a
// modal screen.
void PlainKeyDown(int vk) {
    Screen* s = Input.screen;
    if (Input.ctrlHeld) {
        if (IsCtrlDigit(vk)) {
            if (!StartMode.graphics)
                HostWindowKey(vk);
            else if (s && !s->modal && s->key)
                s->key(s, vk);
        }
    } else if (s && s->modal && s->key) {
        // Screens get characters, special codes and key codes through one callback. The flag is up
        // only during this call, so a modal screen can tell a raw key code from the rest.
        Input.rawKey = true;
        s->key(s, vk);
        Input.rawKey = false;
    }
    // Recorded after the screen's handler has run, so a handler that changes TypingMode decides
    // whether this same key counts as a press.
    SetKeyState(vk);
}

void OnKeyDown(int vk) {
    // The range test keeps the later index into Input.keys between 1 and 255.
    if (Input.exitState != ExitRunning || vk <= 0 || vk >= 256) return;
    bool functionKey = vk >= VkF1 && vk <= VkF12;
    int n = vk - VkF1 + 1;
    // Function keys come before the Alt test, because Alt with a function key selects a message
    // slot. Any other key pressed while Alt is held stops at the next line.
    if (functionKey && !Input.shiftHeld && FunctionKeyDown(n)) return;
    if (Input.altHeld) return;
    if (ModifierDown(vk)) return;
    if (functionKey && Input.shiftHeld && ShiftFunctionKey(n)) return;
    // F1 to F3 get here when FunctionKeyDown or ShiftFunctionKey declined them: F2 in a replay has
    // n = 2 and sends KeyCodeF1 + 1.
    int code = functionKey && n <= 3 ? KeyCodeF1 + n - 1 : SpecialKeyDown(vk);
    if (code < 0) return;
    if (code > 0)
        SendToScreen(code);
    else
        PlainKeyDown(vk);
}

void AltReleased() {
    Input.altHeld = false;
    int count = Input.altDigitCount;
    Input.altDigitCount = 0;
    // Alt pressed and released without digits sends nothing.
    if (count == 0) return;
    int c = Input.altDigits;
    // Control codes, 127 and numbers above 255 are dropped: 65 is sent, 300 is not.
    if ((c >= 32 && c <= 126) || (c >= 128 && c <= 255)) SendToScreen(c);
}

// Releases are taken in any exit state, unlike presses, so no key stays down once an exit has
// begun.
void OnKeyUp(int vk) {
    if (vk <= 0 || vk >= 256) return;
    switch (vk) {
    case VkShift:
        Input.shiftHeld = false;
        break;
    case VkControl:
        Input.ctrlHeld = false;
        break;
    case VkAlt:
        AltReleased();
        break;
    case VkPageUp:
        Input.keys[PressedPageUp] = 0;
        break;
    case VkPageDown:
        Input.keys[PressedPageDown] = 0;
        break;
    case VkUp:
        Input.upHeld = false;
        Input.keys[PressedUp] = 0;
        break;
    case VkDown:
        Input.downHeld = false;
        Input.keys[PressedDown] = 0;
        break;
    case VkRight:
        Input.rightHeld = false;
        Input.keys[PressedRight] = 0;
        break;
    case VkLeft:
        Input.leftHeld = false;
        Input.keys[PressedLeft] = 0;
        break;
    }
    // Clears the state kept under the key's own code, including the modifiers that ModifierDown
    // recorded; the cases above clear the separate Pressed codes.
    Input.keys[vk] = 0;
}

void OnChar(int c) {
    Screen* s = Input.screen;
    // A modal screen has already had the key from PlainKeyDown, so its character is dropped. The
    // swallow flag covers one character and is used up even when that character is dropped for
    // another reason.
    if (Input.exitState != ExitRunning || !s || s->modal || Input.swallowNextChar) {
        Input.swallowNextChar = false;
        return;
    }
    if (c > 255) {
        MessageAddF("Unknown key %d", c, ColourLightYellow);
        return;
    }
    if (Input.altHeld && c >= '0' && c <= '9') {
        // Alt with 6 and then 5 gives 0 * 10 + 6 = 6, then 6 * 10 + 5 = 65. A fourth digit only
        // beeps and leaves the number as it is.
        if (Input.altDigitCount < 3) {
            Input.altDigits = Input.altDigits * 10 + (c - '0');
            ++Input.altDigitCount;
        } else {
            PlayBeep(3);
        }
        return;
    }
    SendToScreen(c);
}

void OnActivate(bool active, bool minimised) {
    if (active) {
        // Activation while minimised leaves windowInactive as it was and asks for no controller
        // reset.
        if (minimised) return;
        Timing.windowInactive = false;
        RequestControllerReset();
        TextureRefreshRequest = 2;
        return;
    }
    Input.shiftHeld = Input.ctrlHeld = Input.altHeld = false;
    // The arrow held flags go too: a key released while another window had the
    // focus never reports its release here.
    Input.upHeld = Input.downHeld = Input.rightHeld = Input.leftHeld = false;
    // Any key held now may be released unseen, so every state is cleared. Hits already recorded in
    // keyHits are kept.
    std::memset(Input.keys, 0, sizeof Input.keys);
    Timing.windowInactive = true;
    FreeControllers();
}

void UpdateMousePosition(int x, int y) {
    MouseEvent& m = CurrentMouseEvent;
    if (x >= 0 && x < WindowWidth) {
        // The step is taken before the stored position changes. With a scale of 1.25 and no
        // offset, pixel 800 becomes screen position 640.
        m.dx = x - Input.mouseX;
        Input.mouseX = x;
        Input.mouseScreenX = float(x) / PixelScaleX - PixelOffsetX;
    } else {
        // Outside the client area the last position stays and the step is 0. The two axes are
        // tested separately, so one can move while the other stands still.
        m.dx = 0;
    }
    if (y >= 0 && y < WindowHeight) {
        m.dy = y - Input.mouseY;
        Input.mouseY = y;
        Input.mouseScreenY = float(y) / PixelScaleY - PixelOffsetY;
    } else {
        m.dy = 0;
    }
}

// Buttons, wheel and middle button; false when the event ends here.
bool MouseButtonOrWheel(const platform::Event& e) {
    MouseEvent& m = CurrentMouseEvent;
    bool down = e.type == platform::EventType::MouseButtonDown;
    switch (e.type) {
    case platform::EventType::MouseButtonDown:
    case platform::EventType::MouseButtonUp:
        // Capture lasts from press to release, so a button let go outside the window still reports
        // here.
        platform::CaptureMouse(down);
        if (down)
            SetKeyState(e.button == platform::MouseLeft    ? KeyMouseLeft
                        : e.button == platform::MouseRight ? KeyMouseRight
                                                           : KeyMouseMiddle);
        // The middle button acts as a key only: it sets its state and ends, and the screen's mouse
        // handler is not called.
        if (e.button == platform::MouseMiddle) {
            Input.keys[KeyMouseMiddle] = down;
            return false;
        }
        if (down)
            m.press = e.button;
        else
            m.release = e.button;
        // The click counts at the place of the press, even when no move event came before it.
        if (down) UpdateMousePosition(e.x, e.y);
        return true;
    default:
        if (e.wheel == 0) return false;
        SetKeyState(e.wheel > 0 ? KeyWheelUp : KeyWheelDown);
        // A wheel turn has no release event, so its state stays set until PumpWindowMessages
        // clears it on its next call.
        Input.keys[e.wheel > 0 ? KeyWheelUp : KeyWheelDown] = 1;
        m.wheel = e.wheel > 0 ? 1 : 2;
        return true;
    }
}

void OnMouse(const platform::Event& e) {
    MouseEvent& m = CurrentMouseEvent;
    // The event is shared and reused, so last time's press, release and wheel must go first or the
    // screen would get them twice.
    m.press = m.release = m.wheel = 0;
    if (e.type == platform::EventType::MouseMove) {
        Input.mouseInClient = true;
        UpdateMousePosition(e.x, e.y);
    } else if (!MouseButtonOrWheel(e)) {
        return;
    }
    // The held flags and key states follow the buttons reported with this event, not counted
    // presses, and so are set while typing as well.
    m.leftHeld = (e.buttons & platform::HeldLeft) ? 1 : 0;
    m.rightHeld = (e.buttons & platform::HeldRight) ? 1 : 0;
    Input.keys[KeyMouseLeft] = uint8_t(m.leftHeld);
    Input.keys[KeyMouseRight] = uint8_t(m.rightHeld);
    // Ctrl adds 4 and Shift 8 to the button number: button 1 with both becomes 13. Releases carry
    // no modifiers.
    if (m.press) m.press += (Input.ctrlHeld ? 4 : 0) + (Input.shiftHeld ? 8 : 0);
    Screen* s = Input.screen;
    if (s && s->mouse) s->mouse(s, &m);
}

// The end of a user move or resize: the client area becomes the "Window" setting.
void OnMoved(bool minimised) {
    // Full screen and minimised rectangles must not replace the user's window setting; the resize
    // request is made in every case.
    if (MainWindow && Windowed() && !minimised) {
        platform::ScreenRect r = platform::GetWindowClientRect(MainWindow);
        Config.window[0] = r.left;
        Config.window[1] = r.top;
        Config.window[2] = r.right;
        Config.window[3] = r.bottom;
    }
    Timing.resizeRequest = true;
}

} // namespace

int MainWindowProc(const platform::Event& e) {
    using platform::EventType;
    switch (e.type) {
    case EventType::KeyDown:
        OnKeyDown(e.key);
        break;
    case EventType::KeyUp:
        OnKeyUp(e.key);
        break;
    case EventType::Char:
        OnChar(e.character);
        break;
    case EventType::MouseMove:
    case EventType::MouseButtonDown:
    case EventType::MouseButtonUp:
    case EventType::MouseWheel:
        OnMouse(e);
        break;
    case EventType::MouseLeave:
        Input.mouseInClient = false;
        break;
    case EventType::Activated:
        OnActivate(true, e.minimised);
        break;
    case EventType::Deactivated:
        OnActivate(false, false);
        break;
    case EventType::Resized:
        Timing.resizeRequest = true;
        if (!StartMode.graphics) HostWindowRepaint = true;
        break;
    case EventType::Moved:
        OnMoved(e.minimised);
        break;
    case EventType::Close:
        RequestExit(0);
        break;
    case EventType::Quit:
        RequestQuit();
        break;
    case EventType::InputLanguage:
        Input.inputLanguageChanged = true;
        break;
    case EventType::Composition:
        UpdateComposition(e.composition, e.key);
        break;
    case EventType::Exposed:
        if (!StartMode.graphics) HostWindowRepaint = true; // the text page is drawn again
        break;
    }
    return 0;
}

// Runs a key for a remote sender: modifiers and origin are swapped in for the call and put back
// after it, so the local keyboard state survives. The outer origin is saved, which lets calls
// nest. No key state or hit is recorded, as OnKeyDown is bypassed.
void RemoteKeyPress(int key, bool shift, bool ctrl) {
    bool oldCtrl = Input.ctrlHeld, oldShift = Input.shiftHeld;
    int outer = KeyPressOrigin;
    Input.ctrlHeld = ctrl;
    Input.shiftHeld = shift;
    KeyPressOrigin = OriginRemote;
    SendToScreen(key);
    KeyPressOrigin = outer;
    Input.ctrlHeld = oldCtrl;
    Input.shiftHeld = oldShift;
}

// Sends a full press and release through the normal key path with the given modifiers. The old
// modifiers are restored last, which also undoes what OnKeyDown and OnKeyUp did to them when key
// is itself a modifier. With alt set and shift clear, a function key still reaches its message
// slot.
void SimulateKeyPress(bool ctrl, bool shift, bool alt, int key) {
    bool oldCtrl = Input.ctrlHeld, oldShift = Input.shiftHeld, oldAlt = Input.altHeld;
    Input.ctrlHeld = ctrl;
    Input.shiftHeld = shift;
    Input.altHeld = alt;
    OnKeyDown(key);
    OnKeyUp(key);
    Input.ctrlHeld = oldCtrl;
    Input.shiftHeld = oldShift;
    Input.altHeld = oldAlt;
}

bool PumpWindowMessages() {
    // Ends the wheel state of the previous call before new events come in, so one turn lasts from
    // one pump to the next.
    Input.keys[KeyWheelUp] = 0;
    Input.keys[KeyWheelDown] = 0;
    // Once a quit is requested, waiting events are left unread.
    if (LoopRequests.quit) return true;
    platform::Event e;
    while (platform::PollEvent(e)) {
        RedrawFlag = true;
        if (e.type == platform::EventType::Quit)
            RequestQuit();
        else
            MainWindowProc(e);
    }
    return LoopRequests.quit;
}
