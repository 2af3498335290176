#pragma once
// The options menu and its pages as they see one another: the page numbers,
// the page creators the menu calls, the frame steps every page shares and the
// savers they close with.

#include "ui/ui.h"

#include <cstdint>

enum OptionsPage : int {
    PageAudio = 1,
    PageScreen = 2,
    PageGraphics = 3,
    PageView = 4,
    PageDisplay = 5,
    PageDriver = 6,
    PageControls = 7,
    PageGame = 8,
    PageMisc = 9,
};
constexpr int kOptionsPageCount = 9;

// Each page is one static record: its creator fills and shows it and returns
// it for the menu to make its child.
Screen* AudioOptionsScreen(Screen* parent);
Screen* ScreenOptionsScreen(Screen* parent, int mode);
Screen* GraphicsOptionsScreen(Screen* parent, int mode);
Screen* ViewOptionsScreen(Screen* parent);
Screen* DisplayOptionsScreen(Screen* parent);
Screen* DriverOptionsCreate(Screen* parent, int mode);
Screen* ControlsOptionsCreate(Screen* parent, int mode);
Screen* GameOptionsScreen(Screen* parent);
Screen* MiscOptionsScreen(Screen* parent);
Screen* InterfaceEditorScreen(Screen* parent);

// The start of a page frame: runs the page's child and, when nothing is
// open over the page and the frame is drawn, adds the title in row layout
// layout. False when the page adds no rows this frame.
bool OptionsPageBegin(Screen* page, const char* title, int layout);

// The row y of a page: row n (from 0) below the first at -0.75.
constexpr float OptionsRowY(float n) {
    return -0.75f + 0.05f * n;
}

// A message box over the page, its text also in the log.
void OptionsMessage(Screen* page, const char* text);

// One step of the driver figure from index through the count figures,
// round the list, to the next one whose flags have bit 0 (selectable) set, or
// to the very next with any; an index without a selectable figure stays.
int StepDriverBody(int index, bool up, bool any, const int32_t* flags, int count);
// The gearbox kind (CarGearbox) of the local driver's car in the race, else of
// the "Selected Car"; 0 for none.
int CurrentGearboxType();
// The gearbox's name as the Driver page shows it.
const char* GearboxTypeName(int gearbox);

// In a running race that is not a replay, the local driver's control flags
// go into the race's stream when the options changed them.
void SendOwnPlayerFlags();

// Writes "cfg.txt" with the files saved beside it (card and interface
// settings, the driver's profile).
void SaveOptionsConfiguration();
