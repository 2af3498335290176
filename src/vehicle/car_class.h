#pragma once
// The twelve car classes: the limits and constants a car definition does not
// carry. A definition names its class by id 0..11 (the reader refuses others).

#include <cstdint>

struct CarClassRecord {
    const char* name;
    float unsprungFactor; ///< unsprung extra mass per wheel, fraction of the engine mass
    int32_t forcedDrive;  ///< drive layout forced on the car (1 rear); 4 keeps the definition's
    uint8_t kart;         ///< forced kart setup bytes and drive factor
    uint8_t frontBrakes;  ///< 0: rear brakes only, brake balance forced to 0
    uint8_t minGears, maxGears; ///< gear count including reverse and neutral
    uint8_t soundKind;
    uint8_t minCylinders, maxCylinders;
    float minDisplacement, maxDisplacement; ///< cc
    float engineConstant[4];
    float engineDefault; ///< engine value used when the definition's engine block leaves it 0
    float pitValue;
    float tankFactor;       ///< fuel tank size factor when the definition gives no capacity
    float engineSpeedValue; ///< rad/s (104.71 = 1000 rpm) or 0
};

constexpr int CarClassCount = 12;

// Class ids that other code tests directly.
enum CarClassId : int {
    ClassBike = 0,
    ClassTouring = 1,
    ClassSaloon = 2,
    ClassBuggy = 3,
    ClassFormula = 4,
    ClassGT = 5,
    ClassHireKart = 6,
    ClassKart100 = 7,
    ClassKart125 = 8,
    ClassKart250 = 9,
    ClassP1 = 10,
    ClassFsae = 11,
};

// Constant data (program lifetime, never changes).
extern const CarClassRecord CarClassTable[CarClassCount];

// The record of a class; an id outside 0..11 gives class 0's (callers pass
// checked ids).
const CarClassRecord& CarClassRecordOf(int classId);
