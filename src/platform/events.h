#pragma once
// Window and input events in the program's own terms. The backend turns its
// native events into these records in one place; tests post records of their
// own and step the program without a display.
//
// Key codes are Windows virtual-key codes (0x08 Backspace, 0x10 Shift, 0x11
// Ctrl, 0x12 Alt, 0x25..0x28 arrows, 0x30..0x39 digits, 0x41..0x5A letters,
// 0x60..0x69 keypad digits, 0x70..0x7B function keys 1..12 ...): they are the
// indices of the key-state table and are stored in controller files.
// Characters are bytes of the keyboard code page; a character that the code
// page cannot hold arrives as its Unicode code point (above 255).

#include <cstdint>

namespace platform {

enum class EventType : uint8_t {
    KeyDown,         ///< key (repeats while held)
    KeyUp,           ///< key
    Char,            ///< character
    MouseMove,       ///< x, y, buttons
    MouseButtonDown, ///< button, x, y, buttons
    MouseButtonUp,   ///< button, x, y, buttons
    MouseWheel,      ///< wheel steps, x, y, buttons
    MouseLeave,      ///< the pointer left the client area
    Activated,       ///< the window became the active one; minimised says how
    Deactivated,     ///< another window became active
    Resized,         ///< the client size or the minimised state changed
    Moved,           ///< the window was moved or resized by the user
    Close,           ///< the user asked to close the window
    Quit,            ///< the process was asked to end
    InputLanguage,   ///< the keyboard layout changed
    Composition,     ///< an input method's composition changed: composition, cursor
    Exposed,         ///< part of the window must be drawn again
};

enum MouseButton : uint8_t { MouseLeft = 1, MouseRight = 2, MouseMiddle = 3 };

// Bits of Event::buttons: the buttons held after the event.
enum : uint8_t { HeldLeft = 1, HeldRight = 2, HeldMiddle = 4 };

struct Event {
    EventType type = EventType::KeyDown;
    int key = 0;         ///< virtual-key code (key events)
    int character = 0;   ///< code-page byte, or a code point above 255
    int x = 0, y = 0;    ///< pointer position, client pixels
    int button = 0;      ///< MouseButton
    int wheel = 0;       ///< steps: positive away from the user
    uint8_t buttons = 0; ///< Held* bits
    bool minimised = false;
    // Composition: the text being composed, in code-page bytes (empty when the
    // composition ended), and the cursor's byte position in it.
    char composition[96] = {};
};

// Takes the next event: queued test events first, then the native ones. False
// when none is waiting. Does not block.
bool PollEvent(Event& event);

// Queues an event as if the window system had sent it (tests, replays).
void PostEvent(const Event& event);

// The code page characters are converted to (Windows code page numbers: 1252,
// 1251, 932 ...). An unknown number keeps the previous one. Default 1252.
bool SetTextInputCodePage(int codePage);

// Text input (and the input method) runs only while a text line has the
// keyboard: typed text and compositions arrive only between these two calls.
void StartTextInput();
void StopTextInput();
// Whether text input is running.
bool TextInputActive();
// Where the caret of the text line is, in client pixels: the input method
// shows its candidate list beside it.
void SetTextInputArea(int x, int y, int width, int height);

// Converts one Unicode code point to code-page bytes; returns how many (0..2).
// Exposed for tests.
int CodePointToCodePage(uint32_t codePoint, uint8_t out[2]);

} // namespace platform
