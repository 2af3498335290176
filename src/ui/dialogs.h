#pragma once
// The toolkit's three modal dialogs: the text entry (also the chat line, the
// editor of text fields and the value entry of sliders; with a path format a
// load or save dialog over a list of files), the message box and the list
// chooser. Each is one static screen, opened as the child of the calling
// screen and closed by itself. Every opener refuses while the calling screen
// already has a child; while a dialog is open the caller's ScreenPoll returns
// 1, so the caller builds no buttons of its own.

#include "core/base/file_list.h"
#include "core/base/ui_text_ids.h"
#include "ui/screen.h"

#include <cstdint>

// Result of a text entry: (the screen, the entered text, the value given).
using TextEntryResult = void (*)(Screen* screen, const char* text, intptr_t value);
// Result of a confirmation: (the screen, value 1, value 2), only for "yes".
using ConfirmResult = void (*)(Screen* screen, intptr_t value1, intptr_t value2);
// Result of a list chooser: (the screen, the value given, the choice number).
using ListChoiceResult = void (*)(Screen* screen, intptr_t value, int choice);

enum TextEntryDialogKind : int {
    DialogAnyText = 0,
    DialogName = 1,
    DialogPassword = 2,
    DialogSingleByteText = 3,
    DialogLoadFile = 4, ///< the file must exist
    DialogFileName = 5,
    DialogSaveFile = 6, ///< an existing file asks before it is overwritten
};

enum TextEntryDialogState : int {
    EntryEditing = 0,
    EntryRenaming = 1,
    EntryDeleteQuestion = 2,
    EntryOverwriteQuestion = 3,
    EntryRenameRefused = 4,
    EntryLoadRefused = 5,
    EntryNothingToLoad = 6,
    EntrySaveRefused = 7,
};

constexpr int kEntryListRows = 16;
constexpr int kDialogTextSize = 128;

struct TextEntryDialog {
    Screen screen;
    TextEntryResult result = nullptr;
    intptr_t value = 0;
    int kind = DialogAnyText;
    int state = EntryEditing;
    char prompt[kDialogTextSize] = {};
    char prefix[8] = {};      ///< protected start; the list shows only names with it
    char pathFormat[96] = {}; ///< one "%s" turns a name into a path; empty: no files
    FileList files;           ///< emptied whenever the dialog closes
    int firstRow = 0;
    bool sortByDate = true;
    bool tableShown = false; ///< the character table
    int selectedLead = 0;    ///< lead byte chosen in the table, 0 none
    char oldName[96] = {};   ///< the name being renamed
    int savedLayerMode = 0;
};
// Program lifetime: reopened for every use; its file list is empty while closed.
extern TextEntryDialog EntryDialog;

struct MessageBoxDialog {
    Screen screen;
    ConfirmResult result = nullptr; ///< null: an information box with one OK
    char line1[kDialogTextSize] = {};
    char line2[kDialogTextSize] = {};
    intptr_t value1 = 0, value2 = 0;
    int style = 0; ///< 0 information, 1 the second line in code page 0, 2 OK/cancel
    int savedLayerMode = 0;
};
// Program lifetime: reopened for every use.
extern MessageBoxDialog MessageDialog;

struct ListChooserDialog {
    Screen screen;
    ListChoiceResult result = nullptr;
    char title[kDialogTextSize] = {};
    const UiTextId* texts = nullptr; ///< the caller's, alive while the chooser is open
    int count = 0;
    intptr_t value = 0;
    int current = -1;
    int savedLayerMode = 0;
};
// Program lifetime: reopened for every use.
extern ListChooserDialog ChooserDialog;

// Opens the text entry dialog over the screen; returns the dialog, the screen
// itself when it already has a child, or null without graphics. protectedLength
// 1..7 protects that many characters of the initial text (-1 all of it);
// pathFormat (null: none) holds one "%s" and makes the dialog list files.
Screen* OpenTextEntry(Screen* screen, TextEntryResult result, const char* prompt, int maxLength,
                      intptr_t value, const char* initialText, int protectedLength, int kind,
                      const char* pathFormat);
// The editor of a text field: the entered text is copied into the buffer
// (maxLength bytes).
Screen* OpenTextEntryForButton(Screen* screen, int maxLength, char* buffer, const char* prompt,
                               int kind);
// The chat and command line, with an optional protected start ("/"); refused
// by the command flood guard.
void OpenChatEntry(Screen* screen, const char* initialText);

// A message box over the screen; a message line in palette colour 9 when there
// is no screen or it has a child, and without graphics.
void ShowMessage(Screen* screen, const char* text);
void ShowMessage2(Screen* screen, const char* text1, const char* text2);
void ShowMessageF(Screen* screen, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text 2 on the second line, drawn in code page 0.
void ShowWarning(Screen* screen, const char* text1, const char* text2);
// A question: style 2 shows OK/cancel, else yes/no; "yes" or "OK" calls the
// result. Returns the box, or the screen when it already has a child.
Screen* OpenConfirm(Screen* screen, ConfirmResult result, const char* text1, const char* text2,
                    intptr_t value1, intptr_t value2, int style);
// A column of choices; texts must live while the chooser is open. Returns the
// chooser, the screen when it already has a child, or null without graphics.
Screen* OpenListChooser(Screen* screen, ListChoiceResult result, const char* title,
                        const UiTextId* texts, int count, intptr_t value, int current);

int IsPrintableChar(int code);
