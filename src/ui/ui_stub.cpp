// Minimal toolkit services until the message lines and character set exist:
// message lines go to the debug log.
#include "ui/ui.h"

#include "core/log.h"

#include <cstdio>

bool CancelValueDrag() {
    return false;
}
void MessagesClear() {}
void MessageAdd(const char* text, int) {
    LogLine(text);
}
void MessageAddF(const char* format, int value, int) {
    char line[128];
    snprintf(line, sizeof line, format, value);
    LogLine(line);
}
void SetTranslationCodePage() {}
