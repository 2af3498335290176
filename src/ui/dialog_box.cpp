// The message box and the list chooser, and the message openers that fall
// back to message lines when no box can open.
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "ui/dialog_local.h"
#include "ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Runs two modal boxes, each kept in one global record, so at most one of each kind is open at a
// time. Opening a box makes it the child of the calling screen and switches the message layer and
// typing modes; its frame function then adds the panel and buttons again on each pass. A key or
// click closes the box first and only then calls the stored result function. The message openers
// turn to message lines when the box is refused.
MessageBoxDialog MessageDialog;
ListChooserDialog ChooserDialog;

namespace {

InterfaceColourSet& C = InterfaceColours;
MessageBoxDialog& M = MessageDialog;
ListChooserDialog& L = ChooserDialog;

void CopyLine(char* field, const char* text) {
    // A text that does not fit with its terminator is replaced by an empty one, not cut; null
    // gives an empty line too.
    BoundedCopy(field, text && std::strlen(text) < kDialogTextSize ? text : "", kDialogTextSize);
}

// Opens one of the two modal boxes over the screen.
void Attach(Screen* box, Screen* screen, ScreenFrameFn frame, ScreenKeyFn key, int& savedMode) {
    InitScreen(box, screen, frame, key, ScreenDefaultMouse, nullptr, 1);
    // Each box keeps its own saved mode, so a message box opened over the chooser saves 2 and
    // gives 2 back when it closes. Saving must come before the mode is set.
    savedMode = MessageLayerMode;
    MessageLayerMode = 2;
    TypingMode = 1;
    ShowScreen(box);
    SetScreenChild(screen, box);
}

void Detach(Screen* box, int savedMode) {
    MessageLayerMode = savedMode;
    TypingMode = 0;
    box->alive = 0;
    // The parent accepts a new box only once its child link is cleared.
    if (box->parent) box->parent->child = nullptr;
    ShowScreen(box->parent);
}

// What a box whose frame runs after it closed undoes.
Screen* Closed(int savedMode) {
    MessageLayerMode = savedMode;
    TypingMode = 0;
    return nullptr;
}

void MessageAnswer(intptr_t value) {
    // Parent and result are copied and the box is detached before the call, so the result function
    // can itself open another box on the same parent. Only the value 0 counts as consent; anything
    // else just closes.
    Screen* parent = M.screen.parent;
    ConfirmResult result = M.result;
    Detach(&M.screen, M.savedLayerMode);
    if (value == 0 && result) result(parent, M.value1, M.value2);
}

void MessageClicked(Screen*, intptr_t, intptr_t value) {
    MessageAnswer(value);
}

void MessageKey(Screen*, int key) {
    // With a question open, any key other than Enter or Y answers no. A plain message closes on
    // Enter, Escape or space and ignores other keys.
    if (M.result)
        MessageAnswer(key == 13 || key == 'Y' ? 0 : 1);
    else if (key == 13 || key == 27 || key == ' ')
        MessageAnswer(1);
}

Screen* MessageFrame(Screen* screen) {
    if (!screen->alive) return Closed(M.savedLayerMode);
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    ButtonAdd(nullptr, -0.42f, -0.47f, 0.42f, -0.19f, 0, "", 0, 0, ButtonText, PaletteColour(8),
              nullptr);
    ButtonAdd(nullptr, -0.42f, -0.45f, 0.42f, -0.37f, 0, M.line1, -1, 0, LabelBox, PaletteColour(0),
              nullptr);
    if (M.line2[0]) {
        // Style 1, used by ShowWarning, adds the second line through ButtonAddText.
        if (M.style == 1)
            ButtonAddText(nullptr, -0.42f, -0.37f, 0.42f, -0.29f, 0, M.line2, -1, 0, LabelBox,
                          PaletteColour(0), nullptr);
        else
            ButtonAdd(nullptr, -0.42f, -0.37f, 0.42f, -0.29f, 0, M.line2, -1, 0, LabelBox,
                      PaletteColour(0), nullptr);
    }
    if (M.result) {
        // Style 2 labels the pair Cancel and OK in place of No and Yes; the values stay 1 and 0.
        bool ok = M.style == 2;
        ButtonAdd(screen, -0.35f, -0.29f, -0.15f, -0.21f, 1,
                  UiTexts[ok ? TX_3a_cancelbt : TX_3a_small_no], 0, 0, ButtonText, &C.buttonRed,
                  MessageClicked);
        ButtonAdd(screen, 0.15f, -0.29f, 0.35f, -0.21f, 0,
                  UiTexts[ok ? TX_3a_capitlok : TX_3a_smallyes], 0, 0, ButtonText, &C.buttonGreen,
                  MessageClicked);
    } else {
        // There is no result function here, so the value 1 merely closes the box.
        ButtonAdd(screen, -0.13f, -0.29f, 0.13f, -0.21f, 1, UiTexts[TX_3a_capitlok], 0, 0,
                  ButtonText, &C.buttonGreen, MessageClicked);
    }
    return screen;
}

bool OpenMessageBox(Screen* screen, ConfirmResult result, const char* text1, const char* text2,
                    intptr_t value1, intptr_t value2, int style) {
    // Refusal leaves the open box's record untouched, so its texts and result survive a second
    // request.
    if (!screen || screen->child || M.screen.alive || !StartMode.graphics) return false;
    Attach(&M.screen, screen, MessageFrame, MessageKey, M.savedLayerMode);
    M.result = result;
    CopyLine(M.line1, text1);
    CopyLine(M.line2, text2);
    M.value1 = value1;
    M.value2 = value2;
    M.style = style;
    return true;
}

void ChooserPicked(Screen*, intptr_t, intptr_t choice) {
    Screen* parent = L.screen.parent;
    ListChoiceResult result = L.result;
    intptr_t value = L.value;
    Detach(&L.screen, L.savedLayerMode);
    // The cancel button and the keyboard both pass -1, which closes the list without calling the
    // result.
    if (choice >= 0 && result) result(parent, value, int(choice));
}

void ChooserKey(Screen*, int) {
    ChooserPicked(nullptr, 0, -1);
}

Screen* ChooserFrame(Screen* screen) {
    if (!screen->alive) return Closed(L.savedLayerMode);
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    // The panel grows by 0.06 per row. With 5 rows it ends at 0.30 + 0.24 - 0.47 = 0.07; the rows
    // end at -0.05 and the cancel button at 0.05, leaving a margin of 0.02.
    float bottom = 0.06f * float(L.count) + 0.24f - 0.47f;
    ButtonAdd(nullptr, -0.42f, -0.47f, 0.42f, bottom, 0, "", 0, 0, ButtonText, PaletteColour(8),
              nullptr);
    ButtonAdd(nullptr, -0.42f, -0.45f, 0.42f, -0.37f, 0, L.title, -1, 0, LabelBox,
              &C.textUnselected, nullptr);
    float y = -0.35f;
    // The row index is the button's value and so becomes the choice. A current outside 0..count-1
    // highlights no row.
    for (int i = 0; i < L.count; ++i, y += 0.06f)
        ButtonAdd(screen, -0.35f, y, 0.35f, y + 0.06f, i, int(L.texts[i]), 0, nullptr,
                  TextEntryButton, i == L.current ? &C.textSelected : &C.textUnselected,
                  ChooserPicked);
    ButtonAdd(screen, -0.13f, y + 0.02f, 0.13f, y + 0.1f, -1, UiTexts[TX_3a_cancelbt], 0, 0,
              ButtonText, &C.buttonRed, ChooserPicked);
    return screen;
}

} // namespace

