#pragma once
// The main window's input state and size as every layer reads them: key and
// modifier states, the mouse event record, the current input screen and the
// program's exit request. The window procedure in the program layer writes
// them; the toolkit and the screens read them.
//
// Program lifetime: the window procedure keeps them from the first event to
// the last; nothing resets them whole.

#include <cstdint>

namespace platform {
struct NativeWindow;
struct Event;
} // namespace platform

struct Screen;

// Key codes sent to a screen's key callback besides characters and virtual-key
// codes.
enum SpecialKeyCode : int {
    KeyCodeUp = 256,
    KeyCodeDown = 257,
    KeyCodeRight = 258,
    KeyCodeLeft = 259,
    KeyCodePageUp = 260,
    KeyCodePageDown = 261,
    KeyCodeDelete = 262,
    KeyCodeCopy = 263, ///< Ctrl+Insert, or Ctrl+C while typing
    KeyCodeHome = 264,
    KeyCodeEnd = 265,
    KeyCodePaste = 266, ///< Shift+Insert or Ctrl+V
    KeyCodeF1 = 267,    ///< function keys 1..3 when they send no message
    KeyCodeF2 = 268,
    KeyCodeF3 = 269,
    KeyCodeInsert = 270,
};

// Indices of the key-state table beyond the 256 virtual keys: the "pressed"
// bytes, set on key-down and cleared on key-up (also the key codes of the
// controller assignments).
enum : int {
    PressedUp = 256,
    PressedDown = 257,
    PressedRight = 258,
    PressedLeft = 259,
    PressedPageUp = 260,
    PressedPageDown = 261,
    KeyStateCount = 262,
};

// Key-state entries 1..5 follow the mouse: left, right and middle buttons, and
// a wheel step up or down in this frame (cleared by the message pump).
enum : int {
    KeyMouseLeft = 1,
    KeyMouseRight = 2,
    KeyMouseMiddle = 3,
    KeyWheelUp = 4,
    KeyWheelDown = 5
};

// Passed to the input screen's mouse callback, one record for every mouse event.
struct MouseEvent {
    int dx = 0; ///< pixels moved since the last event with a position
    int dy = 0;
    int leftHeld = 0; ///< 1 while the left button is down
    int rightHeld = 0;
    int press = 0;   ///< 1 left, 2 right pressed now; + 4 with Ctrl, + 8 with Shift
    int wheel = 0;   ///< 1 a step up, 2 a step down
    int release = 0; ///< 1 left, 2 right released now
};

enum ExitState : int { ExitRunning = 0, ExitRequested = 1, ExitRequestedHosting = 2 };

// The window's input state; written only by the window procedure and
// SimulateKeyPress.
struct InputState {
    uint8_t keys[KeyStateCount] = {}; ///< 1 while down, by virtual-key code
    // 1 once the key went down until the player's controls of a race step take
    // it (ClearKeyHits): a tap that goes down and up between two steps still
    // reaches the car.
    uint8_t keyHits[KeyStateCount] = {};
    // The key-state codes that went down, oldest first, until taken
    // (TakeKeyPress): whatever the frame rate, a key pressed and released
    // between two frames is here. The oldest is dropped beyond the size.
    int keyPresses[32] = {};
    int keyPressCount = 0;
    bool shiftHeld = false;
    bool ctrlHeld = false;
    bool altHeld = false;
    int altDigits = 0;     ///< value of the digits typed with Alt held
    int altDigitCount = 0; ///< 0..3
    bool upHeld = false, downHeld = false, rightHeld = false, leftHeld = false;
    int typedFunctionKey = 0; ///< slot + 1 of a function key pressed in TypingMode
    bool swallowNextChar = false;
    bool rawKey = false;                      ///< set while a modal screen receives a key-down code
    int mouseX = 0, mouseY = 0;               ///< last position, client pixels
    float mouseScreenX = 0, mouseScreenY = 0; ///< the same in screen coordinates -1..1
    bool mouseInClient = false;
    bool inputLanguageChanged = false; ///< the main loop then restarts input methods
    Screen* screen = nullptr;          ///< the current input screen
    int exitState = ExitRunning;       ///< once set, stays set
};

extern InputState Input;
// Clears the key states, the mouse event record and typing mode: at start-up,
// and in tests instead of clearing fields by hand.
void ResetInputState();
// Forgets the keys that went down so far (InputState::keyHits).
void ClearKeyHits();
// The press queue (InputState::keyPresses): the window procedure queues each
// key-state code that goes down (a key, an arrow's or page key's pressed byte,
// a mouse button, a wheel step); a reader takes them in press order (-1 when
// none is left) or forgets those before it began.
void QueueKeyPress(int code);
int TakeKeyPress();
void ClearKeyPresses();
extern MouseEvent CurrentMouseEvent;
// A dialog or text field takes the keyboard: keys set no key states and
// function keys only record typedFunctionKey.
extern int TypingMode;

// The window and its size; the desktop size is taken before the settings load.
extern platform::NativeWindow* MainWindow;
extern int WindowWidth, WindowHeight;
extern int DesktopWidth, DesktopHeight;
