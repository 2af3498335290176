// What a car tells the other machines as it runs: the blue flag for a car
// about to be lapped, the yellow flag for a car stopped or turned round on
// the road, its full state now and then online; and the flags as they come
// back.
#include "race/outside_reports.h"
#include "race/race_rules.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_place.h"
#include "vehicle/car_state_packet.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

// True once a pending race action has fewer than 200 counts left. The flag checks and the
// full-state and impact reports hold back from then on.
bool RaceActionImminent() {
    return RaceControl.action != ActionNone && RaceControl.actionCountdown < 200;
}

// Bit 0x80 of bits raises the flags named in the low four bits; without it they are lowered.
// OnRaceFlagPacket decodes it that way. For a raised blue flag, other is the id of the faster car.
void QueueFlag(uint8_t id, uint8_t bits, uint8_t other) {
    uint8_t packet[4] = {FrameRaceFlag, id, bits, other};
    QueueRacePacket(packet, 4, true);
}

// Null unless the car follows the world's current path and has a place on it. Two cars that both
// get a node are therefore on the same path, and their node numbers can be compared.
const PathNode* NodeOf(const Car& car) {
    const TrackWorld* w = CurrentWorld;
    if (!w || !w->currentPath || car.follower.path != w->currentPath || car.follower.node < 0)
        return nullptr;
    return &w->currentPath->nodes[size_t(car.follower.node)];
}

bool OnRoad(const Car& car) {
    const PathNode* n = NodeOf(car);
    float d = car.progress.lateralOffset;
    return n && d >= n->roadLeft && d <= n->roadRight;
}

bool Moving(const Car& car) {
    return car.speed > car.progress.movingThreshold;
}

// Nodes the other car is behind this one, 0 when not known.
int NodesBehind(const Car& car, const Car& other) {
    const TrackWorld* w = CurrentWorld;
    if (!NodeOf(car) || !NodeOf(other)) return 0;
    int count = int(w->currentPath->nodes.size());
    // The second modulo handles the wrap at the start of the path. With 100 nodes, this car at 3
    // and the other at 98, the steps give -95, then 5, then 5. Cars on the same node also give 0,
    // which is why callers ask for at least 1.
    return ((car.follower.node - other.follower.node) % count + count) % count;
}

// The faster car close behind this one that is about to lap it; null none.
const RaceEntry* BlueFlagCandidate(const Car& car, const RaceRecord& race) {
    const RaceEntry* best = nullptr;
    int bestNodes = 1 << 30;
    bool racing = RaceControl.kind == SessionRace;
    int listed = std::clamp(int(race.positionCount), 0, MaxRacePlayers);
    auto slotAt = [&](int k) { return racing ? int(race.positions[k]) : k; };
    int ahead = listed;
    if (racing)
        for (int k = 0; k < listed; ++k)
            if (slotAt(k) < race.playerCount && race.slots[slotAt(k)].car == &car) ahead = k;
    int count = racing ? ahead : race.playerCount;
    for (int k = 0; k < count; ++k) {
        if (slotAt(k) >= race.playerCount) continue;
        const RaceEntry& e = race.slots[slotAt(k)];
        const Car* other = e.car;
        if (!other || other == &car) continue;
        int behind = NodesBehind(car, *other);
        // In a race the other car must have more laps done and be within 8 nodes. Otherwise it
        // must have completed a lap while this car has none, within 12 nodes.
        bool candidate = racing ? other->progress.lapsDone > car.progress.lapsDone &&
                                      !other->progress.finished && behind >= 1 && behind <= 8
                                : other->progress.lapsDone >= 1 && car.progress.lapsDone == 0 &&
                                      behind >= 1 && behind <= 12;
        if (!candidate || !OnRoad(*other) || !Moving(*other)) continue;
        if (behind < bestNodes) best = &e, bestNodes = behind;
    }
    return best;
}

// The deflated tyres, the car's turn in the round of full states: the full
// state packet online.
void PeriodicState(RaceEntry& entry, Car& car) {
    RaceRecord* race = CurrentRace;
    if (!race || !RaceOnline() || car.progress.announced || RaceActionImminent()) return;
    int deflated = 0;
    for (const CarWheel& w : car.wheelStates) deflated += w.deflated != 0;
    uint32_t period = car.driver.pitWorkStage ? 255 : 1023;
    int index = int(&entry - race->slots);
    int n = std::max(race->playerCount, 1);
    // Spreads the cars' turns over the period so that they don't all send on the same step. Slot 1
    // of 4 sends when the low ten bits of stepCounter equal 1 * 1023 / 4 = 255, once in 1024
    // steps. During pit work the period shrinks to 256 steps and the same slot sends at 63.
    bool turn = (car.stepCounter & period) == uint32_t(index) * period / uint32_t(n);
    // A change in the number of deflated tyres is sent at once, without waiting for the turn.
    if (deflated == car.progress.deflatedReported && !turn) return;
    car.progress.deflatedReported = uint8_t(deflated);
    uint8_t packet[CarStatePacketSize];
    BuildCarStatePacket(car, packet, entry.info.id);
    QueueRacePacket(packet, CarStatePacketSize, false);
}

