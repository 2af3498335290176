#pragma once
// The player profile: the current driver's driving aids, display units, seat
// side, horn, helmet skin, passed lessons and per-car colour and engine sound
// choices, kept in "data\misc\<driver name>.ply" (TVNPLY, see
// player_profile.cpp). The driver's name and number plate are in Player
// (core/base/config.h); the plate is stored in the profile file.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int LessonCount = 256;
constexpr int ProfileCarCount = 20; ///< one entry per row of the car table

struct PlayerCarEntry {
    int32_t colourIndex = 0;   ///< the car's colour scheme, -1 none
    char colourName[16] = {};  ///< the chosen colour file's name
    char engineSound[32] = {}; ///< empty: the car's default engine sound
};

enum GearShiftMode : int {
    GearShiftAuto = 0,
    GearShiftSequential = 1,
    GearShiftShifter = 2,
    GearShiftFfStick = 3
};

// One profile is current at a time (program): set to defaults at start-up,
// replaced by LoadPlayerProfile whenever the driver changes.
// The helmet skin a new driver's profile names.
constexpr const char* DefaultProfileHelmet = "HP1_NH";

struct PlayerProfileData {
    int reserved = 0;      ///< kept and written back
    int driverFigure = 32; ///< index into the driver figure list
    int hornSound = 0;
    int driverPosition = 0; ///< 0 right, 1 left
    int gearShiftMode = GearShiftSequential;
    int autoGearsMouseKb = 1;
    int autoClutchSequential = 1;  ///< motorbike and sequential gearboxes
    int autoClutchHSequential = 1; ///< an H-pattern gearbox used sequentially
    int autoClutchHShifter = 0;    ///< an H-pattern gearbox with a shifter
    int brakeHelpMouseKb = 1;
    int brakeHelpWheel = 0;
    int speedDisplay = 0;                    ///< 0 mph, 1 km/h
    int pressureDisplay = 0;                 ///< 0 psi, 1 bar
    uint8_t lessonResults[LessonCount] = {}; ///< nonzero: passed
    char helmetSkin[16] = "HP1_NH";          ///< DefaultProfileHelmet
    PlayerCarEntry cars[ProfileCarCount];
};
// Program lifetime: the profile is read at start-up and when the driver changes, saved at
// shut-down.
extern PlayerProfileData PlayerProfile;

// Reserved, driver figure, horn, lessons, helmet, the two built-in car colour
// schemes and the number plate back to their defaults; the rest is kept.
void DefaultPlayerProfile();
// The seat side and units: left, km/h and bar unless the user's language is
// English (or unknown); right, mph and psi otherwise.
void DetectLanguageFlag();
// Reads the current driver's profile. 1 when read; else 0, after
// DefaultPlayerProfile when useDefaults is nonzero.
int LoadPlayerProfile(int useDefaults);
// Writes the current driver's profile whole; nothing without a driver name or
// when the name cannot be a file name.
void SavePlayerProfile();

// The entry of the selected car ("Car" setting), or of a car code; null for an
// unknown car.
PlayerCarEntry* PlayerCarSettings();
PlayerCarEntry* PlayerCarSettingsByCode(const char* code);
void ClearCarColourChoice(PlayerCarEntry* entry);
void ClearCarEngineSound(PlayerCarEntry* entry);

// Control flag bits of the local player's PlayerInfo.
enum PlayerControlFlagBits : int {
    ControlFlagShifter = 0x10,
    ControlFlagBrakeHelp = 0x40,
    ControlFlagClutchAxis = 0x80,
    ControlFlagAutoClutch = 0x200,
    ControlFlagAutoGears = 0x208, ///< auto gears with auto clutch
    ControlFlagDriverView = 0x2000,
};
// The flags for a car of the given gearbox kind (CarGearbox).
int PlayerControlFlags(int gearboxKind);

// Reads a profile file held in memory into p and plate (8 bytes). False, with
// both unchanged, for a wrong magic, a version outside 5..7 or a short body.
bool ReadPlayerProfile(const uint8_t* data, size_t size, PlayerProfileData& p, char* plate);
void WritePlayerProfile(const PlayerProfileData& p, const char* plate, std::vector<uint8_t>& out);
