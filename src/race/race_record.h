#pragma once
// The race record: the one race being set up or run, with its settings, its
// step clock, up to 32 player slots with their cars, the race order and up
// to 32 result rows. The setup screens, the network session and the replay
// readers create it (InitRace) and the game session runs it.
//
// PlayerInfo (64 bytes, also the payload of player packets):
//   0 char[24] name, 24 char[8] number plate, 32 u8 connection index,
//   33 u8 player type, 34 u16 control flags, 36 u8 driver figure, 37 u8
//   player id, 38 u8 start position, 39 u8 joined after the start, 40 4 x u8
//   pit strategy, 44 u32 helmet skin exists, 48 char[16] helmet skin name.
// CarInfo (204 bytes, also the body of the car info packet):
//   0 i32 skin file stamp, 4 char[32] car name, 36 48-byte colour record,
//   84 120-byte setup record.
// RaceResult (84 bytes, also sent to outside programs and written to
// multiplayer replays):
//   0 char[32] name, 32 char[4] car, 36 u16 laps, 38 u16 control flags,
//   40 u8 flags (RaceResultFlag), 41 u8 pit stops, 42 u8 penalty seconds,
//   44 u32 total time (1/100 s, penalty included), 48 u32 best lap, 52 u8
//   player id, 53 u8 start position + 1 (0: joined late), 54 2 x u8 car
//   bytes, 56 u32 master user id, 60 char[24] user name.

#include "core/base/fixed_math.h"
#include "race/pit_panels.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_setup.h"
#include "vehicle/car_view.h"

#include <cstdint>

struct Car;
struct AIDriver;

constexpr int MaxRacePlayers = 32;
constexpr int MaxRaceResults = 32;
constexpr int32_t NoRaceTime = 360000; ///< one hour in 1/100 s stands for "no time"
constexpr int MaxLengthCode = 238;

enum PlayerType : uint8_t {
    PlayerLocalDriver = 0,
    PlayerRemoteDriver = 1,
    PlayerLocalAi = 2,
    PlayerRemoteAi = 3,
};

// The slot is a spectator's: it takes no car at a (re)start.
constexpr uint16_t PlayerFlagNoCar = 0x100;

struct PlayerInfo {
    char name[24];
    char plate[8];
    uint8_t connection;
    uint8_t type; ///< PlayerType
    uint16_t controlFlags;
    uint8_t figure;
    uint8_t id;
    uint8_t startPosition;
    uint8_t joinedLate;
    uint8_t strategy[4];
    uint32_t helmetExists;
    char helmetSkin[16];
};
static_assert(sizeof(PlayerInfo) == 64);

struct CarInfo {
    int32_t skinStamp;
    char carName[32];
    uint8_t colour[48];
    CarSetup setup;
};
static_assert(sizeof(CarInfo) == 204);

enum RaceResultFlag : uint8_t {
    ResultAnnounced = 1,
    ResultFinal = 2,
    ResultDisqualified = 4,     ///< penalty code 1 or 2
    ResultDisqualifiedStop = 8, ///< penalty code 3 or 4
    Result30Seconds = 16,
    Result45Seconds = 32,
    ResultNoPitStop = 64,
};
constexpr uint8_t ResultDisqualifiedMask = 0x4c;
constexpr uint8_t ResultTimePenaltyMask = 0x30;

struct RaceResult {
    char name[32];
    char car[4];
    uint16_t laps;
    uint16_t controlFlags;
    uint8_t flags;
    uint8_t pitStops;
    uint8_t penaltySeconds;
    uint8_t spare;
    uint32_t totalTime;
    uint32_t bestLap;
    uint8_t playerId;
    uint8_t startPosition;
    uint8_t carBytes[2];
    uint32_t userId;
    char userName[24];
};
static_assert(sizeof(RaceResult) == 84);

struct RaceEntry {
    Car* car = nullptr;     ///< null when not loaded or spectating
    AIDriver* ai = nullptr; ///< local computer drivers
    uint32_t ghostUntil = 0;
    uint8_t ghostMark = 0;
    uint8_t carInfoSent = 0;
    uint8_t carInfoState = 0;
    uint8_t listed = 0;      ///< scratch of the position sort and car cycling
    uint8_t retireAsked = 0; ///< the driver asked to leave the race for the spectators
    uint8_t skinChecks = 0;  ///< race setup: bit 0 the car skin was looked for, bit 1 the helmet's
    uint8_t pitted = 0;      ///< the pits packet took the car off; cleared when it comes out
    PlayerInfo info{};
    CarInfo carInfo{};
    uint8_t storedPosition[68] = {};
    CarSetup setupCopy{};
    uint16_t lastControls[CarControlWordCount] = {};
    CarViewState view;    ///< what the cameras read of the car, filled after each step
    CarPanelState panels; ///< the driver's in-car panels
};

// The record of the best hot lap of a single-driver hot-lap session.
struct HotLapRecord {
    int32_t bestSlot = 0; ///< split slot + 1 of the best lap, 0 none
    int32_t bestLapNumber = 0;
    int32_t bestSplits[4] = {};
    // The validity checks that failed on this lap and, ahead of it, on the
    // next one: bit 1 << reason (ground, wall, object, wrong way, speeding).
    uint8_t failedChecks = 0, nextFailedChecks = 0;
};

