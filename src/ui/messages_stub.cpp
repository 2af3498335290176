// Stand-in until the message lines are built: lines go to the debug log.

#include "ui/messages.h"

#include "core/log.h"

void MessageAdd(const char* text, int colour) {
    LogLine(text);
}
