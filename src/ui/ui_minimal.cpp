// The toolkit's per-frame operations before buttons and text exist.
#include "ui/ui.h"

void ButtonsResetInput() {}
void DrawButtonsAndMessages() {}
void UpdateScreenGeometry(int, int) {}
void ResetFrameUiState() {}

#include "core/log.h"

#include <cstdio>

// Until lines are drawn, a message line reaches the second log when one is set.
void MessageAdd(const char* text, int) {
    if (SecondLogName()[0]) LogLine(text);
}

bool CancelValueDrag() {
    return false;
}
void MessagesClear() {}

void MessageAddF(const char* format, int value, int colour) {
    char line[128];
    snprintf(line, sizeof line, format, value);
    MessageAdd(line, colour);
}
