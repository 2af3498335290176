#include "race/race_packets.h"

#include "core/base/log.h"
#include "core/base/race_random.h"
#include "core/base/text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/wind_lights.h"
#include "world/world.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

uint32_t GetU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool BeforeTheStart(const RaceRecord& race) {
    return race.step < uint32_t(race.countdown) * 100;
}

bool HasResultRow(const RaceRecord& race, uint8_t id) {
    for (int r = 0; r < race.resultCount; ++r)
        if (race.results[r].playerId == id) return true;
    return false;
}

bool EarlierFinisher(const RaceRecord& race, uint32_t total) {
    for (int r = 0; r < race.resultCount; ++r)
        if (race.results[r].totalTime < total) return true;
    return false;
}

} // namespace

void OnRaceControlPacket(const uint8_t* packet, int, int connection) {
    if (CurrentGame && GameMode != GameNone) HandleRaceControl(*CurrentGame, connection, packet);
}

// A lap of the car of player byte 1: its best lap, a qualifying time, and in
// a race its finish with a result row once it has done the race's laps or a
// car has finished before it.
void OnLapPacket(const uint8_t* packet, int, int) {
    RaceRecord* race = CurrentRace;
    if (!CurrentGame || !race || BeforeTheStart(*race)) return;
    int slot = PlayerIndexById(*race, packet[1]);
    Car* car = slot >= 0 ? race->slots[slot].car : nullptr;
    if (!car) return;
    int laps = packet[2] | packet[3] << 8;
    int32_t lap = int32_t(GetU32(packet + 4));
    int32_t total = int32_t(GetU32(packet + 8));
    if (RaceControl.kind == SessionQualifying && lap >= 0 && lap < NoRaceTime)
        EnterRaceResult(*race, slot, lap, 0, 0);
    char name[25];
    BoundedCopy(name, race->slots[slot].info.name, sizeof name);
    LogPrintf("Race : %s lap %d, %d.%02d s", name, laps, lap / 100, lap % 100);
    CarRaceProgress& p = car->progress;
    if (lap > 0 && (p.bestLap < 0 || lap < p.bestLap)) p.bestLap = lap;
    if (car->driverless) {
        p.raceTimeAtLap = total;
        p.lapsDone = uint16_t(laps);
    }
    if (!IsRaceSession() || HasResultRow(*race, packet[1])) return;
    if (CheckRaceFinish(laps, total, *car) || EarlierFinisher(*race, uint32_t(total)))
        InsertRaceResult(*race, slot, total, laps);
}

void OnStartSeedPacket(const uint8_t* packet, int, int) {
    RaceRecord* race = CurrentRace;
    if (!CurrentGame || !race) return;
    race->seed = uint16_t(packet[2] | packet[3] << 8);
    RaceRandomState = race->seed;
    race->startValues[0] = GetU32(packet + 4);
    race->startValues[1] = GetU32(packet + 8);
    // The host's wind, within what a start can draw.
    float strength = std::bit_cast<float>(race->startValues[0]);
    float direction = std::bit_cast<float>(race->startValues[1]);
    bool sound = std::isfinite(strength) && std::isfinite(direction) && strength >= 0 &&
                 strength <= 13.34f && std::fabs(direction) <= 3.15f;
    if (CurrentWorld && !RaceIsHost() && sound) SetWind(CurrentWorld, strength, direction);
}
