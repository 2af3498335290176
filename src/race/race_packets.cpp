#include "race/race_packets.h"
#include "race/outside_reports.h"

#include "core/base/log.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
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

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

void Queue(const PacketWriter& out, const uint8_t* packet, bool flush) {
    if (!out.Overflowed()) QueueRacePacket(packet, int(out.Length()), flush);
}

PacketReader Reader(const uint8_t* packet, int length) {
    return PacketReader(packet, size_t(std::max(length, 0)));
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

void QueueRaceControl(uint8_t sub, uint8_t playerId, uint8_t argument, bool flush) {
    uint8_t packet[RaceControlPacketSize];
    PacketWriter out(packet);
    out.U8(FrameRaceControl);
    out.U8(sub);
    out.U8(playerId);
    out.U8(argument);
    Queue(out, packet, flush);
}

void QueueSplit(uint8_t playerId, int line, int32_t time) {
    uint8_t packet[SplitPacketSize];
    PacketWriter out(packet);
    out.U8(FrameSplit);
    out.U8(playerId);
    out.U8(uint32_t(line + 1));
    out.U8(0);
    out.S32(time);
    Queue(out, packet, true);
}

void QueueLap(uint8_t playerId, uint16_t laps, int32_t lapTime, int32_t raceTime) {
    uint8_t packet[LapPacketSize];
    PacketWriter out(packet);
    out.U8(FrameLap);
    out.U8(playerId);
    out.U16(laps);
    out.S32(lapTime);
    out.S32(raceTime);
    Queue(out, packet, true);
}

void QueueStartSeed(uint16_t seed, const uint32_t* wind) {
    uint8_t packet[StartSeedPacketSize];
    PacketWriter out(packet);
    out.U8(FrameStartSeed);
    out.U8(0);
    out.U16(seed);
    out.U32(wind ? wind[0] : 0);
    out.U32(wind ? wind[1] : 0);
    Queue(out, packet, false);
}

void OnRaceControlPacket(const uint8_t* packet, int length, int connection) {
    if (length < RaceControlPacketSize) return;
    if (CurrentGame && GameMode != GameNone) HandleRaceControl(*CurrentGame, connection, packet);
}

// A lap of the car of the packet's player: its best lap, a qualifying time,
// and in a race its finish with a result row once it has done the race's
// laps or a car has finished before it.
void OnLapPacket(const uint8_t* packet, int length, int) {
    PacketReader in = Reader(packet, length);
    in.Skip(1);
    uint8_t id = in.U8();
    int laps = in.U16();
    int32_t lap = in.S32();
    int32_t total = in.S32();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !CurrentGame || !race || BeforeTheStart(*race)) return;
    int slot = PlayerIndexById(*race, id);
    Car* car = slot >= 0 ? race->slots[slot].car : nullptr;
    if (!car) return;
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
    ReportOutside(OutsideEvent::Lap, slot, lap, total, laps);
    if (!IsRaceSession() || HasResultRow(*race, id)) return;
    if (CheckRaceFinish(laps, total, *car) || EarlierFinisher(*race, uint32_t(total)))
        InsertRaceResult(*race, slot, total, laps);
}

void OnStartSeedPacket(const uint8_t* packet, int length, int) {
    PacketReader in = Reader(packet, length);
    in.Skip(2);
    uint16_t seed = in.U16();
    uint32_t wind[2];
    wind[0] = in.U32();
    wind[1] = in.U32();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !CurrentGame || !race) return;
    race->seed = seed;
    SeedRaceRandom(race->seed);
    race->startValues[0] = wind[0];
    race->startValues[1] = wind[1];
    // The host's wind, within what a start can draw.
    float strength = std::bit_cast<float>(wind[0]);
    float direction = std::bit_cast<float>(wind[1]);
    bool sound = std::isfinite(strength) && std::isfinite(direction) && strength >= 0 &&
                 strength <= 13.34f && std::fabs(direction) <= 3.15f;
    if (CurrentWorld && !RaceIsHost() && sound) SetWind(CurrentWorld, strength, direction);
}
