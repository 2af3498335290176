// The player profile file "data\misc\<driver name>.ply":
//
//   offset  size  field
//   0       6     magic "TVNPLY"
//   6       2     version, high byte first (7 written; 5..7 read)
//   8       4     s32 reserved (kept)
//   12      4     s32 driver figure
//   16      7     u8 horn sound, driver position, gear shift mode, auto gears
//                 with mouse or keyboard, auto clutch for sequential gearboxes,
//                 for an H-pattern used sequentially, for an H-pattern with a
//                 shifter
//   23      5     0
//   28      4     u8 brake help with mouse or keyboard, with wheel or joystick,
//                 speed display, pressure display
//   32      256   lesson results, one byte per lesson
//   288     4     s32 valid parts: bit 0 engine sound names, bit 1 lesson
//                 results (3 when written; versions before 6 have no such
//                 word and count as 0)
//   292     16    helmet skin, zero-padded, last byte 0
//   308     8     number plate
//   316     1     u8 car entry count n (20 when written)
//   317     3     0
//   320     ...   n car entries: s32 colour scheme index, 16-byte colour
//                 scheme name, 32-byte engine sound name (52 bytes; 20 bytes
//                 without the engine sound name before version 6)
//
// Numbers are little-endian. Entries after the 20th are dropped; cars beyond
// the stored count keep their values. Before version 7 the three auto clutch
// settings come back as 1, 1, 0.
#include "core/base/player_profile.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/file_helpers.h"
#include "core/base/language_id.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"

#include <cstring>

PlayerProfileData PlayerProfile;

namespace {

constexpr const char* Magic = "TVNPLY";
constexpr int Version = 7;
constexpr int OldestVersion = 5;
constexpr size_t MaxFileSize = 64 * 1024;
constexpr int PrimaryEnglish = 9;

// The built-in colour schemes of the last two cars of the car table.
const char* const DefaultSchemes[2] = {"Works", "Classic"};

bool ProfilePath(char* out, size_t outSize) {
    return DataFilePath(out, outSize, "data\\misc", Player.name, "ply");
}

} // namespace

void DefaultPlayerProfile() {
    PlayerProfileData& p = PlayerProfile;
    p.reserved = 0;
    p.driverFigure = 32;
    p.hornSound = 0;
    std::memset(p.lessonResults, 0, sizeof p.lessonResults);
    std::memset(p.helmetSkin, 0, sizeof p.helmetSkin);
    std::strcpy(p.helmetSkin, DefaultProfileHelmet);
    for (int i = 0; i < 2; ++i) {
        PlayerCarEntry& car = p.cars[ProfileCarCount - 2 + i];
        car.colourIndex = -1;
        std::memset(car.colourName, 0, sizeof car.colourName);
        std::strcpy(car.colourName, DefaultSchemes[i]);
    }
    std::memset(Player.plate, 0, sizeof Player.plate);
}

void DetectLanguageFlag() {
    int primary = UserLanguageId().primary;
    int other = primary != 0 && primary != PrimaryEnglish ? 1 : 0;
    PlayerProfile.driverPosition = other;
    PlayerProfile.speedDisplay = other;
    PlayerProfile.pressureDisplay = other;
}

bool ReadPlayerProfile(const uint8_t* data, size_t size, PlayerProfileData& p, char* plate) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, Magic, version, Version) || version < OldestVersion)
        return false;
    PlayerProfileData r = p;
    r.reserved = ReadInt(s);
    r.driverFigure = ReadInt(s);
    int* bytes[] = {&r.hornSound,         &r.driverPosition,       &r.gearShiftMode,
                    &r.autoGearsMouseKb,  &r.autoClutchSequential, &r.autoClutchHSequential,
                    &r.autoClutchHShifter};
    for (int* b : bytes) *b = ReadByte(s);
    if (r.gearShiftMode > GearShiftFfStick) r.gearShiftMode = GearShiftSequential;
    uint8_t skip[5];
    ReadBytes(s, skip, sizeof skip);
    int* more[] = {&r.brakeHelpMouseKb, &r.brakeHelpWheel, &r.speedDisplay, &r.pressureDisplay};
    for (int* b : more) *b = ReadByte(s);
    ReadBytes(s, r.lessonResults, sizeof r.lessonResults);
    int valid = version >= 6 ? ReadInt(s) : 0;
    ReadFixedString(s, r.helmetSkin, sizeof r.helmetSkin);
    char newPlate[8];
    ReadBytes(s, newPlate, sizeof newPlate);
    int count = ReadByte(s);
    ReadBytes(s, skip, 3);
    size_t entrySize = version >= 6 ? 52 : 20;
    if (s.overrun || size_t(count) > TaggedRemaining(s) / entrySize) return false;
    for (int i = 0; i < count; ++i) {
        PlayerCarEntry entry = i < ProfileCarCount ? r.cars[i] : PlayerCarEntry{};
        entry.colourIndex = ReadInt(s);
        if (entry.colourIndex < -1) entry.colourIndex = -1;
        ReadFixedString(s, entry.colourName, sizeof entry.colourName);
        if (version >= 6) ReadFixedString(s, entry.engineSound, sizeof entry.engineSound);
        if (!(valid & 1)) std::memset(entry.engineSound, 0, sizeof entry.engineSound);
        if (i < ProfileCarCount) r.cars[i] = entry;
    }
    if (!(valid & 2)) std::memset(r.lessonResults, 0, sizeof r.lessonResults);
    if (version < 7) {
        r.autoClutchSequential = 1;
        r.autoClutchHSequential = 1;
        r.autoClutchHShifter = 0;
    }
    p = r;
    std::memcpy(plate, newPlate, sizeof newPlate);
    return true;
}