// How far (m) a contact point at `at` may still be pushed along d: all the
// pushes together leave it within 0.12 of its undamaged distance from the
// car's origin of its undamaged place `undamaged`. Pulled back further, the
// nose points would let the centre of mass reach a wall's face before they
// stop the car.
float CrumpleLeft(const Vec3& undamaged, const Vec3& at, const Vec3& d) {
    float limit = 0.12f * Length(undamaged);
    Vec3 e = at - undamaged;
    float c = Dot(e, e) - limit * limit, a = Dot(d, d), b = Dot(e, d);
    // At or past the limit nothing is left. Below it c is negative, which keeps the root real and
    // the result positive.
    if (c >= 0) return 0;
    if (a <= 0) return limit;
    return (std::sqrt(b * b - a * c) - b) / a;
}

} // namespace

bool RaceShowsFlags() {
    const TrackWorld* w = CurrentWorld;
    return w && w->statePath && !(HostRules.flags & HostFlagCruise);
}

void CarPeriodicRaceChecks(RaceEntry& entry, Car& car) {
    float height = FixedToFloat(car.position.z);
    // A car outside these bounds is halted, and the flag checks and state report are skipped for
    // that step.
    if (height < -20 || height > 80 || car.speed > 200) {
        CarHaltOutOfBounds(car);
        return;
    }
    if (RaceShowsFlags()) {
        // The two flag checks run 16 steps apart so that they don't fall on the same step. Their
        // counters count these checks, one every 32 steps, not single steps.
        if (car.stepCounter % 32 == 0) CarCheckBlueFlag(car, entry);
        if (car.stepCounter % 32 == 16) CarCheckYellowFlag(car, entry);
    }
    PeriodicState(entry, car);
}

void CarCheckBlueFlag(Car& car, RaceEntry& entry) {
    RaceRecord* race = CurrentRace;
    CarRaceProgress& p = car.progress;
    if (!race || RaceActionImminent() || p.inPitArea || !Moving(car) || !OnRoad(car)) return;
    const RaceEntry* faster = BlueFlagCandidate(car, *race);
    if (faster) {
        uint8_t id = faster->info.id;
        // The counter delays the flag so that a brief approach does not show it. The fifth check
        // with a faster car raises it; the counter stops at 7, where a different faster car is
        // announced at once. Without a faster car it counts down and the flag is lowered on
        // reaching 2, so from 7 that takes five checks.
        if (p.blueCounter <= 6) p.blueCounter += 1;
        bool on = p.blueCounter == 5 || (p.blueCounter > 6 && id != p.blueFlagged);
        if (on) {
            p.blueFlagged = id;
            QueueFlag(entry.info.id, 0x80 | RaceFlagBlue, id);
        }
    } else if (p.blueCounter > 0 && --p.blueCounter == 2) {
        QueueFlag(entry.info.id, RaceFlagBlue, 0);
    }
}

void CarCheckYellowFlag(Car& car, RaceEntry& entry) {
    RaceRecord* race = CurrentRace;
    CarRaceProgress& p = car.progress;
    const PathNode* n = NodeOf(car);
    // Nothing is judged until 12 seconds' worth of steps after the countdown, as cars stand still
    // on the grid. A countdown of 3 gives (3 + 12) * 100 = 1500 steps.
    if (!race || !n || RaceActionImminent() || p.inPitArea ||
        car.stepCounter <= (uint32_t(race->countdown) + 12) * 100)
        return;
    // The path direction turned a quarter clockwise: (0, 1) becomes (1, 0). Positive offsets lie
    // on this side.
    Vec3 right = {n->direction[1], -n->direction[0], 0};
    float d = p.lateralOffset;
    bool onTrack = d >= n->roadLeft && d <= n->roadRight;
    // A moving car beside the road counts as on it if it is about to come back. The sideways
    // offset is projected 3 seconds ahead as d + 3v + 4.5a: at 8 m with the right edge at 6, a
    // sideways speed of -1 and no acceleration, it gives 5, so the car is treated as on the road.
    if (!onTrack && Moving(car)) {
        float ahead =
            d + 3 * (Dot(car.velocity, right) + 1.5f * Dot(car.smoothedAcceleration, right));
        onTrack = d > n->roadRight ? ahead <= n->roadRight : ahead >= n->roadLeft;
    }
    Vec3 forward = Column(car.orientation, 1);
    float facing = forward.x * n->direction[0] + forward.y * n->direction[1];
    float along = car.velocity.x * n->direction[0] + car.velocity.y * n->direction[1];
    // A facing below 0.5 means the nose points more than about 60 degrees away from the path
    // direction. Speed is measured along the path, so sliding sideways or driving backwards counts
    // as stopped.
    if (onTrack && (facing < 0.5f || along < p.movingThreshold)) {
        // The third bad check in a row from zero raises the flag and the counter stops at 4.
        // Falling back to 1 lowers it, which takes three good checks from 4.
        if (p.yellowCounter < 4 && ++p.yellowCounter == 3)
            QueueFlag(entry.info.id, 0x80 | RaceFlagYellow, 0);
    } else if (p.yellowCounter > 0 && --p.yellowCounter == 1) {
        QueueFlag(entry.info.id, RaceFlagYellow, 0);
    }
}

