#pragma once
// The two in-car panels the driver edits while driving: the pit
// instructions (fuel to add, tyre change limit, damage repair and the setup
// the next pit stop fits) and the live settings (brake balance and the
// anti-roll bars, changed while the car runs). The race view's keys drive
// them with five codes: 256 previous item, 257 next item, 258 increase,
// 259 decrease, 13 the current value again; the race display draws them.
//
// Each change sets a countdown of 100 steps on the car's panel state, after
// which the car's race logic sends it through the race's packet stream; the
// car and its next pit stop take it when the packet comes back, on every
// machine at the same step, offline too.
//
// Pit plan packet (type 56, 8 bytes): u8 56, u8 player id, u16 0, 4 strategy
//   bytes (start fuel percent, pit fuel percent, tyre change limit percent,
//   flags: bit 0 repair damage).
// Car setup packet (type 67, 124 bytes): u8 67, u8 player id, u16 0, the
//   120-byte setup record the car's next pit stop fits.
// In-car adjust packet (type 69, 16 bytes): u8 69, u8 player id, u16 0, i32
//   brake balance (percent at the front), i32 front and i32 rear anti-roll
//   stiffness (N/m).

#include "vehicle/car_setup.h"

#include <cstdint>

struct Car;
struct RaceEntry;

constexpr int PitItemCount = 16;
constexpr int LiveItemCount = 3;

// A driven car's panel values. Race lifetime: kept in the car's race entry,
// cleared whole when the car is placed for a race; TakeCarIntoPanels fills it
// from the setup in use when a player takes the car over and after a pit
// stop.
struct CarPanelState {
    bool taken = false;               ///< filled from the car since it was taken over
    CarSetup requested{};             ///< the setup the next pit stop fits
    uint8_t brakeBalance = 0;         ///< in use, percent at the front
    float antiRoll[2] = {};           ///< in use, N/m, by setup axle (0 rear, 1 front)
    int32_t pitChangedCountdown = 0;  ///< steps until the pit instructions go out
    int32_t liveChangedCountdown = 0; ///< steps until the live settings go out
    uint8_t pitStopDone = 0;          ///< a stop with work was made
    bool inStop = false;              ///< the car's pit work ran in the last step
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

// Once per step of a car driven here (inside its step): the countdowns run
// down and send the pit plan with the requested setup, or the live settings;
// after a pit stop the requested setup is the setup in use again.
void CarSendPanelPackets(RaceEntry& entry, Car& car);
// The pit plan packet of the player with this id: the strategy in the settings.
void QueuePitPlan(uint8_t id);
// The packets coming back through the stream (the pit plan's is with the
// race rules). A peer's values are clamped to what the panels allow; the
// setup is fitted (and clamped) by the stop.
void OnCarSetupPacket(const uint8_t* packet, int length, int connection);
void OnInCarAdjustPacket(const uint8_t* packet, int length, int connection);
