#pragma once
// The two in-car panels as the race display draws them over the race picture
// (race/pit_panels.h holds their values and keys): the pit instructions and
// the live settings. Their rows are built first, so that what a panel says
// can be read without a display; the drawing lays the rows out 0.05 apart on
// a panel at the right, under the timing panel.

#include <cstdint>

struct Car;

enum class PanelRowStyle : uint8_t {
    Title,    ///< the panel's title
    Info,     ///< fuel and session lines, headers
    Normal,   ///< an item as it was sent
    Selected, ///< the item the keys adjust
    Changed,  ///< a requested value that differs from the one in use
};

struct PanelRow {
    char text[80] = {};
    PanelRowStyle style = PanelRowStyle::Normal;
    int item = -1; ///< the panel item of the row, -1 for titles and headers
};
constexpr int kMaxPanelRows = 32;

// The rows of a car's pit instructions (nothing for a car without a race
// entry). A car driven elsewhere shows only its tyres and its view.
int PitInstructionRows(Car& car, PanelRow rows[]);
// The rows of the live settings; a selected item that is not available puts
// the selection back on item 0.
int LiveSettingRows(Car& car, PanelRow rows[]);

// Drawn for the viewed car when its page is open; top is the lowest y the
// timing panel used.
void DrawPitInstructions(Car& car, float top);
void DrawLiveSettings(Car& car, float top);
