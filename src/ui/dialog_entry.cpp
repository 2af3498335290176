// The text entry dialog: opening, keys, confirming and the file operations of
// its load and save forms. Its panel is built in dialog_entry_panel.cpp.
#include "core/base/file_helpers.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "platform/files.h"
#include "ui/charset.h"
#include "ui/dialog_local.h"
#include "ui/input_method.h"
#include "ui/text_entry.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstring>

// Runs the one text entry dialog as a state machine over a single static record and the shared
// text line. Opening fills the record, scans the files if there is a path format and hangs the
// screen under the caller. Confirming and cancelling, from a key, a button, a list row or a typed
// function key, meet in TextEntryCommit, which chooses by the current state. Names pass through
// the path format before a file is tested, renamed or removed. The caller's result runs last, once
// the dialog has closed.
TextEntryDialog EntryDialog;

namespace {

TextEntryDialog& D = EntryDialog;

int LineKind(int kind) {
    switch (kind) {
    case DialogAnyText:
        return EntryOrdinary;
    case DialogPassword:
    case DialogSingleByteText:
        return EntrySingleByte;
    default:
        return EntryFileName;
    }
}

bool IsFileKind() {
    return D.kind >= DialogLoadFile && D.kind <= DialogSaveFile;
}

// The path of a name through the dialog's format; false (with a message line)
// for a name that would leave the folder: a separator, a drive colon or "..".
bool NamePath(const char* name, char* out, size_t size) {
    if (!NameFitsFileNameOrSay(name)) return false;
    // Also false when the format is empty or the path does not fit; out may then hold a cut-off
    // path, so callers must not use it.
    return ApplyPathFormat(D.pathFormat, name, out, size);
}

// Puts the parent back as the input screen and undoes what opening changed.
void RestoreAfterEntry() {
    FileListClear(D.files);
    ResetImeForEntry();
    MessageLayerMode = D.savedLayerMode;
    TypingMode = 0;
    Input.typedFunctionKey = 0;
}

void CloseEntry() {
    RestoreAfterEntry();
    D.screen.alive = 0;
    Screen* parent = D.screen.parent;
    // OpenTextEntry refuses while this screen is alive or the parent has a child, so both are
    // cleared before Accept calls a result that may open a dialog.
    if (parent) parent->child = nullptr;
    ShowScreen(parent);
}

void RenameConfirmed() {
    char from[160], to[160];
    if (!NamePath(TextEntry.text, to, sizeof to) || !NamePath(D.oldName, from, sizeof from)) return;
    if (platform::FileExists(to)) {
        D.state = EntryRenameRefused;
        return;
    }
    platform::RenameFile(from, to);
    D.state = EntryEditing;
    RefreshEntryFiles();
}

void DeleteConfirmed() {
    char path[160];
    if (NamePath(TextEntry.text, path, sizeof path)) platform::RemoveFile(path);
    // Set before the refresh: when the last file of a load dialog is gone, RefreshEntryFiles moves
    // on to EntryNothingToLoad, and setting the state afterwards would hide that.
    D.state = EntryEditing;
    RefreshEntryFiles();
}

// OK in editing and the overwrite question: checks the name for the file kinds,
// then closes and hands the text over.
void Accept(intptr_t value) {
    char path[160];
    // path is filled only by this NamePath call, which is why the FileExists tests below first
    // check pathFormat again.
    if (D.pathFormat[0] && IsFileKind() && !NamePath(TextEntry.text, path, sizeof path)) {
        D.state = EntryEditing;
        return;
    }
    // Skipped when the state is EntryOverwriteQuestion, so a yes to the question saves without
    // asking again. In the length test, with the prefix "abc" the text "abc" is refused and "abcd"
    // goes on.
    if (D.kind == DialogSaveFile && D.state == EntryEditing) {
        if (std::strlen(TextEntry.text) <= std::strlen(D.prefix)) {
            D.state = EntrySaveRefused;
            return;
        }
        if (D.pathFormat[0] && platform::FileExists(path)) {
            D.state = EntryOverwriteQuestion;
            return;
        }
    }
    if (D.kind == DialogLoadFile && D.pathFormat[0] && !platform::FileExists(path)) {
        D.state = EntryLoadRefused;
        return;
    }
    // The result may open another dialog, even this one: hand over a copy.
    char text[kEntrySize];
    BoundedCopy(text, TextEntry.text, sizeof text);
    Screen* parent = D.screen.parent;
    TextEntryResult result = D.result;
    CloseEntry();
    if (result) result(parent, text, value - 1);
}

void Cancel() {
    switch (D.state) {
    case EntryRenaming:
        ResetTextInput(TextEntry.maximum, D.oldName, int(std::strlen(D.prefix)), LineKind(D.kind));
        D.state = EntryEditing;
        return;
    case EntryDeleteQuestion:
    case EntryOverwriteQuestion:
        D.state = EntryEditing;
        return;
    default:
        CloseEntry();
    }
}

void EntryKey(Screen*, int key) {
    switch (D.state) {
    case EntryDeleteQuestion:
    case EntryOverwriteQuestion:
        TextEntryCommit(key == 13 || key == 'y' || key == 'Y' ? D.value + 1 : 0);
        return;
    case EntryRenameRefused:
    case EntryLoadRefused:
    case EntryNothingToLoad:
    case EntrySaveRefused:
        if (key == 13 || key == 27 || key == ' ') TextEntryCommit(1);
        return;
    default:
        break;
    }
    // The highest firstRow: 40 files over 16 rows give 24, so Page Down from 20 stops at 24, not
    // 35. A step of 15 keeps one row of the previous page in view.
    int extra = D.files.count - kEntryListRows;
    switch (key) {
    case 13:
        TextEntryCommit(D.value + 1);
        return;
    case 27:
        TextEntryCommit(0);
        return;
    case KeyCodePageUp:
        if (extra > 0) D.firstRow = std::max(D.firstRow - 15, 0);
        return;
    case KeyCodePageDown:
        if (extra > 0) D.firstRow = std::min(D.firstRow + 15, extra);
        return;
    case KeyCodeCopy:
        // For a password the copy key is dropped before TextInputKey sees it.
        if (D.kind == DialogPassword) return;
        break;
    default:
        break;
    }
    TextInputKey(key);
    ScrollEntryToText();
}

} // namespace

