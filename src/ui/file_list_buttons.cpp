/*
 * Turns the visible window of a file list into buttons whose value is the index in the whole list,
 * not the row on the page. The scroll position is kept in the list itself, so it carries over from
 * frame to frame.
 */
#include "ui/file_list_buttons.h"

#include "core/base/file_list.h"
#include "ui/colours.h"
#include "ui/rows.h"

#include <algorithm>

float FileListAddButtons(FileList& list, Screen* screen, ButtonCallback callback, float left,
                         float right, float top, float rowHeight, int rows, int highlighted) {
    if (list.count > rows) {
        // Brings a stale position back into range, as after the list has shrunk: 40 entries on 36
        // rows allow 0 to 4.
        list.firstVisible = std::max(0, std::min(list.firstVisible, list.count - rows));
        float barLeft = right - 0.025f;
        AddScrollBar(screen, left, barLeft, top, right, top + rowHeight * float(rows),
                     &list.firstVisible, rows, list.count);
        right = barLeft;
    } else {
        list.firstVisible = 0;
    }
    float y = top;
    for (int i = 0; i < rows && list.firstVisible + i < list.count; ++i) {
        int index = list.firstVisible + i;
        const FileListEntry& e = list.entries[size_t(index)];
        const char* text = e.displayName[0] ? e.displayName : e.name;
        const UiColour* colour = index == highlighted ? &InterfaceColours.textSelected
                                                      : &InterfaceColours.textUnselected;
        ButtonAdd(screen, left, y, right, y + rowHeight, index, text, 0, 0, ButtonText, colour,
                  callback);
        y += rowHeight;
    }
    return y;
}