// The replay check mode's lap: the lap number (1-based) of the replay's best
// lap, and its time in hundredths. Cleared at each live race start.
struct ReplayCheckData {
    int32_t lapNumber = 0;
    int32_t lapTime = 0;
};

struct RaceRecord {
    uint32_t step = 0; ///< 10 ms steps since the race start
    char trackName[32] = {};
    int32_t configuration = 0, variant = 0, lightScheme = 0;
    int32_t raceObjects = 0;
    uint8_t qualifyingMinutes = 0;
    uint8_t countdown = 0; ///< start countdown, seconds
    uint8_t ready = 0;
    uint8_t lengthCode = 5;
    uint8_t aiSkill = 0;
    uint8_t wind = 1;
    uint8_t flyingStart = 0;
    int32_t playerCount = 0;
    int32_t playerChangeTimer = 0; ///< ms
    int32_t localSlot = -1;
    int32_t hotLapMode = 0;
    int32_t lapValidity = 0, nextLapValidity = 0; ///< 0 not set, 1 valid, 2 invalid
    uint32_t resultsAnnounceStep = 0;             ///< net step, 0 none
    uint8_t resultCount = 0;
    uint8_t resultsScroll = 0;
    uint8_t positionCount = 0;
    uint8_t finishersRacing = 0;
    uint8_t positions[MaxRacePlayers] = {};
    FixedVector startPositions[MaxRacePlayers] = {};
    RaceEntry slots[MaxRacePlayers];
    RaceResult results[MaxRaceResults] = {};

    // Kept with the race beside the record's own fields.
    uint8_t restored = 0;         ///< joined in progress: the cars' timing came from the host
    uint16_t seed = 0;            ///< the simulation generator's seed at the last start
    uint32_t startValues[2] = {}; ///< the start's wind (bits of strength and direction)
    HotLapRecord hotLap;
    ReplayCheckData replayCheck;

    // The fastest lap, shown 400 net frames after it was set.
    uint16_t fastestLapCountdown = 0; ///< net frames left, 0 none
    uint8_t fastestLapPlayer = 0;     ///< the player id it names
};

// Race lifetime: the race being set up or run, null when there is none. Made
// by InitRace, ended by FreeRace.
extern RaceRecord* CurrentRace;

// A new record as the current race: slots' last recorded controls centred,
// length code 5, player-change timer 4000, AI skill from the setting, wind 1.
// A current race is freed first.
RaceRecord* InitRace();
// Frees every slot's car and computer driver and the record; CurrentRace
// becomes null when it was the current one.
void FreeRace(RaceRecord* race);
void ResetRaceState(RaceRecord& race, bool restore);
void ClearRaceResults(RaceRecord& race);

// The local driver's record: name and plate, figure, control flags of the
// car's gearbox (or of the chosen car's), strategy.
void FillLocalPlayerInfo(PlayerInfo& info, const Car* car);
// The car name and the car's first built-in setup and colours; false for a
// car that cannot be read.
bool ApplyCarChoice(CarInfo& info, const char* carName);

// A player of the same connection and kind has this name: any human driver
// for a human, a computer driver of that name (without regard to case) for a
// computer driver.
bool NameTaken(const RaceRecord& race, const PlayerInfo& info);

// Player slots. NewPlayerSlot returns the slot index or -1 (a fourth player
// of a connection online, shown for the local one).
int NewPlayerSlot(RaceRecord& race, const PlayerInfo& info);
int AddPlayer(RaceRecord& race, const PlayerInfo& info);
void RemovePlayer(RaceRecord& race, int index);
// Slots a and b trade their whole entries (car, driver, timing, all): what
// names a slot by its index (the position list, the local slot index, each
// computer driver's view of the traffic) follows the entries. The game's
// scene cars are the caller's to rebuild.
void SwapRaceEntries(RaceRecord& race, int a, int b);
// Places in a race: the world's start positions (at most 32, 1 without a
// world), offline at most OfflineCarLimit.
constexpr int OfflineCarLimit = 20;
int RaceCarLimit();
bool RaceFull(const RaceRecord& race);

// Lookups; -1 or null when nothing matches.
RaceEntry* FindLocalPlayer(RaceRecord& race, int* index = nullptr);
int FindFirstLocalSlot(const RaceRecord& race);
RaceEntry* FindPlayerById(RaceRecord& race, int id, int* index = nullptr);
int PlayerIndexById(const RaceRecord& race, int id);
int FindSlotOfCar(const RaceRecord& race, const Car* car);
// The same for a car that exists (it is read): its slot of the last lookup
// is tried before the scan.
int FindSlotOfLiveCar(const RaceRecord& race, const Car& car);
bool AnyLocalDriver(const RaceRecord& race);
void RefreshLocalSlot(RaceRecord& race);

// The race step and every car's 16.16 position, for the replay sync check.
uint32_t ComputeRaceChecksum(const RaceRecord& race);
// Name, connection, flags, figure, id, start position and car name (a);
// colours (b); setup (c): the session checksum's per-player areas.
void PlayerChecksums(const RaceEntry& entry, uint32_t& a, uint32_t& b, uint32_t& c);

// Race length code: 0 practice; 1..100 laps; 101..190 code x 10 - 900 laps;
// 191..238 code - 190 hours (1 lap for the laps query).
int LengthCodeLaps(int code);
int LengthCodeHours(int code);
// Without a world nothing; a world with a lap route but no finish line forces
// 1; else the code is capped at 238.
void SetRaceLength(RaceRecord& race, int code);
