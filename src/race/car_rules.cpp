// Route violations, race control for a car, resets, halted and resting cars,
// the unattended engine and the odometer.
#include "race/outside_reports.h"
#include "race/race_rules.h"

#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "vehicle/car_state_packet.h"
#include "world/path_follower.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

// These three count 10 ms steps: 2 s between reset requests, 1 s of rest, 40 s without input.
constexpr int ResetGuardSteps = 200;
constexpr int AtRestSteps = 100;
constexpr int UnattendedSteps = 4000;
constexpr uint8_t RaceControlSpectate = 9;

RaceEntry* EntryOf(const Car& car) {
    return RaceFindEntry(car);
}

// Online the host's rule decides every reset. Offline the rules word decides
// the driver's own: a halted car and the computer drivers are still put back.
bool HostAllowsReset(int byUser) {
    return (!RaceOnline() && !byUser) || HostRule(HostFlagCanReset);
}

// The other cars of the race for the reset test, in entry order.
int OtherCars(const Car* (&out)[MaxRacePlayers]) {
    // No car is left out: the list also holds the car being tested, and a null for a slot without
    // a car. Without a race it is empty.
    RaceRecord* race = CurrentRace;
    int n = 0;
    for (int i = 0; race && i < race->playerCount; ++i) out[n++] = race->slots[i].car;
    return n;
}

} // namespace

// The penalty packet is queued offline too and carries ReasonWrongRoute whatever the caller's
// reason; that reason travels only in the race control packet, online.
void CarReportRouteViolation(Car& car, int reason) {
    RaceEntry* e = EntryOf(car);
    if (!e) return;
    if (LessonWrongRoute(car)) return; // a lesson fails instead
    uint8_t packet[TimePenaltyPacketSize];
    PacketWriter out(packet);
    out.U8(FrameTimePenalty);
    out.U8(e->info.id);
    out.U8(45);
    out.U8(ReasonWrongRoute);
    QueueRacePacket(packet, int(out.Length()), true);
    if (RaceOnline()) CarSendRaceControl(car, reason);
}

void CarSendRaceControl(Car& car, int reason) {
    if (RaceEntry* e = EntryOf(car))
        QueueRaceControl(RaceControlSpectate, e->info.id, uint8_t(reason), true);
}

// Only a halt value of 1 is handled. Where a reset is possible the value stays 1, so a later call
// can ask again if CarRequestReset turned this one down for speed or for the guard time.
void CarHandleHalt(Car& car) {
    if (car.driverless || car.halted != 1) return;
    if (RaceOnline() && !(HostRules.flags & HostFlagCanReset)) {
        CarSendRaceControl(car, 2);
        // Moving on to 2 makes the test at the top return from now on, so race control is sent
        // once per halt.
        car.halted = 2;
        return;
    }
    CarRequestReset(car, 0);
}

