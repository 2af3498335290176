/*
 * Builds race packets in stack buffers for the session's queue and applies the control and start
 * seed packets that come in. Queueing leaves the race untouched; only the handlers change it.
 * Splits and laps flush at once, car timing and start seeds wait for a later flush, and race
 * control lets its caller choose.
 */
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
    // A packet that overflowed its buffer is dropped whole and its flush with it, so packets
    // queued earlier then wait for the next flush.
    if (!out.Overflowed()) QueueRacePacket(packet, int(out.Length()), flush);
}

PacketReader Reader(const uint8_t* packet, int length) {
    // Without the clamp a negative length would become a huge size_t and let reads run past the
    // packet.
    return PacketReader(packet, size_t(std::max(length, 0)));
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

void QueueCarTiming(const Car& car, uint8_t playerId) {
    uint8_t packet[CarTimingPacketSize];
    WriteCarTimingPacket(packet, car, playerId, CarTimingSource::Live);
    QueueRacePacket(packet, CarTimingPacketSize, false);
}

void QueueStartSeed(uint16_t seed, const uint32_t* wind) {
    uint8_t packet[StartSeedPacketSize];
    PacketWriter out(packet);
    out.U8(FrameStartSeed);
    out.U8(0);
    out.U16(seed);
    // Null wind sends zero bits, which read back as 0.0f for both values.
    out.U32(wind ? wind[0] : 0);
    out.U32(wind ? wind[1] : 0);
    Queue(out, packet, false);
}

void OnRaceControlPacket(const uint8_t* packet, int length, int connection) {
    // HandleRaceControl gets no length, so the four bytes must be ensured here.
    if (length < RaceControlPacketSize) return;
    if (CurrentGame && GameMode != GameNone) HandleRaceControl(*CurrentGame, connection, packet);
}

void OnStartSeedPacket(const uint8_t* packet, int length, int) {
    PacketReader in = Reader(packet, length);
    in.Skip(2);
    uint16_t seed = in.U16();
    uint32_t wind[2];
    wind[0] = in.U32();
    wind[1] = in.U32();
    RaceRecord* race = CurrentRace;
    // One test covers all the reads above, before anything is stored, so a short packet changes
    // nothing.
    if (in.Overflowed() || !CurrentGame || !race) return;
    race->seed = seed;
    SeedRaceRandom(race->seed);
    race->startValues[0] = wind[0];
    race->startValues[1] = wind[1];
    // The host's wind, within what a start can draw.
    float strength = std::bit_cast<float>(wind[0]);
    float direction = std::bit_cast<float>(wind[1]);
    // A strength of 14 or a direction of -4 fails here: the guest keeps its present wind, while
    // the seed and startValues are already taken.
    bool sound = std::isfinite(strength) && std::isfinite(direction) && strength >= 0 &&
                 strength <= 13.34f && std::fabs(direction) <= 3.15f;
    if (CurrentWorld && !RaceIsHost() && sound) SetWind(CurrentWorld, strength, direction);
}
