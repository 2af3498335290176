// The race record and its player slots.
#include "race/race_record.h"
#include "race/outside_reports.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/message_colours.h"
#include "core/base/player_profile.h"
#include "core/base/skin_stamp.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/ai_driver.h"
#include "race/race.h"
#include "race/race_net.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Holds the current race and keeps its player slots consistent. Occupied slots are packed from 0
// to playerCount - 1, so the scans stop at playerCount and a removal shifts the later entries
// down. AddPlayer refreshes a known id or passes its checks on to NewPlayerSlot, which fills the
// next free entry. An entry's index is its slot's name, so moving entries also means renumbering
// the position list and localSlot. Cars and computer drivers hang on raw pointers owned by their
// slot, released by RemovePlayer and FreeRace.
RaceRecord* CurrentRace = nullptr;

namespace {

constexpr int MaxPlayersPerConnection = 3;

// Zero is not the resting value of the steer and shifter words, so both are set after the fill.
void ResetLastControls(RaceEntry& e) {
    std::fill(std::begin(e.lastControls), std::end(e.lastControls), 0);
    e.lastControls[CarWordSteer] = CarWordSteerCentre;
    e.lastControls[CarWordShifter] = CarWordNoShifterGear;
}

// The pointers are nulled because the entry may live on after its objects are gone.
void FreeSlotObjects(RaceEntry& e) {
    AIDriverDestruct(e.ai);
    e.ai = nullptr;
    DestroyCar(e.car);
    e.car = nullptr;
}

} // namespace

// Both human, or both computer drivers of one connection with the same name.
bool NameTaken(const RaceRecord& race, const PlayerInfo& info) {
    bool ai = info.type == PlayerLocalAi || info.type == PlayerRemoteAi;
    for (int i = 0; i < race.playerCount; ++i) {
        const PlayerInfo& p = race.slots[i].info;
        if (p.connection != info.connection) continue;
        bool otherAi = p.type == PlayerLocalAi || p.type == PlayerRemoteAi;
        if (ai != otherAi) continue;
        // For humans the name is not compared at all: a second human on one connection counts as
        // taken whatever it is called.
        if (!ai || strncasecmp(p.name, info.name, sizeof p.name) == 0) return true;
    }
    return false;
}

RaceRecord* InitRace() {
    if (CurrentRace) FreeRace(CurrentRace);
    auto* race = new RaceRecord();
    for (RaceEntry& e : race->slots) ResetLastControls(e);
    race->lengthCode = 5;
    race->playerChangeTimer = 4000;
    // Clamped before narrowing to a byte: a setting of 300 gives 255 instead of wrapping to 44.
    race->aiSkill = uint8_t(std::clamp(Config.skillLevel, 0, 255));
    race->wind = 1;
    CurrentRace = race;
    return race;
}

void FreeRace(RaceRecord* race) {
    if (!race) return;
    // Visits all 32 slots, not just the occupied ones; an unused entry holds null pointers.
    for (RaceEntry& e : race->slots) FreeSlotObjects(e);
    if (race == CurrentRace) CurrentRace = nullptr;
    delete race;
}

// Players, cars and settings stay; only the state gathered during a run is cleared. With restore
// set, the result rows survive too.
void ResetRaceState(RaceRecord& race, bool restore) {
    for (RaceEntry& e : race.slots) {
        ResetLastControls(e);
        e.ghostMark = 0;
        e.ghostUntil = 0;
    }
    race.hotLapMode = 0;
    race.lapValidity = race.nextLapValidity = 0;
    race.positionCount = 0;
    race.finishersRacing = 0;
    race.hotLap = HotLapRecord{};
    race.fastestLapCountdown = 0;
    race.fastestLapPlayer = 0;
    // Hot-lap mode needs a flying start, offline, with one local human alone. The next lap starts
    // out valid (1) while the current one stays "not set" (0).
    if (race.flyingStart && !RaceOnline() && race.playerCount == 1 &&
        race.slots[0].info.type == PlayerLocalDriver) {
        race.hotLapMode = 1;
        race.nextLapValidity = 1;
    }
    if (!restore) ClearRaceResults(race);
}