// Tests run from the car's own state to the host's rule and then the place. Offline the verdict is
// reached here and the reset is queued as a packet; online only the request leaves, and the car
// does not move until the reset packet comes back.
void CarRequestReset(Car& car, int byUser, int nodesAhead) {
    CarRaceProgress& p = car.progress;
    if (!CarSlowEnoughToReset(car)) return;
    if (int32_t(car.stepCounter) - p.resetRequestStep < ResetGuardSteps) return;
    RaceEntry* e = EntryOf(car);
    if (!e || car.follower.node < 0) return;
    if (!HostAllowsReset(byUser)) {
        if (byUser) UiNotice("Car reset is not allowed on this host");
        return;
    }
    // Stamped after the rule test but before the place is checked: a request refused for its place
    // still starts the 2 s wait, one refused by the rule does not. A request at step 1000 blocks
    // others until step 1200.
    p.resetRequestStep = int32_t(car.stepCounter);
    CarResetRequest request;
    request.offRoad = CarAnyWheelOffRoad(car) ? 1 : 0;
    request.node = car.follower.node;
    request.lateral = p.lateralOffset;
    request.position = car.position;
    const TrackPath* path = CurrentWorld ? CurrentWorld->pathWithNodes : nullptr;
    int count = path ? int(path->nodes.size()) : 0;
    // A missing path gives count 0, so this test also keeps path from being dereferenced below.
    if (nodesAhead > 0 && request.node < count) {
        // With 100 nodes, node 98 and 5 ahead, a closed path wraps 103 to node 3. An open path
        // stops at count - 2, here 98, the start of its last span, and the max keeps a car already
        // beyond that from being sent back.
        int node = request.node + nodesAhead;
        request.node = (path->flags & PathClosed)
                           ? node % count
                           : std::max(request.node, std::min(node, count - 2));
        // The place is taken from the node: on the road, halfway to the next one.
        if (request.node != car.follower.node) request.offRoad = 1;
    }
    uint8_t packet[CarResetRequestSize];
    // Online the host tests the place and answers for every peer.
    if (RaceOnline()) {
        BuildResetRequestPacket(request, e->info.id, packet);
        SendRacePacketToHost(packet, CarResetRequestSize);
        return;
    }
    {
        const Car* others[MaxRacePlayers];
        int n = OtherCars(others);
        int verdict = CheckResetPosition(car, request, others, n, RaceShowsFlags());
        // Verdicts 1 to 3 have a message for the driver; higher ones are dropped silently, as is
        // any refusal of a computer driver.
        if (verdict != 0) {
            if (verdict < 4 && byUser) ShowResetRefusal(verdict);
            return;
        }
    }
    // Built only now, since the check can mark the request as adjusted and the packet has to carry
    // the result.
    BuildResetRequestPacket(request, e->info.id, packet);
    // The reset goes into the frame so that every peer and the replays
    // hold it.
    QueueRacePacket(packet, CarResetRequestSize, true);
    // A replay does not run the drivers who asked: it keeps the request. A
    // player's request comes between two steps, a computer driver's inside
    // one; both are handled before the next step.
    if (CurrentRace) WriteSprGamePacket(*CurrentRace, packet, CarResetRequestSize, byUser ? 1 : 0);
}

// The host's answer to a peer's request: it repeats the place check with its own view of the cars,
// then queues either the reset for everyone or a refusal naming the player.
void OnCarResetRequestPacket(const uint8_t* packet, int length, int) {
    CarResetRequest request;
    uint8_t id = 0;
    RaceRecord* race = CurrentRace;
    if (!race || !ReadResetRequestPacket(packet, length, request, id)) return;
    if (!(HostRules.flags & HostFlagCanReset)) return;
    RaceEntry* e = FindPlayerById(*race, id);
    Car* car = e ? e->car : nullptr;
    if (!car) return;
    const Car* others[MaxRacePlayers];
    int n = OtherCars(others);
    // Cleared so that the flag tested below comes from this check and not from the peer's packet.
    request.adjusted = 0;
    int verdict = CheckResetPosition(*car, request, others, n, RaceShowsFlags());
    if (verdict == 0) {
        if (request.adjusted) {
            car->recentlyReset = 1;
            car->resetPosition = request.position;
        }
        uint8_t frame[CarResetRequestSize];
        BuildResetRequestPacket(request, id, frame);
        QueueRacePacket(frame, CarResetRequestSize, false);
    } else if (verdict < 4) {
        // OnResetRefusedPacket reads this layout and accepts only reasons 1 to 3, the verdicts
        // that reach this branch.
        uint8_t refused[4] = {FrameResetRefused, id, uint8_t(verdict), 0};
        QueueRacePacket(refused, 4, false);
    }
    QueueRacePacket(nullptr, 0, true);
}

void OnResetRefusedPacket(const uint8_t* packet, int length, int) {
    // A negative length becomes 0, so the reads overflow and the packet is dropped; cast directly
    // to size_t it would turn into a huge size.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), reason = in.U8();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race || !CurrentGame || reason < 1 || reason > 3) return;
    RaceEntry* e = FindPlayerById(*race, id);
    // The refusal names a player by id, so only the computer whose own car it is shows the
    // message.
    if (e && e->car && e->car == CurrentGame->ownCar) ShowResetRefusal(reason);
}

