/*
 * Runs a child screen that lists files and reports the one clicked. ShowFilePicker copies its
 * arguments into a new FilePicker, scans the files and links the picker to its parent. From then
 * on the frame callback rebuilds the buttons, whose values lead back to an entry or a sort order
 * when clicked. A pick calls the result callback and closes the screen; the frame callback later
 * sees that the screen is no longer alive and deletes it.
 */
#include "ui/file_picker.h"

#include "core/base/file_helpers.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstring>

namespace {

// 36 rows of 0.05 from -0.875 end at 0.925, which is also the bottom of the scroll bar.
constexpr float kRowsTop = -0.875f, kRowHeight = 0.05f;

FilePicker* Picker(Screen* screen) {
    return static_cast<FilePicker*>(screen);
}

// The list keeps one character more than a name may have, so a name that is
// too long is listed as such (and refused) rather than cut to a name that
// does not exist.
void Fill(FilePicker& p) {
    FileListScan(p.files, p.pattern, p.sortByDate ? FileListByTime : FileListByName,
                 p.maxNameLength + 1, nullptr, false,
                 p.secondPattern[0] ? p.secondPattern : nullptr, false);
    // Done after every scan, because sorting again can give the same name another index.
    if (p.select[0]) FileListSelectName(p.files, p.select);
}

void FilePickerSort(Screen* screen, intptr_t, intptr_t value) {
    FilePicker& p = *Picker(screen);
    // These are the values given to the two sort buttons in FilePickerFrame.
    if (value != 1 && value != 2) return;
    p.sortByDate = value == 2;
    Fill(p);
}

void FilePickerPick(Screen* screen, intptr_t, intptr_t entry) {
    FilePicker& p = *Picker(screen);
    // The index comes from a button, so it is checked against the list as it stands now.
    if (entry < 0 || entry >= p.files.count) return;
    const char* name = p.files.entries[size_t(entry)].name;
    // The limit counts the terminator: with maxNameLength 13, a name of 12 characters passes and
    // one of 13 is refused, leaving the picker open.
    if (int(std::strlen(name)) >= p.maxNameLength) {
        MessageError(UiTexts[TX_3a_namelong]);
        return;
    }
    // A listed name never holds a separator; the callers make paths of it.
    if (!NameFitsFileNameOrSay(name)) return;
    char picked[64];
    BoundedCopy(picked, name, sizeof picked);
    // The name lives on this stack frame, so a callback that needs it later must copy it.
    if (p.result) p.result(p.parent, picked, int(entry));
    CloseScreen(screen);
}

void Back(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

Screen* FilePickerFrame(Screen* screen) {
    FilePicker* p = Picker(screen);
    // Frees the picker along with its list; the null return replaces a pointer that is no longer
    // valid.
    if (!screen->alive) {
        FileListClear(p->files);
        delete p;
        return nullptr;
    }
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(p->title, 0, false);
    float right = 0.95f;
    int count = p->files.count;
    if (count > kPickerRows) {
        // A rescan can shorten the list, so the position is held in range before it is used as an
        // index: 40 entries allow 0 to 4.
        p->firstRow = std::clamp(p->firstRow, 0, count - kPickerRows);
        AddScrollBar(screen, 0.2f, 0.925f, kRowsTop, 0.95f, 0.925f, &p->firstRow, kPickerRows,
                     count);
        right = 0.925f;
    } else {
        p->firstRow = 0;
    }
    InterfaceColourSet& C = InterfaceColours;
    for (int row = 0; row < kPickerRows && p->firstRow + row < count; ++row) {
        int n = p->firstRow + row;
        const FileListEntry& e = p->files.entries[size_t(n)];
        const UiColour* colour = n == p->files.selected ? &C.textSelected : &C.textUnselected;
        float y = kRowsTop + kRowHeight * float(row);
        ButtonAddText(screen, 0.2f, y, 0.75f, y + kRowHeight, n, e.name, 0, 0, ButtonPlain, colour,
                      FilePickerPick);
        // The date belongs to no screen and has no callback, so only the name is clickable.
        ButtonAddText(nullptr, 0.75f, y, right, y + kRowHeight, 0, e.date, 0, 0, ButtonPlain,
                      colour, nullptr);
    }
    const UiColour *on = &C.textSelected, *off = &C.textUnselected;
    ButtonAdd(screen, 0.2f, -0.95f, 0.75f, -0.9f, 1, UiTexts[TX_3a_namesort], 0, 0, ButtonPlain,
              p->sortByDate ? off : on, FilePickerSort);
    ButtonAdd(screen, 0.75f, -0.95f, 0.95f, -0.9f, 2, UiTexts[TX_3a_datesort], 0, 0, ButtonPlain,
              p->sortByDate ? on : off, FilePickerSort);
    AddStandardButton(screen, 0, Back, nullptr);
    return screen;
}

} // namespace

Screen* ShowFilePicker(Screen* screen, FilePickerResult result, const char* pattern,
                       const char* title, int maxNameLength, const char* select, bool sortByDate,
                       const char* secondPattern) {
    if (screen->child) return screen->child;
    FilePicker* p = new FilePicker;
    InitScreen(p, screen, FilePickerFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
    p->result = result;
    BoundedCopy(p->pattern, pattern ? pattern : "", sizeof p->pattern);
    BoundedCopy(p->title, title ? title : "", sizeof p->title);
    p->maxNameLength = maxNameLength;
    BoundedCopy(p->select, select ? select : "", sizeof p->select);
    p->sortByDate = sortByDate;
    BoundedCopy(p->secondPattern, secondPattern ? secondPattern : "", sizeof p->secondPattern);
    // The scan reads the patterns, the sort order, the name limit and the selection, so all of
    // them must be set by now.
    Fill(*p);
    ShowScreen(p);
    screen->child = p;
    return p;
}