void ClearRaceResults(RaceRecord& race) {
    std::memset(race.results, 0, sizeof race.results);
    race.resultCount = 0;
    race.resultsScroll = 0;
    race.resultsAnnounceStep = 0;
}

// Fields not assigned here, such as id and start position, are left zero by the initial reset.
void FillLocalPlayerInfo(PlayerInfo& info, const Car* car) {
    info = PlayerInfo{};
    info.type = PlayerLocalDriver;
    int gearbox = car ? car->gearboxType : CarGearboxType(Config.selectedCar);
    int flags = PlayerControlFlags(gearbox);
    // Control type 0 adds one bit chosen by steerKb: 0 gives 4, 1 gives 8, 2 gives 16. The clamp
    // keeps the shift within those three.
    if (Config.controlType == 0) flags |= 4 << std::clamp(Config.steerKb, 0, 2);
    info.controlFlags = uint16_t(flags);
    info.connection = uint8_t(RaceOwnConnection());
    std::memcpy(info.name, Player.name, sizeof info.name);
    std::memcpy(info.plate, Player.plate, sizeof info.plate);
    info.figure = uint8_t(std::clamp(PlayerProfile.driverFigure, 0, 255));
    BoundedCopy(info.helmetSkin, PlayerProfile.helmetSkin, sizeof info.helmetSkin);
    info.strategy[0] = Config.strategy.fuelStart;
    info.strategy[1] = Config.strategy.fuelPit;
    info.strategy[2] = Config.strategy.tyreLimit;
    info.strategy[3] = Config.strategy.strategy;
}

// Loads a temporary car only to read its setup and colours, then destroys it. On failure info
// still holds the car name, with everything else zero.
bool ApplyCarChoice(CarInfo& info, const char* carName) {
    info = CarInfo{};
    BoundedCopy(info.carName, carName, sizeof info.carName);
    const char* code = CarShortName(carName);
    Car* car = CreateCarFromFile(code ? code : carName);
    if (!car) return false;
    info.setup = car->setup;
    static_assert(sizeof(ColourConfig) == sizeof info.colour);
    std::memcpy(info.colour, &car->colour, sizeof info.colour);
    DestroyCar(car);
    char skin[16];
    // The colour record is read as starting with the skin name, at most 16 bytes of it.
    BoundedCopy(skin, reinterpret_cast<const char*>(info.colour), sizeof skin);
    info.skinStamp = int32_t(SkinFileStamp(code, skin));
    return true;
}

int RaceCarLimit() {
    // A world reporting 0 start positions still gives one place, and one reporting 40 gives 32,
    // the size of the slot array.
    int limit = CurrentWorld ? std::clamp(StartPositionCount(CurrentWorld), 1, MaxRacePlayers) : 1;
    return RaceOnline() ? limit : std::min(limit, OfflineCarLimit);
}

bool RaceFull(const RaceRecord& race) {
    return race.playerCount >= RaceCarLimit();
}

// Checks only the array size and, online, the per-connection limit; RaceFull and NameTaken are
// left to the caller, as AddPlayer does.
int NewPlayerSlot(RaceRecord& race, const PlayerInfo& info) {
    if (race.playerCount >= MaxRacePlayers) return -1;
    if (RaceOnline()) {
        int same = 0;
        for (int i = 0; i < race.playerCount; ++i)
            if (race.slots[i].info.connection == info.connection) ++same;
        if (same >= MaxPlayersPerConnection) {
            if (info.connection == RaceOwnConnection()) UiMessageError(UiTexts[TX_3a_max3locl]);
            return -1;
        }
    }
    int index = race.playerCount++;
    RaceEntry& e = race.slots[index];
    e = RaceEntry{};
    ResetLastControls(e);
    e.info = info;
    // An own entry, computer drivers included, becomes the local slot. A player from another
    // connection describes itself as local, so its type moves up by one: 0 becomes 1, 2 becomes 3.
    if (info.connection == RaceOwnConnection())
        race.localSlot = index;
    else if (e.info.type == PlayerLocalDriver || e.info.type == PlayerLocalAi)
        e.info.type = uint8_t(e.info.type + 1);
    return index;
}

