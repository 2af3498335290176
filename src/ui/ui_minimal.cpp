// Least behaviour of the dialogs, which are still to come.
#include "core/base/start_mode.h"
#include "ui/dialogs.h"
#include "ui/ui.h"

// Until the dialogs exist, messages become message lines and entries do not
// open.
Screen* OpenTextEntry(Screen* screen, TextEntryResult, const char*, int, intptr_t, const char*, int,
                      int, const char*) {
    if (!StartMode.graphics) return nullptr;
    return screen;
}
Screen* OpenTextEntryForButton(Screen* screen, int maxLength, char* buffer, const char* prompt,
                               int kind) {
    return OpenTextEntry(screen, nullptr, prompt, maxLength, maxLength, buffer, 0, kind, nullptr);
}
void ShowMessage(Screen*, const char* text) {
    MessageAdd(text, ColourError);
}