bool ApplyPathFormat(const char* format, const char* name, char* out, size_t size) {
    const char* at = std::strstr(format, "%s");
    if (!at || !size) return false;
    // The format's own parts are passed as arguments, so other percent signs in it are plain text:
    // "data/%s.txt" with "abc" becomes "data/abc.txt". A result as long as size has lost its last
    // character to the terminator and counts as failure.
    int n = snprintf(out, size, "%.*s%s%s", int(at - format), format, name, at + 2);
    return n >= 0 && size_t(n) < size;
}

void RefreshEntryFiles() {
    char pattern[160], start[sizeof D.prefix + 1];
    snprintf(start, sizeof start, "%.7s*", D.prefix);
    // The prefix "ab" and the format "data/%s.txt" scan for "data/ab*.txt". An empty format fails
    // here, which leaves a dialog without files alone.
    if (!ApplyPathFormat(D.pathFormat, start, pattern, sizeof pattern)) return;
    FileListScan(D.files, pattern, D.sortByDate ? FileListByTime : FileListByName,
                 TextEntry.maximum, nullptr, false, nullptr, false);
    if (D.prefix[0]) FileListRemove(D.files, D.prefix);
    if (D.kind == DialogLoadFile && D.files.count == 0) D.state = EntryNothingToLoad;
    ScrollEntryToText();
}

void ScrollEntryToText() {
    if (D.sortByDate || D.files.count <= kEntryListRows) return;
    int n = FileListFindPrefix(D.files, TextEntry.text);
    // Puts the found row seven rows down, within the list's ends: of 40 files, row 20 gives
    // firstRow 13, row 3 gives 0 and row 38 gives 24.
    if (n >= 0) D.firstRow = std::min(D.files.count - kEntryListRows, std::max(n - 7, 0));
}

void TextEntryCommit(intptr_t value) {
    if (value == 0) {
        Cancel();
        return;
    }
    switch (D.state) {
    case EntryRenameRefused:
        D.state = EntryRenaming;
        return;
    case EntryLoadRefused:
    case EntrySaveRefused:
        D.state = EntryEditing;
        return;
    case EntryNothingToLoad:
        CloseEntry();
        return;
    default:
        break;
    }
    TrimTextInput();
    if (D.state == EntryRenaming)
        RenameConfirmed();
    else if (D.state == EntryDeleteQuestion)
        DeleteConfirmed();
    else
        Accept(value);
}

void TextEntryAction(int value) {
    switch (value) {
    case 9:
    case 10:
        D.sortByDate = value == 10;
        RefreshEntryFiles();
        return;
    case 11:
    case 12:
        TrimTextInput();
        BoundedCopy(D.oldName, TextEntry.text, sizeof D.oldName);
        D.state = value == 11 ? EntryRenaming : EntryDeleteQuestion;
        return;
    case -1:
        OpenCodePageChooser(&D.screen);
        return;
    case -2:
        D.tableShown = !D.tableShown;
        return;
    default:
        if (value >= 0 && value <= 8) TextEntry.colour = value;
    }
}

