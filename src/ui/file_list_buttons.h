#pragma once
// One page of a file list as text buttons, with a scroll bar when the list is
// longer than the page. Called from a screen's frame callback.

#include "ui/buttons.h"

struct FileList;
struct Screen;

// Rows from top, each rowHeight below the previous, between left and right;
// the highlighted entry in the selected style. A click calls the callback with
// the entry index. Returns the y below the last row.
float FileListAddButtons(FileList& list, Screen* screen, ButtonCallback callback, float left,
                         float right, float top, float rowHeight, int rows, int highlighted);