void ShowMessage(Screen* screen, const char* text) {
    if (!OpenMessageBox(screen, nullptr, text, nullptr, 0, 0, 0)) MessageAdd(text, ColourError);
}

void ShowMessage2(Screen* screen, const char* text1, const char* text2) {
    char line[kDialogTextSize];
    // Joining cuts the line to the field size, so CopyLine keeps it where it would have dropped an
    // overlong text.
    snprintf(line, sizeof line, "%s %s", text1, text2);
    ShowMessage(screen, line);
}

void ShowMessageF(Screen* screen, const char* format, ...) {
    char line[kDialogTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ShowMessage(screen, line);
}

void ShowWarning(Screen* screen, const char* text1, const char* text2) {
    if (!OpenMessageBox(screen, nullptr, text1, text2, 0, 0, 1))
        MessageAddSplit(text1, text2, ColourError);
}

Screen* OpenConfirm(Screen* screen, ConfirmResult result, const char* text1, const char* text2,
                    intptr_t value1, intptr_t value2, int style) {
    // Three outcomes: the box itself when it opened, the caller's screen when that screen or the
    // message box is busy, and null without graphics or without a screen. A caller testing for
    // success must rule out both null and its own screen.
    if (!screen || screen->child || M.screen.alive) return screen;
    if (!OpenMessageBox(screen, result, text1, text2, value1, value2, style)) return nullptr;
    return &M.screen;
}

Screen* OpenListChooser(Screen* screen, ListChoiceResult result, const char* title,
                        const UiTextId* texts, int count, intptr_t value, int current) {
    if (!screen || screen->child || L.screen.alive) return screen;
    if (!StartMode.graphics) return nullptr;
    Attach(&L.screen, screen, ChooserFrame, ChooserKey, L.savedLayerMode);
    L.result = result;
    CopyLine(L.title, title);
    // Only the pointer is kept and the frame reads through it on each pass, so the array must
    // outlive the chooser.
    L.texts = texts;
    // At most 20 rows are shown; a null list or a negative count leaves just the title and the
    // cancel button.
    L.count = texts ? std::max(0, std::min(count, 20)) : 0;
    L.value = value;
    L.current = current;
    return &L.screen;
}
