#pragma once
// The 20 drivable cars. A car's row index 0..19 is its bit in car masks;
// records store a car by its full name, file names use its code.

#include <cstdint>

struct CarNameRow {
    const char* code;     // three capitals, unique without case
    const char* fullName; // at most 31 characters, unique without case
    int gearbox;          // a CarGearbox value
    bool aiRallycross;    // computer drivers may drive it on rallycross tracks
};

enum CarGearbox {
    GearboxHPattern = 1,
    GearboxMotorbike = 2,
    GearboxSequential = 3,
    GearboxSequentialCut = 4, // sequential with ignition cut
    GearboxPaddle = 5,
};

constexpr int CarCount = 20;
extern const CarNameRow CarNameTable[CarCount];

// The row number (1..20) shown at each position of a car list.
extern const int CarDisplayOrder[CarCount];

// The car groups of the cars option, as masks of row indexes.
struct CarGroup {
    const char* name;
    uint32_t mask;
};
constexpr int CarGroupCount = 6;
extern const CarGroup CarGroups[CarGroupCount];

// The code that stands beside the car codes for the helmet skins.
constexpr const char* HelmetCode = "HEL";

// The car models whose 3D objects are loaded at start-up, in load order, from
// "data\veh\%s.vob".
constexpr int CarModelCount = 13;
extern const char* const CarModelCodes[CarModelCount];

// Row index of the first car whose full name equals the name without regard
// to case, -1 when none.
int CarIndex(const char* fullName);
// Row index by code without regard to case, -1 when none.
int CarIndexFromShort(const char* code);
// The car's code, null when the name is unknown.
const char* CarShortName(const char* fullName);
// The car's gearbox kind, 0 when the name is unknown.
int CarGearboxType(const char* fullName);
// Whether computer drivers may drive the car on rallycross, 0 when unknown.
int CarAIRallycrossAllowed(const char* fullName);