int AddPlayer(RaceRecord& race, const PlayerInfo& info) {
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        // A known id only has its info replaced; its car, computer driver and timing stay, and
        // neither the race limit nor the name is checked again.
        if (e.info.id != info.id) continue;
        e.info = info;
        if (info.connection != RaceOwnConnection() &&
            (info.type == PlayerLocalDriver || info.type == PlayerLocalAi))
            e.info.type = uint8_t(info.type + 1);
        return i;
    }
    if (RaceFull(race) || NameTaken(race, info)) return -1;
    int index = NewPlayerSlot(race, info);
    if (index >= 0) race.playerChangeTimer = 4000;
    return index;
}

void RemovePlayer(RaceRecord& race, int index) {
    if (index < 0 || index >= race.playerCount) return;
    // Reported first, while the slot still holds the leaving player's id.
    ReportOutside(OutsideEvent::PlayerLeft, -1, race.slots[index].info.id);
    FreeSlotObjects(race.slots[index]);
    // Copying an entry hands on its car and driver pointers, so the last one is briefly held
    // twice. Blanking the vacated slot afterwards, without freeing, leaves one owner.
    for (int i = index; i + 1 < race.playerCount; ++i) race.slots[i] = race.slots[i + 1];
    race.playerCount -= 1;
    race.slots[race.playerCount] = RaceEntry{};
    ResetLastControls(race.slots[race.playerCount]);
    if (race.localSlot > index)
        race.localSlot -= 1;
    else if (race.localSlot == index)
        race.localSlot = -1;
    // Compacts the order in place and renumbers it: removing slot 2 from 3, 2, 0 leaves 2, 0.
    int kept = 0;
    for (int i = 0; i < race.positionCount; ++i) {
        int p = race.positions[i];
        if (p == index) continue;
        race.positions[kept++] = uint8_t(p > index ? p - 1 : p);
    }
    race.positionCount = uint8_t(kept);
    if (race.playerCount == 0) {
        if (RaceNet.clearReadyFlags) RaceNet.clearReadyFlags();
        race.localSlot = 0;
    }
    if (race.localSlot >= 0 && race.localSlot < race.playerCount &&
        race.slots[race.localSlot].info.type == PlayerLocalDriver)
        race.playerChangeTimer = 4000;
}

// Equal or unoccupied indices change nothing.
void SwapRaceEntries(RaceRecord& race, int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= race.playerCount || b >= race.playerCount) return;
    std::swap(race.slots[a], race.slots[b]);
    auto follow = [a, b](int i) { return i == a ? b : i == b ? a : i; };
    for (int i = 0; i < race.positionCount; ++i)
        race.positions[i] = uint8_t(follow(race.positions[i]));
    race.localSlot = follow(race.localSlot);
    // Each traffic array is indexed by slot, so its two elements trade places along with the
    // entries.
    for (int i = 0; i < race.playerCount; ++i)
        if (AIDriver* ai = race.slots[i].ai) std::swap(ai->traffic[a], ai->traffic[b]);
}

RaceEntry* FindLocalPlayer(RaceRecord& race, int* index) {
    // The index is written even when there is no match, as -1.
    int i = FindFirstLocalSlot(race);
    if (index) *index = i;
    return i >= 0 ? &race.slots[i] : nullptr;
}

int FindFirstLocalSlot(const RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].info.type == PlayerLocalDriver) return i;
    return -1;
}