void WritePlayerProfile(const PlayerProfileData& p, const char* plate, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, Magic, Version);
    WriteInt(s, p.reserved);
    WriteInt(s, p.driverFigure);
    for (int b : {p.hornSound, p.driverPosition, p.gearShiftMode, p.autoGearsMouseKb,
                  p.autoClutchSequential, p.autoClutchHSequential, p.autoClutchHShifter})
        WriteByte(s, b);
    for (int i = 0; i < 5; ++i) WriteByte(s, 0);
    for (int b : {p.brakeHelpMouseKb, p.brakeHelpWheel, p.speedDisplay, p.pressureDisplay})
        WriteByte(s, b);
    WriteBytes(s, p.lessonResults, sizeof p.lessonResults);
    WriteInt(s, 3);
    WriteFixedString(s, p.helmetSkin, sizeof p.helmetSkin);
    WriteBytes(s, plate, 8);
    WriteByte(s, ProfileCarCount);
    for (int i = 0; i < 3; ++i) WriteByte(s, 0);
    for (const PlayerCarEntry& car : p.cars) {
        WriteInt(s, car.colourIndex);
        WriteFixedString(s, car.colourName, sizeof car.colourName);
        WriteFixedString(s, car.engineSound, sizeof car.engineSound);
    }
    CloseTagged(s);
}

int LoadPlayerProfile(int useDefaults) {
    char path[300];
    std::vector<uint8_t> data;
    if (Player.name[0] && ProfilePath(path, sizeof path) &&
        ReadSmallFile(path, data, MaxFileSize) &&
        ReadPlayerProfile(data.data(), data.size(), PlayerProfile, Player.plate))
        return 1;
    if (useDefaults) DefaultPlayerProfile();
    return 0;
}

void SavePlayerProfile() {
    char path[300];
    if (!Player.name[0] || !ProfilePath(path, sizeof path)) return;
    std::vector<uint8_t> data;
    WritePlayerProfile(PlayerProfile, Player.plate, data);
    platform::WriteWholeFile(path, data.data(), data.size());
}

PlayerCarEntry* PlayerCarSettingsByCode(const char* code) {
    int row = code ? CarIndexFromShort(code) : -1;
    return row >= 0 && row < ProfileCarCount ? &PlayerProfile.cars[row] : nullptr;
}

PlayerCarEntry* PlayerCarSettings() {
    int row = CarIndex(Config.selectedCar);
    return row >= 0 && row < ProfileCarCount ? &PlayerProfile.cars[row] : nullptr;
}

void ClearCarColourChoice(PlayerCarEntry* entry) {
    if (!entry) return;
    entry->colourIndex = 0;
    std::memset(entry->colourName, 0, sizeof entry->colourName);
}

void ClearCarEngineSound(PlayerCarEntry* entry) {
    if (entry) std::memset(entry->engineSound, 0, sizeof entry->engineSound);
}

int PlayerControlFlags(int gearboxKind) {
    const PlayerProfileData& p = PlayerProfile;
    bool wheel = Config.controlType == 1;
    int flags = Config.driverPosView ? ControlFlagDriverView : 0;
    bool autoGears = wheel ? p.gearShiftMode == GearShiftAuto : p.autoGearsMouseKb != 0;
    if (autoGears) {
        flags |= ControlFlagAutoGears;
    } else {
        int clutch;
        switch (gearboxKind) {
        case GearboxHPattern:
            if (wheel && p.gearShiftMode >= GearShiftShifter) {
                flags |= ControlFlagShifter;
                clutch = p.autoClutchHShifter;
            } else {
                clutch = p.autoClutchHSequential;
            }
            break;
        case GearboxMotorbike:
        case GearboxSequential:
        case GearboxSequentialCut:
            clutch = p.autoClutchSequential;
            break;
        default:
            clutch = 1;
        }
        if (clutch) flags |= ControlFlagAutoClutch;
    }
    if (!(flags & ControlFlagAutoClutch) && wheel && Controls.clutchMode == 0)
        flags |= ControlFlagClutchAxis;
    if (wheel ? p.brakeHelpWheel : p.brakeHelpMouseKb) flags |= ControlFlagBrakeHelp;
    return flags;
}