void CarReportDistance(Car& car, RaceEntry& entry) {
    CarRaceProgress& p = car.progress;
    if (!RaceOnline() || car.driverless || entry.info.type != PlayerLocalDriver) return;
    int32_t metres = p.odometerDistance >> 16;
    int32_t fuel = p.odometerFuel >> 16;
    // Both sums are cleared even when nothing is sent, so fractions are dropped: 5.5 m reports 5.
    // CarOdometerStep, in contrast, keeps its remainders.
    p.odometerDistance = p.odometerFuel = 0;
    // Up to 3 m without fuel use is not worth a packet, unless CarOdometerStep has already sent
    // part of this distance and set the flag.
    bool send = p.distanceReported || metres > 3 || fuel != 0;
    p.distanceReported = 0;
    if (send) SendDistance(metres, fuel);
}

void ReportAllDistances(RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i)
        if (Car* car = race.slots[i].car) CarReportDistance(*car, race.slots[i]);
}

void SendDistance(int32_t metres, int32_t fuel) {
    // The report's field holds 16 bits: a long way without a report is sent
    // as the top value rather than wrapped.
    uint32_t m = metres <= 0 ? 0 : metres >= 2048 ? 65534 : uint32_t(metres);
    uint8_t packet[DistancePacketSize];
    PacketWriter out(packet);
    out.U8(ImmediateDistance);
    // Fuel is in hundredths of a litre, and one byte holds at most 2.55 litres.
    out.U8(uint32_t(std::clamp(fuel, 0, 255)));
    out.U16(m);
    SendRacePacketToHost(packet, DistancePacketSize);
}

// Carries out a reset that was queued as a packet, offline as well as online. All lookups and
// range tests come before the first change, so a rejected packet leaves the car as it was.
void OnCarResetPacket(const uint8_t* packet, int length, int) {
    CarResetRequest request;
    uint8_t id = 0;
    RaceRecord* race = CurrentRace;
    if (!race || !CurrentGame || !ReadResetRequestPacket(packet, length, request, id)) return;
    if (RaceOnline() && !(HostRules.flags & HostFlagCanReset)) return;
    RaceEntry* e = FindPlayerById(*race, id);
    Car* car = e ? e->car : nullptr;
    const TrackWorld* w = CurrentWorld;
    if (!car || !w || !w->currentPath) return;
    const TrackPath& path = *w->currentPath;
    int count = int(path.nodes.size());
    if (request.node < 0 || request.node >= count) return;
    // A follower within one node of the target keeps its place and steps on by itself; one further
    // off, or without a node, is searched for again from the new position.
    if (car->follower.node < 0 || std::abs(car->follower.node - request.node) >= 2) {
        PathFollowerReset(car->follower);
        PathFollowerEnsurePosition(car->follower, request.position);
    }
    // Facing halfway between the node's direction and the next one's.
    const PathNode& a = path.nodes[size_t(request.node)];
    const PathNode& b = path.nodes[size_t((request.node + 1) % count)];
    // Heading 0 points along +y and grows towards -x: two directions of (1, 0) give -pi/2. The sum
    // serves as the mean because atan2 depends only on the ratio.
    float heading = std::atan2(-(a.direction[0] + b.direction[0]), a.direction[1] + b.direction[1]);
    car->position = car->predictedPosition = request.position;
    CarRepairBody(*car, 0, true);
    ReportOutside(OutsideEvent::CarReset, int(e - race->slots));
    PlaceCarOnTrack(*car, heading, 1, request.adjusted);
    EngineStart(car->engine);
    // Rest counted before the reset must not count towards the car's rest at the new place.
    car->progress.atRestCount = 0;
    PhysicsSetAdd(CurrentGame->physics, car);
    for (int i = 0; i < CarControlWordCount; ++i) e->lastControls[i] = car->controls[i];
}

