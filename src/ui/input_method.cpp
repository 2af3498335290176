/*
 * Copies the window system's composition into Ime and tells the system where the caret is.
 * TextEntry.freeBytes is the shared switch: OpenTextEntryIme fills it in from the maximum when it
 * is 0, and ResetImeForEntry sets it back to 0. While it is 0, caret positions are ignored and
 * ReadImeOpenStatus stops text input.
 */
#include "ui/input_method.h"

#include "platform/events.h"
#include "sound/sound.h"
#include "ui/keyboard_layout.h"
#include "ui/text.h"

#include <algorithm>
#include <cstring>

InputMethodState Ime;

void UpdateComposition(const char* text, int cursor) {
    ResetComposition();
    if (!text || !text[0]) return;
    size_t n = strnlen(text, sizeof Ime.composition - 1);
    std::memcpy(Ime.composition, text, n);
    Ime.composition[n] = 0;
    Ime.cursor = std::clamp(cursor, 0, int(n));
    Ime.composing = true;
    if (int(n) > TextEntry.freeBytes) PlayBeep(3);
}

void ResetComposition() {
    std::memset(Ime.composition, 0, sizeof Ime.composition);
    Ime.cursor = 0;
    Ime.composing = false;
}

void InitIme() {
    ResetComposition();
    DescribeKeyboardLayout(1);
    ReadImeOpenStatus();
}

void ReadImeOpenStatus() {
    if (TextEntry.freeBytes == 0 && platform::TextInputActive()) platform::StopTextInput();
}

void NoteEntryCaret(float x, float y, float height) {
    if (TextEntry.freeBytes == 0 || FramePixelX <= 0 || FramePixelY <= 0) return;
    // Interface units are -1..1 across the drawing area; a pixel is
    // FramePixelX wide.
    int px = int((x + 1.0f) / FramePixelX), py = int((y + 1.0f) / FramePixelY);
    // With x = 0 and a FramePixelX of 0.001953125, px is 512. The area is kept at least one pixel
    // high.
    platform::SetTextInputArea(px, py, 1, std::max(1, int(height / FramePixelY)));
}

void OpenTextEntryIme() {
    if (TextEntry.freeBytes == 0) TextEntry.freeBytes = std::max(TextEntry.maximum - 1, 0);
    ResetComposition();
    platform::StartTextInput();
}

void ResetImeForEntry() {
    TextEntry.freeBytes = 0;
    platform::StopTextInput();
    ResetComposition();
}
