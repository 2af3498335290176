#pragma once
// The car info of a player slot on the wire and on the grid.
//
// Game packet 5 (CarInfoPacketSize bytes, little-endian):
//   0 u8 5, 1 u8 player id, 2 u16 0, 4 u32 the sender's data checksum value,
//   8 the 204-byte car info: 8 i32 skin file stamp, 12 char[32] car name,
//   44 48-byte colour record (its first 16 bytes the colour or skin name),
//   92 120-byte setup record, enciphered.
// The setup is enciphered with TEA in 15 blocks of 8 bytes under the key
// {checksum value, 0x54564E00 | player id, CRC-32 of the player's 24-byte
// name field, 0x9E3779B9}: both ends build it from what the packet and the
// receiver's slot hold. It keeps a casual reader out; it protects nothing.

#include <cstddef>
#include <cstdint>

struct CarInfo;
struct RaceEntry;
struct RaceRecord;

constexpr size_t CarInfoPacketSize = 212;

// The setup block's key for the slot's player and the checksum value.
void CarInfoKey(const RaceEntry& slot, uint32_t checksum, uint32_t key[4]);
void PackPlayerCarInfo(const RaceEntry& slot, uint32_t checksum,
                       uint8_t (&packet)[CarInfoPacketSize]);
// Deciphers and takes the car info into the slot (the car name at most 31
// characters, bit 0 of the car-info state cleared). A car name that is not in
// the car table, or a colour name with characters a file name may not hold,
// refuses the packet: false, the slot unchanged.
bool UnpackPlayerCarInfo(RaceEntry& slot, const uint8_t* packet, size_t size);
// The car info zeroed except the car name.
void ClearCarInfo(RaceEntry& slot);
// Whether a colour or skin name may become part of a file name: letters,
// digits, blank, '_', '-' and '.', no "..", shorter than 16 bytes.
bool ColourNameSafe(const char* name, size_t size);

// How a computer driver's car info is made. On the player's own car the
// driver takes the player's colours with "AI Use Ply Colours" and the
// player's setup unchanged with "AI Use Ply Setup". Otherwise it takes the
// car's built-in setup 1 on a rallycross configuration, else 0 (0 when the
// car has fewer), and the colours of "data\colours\<car>_<driver name>.col"
// when that exists and the name is shorter than 16 characters, else the
// car's built-in colour set aiColourIndex (modulo the car's sets).
struct AiCarPlan {
    bool playerSetup = false;
    bool playerColours = false;
    int setupIndex = 0;
    int colourIndex = 0;      ///< -1: the colour file colourName
    char colourName[16] = {}; ///< zero-terminated
};
// colourFileExists(car code, name) says whether the named colour file is
// there; null asks the file system.
AiCarPlan PlanAiCarInfo(int aiColourIndex, const char* driverName, const char* carName, bool ownCar,
                        bool rallycross,
                        bool (*colourFileExists)(const char* code, const char* name) = nullptr);
// The computer driver's car info for the car by the plan (the player's car
// info for what it takes from the player); false when the car cannot be read.
bool ChooseAiCarInfo(CarInfo& info, const AiCarPlan& plan, const char* carName,
                     const CarInfo* playerCar);

// Player flags packet (type 26, 4 bytes): u8 26, u8 player id, u16 the
// player's control flags; a sender sets only the bits of PlayerFlagsMask.
constexpr uint16_t PlayerFlagsMask = 0x22d8;
// The control flags the player's options give the entry's car (its gearbox),
// queued when they differ from the entry's.
void SendPlayerFlagsIfChanged(const RaceEntry& entry);
// The entry's flags take the packet's bits of the mask; its car takes the new
// gear and clutch help.
void OnPlayerFlagsPacket(const uint8_t* packet, int length, int connection);

// What the grid check found.
enum GridCheck : int {
    GridOk = 0,
    GridTooLarge = 1,       ///< more players than start places: the race is cleared
    GridRoadTyres = 2,      ///< "^6Warning : Road tyres on rallycross track"
    GridRallycrossTyres = 3 ///< "^6Warning : Rallycross tyres on road track"
};
// The grid against startPlaces and the configuration: too many players clear
// the race; this peer's AI whose car may not drive rallycross is removed
// (packet 11); this peer's AI without "AI Use Ply Setup" chooses its own
// setup (packet 86); each peer asks for its own AI alone, as only the
// owner's packets may name a player; local
// drivers and AI are checked for rallycross tyres (the last decides the
// warning, shown on the message lines).
int CheckGridCarsOn(RaceRecord& race, int startPlaces, bool rallycross);
// CheckGridCarsOn with the loaded world's start places (1 on a layout with
// its own start) and configuration; nothing without a world.
int CheckGridCars(RaceRecord& race);