// True once per 100 consecutive calls at rest: the count restarts after a true result, and a
// single call that fails any condition sets it back to 0.
bool CarIsAtRest(Car& car) {
    CarRaceProgress& p = car.progress;
    const Vec3& a = car.accelerationG;
    bool pitWork = car.driver.pitWorkStage != 0 && car.driver.pitLaneState != 4;
    bool rest = !car.engine.running && car.speed < 0.05f && car.engine.speed < 1 &&
                std::fabs(a.x) < 0.2f && std::fabs(a.y) < 0.2f && std::fabs(a.z) < 0.2f &&
                !pitWork && (!CurrentGame || PhysicsSetIsClear(CurrentGame->physics, car));
    if (!rest) {
        p.atRestCount = 0;
        return false;
    }
    if (++p.atRestCount < AtRestSteps) return false;
    p.atRestCount = 0;
    return true;
}

// Speed is held in several fields, for the car and for the engine, so they are cleared together;
// one left over would contradict the rest. The position is not touched.
void CarClearMotion(Car& car) {
    car.velocity = car.angularMomentum = car.angularVelocity = {};
    car.forceSum = car.torqueSum = {};
    car.speed = 0;
    car.progress.smoothedSpeed = 0;
    car.engine.speed = 0;
    car.engineSpeed = 0;
    car.awake = 0;
}

void CarStopUnattendedEngine(Car& car) {
    CarRaceProgress& p = car.progress;
    EngineModel& e = car.engine;
    // Left alone means no device press and, since the car came to rest, no
    // pedal, steering or shift input: a car that merely stopped after a long
    // drive without a device press is still attended.
    int32_t now = int32_t(car.stepCounter);
    // The later of the two events counts. With the last activity at step 2000 and the stop at
    // 7000, quiet is 3000 at step 10000, and the engine may be stopped from step 11001.
    int32_t quiet = std::min(now - p.lastActivityStep, now - int32_t(car.stopStep));
    if (quiet <= UnattendedSteps) return;
    if (!e.running || e.speed >= e.idleSpeed || car.classId == 10) return;
    EngineStop(e);
    // In neutral a stopped engine cannot hold the car through the gears, so the handbrake is set;
    // a clutchTarget above 0.9 is treated alike.
    if (car.driver.gear == GearNeutral || car.driver.clutchTarget > 0.9f) car.driver.handbrake = 1;
}

// Distance comes from wheel rotation, not from the car's movement, so spinning wheels add to it
// and locked ones do not.
void CarAccumulateDistance(Car& car, float dt) {
    float v = 0;
    int driven = 0;
    for (size_t i = 0; i < car.wheelStates.size() && i < car.wheels.size(); ++i) {
        const CarWheel& w = car.wheelStates[i];
        float rolling = car.axles[w.axleIndex & 1].tyre.radius * w.angularSpeed;
        if (car.flags & CarFlagFrontAxleValue) {
            // Assigned, not summed: the last wheel of axle 1 decides, and rolling backwards counts
            // as 0.
            if (car.wheels[i].axle == 1) v = std::max(0.0f, rolling);
        } else if (car.wheels[i].driven) {
            v += rolling;
            ++driven;
        }
    }
    // The sign is dropped after averaging: -3 and -5 give 4, so reversing adds distance, while 10
    // and -10 cancel to 0. No driven wheel gives 0 without a division.
    if (!(car.flags & CarFlagFrontAxleValue)) v = driven ? std::fabs(v / float(driven)) : 0;
    CarRaceProgress& p = car.progress;
    // Kept in 1/65536 m: 20 m/s over a 0.01 s step adds about 13107.
    p.distanceDriven += std::llround(double(v) * dt * 65536);
    p.smoothedSpeed = 0.95f * p.smoothedSpeed + 0.05f * v;
    const EngineModel& e = car.engine;
    float range = e.revLimit - e.idleSpeed;
    // Rises from 0 to 2 up to idle speed, then from 2 to 7 at the rev limit, and further above it.
    // With idle 100 and limit 700, a speed of 50 gives 1 and 400 gives 4.5. The tests on idleSpeed
    // and range prevent a division by zero.
    p.engineFigure = e.speed <= e.idleSpeed
                         ? (e.idleSpeed > 0 ? 2 * e.speed / e.idleSpeed : 0)
                         : 2 + (range > 0 ? 5 * (e.speed - e.idleSpeed) / range : 0);
}