RaceEntry* FindPlayerById(RaceRecord& race, int id, int* index) {
    int i = PlayerIndexById(race, id);
    if (index) *index = i;
    return i >= 0 ? &race.slots[i] : nullptr;
}

int PlayerIndexById(const RaceRecord& race, int id) {
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].info.id == id) return i;
    return -1;
}

int FindSlotOfCar(const RaceRecord& race, const Car* car) {
    // Slots without a car hold null, so a null argument would otherwise match the first of them.
    if (!car) return -1;
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].car == car) return i;
    return -1;
}

// A car holds one slot at most, so the slot of its last lookup, while it
// still holds the car, is the one the scan would find.
int FindSlotOfLiveCar(const RaceRecord& race, const Car& car) {
    int guess = car.raceSlotGuess;
    // The remembered slot is checked against the car itself, so a guess gone stale after a swap or
    // removal just falls through to the scan.
    if (guess >= 0 && guess < race.playerCount && race.slots[guess].car == &car) return guess;
    int slot = FindSlotOfCar(race, &car);
    car.raceSlotGuess = slot;
    return slot;
}

bool AnyLocalDriver(const RaceRecord& race) {
    return FindFirstLocalSlot(race) >= 0;
}

// With several local drivers the last one wins, unlike FindFirstLocalSlot; with none, localSlot is
// unchanged.
void RefreshLocalSlot(RaceRecord& race) {
    race.playerChangeTimer = 0;
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].info.type == PlayerLocalDriver) race.localSlot = i;
}

uint32_t ComputeRaceChecksum(const RaceRecord& race) {
    // The step seeds the sum and each result feeds the next call, so slot order matters.
    uint32_t r = race.step;
    for (int i = 0; i < race.playerCount; ++i) {
        const Car* car = race.slots[i].car;
        if (!car) continue;
        for (int32_t v : {car->position.x, car->position.y, car->position.z})
            r = CrcAddInt(r, uint32_t(v));
    }
    return r;
}

// Adds to the caller's running values. The player type is left out, since the same player is local
// on one machine and remote on another.
void PlayerChecksums(const RaceEntry& entry, uint32_t& a, uint32_t& b, uint32_t& c) {
    const PlayerInfo& p = entry.info;
    // Reads name and plate as one 32-byte run, relying on plate directly following name in
    // PlayerInfo.
    a = CrcAddBytes(a, p.name, sizeof p.name + sizeof p.plate);
    a = CrcAddByte(a, p.connection);
    a = CrcAddShort(a, p.controlFlags);
    a = CrcAddByte(a, p.figure);
    a = CrcAddByte(a, p.id);
    a = CrcAddByte(a, p.startPosition);
    a = CrcAddBytes(a, entry.carInfo.carName, sizeof entry.carInfo.carName);
    b = CrcAddBytes(b, entry.carInfo.colour, sizeof entry.carInfo.colour);
    c = CrcAddBytes(c, &entry.carInfo.setup, sizeof entry.carInfo.setup);
}

int LengthCodeLaps(int code) {
    if (code >= 1 && code <= 100) return code;
    // 101 gives 110 laps and 190 gives 1000, in steps of ten.
    if (code >= 101 && code <= 190) return code * 10 - 900;
    return code > 190 ? 1 : 0;
}

int LengthCodeHours(int code) {
    // 191 is 1 hour and 238 is 48.
    return code >= 191 && code <= MaxLengthCode ? code - 190 : 0;
}

void SetRaceLength(RaceRecord& race, int code) {
    const TrackWorld* w = CurrentWorld;
    if (!w) return;
    const TrackPath* route = w->routeInfo;
    if (route && route->finishNode < 0) {
        code = 1;
        // The stored setting is changed along with the record, but only in this forced case.
        SetRaceLengthCode(1);
    } else {
        code = std::clamp(code, 0, MaxLengthCode);
    }
    race.lengthCode = uint8_t(code);
}
