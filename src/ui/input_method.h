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
// At start and whenever the input language changes: the keyboard code page is
// found again (announced when it changed), the composition dropped, and text
// input stopped unless an entry line is open.
void InitIme();
// Text input runs only while an entry line is open (its free count is not 0).
void ReadImeOpenStatus();
// The caret of the open entry line was placed at (x, y) with that height, in
// interface units: the input method's candidate list goes beside it.
void NoteEntryCaret(float x, float y, float height);
// Opens the input method for a new entry line (the free count becomes
// maximum - 1 when it was 0) and starts text input.
void OpenTextEntryIme();
// Closes it when the entry line closes: no entry line (free count 0), text
// input stopped, composition cleared.
void ResetImeForEntry();
