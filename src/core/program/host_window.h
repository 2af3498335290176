#pragma once
// The dedicated host's text page without graphics (InitHostWindowText,
// UpdateHostWindow, DrawHostWindow and HostWindowKey are declared with the
// network services): its repaint timing and its text.

#include <cstdint>
#include <string>

// A change repaints 120 ms after the last change, and no later than 240 ms
// after the first one since the last repaint.
struct HostRepaintTimer {
    uint32_t next = 0, latest = 0;
    bool pending = false;
};
void NoteHostWindowChange(HostRepaintTimer& timer, uint32_t now);
// True once when a pending repaint is due.
bool HostWindowRepaintDue(HostRepaintTimer& timer, uint32_t now);
// The page's rows, each ended by a line feed.
std::string HostWindowPage();
// The game clock moved back by ms: the repaint times move with it.
void ShiftHostWindowTimes(uint32_t ms);
