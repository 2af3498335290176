#pragma once
// The replay list's state and the file work behind its buttons, apart from
// the screen so that they run over a folder without a window.

#include "core/base/file_list.h"
#include "core/base/text.h"
#include "screens/front_end.h"

constexpr int ReplayListRows = 35;
constexpr int ReplayNameLimit = 64; ///< with the terminating zero

struct ReplayListState {
    int firstRow = 0;
    FileList files; ///< an entry's second-folder flag marks a multiplayer replay
    int selected = -1;
    TextPage summary;
};

// The first visible row that shows the selected row index among the first
// rows of the list: 0 while it lies within the first page, else the row that
// puts it last on the page.
int ReplayListFirstRow(int index);

// Fills the list by the "ALL SPR MPR" kind and the sort order, then selects
// the current replay (scrolled into view) when it is listed.
void RescanReplays(ReplayListState& list, int kind, bool byDate);
// Selects the row: the current replay becomes its entry and the summary is
// read from its head.
void SelectReplay(ReplayListState& list, int row);
// The file of an entry: "data\spr\<name>.spr" or the multiplayer form.
void ReplayFilePath(const FileListEntry& entry, char* out, int size);
// Gives the selected replay a new name in its folder. Null when renamed (it
// is then the current replay under that name), else the refusal.
const char* RenameReplay(const ReplayListState& list, const char* newName);
// Removes the selected replay's file; false when it could not be removed.
bool DeleteReplay(const ReplayListState& list);