// Turns hard contacts into damage points, at most one per contact point for each touch. spareFlag
// remembers that a touch has been dealt with, and impactMarks tells whether any point still
// carries that mark. The force threshold is the car's own weight.
void CarCollectImpactDamage(RaceEntry& entry, Car& car) {
    float threshold = car.mass * 9.81f;
    // A damage point of strength 255 moves its contact point by the reach.
    float reach = car.wheelbase * 0.5f, maxDepth = reach * 0.333f;
    if (maxDepth <= 0) return;
    // Adding a damage point leaves the contact points as they are.
    ContactPoint* const points = car.PhysicsObject::points;
    // A damage point stores its contact point's index in one byte, so indices above 255 cannot be
    // expressed.
    const int count = std::min(car.PhysicsObject::pointCount, 256);
    uint8_t marks = 0; // any point left marked
    for (int i = 0; i < count; ++i) {
        ContactPoint& p = points[i];
        const uint8_t state = p.contactState;
        if (state == 0) {
            p.spareFlag = 0; // the next touch is a new impact
            continue;
        }
        marks |= p.spareFlag;
        // An impact counts at its deepest: the step its penetration stops growing.
        if (state != 2 || p.spareFlag) continue;
        // Marked before the force test, so a touch too soft to do damage is also used up until the
        // contact ends.
        p.spareFlag = marks = 1;
        Vec3 n = p.plane.currentNormal;
        if (Dot(p.force, n) <= threshold) continue;
        // Half of maxDepth at most, so one impact reaches about half of the full strength of 255.
        float depth = std::clamp(p.depth, 0.0f, maxDepth * 0.5f);
        // Against another body the two share the crumpling by their stiffness.
        if (const PhysicsObject* other = p.hit.object) {
            float k = other->stiffness;
            // Equal stiffness halves the depth; a stiffer opponent leaves more of it to this car.
            // An opponent without stiffness causes none, which also avoids a division by zero.
            depth = k > 0 ? depth * k / (k + car.stiffness) : 0;
        }
        // The push in car axes: along the surface's normal, into the car.
        const Matrix3& m = car.orientation;
        Vec3 local = {Dot(Column(m, 0), n), Dot(Column(m, 1), n), Dot(Column(m, 2), n)};
        uint16_t direction = PackDamageDirection(local);
        // CrumpleLeft answers in metres of movement, while depth is scaled so that maxDepth moves
        // the point by reach; maxDepth / reach converts. With a reach of 1.2 and 0.12 m left, the
        // depth is capped near 0.04, a strength of about 25. The direction is unpacked again so
        // that the limit is worked out for the rounded direction that is stored.
        if (size_t(i) < car.hull.points.size())
            depth = std::min(depth, CrumpleLeft(car.hull.points[size_t(i)], p.bodyPosition,
                                                UnpackDamageDirection(direction)) *
                                        maxDepth / reach);
        int value = int(std::lround(depth * 255 / maxDepth));
        if (value <= 0) continue;
        DamagePoint point{uint8_t(i), uint8_t(value), direction};
        // Applied here first, then sent. Receivers add it only to a driverless car, so a machine
        // that drives the car does not count the impact twice.
        CarAddDamagePoint(car, point);
        if (RaceOnline() && !RaceActionImminent()) {
            uint8_t packet[8] = {FrameImpact,
                                 entry.info.id,
                                 0,
                                 0,
                                 point.index,
                                 point.strength,
                                 uint8_t(point.direction),
                                 uint8_t(point.direction >> 8)};
            QueueRacePacket(packet, 8, false);
        }
    }
    car.impactMarks = marks;
}

void OnImpactPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    in.Skip(2);
    DamagePoint point;
    point.index = in.U8();
    point.strength = in.U8();
    point.direction = in.U16();
    RaceRecord* race = CurrentRace;
    // The reads are checked together after the last one, so a short packet is dropped before
    // anything is applied.
    if (in.Overflowed() || !race) return;
    RaceEntry* e = FindPlayerById(*race, id);
    // The driving machine added it already.
    if (e && e->car && e->car->driverless) CarAddDamagePoint(*e->car, point);
}

void OnRaceFlagPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), bits = in.U8(), byte3 = in.U8();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race) return;
    RaceEntry* e = FindPlayerById(*race, id);
    if (!e || !e->car) return;
    ReportOutside(OutsideEvent::RaceFlag, int(e - race->slots), (bits & 0x80) ? 1 : 0, bits & 15,
                  byte3);
    uint8_t& flags = e->car->progress.raceFlags;
    if (bits & 0x80)
        flags = uint8_t(flags | (bits & 15));
    else
        flags = uint8_t(flags & (15 - (bits & 15)));
}

// The fields take 16 bytes and have no tags, so CarApplyRaceProgress must read them in exactly
// this order and width.
void WriteRaceProgress(const Car& car, uint8_t* record) {
    const CarRaceProgress& p = car.progress;
    PacketWriter out(record, RaceProgressRecordSize);
    out.U8(p.finished);
    out.U8(p.penalty);
    out.U8(p.penaltyReason);
    out.U8(p.pitStops);
    out.U16(p.lapsDone);
    out.U8(car.pendingPit[0]);
    out.U8(car.pendingPit[1]);
    out.S32(p.bestLap);
    out.S32(p.raceTimeAtLap);
}

void CarApplyRaceProgress(Car& car, const uint8_t* record) {
    PacketReader in(record, RaceProgressRecordSize);
    CarRaceProgress& p = car.progress;
    uint8_t finished = in.U8(), penalty = in.U8(), reason = in.U8(), stops = in.U8();
    uint16_t laps = in.U16();
    uint8_t offer = in.U8(), request = in.U8();
    int32_t best = in.S32(), lapLine = in.S32();
    // All fields are read into locals first, so a short record leaves the car untouched.
    if (in.Overflowed()) return;
    p.finished = finished ? 1 : 0;
    // An unknown penalty code becomes no penalty, and below any negative best lap becomes -1 and a
    // negative line time 0.
    p.penalty = penalty <= Penalty45Seconds ? penalty : uint8_t(PenaltyNone);
    p.penaltyReason = reason;
    p.pitStops = stops;
    p.lapsDone = laps;
    car.pendingPit[0] = offer;
    car.pendingPit[1] = request;
    p.bestLap = best >= 0 ? best : -1;
    p.raceTimeAtLap = std::max(lapLine, 0);
    // The host's word on what the packets made of the car.
    p.checked.finished = p.finished;
    p.checked.penalty = p.penalty;
    p.checked.laps = laps;
    p.checked.lapLineTime = p.raceTimeAtLap;
    const RaceRecord* race = CurrentRace;
    uint32_t countdown = race ? uint32_t(race->countdown) * 100 : 0;
    // Race time starts after the countdown, while steps run through it. A line time of 4500 with a
    // countdown of 3 gives step 4800.
    car.lapStartStep = uint32_t(p.raceTimeAtLap) + countdown;
}

void SendRaceProgress(int connection) {
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    for (int first = 0; first < race->playerCount; first += RaceProgressPerPacket) {
        // The rest of the packet starts as zeros, so a slot without a car sends a zero record and
        // the later records keep their places.
        uint8_t packet[RaceProgressPacketSize] = {ImmediateRaceProgress, uint8_t(first)};
        for (int k = 0; k < RaceProgressPerPacket && first + k < race->playerCount; ++k)
            if (const Car* car = race->slots[first + k].car)
                WriteRaceProgress(*car, packet + 4 + k * RaceProgressRecordSize);
        SendRacePacketToConnection(connection, packet, RaceProgressPacketSize);
    }
}

void OnRaceProgressPacket(const uint8_t* packet, int length, int connection) {
    RaceRecord* race = CurrentRace;
    // The host's word: a guest cannot rewrite the others' progress.
    if (!race || connection != 0 || length != RaceProgressPacketSize) return;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    int first = in.U8();
    UiNetworkDebugF(ColourInfo, "Resync RES (%d)", first / RaceProgressPerPacket + 1);
    // The bound on playerCount keeps the slot index in range whatever first the packet names.
    // Slots without a car here are skipped.
    for (int k = 0; k < RaceProgressPerPacket && first + k < race->playerCount; ++k)
        if (Car* car = race->slots[first + k].car)
            CarApplyRaceProgress(*car, packet + 4 + k * RaceProgressRecordSize);
}
