#pragma once
// The setup record: everything a driver can adjust on a car. 120 bytes with a
// fixed layout, the same in setup files, packets and replays; setups are
// compared byte by byte. Axle 0 is the rear axle, axle 1 the front.

#include <cstddef>
#include <cstdint>

struct TaggedStream;

// Per-axle block, 40 bytes.
struct CarAxleSetup {
    float rideHeight; ///< +0 ride height reduction, m (may be negative)
    float spring;     ///< +4 spring stiffness, N/m
    float bump;       ///< +8 bump damping, N s/m
    float rebound;    ///< +12 rebound damping, N s/m
    float antiRoll;   ///< +16 anti-roll stiffness, N/m
    float extra;      ///< +20 kept 0 by the car; stored and clamped only
    uint8_t toe;      ///< +24 9 = 0, steps of 0.1 degree
    uint8_t caster;   ///< +25 tenths of a degree
    uint8_t tyreType; ///< +26 0..7; 6 and 7 are the rallycross tyres
    uint8_t reserved27;
    uint8_t camberLeft;  ///< +28 45 = 0, steps of 0.1 degree
    uint8_t camberRight; ///< +29
    uint8_t reserved30;
    uint8_t diffPreload;   ///< +31 x 5 in the locking torque
    uint8_t diffType;      ///< +32 0 open, 1 locked, 2 viscous, 3 clutch pack
    uint8_t viscousFactor; ///< +33
    uint8_t lockPower;     ///< +34 percent
    uint8_t lockCoast;     ///< +35 percent
    uint16_t pressureLeft; ///< +36 kPa
    uint16_t pressureRight;
};

struct CarSetup {
    uint8_t flags;                ///< 0 SetupFlag* bits
    uint8_t spare;                ///< 1 stored and written back unchanged
    uint8_t massPosition;         ///< 2 added mass position, percent towards the front
    uint8_t tyreFace;             ///< 3 0..6, read by the car drawing
    float brakeTorque;            ///< 4 N·m per wheel (also the handbrake's)
    uint8_t rearWing;             ///< 8 degrees
    uint8_t frontWing;            ///< 9 degrees
    uint8_t addedMass;            ///< 10 kg
    uint8_t intakeRestriction;    ///< 11 percent
    uint8_t steerLock;            ///< 12 degrees
    uint8_t parallelSteer;        ///< 13 percent
    uint8_t brakeBalance;         ///< 14 percent at the front
    uint8_t engineBrakeReduction; ///< 15 percent
    uint8_t centreViscousOn;      ///< 16
    uint8_t centreViscousFactor;  ///< 17
    uint8_t reserved18;
    uint8_t frontSplit;    ///< 19 front torque split, percent
    uint16_t gears[7];     ///< 20 ratios of gears 1..7 (ratio = word x 7 / 65535 + 0.5)
    uint16_t finalDrive;   ///< 34
    uint8_t passengers;    ///< 36 two bits per seat: front, rear left, rear middle, rear right
    uint8_t bodyVariant;   ///< 37
    uint8_t tcSlip;        ///< 38 traction control allowed slip, tenths of a percent
    uint8_t tcMinSpeed;    ///< 39 traction control minimum speed, m/s
    CarAxleSetup axles[2]; ///< 40 rear, 80 front
};
static_assert(sizeof(CarAxleSetup) == 40);
static_assert(sizeof(CarSetup) == 120);
static_assert(offsetof(CarSetup, brakeTorque) == 4 && offsetof(CarSetup, gears) == 20 &&
              offsetof(CarSetup, finalDrive) == 34 && offsetof(CarSetup, passengers) == 36 &&
              offsetof(CarSetup, axles) == 40);
static_assert(offsetof(CarAxleSetup, toe) == 24 && offsetof(CarAxleSetup, pressureLeft) == 36);

constexpr uint8_t SetupSymmetric = 0x01;
constexpr uint8_t SetupTractionControl = 0x02; ///< traction control switched on
constexpr uint8_t SetupAbs = 0x04;             ///< the anti-lock brakes switched on
constexpr uint8_t SetupNewStyle = 0x80;

// A built-in setup of a car definition: 16 name bytes and the record.
struct NamedCarSetup {
    char name[16];
    CarSetup setup;
};
static_assert(sizeof(NamedCarSetup) == 136);

constexpr const char* SetupMagic = "KQSETT";
constexpr int SetupFileVersion = 251;
constexpr int SetupOldestVersion = 248;
// A whole setup file of the newest layout, header included.
constexpr size_t SetupFileSize = 132;

// Clamps every field into its range; a symmetric setup is then symmetrised.
void ValidateCarSetup(CarSetup& setup);
// The physical limits of a setup's measured values, the same for every
// vehicle: a value beyond them fits no car (each car's own, narrower ranges
// apply when the setup is applied).
constexpr float SetupMaxBrakeTorque = 20000; ///< N·m per wheel
constexpr float SetupMaxRideHeight = 0.2f;   ///< m either way
constexpr float SetupMaxSpring = 1e6f;       ///< N/m
constexpr float SetupMaxDamping = 1e5f;      ///< N·s/m, bump and rebound
constexpr float SetupMaxAntiRoll = 1e6f;     ///< N/m
// Whether every measured value lies within those limits (a value that is not
// a number does not).
bool CarSetupWithinLimits(const CarSetup& setup);
// Brings every measured value within them (not a number becomes 0).
void ClampCarSetupToLimits(CarSetup& setup);
// Per axle: camber right = camber left, pressure right = pressure left.
void SymmetriseCarSetup(CarSetup& setup);
// 1 when any of the 120 bytes differ, else 0.
int CompareCarSetups(const CarSetup& a, const CarSetup& b);
// Axles with tyre type 6 or 7.
int CountRallycrossTyreAxles(const CarSetup& setup);

// Reads a setup body of a stream of the given version (older layouts are
// converted). 1, or 0 for a later sub-format or data that runs out; then the
// record is left as it was.
int ReadCarSetup(CarSetup& setup, TaggedStream& s, int version);
int ReadNamedSetup(NamedCarSetup& named, TaggedStream& s, int version);
// Always the newest layout.
void WriteCarSetup(const CarSetup& setup, TaggedStream& s);
void WriteNamedSetup(const NamedCarSetup& named, TaggedStream& s);

// The file is written whole or not at all: 1, or 0 when it cannot be written.
int SaveCarSetup(const CarSetup& setup, const char* path);
// 1, or 0 when the file does not open, is older than 248 (with a message line
// naming it) or cannot be read; then the record is left as it was.
int LoadCarSetup(CarSetup& setup, const char* path);

// Whether a setup name may become part of a file name: not empty, no path
// separator, no "..", no control character, shorter than 32 bytes.
bool CarSetupNameSafe(const char* name);
// "data\setups\<code>_<name>.set" into out (at least 64 bytes); false, with
// out emptied, when the name is not safe.
bool CarSetupPath(char* out, size_t size, const char* carCode, const char* name);
