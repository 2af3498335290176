#pragma once
// The two in-car panels the driver edits while driving: the pit
// instructions (fuel to add, tyre change limit, damage repair and the setup
// the next pit stop fits) and the live settings (brake balance and the
// anti-roll bars, changed while the car runs). The race view's keys drive
// them with five codes: 256 previous item, 257 next item, 258 increase,
// 259 decrease, 13 the current value again; the race display draws them.
//
// Each change sets a countdown of 100 steps on the car's panel state, after
// which the car's race logic sends it to the other players.

#include "vehicle/car_setup.h"

#include <cstdint>

struct Car;

constexpr int PitItemCount = 16;
constexpr int LiveItemCount = 3;

// A driven car's panel values. Race lifetime: kept in the car's race entry;
// TakeCarIntoPanels fills it from the setup in use when a player takes the
// car over and after a pit stop.
struct CarPanelState {
    bool taken = false;               ///< filled from the car since it was taken over
    CarSetup requested{};             ///< the setup the next pit stop fits
    uint8_t brakeBalance = 0;         ///< in use, percent at the front
    float antiRoll[2] = {};           ///< in use, N/m, by setup axle (0 rear, 1 front)
    int32_t pitChangedCountdown = 0;  ///< steps until the pit instructions go out
    int32_t liveChangedCountdown = 0; ///< steps until the live settings go out
    uint8_t pitStopDone = 0;
};

// The selected items of the two panels. Session lifetime: ResetPanelSelection
// when a game starts; kept while the panels are closed.
struct PanelSelection {
    int pit = 0;  ///< 0..15
    int live = 0; ///< 0..2
};
extern PanelSelection PanelItems;
void ResetPanelSelection();

// The car's panel state (in its race entry), filled from the car when it was
// not taken yet; null for a car without a race entry.
CarPanelState* CarPanels(Car& car);
void TakeCarIntoPanels(Car& car, CarPanelState& panels);

bool PitItemAvailable(const Car& car, const CarPanelState& panels, int item);
bool LiveItemAvailable(const Car& car, int item);
// Returns 0 when the key was taken, else the key unchanged.
int PitInstructionsKey(Car& car, int key);
int LiveSettingsKey(Car& car, int key);
// The selected live setting as a short text for the dashboard and the
// dashboard output ("Brake Bal Fr %2d%%" ...); out holds at least 24 bytes.
void LiveSettingsShortText(Car& car, char* out, int size);
