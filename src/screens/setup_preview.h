#pragma once
// The race setup's car preview: the car of the selected grid entry while it
// is selected (4 s, or as long as it is a local driver), else the player's own
// choice, turning slowly right of the grid; and the skin check that looks for
// one grid entry's skin texture per drawn frame, so that missing skins are
// reported before the race.
//
// Lifetime: the race setup screen's. ResetSetupPreview when what it shows may
// have changed; FreeSetupPreview when the screen closes.

struct Car;
struct CarInfo;
struct FixedVector;
struct RaceRecord;

// A preview car of the screens lives in real time: it runs the 10 ms steps
// that the frame's game milliseconds owe it (never more than 100 ms behind),
// standing on the flat ground with the track world and its objects out of
// its way, under standard gravity.
void CatchUpPreviewCar(Car& car, int frameMs);
// The garage's "Drop": the preview car's state reset, the car back at `at`
// (where it stood when loaded) and set down on the flat ground again.
void DropPreviewCar(Car& car, const FixedVector& at);

// Frees the preview car and forgets the grid selection; the next drawn frame
// takes the car again.
void ResetSetupPreview();
void FreeSetupPreview();
// The entry (index in the grid) is shown for 4000 ms of game time.
void SelectSetupGridEntry(int index);
int SetupSelectedEntry(); ///< -1 none
// The name of the car shown, or empty.
const char* SetupPreviewCarName();
// One drawn frame: the selection timer, the car to show (loaded when it
// changed), its steps to the present and its drawing.
void DrawSetupPreview(const RaceRecord* race, int gameMs);
// At most one skin a frame: the first entry whose car skin is unchecked, else
// the first whose helmet skin is.
void CheckNextSkin(RaceRecord& race);

// The player's chosen car with his personal setup and colours when those are
// the chosen ones (race_setup.cpp); false when the car cannot be had.
bool ApplyChosenCar(CarInfo& car);
