#pragma once
// The dedicated host's text page without graphics (InitHostWindowText,
// UpdateHostWindow, DrawHostWindow and HostWindowKey are declared with the
// network services): its repaint timing, its content and its two outputs, the
// terminal's text and the window's pixels.

#include <cstdint>
#include <string>
#include <vector>

struct TextPixels;

// A change repaints 120 ms after the last change, and no later than 240 ms
// after the first one since the last repaint.
struct HostRepaintTimer {
    uint32_t next = 0, latest = 0;
    bool pending = false;
};
void NoteHostWindowChange(HostRepaintTimer& timer, uint32_t now);
// True once when a pending repaint is due.
bool HostWindowRepaintDue(HostRepaintTimer& timer, uint32_t now);

// One line of the page with its colour escapes kept; rgb is 0xRRGGBB.
struct HostPageLine {
    std::string text;
    uint32_t rgb = 0xFFFFFF;
    int codePage = 0;
};
// What the page shows, read from the session, the settings and the message
// lines; both outputs draw this.
struct HostPage {
    std::string title;                  ///< row 0
    std::string status;                 ///< row 3: the status and the track
    std::string hostName;               ///< row 5
    std::vector<std::string> names;     ///< rows 7..18, two columns of 12; "?" for none
    std::string commandLine;            ///< row 20: the prompt and the line being typed
    std::vector<HostPageLine> messages; ///< rows 22..30: the newest lines, oldest first
};
HostPage MakeHostPage();
// The page as terminal rows, each ended by a line feed, escapes removed.
std::string HostPageText(const HostPage& page);
// The page in pixels: row r at y = r x 12, the second column of names at x 100.
void DrawHostPage(const HostPage& page, TextPixels& target);
// The game clock moved back by ms: the repaint times move with it.
void ShiftHostWindowTimes(uint32_t ms);
