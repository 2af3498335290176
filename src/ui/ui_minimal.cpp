// The toolkit's per-frame operations before buttons and text exist.
#include "ui/ui.h"

void ButtonsResetInput() {}
void DrawButtonsAndMessages() {}
void UpdateScreenGeometry(int, int) {}
void UpdateBlinkingColours(bool) {}
void ResetFrameUiState() {}

#include "core/log.h"

// Until lines are drawn, a message line reaches the second log when one is set.
void MessageAdd(const char* text, int) {
    if (SecondLogName()[0]) LogLine(text);
}
