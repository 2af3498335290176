#pragma once
// The input method: runs only while an entry line is open, and its
// composition (the text being composed, before it becomes typed characters)
// is drawn inline at the entry line's caret. Finished text arrives as ordinary
// typed characters in the keyboard code page.

#include "ui/text_entry.h"

struct InputMethodState {
    char composition[kEntrySize] = {}; ///< keyboard code-page bytes
    int cursor = 0;                    ///< byte position in the composition
    bool composing = false;
    bool drawingComposition = false; ///< set while the caret draws the composition
};
// Program lifetime; the composition is cleared whenever an entry line opens or
// closes.
extern InputMethodState Ime;

// A new composition from the window system (empty: the composition ended).
// One longer than the entry line's free bytes beeps but is still shown.
void UpdateComposition(const char* text, int cursor);
void ResetComposition();
// Opens the input method for a new entry line (the free count becomes
// maximum - 1 when it was 0) and starts text input.
void OpenTextEntryIme();
// Closes it when the entry line closes: no entry line (free count 0), text
// input stopped, composition cleared.
void ResetImeForEntry();
