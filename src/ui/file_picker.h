#pragma once
// The file picker: a full screen of up to 36 rows of one or two folders' files
// with their dates, sorted by name or date, that hands the clicked name to the
// caller and closes. It is allocated when opened and frees itself in its frame
// callback after closing.

#include "core/base/file_list.h"
#include "ui/screen.h"

// (the picker's parent, the picked name, its entry number).
using FilePickerResult = void (*)(Screen* screen, const char* name, int entry);

constexpr int kPickerRows = 36;

struct FilePicker : Screen {
    int firstRow = 0;
    FileList files;
    char title[128] = {};
    int maxNameLength = 0; ///< a name must be shorter
    bool sortByDate = false;
    char pattern[64] = {};
    char secondPattern[64] = {}; ///< empty: one folder
    char select[64] = {};        ///< selected after each fill; empty: none
    FilePickerResult result = nullptr;
};

// Opens the picker as the screen's child and makes it the input screen; when
// the screen already has a child, returns that child instead. Longer titles
// and patterns are cut to their fields.
Screen* ShowFilePicker(Screen* screen, FilePickerResult result, const char* pattern,
                       const char* title, int maxNameLength, const char* select, bool sortByDate,
                       const char* secondPattern);
