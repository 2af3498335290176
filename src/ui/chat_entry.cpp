// The chat and command line: the text entry dialog with "Enter message".
// Every line goes to the command handler as typed by the local user, which
// runs commands and sends chat.
#include "core/base/command_origin.h"
#include "core/base/input.h"
#include "core/base/ui_text.h"
#include "ui/dialogs.h"
#include "ui/text_entry.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"

namespace {

void SendChatLine(Screen*, const char* text, intptr_t) {
    if (!text[0] || TextEntry.count <= TextEntry.protectedLength) return;
    if (Toolkit.runCommand) Toolkit.runCommand(text, 0, OriginLocal);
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
