#pragma once
// What the car information overlays and the live suspension view read off a
// car, as colours and numbers: the tyre temperature scale and the link bars'
// colours.

#include <cstdint>

// Opaque ARGB of a temperature against the tyre's optimum (both kelvin):
// black from 50 below, through blue (25 below) and green (the optimum) to
// red from 25 above.
uint32_t TemperatureColour(float temperature, float optimum);

// A link bar's base and lit colours. state is the link's state (2 just
// overloaded, 3 broken); seen is the display's own memory of the state it
// last showed for that link (the simulation's state is never changed), so a
// link that turns 2 flashes its bar yellow in one frame only.
struct LinkBarLook {
    uint32_t base, lit;
};
LinkBarLook LinkBarColours(uint8_t state, uint8_t& seen);

// The suspension kind's name (0 "Rigid" .. 5 "Trailing Arm"); "" beyond.
const char* SuspensionKindName(int kind);
