// The chat and command line: the text entry dialog with "Enter message".
// Command lines go to the command handler as typed by the local user; other
// lines become chat lines.
#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/ui_text.h"
#include "ui/dialogs.h"
#include "ui/text_entry.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

void SendChatLine(Screen*, const char* text, intptr_t) {
    if (!text[0] || TextEntry.count <= TextEntry.protectedLength) return;
    // Commands ("/..." but not "/me ") go to the command handler.
    if (text[0] == '/' && !(text[1] == 'm' || text[1] == 'M')) {
        if (Toolkit.runCommand) Toolkit.runCommand(text, 0, OriginLocal);
        return;
    }
    char line[kMessageTextSize];
    std::snprintf(line, sizeof line, "^:%s^: : %s", Player.name, text);
    MessageAdd(line, ColourChat);
}

} // namespace

void OpenChatEntry(Screen* screen, const char* initialText) {
    if (!screen || screen->child) return;
    if (Toolkit.commandFloodGuard && !Toolkit.commandFloodGuard()) return;
    Screen* opened = OpenTextEntry(screen, SendChatLine, UiTexts[TX_3a_entermsg], kEntrySize, 0,
                                   initialText, initialText ? -1 : 0, DialogAnyText, nullptr);
    // Text input was off, so the key that opened the line typed nothing.
    if (opened && opened != screen) Input.swallowNextChar = false;
}
