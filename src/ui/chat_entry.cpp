// The chat and command line: a child screen over the screen that opened it,
// holding the text entry line. Enter sends the line, Escape closes it.
#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "ui/dialogs.h"
#include "ui/input_method.h"
#include "ui/text_entry.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

// Program lifetime: one chat line at a time, reinitialised when it opens.
Screen chat;

void SendChatLine() {
    TrimTextInput();
    const char* text = TextEntry.text;
    if (!text[0] || TextEntry.count <= TextEntry.protectedLength) return;
    // Commands ("/..." but not "/me ") go to the command handler as typed by
    // the local user.
    if (text[0] == '/' && !(text[1] == 'm' || text[1] == 'M')) {
        if (Toolkit.runCommand) Toolkit.runCommand(text, 0, OriginLocal);
        return;
    }
    char line[kMessageTextSize];
    std::snprintf(line, sizeof line, "^:%s^: : %s", Player.name, text);
    MessageAdd(line, ColourChat);
}

void ChatKey(Screen* screen, int key) {
    switch (key) {
    case 13:
        SendChatLine();
        CloseScreen(screen);
        return;
    case 27:
        CloseScreen(screen);
        return;
    case 9:
        return;
    default:
        TextInputKey(key);
    }
}

Screen* ChatFrame(Screen* screen) {
    if (!screen->alive) {
        ResetImeForEntry();
        TypingMode = 0;
        return nullptr;
    }
    if (Input.typedFunctionKey) TypePendingFKeyText();
    ButtonAdd(nullptr, -0.7f, 0.52f, 0.7f, 0.58f, 0, UiTexts[TX_3a_entermsg], 0, 0, PanelLabelLeft,
              &InterfaceColours.bigText, nullptr);
    ButtonAddText(nullptr, -0.7f, 0.58f, 0.7f, 0.66f, 0, TextEntry.text, TextEntry.caretByte, 0,
                  LabelBox, &InterfaceColours.textString, nullptr);
    return screen;
}

} // namespace

void OpenChatEntry(Screen* screen, const char* initialText) {
    if (!StartMode.graphics || !screen || chat.alive) return;
    ResetTextInput(kEntrySize, initialText, initialText ? -1 : 0, EntryOrdinary);
    InitScreen(&chat, screen, ChatFrame, ChatKey, ScreenDefaultMouse, nullptr, 0);
    // Text input was off, so the key that opened the line typed nothing.
    Input.swallowNextChar = false;
    OpenTextEntryIme();
    TypingMode = 1;
    SetScreenChild(screen, &chat);
    ShowScreen(&chat);
}