void TextEntryListPick(int entry) {
    if (entry < 0 || entry >= D.files.count) return;
    const char* name = D.files.entries[size_t(entry)].name;
    if (strcasecmp(name, TextEntry.text) == 0) {
        // name points into D.files, which closing empties, so it must not be read after this call.
        TextEntryCommit(D.value + 1);
        return;
    }
    ResetTextInput(TextEntry.maximum, name, int(std::strlen(D.prefix)), LineKind(D.kind));
}

Screen* TextEntryFrame(Screen* screen) {
    if (!screen->alive) {
        RestoreAfterEntry();
        return nullptr;
    }
    if (!screen->child && Input.typedFunctionKey && TypePendingFKeyText()) {
        TextEntryCommit(D.value + 1);
        // Closed: whatever the result opened over the parent stays its child.
        if (!screen->alive) return screen->parent ? screen->parent->child : nullptr;
        return screen;
    }
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    AddTextEntryPanel();
    return screen;
}

Screen* OpenTextEntry(Screen* screen, TextEntryResult result, const char* prompt, int maxLength,
                      intptr_t value, const char* initialText, int protectedLength, int kind,
                      const char* pathFormat) {
    if (!screen || screen->child || D.screen.alive) return screen;
    if (!StartMode.graphics) return nullptr;
    InitScreen(&D.screen, screen, TextEntryFrame, EntryKey, ScreenDefaultMouse, nullptr, 0);
    D.result = result;
    D.value = value;
    D.kind = std::clamp(kind, 0, int(DialogSaveFile));
    BoundedCopy(D.prompt, prompt && std::strlen(prompt) < kDialogTextSize ? prompt : "",
                sizeof D.prompt);
    ResetTextInput(std::clamp(maxLength, 2, kEntrySize), initialText, protectedLength,
                   LineKind(D.kind));
    D.prefix[0] = 0;
    // The extra byte is for the terminator: length 3 of "abcdef" keeps "abc". Other lengths leave
    // the prefix empty, and the list then shows names with any start.
    if (initialText && protectedLength >= 1 && protectedLength <= 7)
        BoundedCopy(D.prefix, initialText, size_t(protectedLength) + 1);
    D.state = EntryEditing;
    D.firstRow = 0;
    D.sortByDate = true;
    D.tableShown = false;
    D.selectedLead = 0;
    FileListClear(D.files);
    D.savedLayerMode = MessageLayerMode;
    MessageLayerMode = 2;
    TypingMode = 1;
    BoundedCopy(D.pathFormat, pathFormat && std::strstr(pathFormat, "%s") ? pathFormat : "",
                sizeof D.pathFormat);
    if (D.pathFormat[0]) {
        // Must come before the first scan, which reads sortByDate; that scan may also change the
        // state, so the state is set further up.
        if (D.kind == DialogSaveFile && !(initialText && initialText[0])) D.sortByDate = false;
        RefreshEntryFiles();
    }
    ShowScreen(&D.screen);
    OpenTextEntryIme();
    if (KeyboardCodePage >= int(Charset.codePages.size())) KeyboardCodePage = 0;
    SetScreenChild(screen, &D.screen);
    return &D.screen;
}

namespace {

// Program lifetime: the buffer of the text field being edited, until its
// entry closes.
char* fieldBuffer = nullptr;

void CopyEntryResult(Screen*, const char* text, intptr_t maxLength) {
    if (fieldBuffer && maxLength > 0) BoundedCopy(fieldBuffer, text, size_t(maxLength));
}

} // namespace

Screen* OpenTextEntryForButton(Screen* screen, int maxLength, char* buffer, const char* prompt,
                               int kind) {
    // maxLength goes in twice: as the limit of the line and as the value that CopyEntryResult gets
    // back as the size of the buffer.
    Screen* opened = OpenTextEntry(screen, CopyEntryResult, prompt, maxLength, maxLength, buffer, 0,
                                   kind, nullptr);
    // A refused opening returns another pointer, and the buffer of an entry still in progress must
    // then stay.
    if (opened == &D.screen) fieldBuffer = buffer;
    return opened;
}

// Takes byte values as 0 to 255; a char that is negative where char is signed gives false, as do
// 127 and the codes below 32.
int IsPrintableChar(int code) {
    return (code >= 32 && code <= 126) || (code >= 128 && code <= 255);
}
