// The computer driver: its modes, getting unstuck, gears and the control
// words. The driving along the line is ai_drive.cpp.
#include "race/ai_driver.h"

#include "core/base/car_table.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/race_random.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/drivetrain.h"
#include "vehicle/engine.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Runs one car's computer driver as a set of modes. AIDriverStart binds the car and picks a
// waiting mode; AIDriverUpdate then runs the handler of the current mode, which states its wishes
// as throttle, brake and steering targets. AIControlOutput comes last and moves the car's control
// words towards those targets at a limited rate, while handbrake, ignition and shift words are
// written directly. Driving needs a line loaded for the present track and car, and a driver that
// cannot get one is put in the stopped mode. AIDriverAfterLap and AIDriverPlanPitStop only change
// the mode or pit state that later updates act on.
const float AISkillTable[AISkillLevels] = {0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

namespace {

// Positions are fixed point with 65536 to the unit, so this is 16384 units out. The largest value
// ResetHistory makes from it, 0x43000000, still fits an int32_t.
constexpr int32_t FarAway = 0x40000000;
constexpr int32_t RecoverBackSteps = 150;

// Fills the samples with values that differ from one another, in position and in node, so that
// AICheckStuck cannot report a stuck car until four real samples have replaced them.
void ResetHistory(AIDriver& d) {
    for (int i = 0; i < 4; ++i) {
        d.history[i][0] = FarAway + i * 0x1000000;
        d.history[i][1] = FarAway;
        d.nodeHistory[i] = -1 - i;
    }
}

// A shift word stays set from the request until shiftTimer runs out. Both are cleared because the
// timer does not record which one was set.
void ReleaseShiftWords(Car& car) {
    car.controls[CarWordShiftUp] = 0;
    car.controls[CarWordShiftDown] = 0;
}

float SteerLockRadians(const Car& car) {
    // The lock is taken as degrees and held to at least 1, so the result is never zero and
    // AIRecover can divide by it.
    return std::max(float(car.setup.steerLock), 1.0f) * 3.14159265f / 180;
}

// The start wait: the handbrake on, the engine held near its start speed,
// and at the green light of a race a reaction delay of 10..35 steps.
void AIStartWait(AIDriver& d) {
    Car& car = *d.car;
    car.controls[CarWordHandbrake] = 65535;
    const TrackWorld* w = CurrentWorld;
    int stage = w ? w->startLightState : 0;
    d.throttleTarget = stage >= 1 && car.engine.running ? 0.15f : 0;
    d.brakeTarget = 0;
    d.steerTarget = 0;
    // Once the delay is running the light is no longer looked at. The step that ends it changes
    // the mode and releases the handbrake together; driving begins with the next update.
    if (d.delay > 0) {
        if (--d.delay == 0) {
            d.mode = AIRaceMode;
            car.controls[CarWordHandbrake] = 0;
        }
        return;
    }
    // Integer division makes the range: a high byte of 0 gives 100 / 10 = 10, and 255 gives 355 /
    // 10 = 35.
    if (IsRaceSession() && stage == 4) d.delay = ((NextAIRandom() >> 8) + 100) / 10;
}

// The pit line node nearest the car (horizontally).
int NearestPitLineNode(const AIDriver& d) {
    int nearest = 0;
    double best = 0;
    for (size_t i = 0; i < d.pitRoute.nodes.size(); ++i) {
        const FixedVector& p = d.pitRoute.nodes[i].position;
        // Converting to double before subtracting keeps two distant fixed-point positions from
        // overflowing. Squared distances are enough for comparing.
        double dx = (double(p.x) - d.car->position.x) / 65536;
        double dy = (double(p.y) - d.car->position.y) / 65536;
        double distance = dx * dx + dy * dy;
        // The first node is taken unconditionally and a tie keeps the earlier one. An empty route
        // would return 0, so the caller checks for nodes first.
        if (i == 0 || distance < best) best = distance, nearest = int(i);
    }
    return nearest;
}

// Leaving the pits: after the wait, down the rest of the pit line when the
// track has one.
void AILeavePits(AIDriver& d) {
    d.throttleTarget = d.brakeTarget = d.steerTarget = 0;
    if (d.delay > 0) --d.delay;
    if (d.delay <= 0) {
        d.mode = AIRaceMode;
        d.car->controls[CarWordHandbrake] = 0;
        if (d.pitLine && !d.pitRoute.nodes.empty()) {
            d.onPitLine = 1;
            d.pitLineNode = NearestPitLineNode(d);
        }
    }
}

// Reverses while steering until the nose points roughly along targetDirection, then brakes, and
// hands back to race mode once nearly at rest. A lost follower gives no direction to align with,
// so driving resumes at once.
void AIRecover(AIDriver& d) {
    Car& car = *d.car;
    if (d.follower.lost) {
        AIResumeDrive(d);
        return;
    }
    // Asked on every step because one request moves one gear at most and is ignored while an
    // earlier shift is still in hand.
    if (car.driver.gear != GearReverse) AIShiftDown(d);
    Vec3 forward = CarAxis(car, 1);
    Vec3 v = CarVelocity(car);
    float dot = forward.x * d.targetDirection[0] + forward.y * d.targetDirection[1];
    float lf = std::hypot(forward.x, forward.y);
    // A car stuck nose first against a car or a wall backs away before it
    // counts as aligned, so that it has room to steer round what held it.
    if (d.recoverSteps < RecoverBackSteps) ++d.recoverSteps;
    // With a target direction of unit length, dot / lf is the cosine of the angle to it, so 0.5
    // means within 60 degrees. The flag stays set until the next recovery or start, which keeps
    // the brake on even if the car swings out of line again.
    if (dot > 0.01f && lf > 0 && dot / lf > 0.5f && d.recoverSteps >= RecoverBackSteps)
        d.recoverAligned = 1;
    if (d.recoverAligned)
        d.brakeTarget = 1, d.throttleTarget = 0;
    else
        d.throttleTarget = 0.5f, d.brakeTarget = 0;
    float speed = CarSpeed(car);
    // The cross product is divided by the speed to leave only the angle between travel and target,
    // which means little when the car hardly moves.
    if (speed >= 0.5f) {
        // Reversing: the tail goes where the wheels point the other way.
        float cross = (d.targetDirection[0] * v.y - d.targetDirection[1] * v.x) / speed;
        // The negative lock turns the steering round for reverse: a cross of 0.26 with a lock of
        // 0.52 radians gives -0.5.
        d.steerTarget = std::clamp(cross / -SteerLockRadians(car), -1.0f, 1.0f);
    } else {
        d.steerTarget = 0;
        if (d.recoverAligned) AIResumeDrive(d);
    }
}

void AIStopped(AIDriver& d) {
    Car& car = *d.car;
    d.throttleTarget = 0;
    d.steerTarget = 0;
    float speed = CarSpeed(car);
    // The gear is kept until the car is slow, then taken one shift at a time towards neutral, from
    // above or from reverse.
    if (speed < (car.gearboxType == 2 ? 2.0f : 5.0f)) {
        if (car.driver.gear > GearNeutral)
            AIShiftDown(d);
        else if (car.driver.gear < GearNeutral)
            AIShiftUp(d);
    }
    // At rest the handbrake takes over from the brake. The ignition word is written only while the
    // engine runs.
    if (speed < 0.1f) {
        d.brakeTarget = 0;
        car.controls[CarWordHandbrake] = 65535;
        if (car.engine.running) car.controls[CarWordIgnition] = 1;
    } else {
        // Aims at a deceleration of 5: a car able to brake at 10 gets half brake, one able to do 4
        // gets full brake. Without a usable figure the brake is full.
        d.brakeTarget =
            d.line.brakingDeceleration > 0 ? std::min(1.0f, 5 / d.line.brakingDeceleration) : 1.0f;
    }
}

// Moves a control word, 0..65535 standing for 0..1, towards the target by at most maxStep. From 0
// with target 1 and maxStep 0.2 it becomes 13107.
uint16_t MoveWord(uint16_t word, float target, float maxStep) {
    float now = float(word) / 65535;
    float next = now + std::clamp(target - now, -maxStep, maxStep);
    return uint16_t(std::lround(std::clamp(next, 0.0f, 1.0f) * 65535));
}

} // namespace

bool AIMustPit(const RaceRecord& race) {
    // Length codes 0 and 1 never force a stop, whatever the host rules say.
    return race.lengthCode > 1 && (HostRules.flags & HostFlagPitStop);
}

int AISkillForSlot(const RaceRecord& race, int slot, bool lesson) {
    // In a lesson slot 0 gets skill 4, slot 1 gets 2 and later slots get 0.
    if (lesson) return std::max(0, (2 - slot) * 2);
    return std::clamp(int(race.aiSkill), 0, AISkillLevels - 1);
}

// Returns null when memory runs out. The caller owns the driver and frees it with
// AIDriverDestruct. The skill is clamped here because it indexes AISkillTable unchecked later.
AIDriver* AIDriverConstruct(int skill) {
    AIDriver* d = new (std::nothrow) AIDriver();
    if (!d) return nullptr;
    PathFollowerConstruct(d->follower);
    d->skill = uint8_t(std::clamp(skill, 0, AISkillLevels - 1));
    return d;
}

void AIDriverDestruct(AIDriver* driver) {
    delete driver;
}

// Loads the line for the current track and car and derives speeds, pit line and turning radius
// from it. The car and skill must be set beforehand. On false there is no usable line, and the
// callers here answer with AIDriverStop.
bool AILoadLines(AIDriver& d) {
    d.line = AILine{};
    d.line.car = d.car;
    d.pitRoute = AILine{};
    d.pitLine = d.onPitLine = 0;
    TrackWorld* w = CurrentWorld;
    if (!w || !w->routeInfo || w->routeInfo->nodes.empty() || !d.car) return false;
    const TrackPath& path = *w->routeInfo;
    // These three values record which track layout the line belongs to; AIDriverStart and
    // AIDriverUpdate compare them to decide on a reload.
    d.lineConfig[0] = w->config;
    d.lineConfig[1] = w->reversed;
    d.lineNodes = int32_t(path.nodes.size());
    char code[8], file[64];
    FormatWorldTrackCode(w, code);
    KnwFileName(file, sizeof file, code, d.car->carCode);
    if (AILineLoad(d.line, file, d.lineNodes) != KnowledgeOk) {
        char text[96];
        std::snprintf(text, sizeof text, "Could not load AI path info : %s", file);
        UiMessage(text, ColourError);
        return false;
    }
    // A line that does not fit the road is not driven; the file stays for
    // whoever regenerates it.
    if (!AILineBuild(d.line, path, d.car->bodyHalfWidth)) {
        d.line.nodes.clear();
        UiMessageError("AI path info must be regenerated");
        return false;
    }
    AICarLimitsInit(d.line);
    AINodeSpeedLimit(d.line, AISkillTable[d.skill]);
    // One km/h under the limit, in metres per second: a limit of 80 gives 79 / 3.6, about 21.9.
    d.pitSpeed = float(PitSpeedLimit(w) - 1) * 0.2777778f;
    // A track without a way into its pit lane is raced without stops.
    if (AIBuildPitLine(d)) AIPlanPitLine(d, 0.8f * AISkillTable[d.skill]);
    float lock = std::sin(SteerLockRadians(*d.car));
    // Wheelbase over the sine of the lock: 2.5 at 30 degrees gives a radius of 5.
    d.turningRadius = lock > 0 ? d.car->wheelbase / lock : 10;
    return true;
}

void AIDriverStart(AIDriver& d, Car& car, int startType) {
    d.car = &car;
    d.mode = startType == 0 ? AIStartWaitMode : AILeavePitsMode;
    PathFollowerReset(d.follower);
    d.throttleTarget = d.brakeTarget = d.steerTarget = 0;
    d.lateralOffset = d.lateralOffsetTarget = 0;
    d.stintLap = 0;
    d.pitState = 0;
    d.onPitLine = 0;
    d.pitLineNode = 0;
    d.pitStage = d.pitBoxIndex = 0;
    d.heldSteps = 0;
    d.shiftTimer = d.upshiftLift = d.targetGear = 0;
    d.pullOverStarted = d.pullOverSide = 0;
    d.recoverAligned = 0;
    d.recoverNode = -1;
    d.recoverTries = 0;
    d.resetTries = 0;
    ReleaseShiftWords(car);
    // Type 1 adds a random wait so that cars do not all leave together: a random value of 20000
    // gives 100 + 1000 steps. Other pit starts wait exactly 100.
    d.delay = startType == 0 ? 0 : (startType == 1 ? 100 + (NextAIRandom() / 2) / 10 : 100);
    ResetHistory(d);
    for (AITrafficEntry& t : d.traffic) t = AITrafficEntry{};
    float mass = std::max(car.massModel.mass, 100.0f);
    // Heavier cars turn the wheel more slowly, by the square root of mass: about 2.5 per unit of
    // time at 1500, half that at 6000.
    d.steerRate = 0.8f * 3.14159265f * std::sqrt(1500 / mass);
    const TrackWorld* w = CurrentWorld;
    bool current = w && d.lineConfig[0] == w->config && d.lineConfig[1] == w->reversed &&
                   w->routeInfo && d.lineNodes == int32_t(w->routeInfo->nodes.size()) &&
                   !d.line.nodes.empty() && d.line.car == &car;
    // A line already loaded for this layout and car is reused. This must follow the mode
    // assignment above, since AIDriverStop replaces the mode when loading fails.
    if (!current && !AILoadLines(d)) AIDriverStop(d);
}

void AIDriverStop(AIDriver& d) {
    d.line.nodes.clear();
    d.line.segments.clear();
    d.pitRoute = AILine{};
    d.pitLine = d.onPitLine = 0;
    d.pitStage = 0;
    // No layout matches -1, so a later start has to load the line afresh.
    d.lineConfig[0] = d.lineConfig[1] = -1;
    d.mode = AIStoppedMode;
}

// Takes a sample every 128 steps and compares the last four, which span 384 steps. The car is
// stuck if it stayed within about an eighth of a unit on both axes or, with byProgress, on one
// path node. Other steps return false.
bool AICheckStuck(AIDriver& d, uint32_t raceStep, bool byProgress) {
    if (raceStep % 128 != 0) return false;
    for (int i = 3; i > 0; --i) {
        d.history[i][0] = d.history[i - 1][0];
        d.history[i][1] = d.history[i - 1][1];
        d.nodeHistory[i] = d.nodeHistory[i - 1];
    }
    d.history[0][0] = d.car->position.x;
    d.history[0][1] = d.car->position.y;
    d.nodeHistory[0] = d.follower.node;
    bool still = true, onOneNode = byProgress && d.follower.node >= 0;
    for (int i = 1; i < 4; ++i) {
        // The subtraction is done in 64 bits because a real position and a FarAway filler can be
        // too far apart for 32.
        if (std::abs(int64_t(d.history[i][0]) - d.history[0][0]) > 8191 ||
            std::abs(int64_t(d.history[i][1]) - d.history[0][1]) > 8191)
            still = false;
        if (d.nodeHistory[i] != d.nodeHistory[0]) onOneNode = false;
    }
    if (!still && !onOneNode) return false;
    // Starting afresh means another report needs four new samples, which gives the caller's
    // reaction time to work.
    ResetHistory(d);
    return true;
}

void AIResumeDrive(AIDriver& d) {
    d.mode = AIRaceMode;
    d.throttleTarget = d.steerTarget = d.lateralOffsetTarget = 0;
    if (d.car->driver.gear <= GearNeutral) AIShiftUp(d);
}

void AIEnterRecover(AIDriver& d) {
    d.mode = AIRecoverMode;
    d.recoverAligned = 0;
    // Restarts the minimum backing time, so each recovery reverses for a while even if the car is
    // already aligned.
    d.recoverSteps = 0;
    d.throttleTarget = d.steerTarget = d.lateralOffsetTarget = 0;
    d.recoveries += 1;
    if (d.car->driver.gear != GearReverse) AIShiftDown(d);
}

void AIShiftUp(AIDriver& d) {
    Car& car = *d.car;
    // A request during an unfinished shift is dropped, not queued; callers ask again on a later
    // step.
    if (d.shiftTimer || car.driver.shiftUpLatch) return;
    car.controls[CarWordShiftUp] = 1;
    d.shiftTimer = 100;
    // The throttle lift applies only when leaving a driving gear, not when going from neutral or
    // reverse.
    if (car.driver.gear >= GearFirst) d.upshiftLift = 1;
    d.targetGear = uint8_t(car.driver.gear + 1);
}

void AIShiftDown(AIDriver& d) {
    Car& car = *d.car;
    if (d.shiftTimer || car.driver.shiftDownLatch) return;
    car.controls[CarWordShiftDown] = 1;
    d.shiftTimer = 20;
}

void AIDriverUpdate(AIDriver& d, float dt) {
    Car* car = d.car;
    if (!car || car->halted) return;
    const TrackWorld* w = CurrentWorld;
    // A negative node means the follower has no place on the path yet. The line is checked against
    // the present layout before the car is located, and failure of either stops the driver.
    if (d.mode != AIStoppedMode && d.follower.node < 0) {
        if (!w || !w->routeInfo) {
            d.follower.lost = 1;
            AIDriverStop(d);
        } else {
            bool changed = d.lineConfig[0] != w->config || d.lineConfig[1] != w->reversed ||
                           d.lineNodes != int32_t(w->routeInfo->nodes.size());
            if (changed && !AILoadLines(d))
                AIDriverStop(d);
            else if (PathFollowerEnsurePosition(d.follower, car->position))
                AIDriverStop(d);
        }
    }
    // Releasing before the mode handler runs lets that handler request the next shift in the same
    // update.
    if (d.shiftTimer && --d.shiftTimer == 0) {
        ReleaseShiftWords(*car);
        d.upshiftLift = 0;
    }
    switch (d.mode) {
    case AIStartWaitMode:
        AIStartWait(d);
        break;
    case AILeavePitsMode:
        AILeavePits(d);
        break;
    case AIRaceMode:
    case AIInLapMode:
    case AIPullOverMode:
        AIDrive(d, dt);
        break;
    case AIRecoverMode:
        // A car that gets stuck while reversing as well goes back to driving forward.
        if (CurrentRace && AICheckStuck(d, CurrentRace->step))
            AIResumeDrive(d);
        else
            AIRecover(d);
        break;
    default:
        AIStopped(d);
        break;
    }
    AIControlOutput(d, dt);
}

void AIControlOutput(AIDriver& d, float dt) {
    Car& car = *d.car;
    if (d.shiftTimer && car.controls[CarWordShiftUp]) {
        // Gearbox type 1 keeps the throttle off until the engine has dropped to the speed the
        // wheels call for; types 2 and 3 keep it off until the target gear is in.
        if (car.gearboxType == 1 && d.upshiftLift) {
            if (EngineSpeedFromWheels(car) >= car.engine.speed)
                d.upshiftLift = 0;
            else
                d.throttleTarget = 0;
        } else if (car.gearboxType >= 2 && car.gearboxType <= 3 &&
                   car.driver.gear != d.targetGear) {
            d.throttleTarget = 0;
        }
    }
    float step = 10 * dt;
    // Each pedal moves only while the other is at zero. Going from throttle to brake, the throttle
    // first runs down to 0 and the brake starts in that same call; going back, the throttle waits
    // for the next call.
    if (car.controls[CarWordBrake] == 0)
        car.controls[CarWordThrottle] =
            MoveWord(car.controls[CarWordThrottle], d.throttleTarget, step);
    if (car.controls[CarWordThrottle] == 0)
        car.controls[CarWordBrake] = MoveWord(car.controls[CarWordBrake], d.brakeTarget, step);
    float steer = (float(car.controls[CarWordSteer]) - CarWordSteerCentre) / 32767;
    float target = std::clamp(d.steerTarget, -1.0f, 1.0f);
    float rate = d.steerRate * dt;
    steer += std::clamp(target - steer, -rate, rate);
    // The lower clamp is 1, so a steering word of 0 is never written.
    car.controls[CarWordSteer] =
        uint16_t(std::clamp(CarWordSteerCentre + int(std::lround(steer * 32767)), 1, 65535));
}

void AIDriverAfterLap(AIDriver& d) {
    Car& car = *d.car;
    const TrackWorld* w = CurrentWorld;
    bool looped = w && w->routeInfo && (w->routeInfo->flags & PathClosed);
    if (d.mode == AIRaceMode) {
        const CarRaceProgress& p = car.progress;
        bool qualifyingDone =
            RaceControl.kind == SessionQualifying && p.lapsDone - d.stintLap >= (looped ? 3 : 1);
        if (p.finished || car.status || qualifyingDone) {
            d.mode = looped ? AIInLapMode : AIPullOverMode;
            d.delay = 100 + NextAIRandom() / 40;
            // A stop under way in the pit lane is finished first.
            bool stopping = d.onPitLine && d.pitStage != 0;
            // The tests run left to right, so a garage is chosen only on a closed track with no
            // stop under way.
            if (looped && !stopping && AIChooseParkingGarage(d) && d.onPitLine) d.pitStage = 1;
        }
    } else if (d.mode == AIInLapMode) {
        d.delay = 100 + NextAIRandom() / 40;
    }
}

// Adds up wheel and suspension damage. It returns true at a sum of 1 or more, or for a deflated or
// worn tyre whatever the sum. The optional factor falls from 1 to no less than 0.5: a sum of 1
// gives 0.75.
bool AITyreCondition(const Car& car, float* factor) {
    float sum = 0;
    bool forced = false;
    for (size_t i = 0; i < car.wheelStates.size() && i < car.wheels.size(); ++i) {
        const CarWheel& w = car.wheelStates[i];
        const WheelTyre& t = car.axles[car.wheels[i].axle & 1].tyre;
        float bend = t.radius > 0 ? w.suspensionBend / (0.03f * t.radius) : 0;
        // Cubing makes slight bends count little: half of the 3 percent allowance adds 0.125, all
        // of it adds 1.
        if (bend != 0) sum += bend * bend * bend;
        if (t.upperArmLength != 0) sum += w.upperArmBend / (0.333f * t.upperArmLength);
        if (t.lowerArmLength != 0) sum += w.lowerArmBend / (0.333f * t.lowerArmLength);
        // Toe up to 0.9 degrees is free; beyond that each 22.5 degrees adds 1.
        sum += std::max(0.0f, std::fabs(car.wheels[i].toe) - 3.14159265f / 200) / (3.14159265f / 8);
        if (w.deflated) {
            sum += 2;
            forced = true;
        } else if (TyreWornOut(w, 70)) {
            forced = true;
        }
    }
    if (factor) *factor = 1 - std::min(sum / 4, 0.5f);
    return forced || sum >= 1;
}

namespace {

// Whether the fuel left lasts to the lap line and one lap beyond, with a
// tenth to spare on the rest of this lap; the lap's fuel is the line's
// estimate, or more when the car has measured more.
bool FuelLastsAnotherLap(const AIDriver& d, const TrackPath& path, int split) {
    const Car& car = *d.car;
    const CarRaceProgress& p = car.progress;
    float lapFuel = d.line.lapFuel;
    if (p.fuelLaps > 0) lapFuel = std::max(lapFuel, p.fuelUsedTotal / float(p.fuelLaps));
    int count = int(path.nodes.size());
    int at = split >= 2 && split <= 4 ? path.checkpointNodes[split - 2] : -1;
    // Where fuel use or the position cannot be judged, the fuel is taken to last, so no stop is
    // planned on a guess.
    if (lapFuel <= 0 || count <= 0 || path.finishNode < 0 || at < 0) return true;
    // The added count handles a finish node behind the checkpoint: finish 10, checkpoint 380 and
    // 400 nodes give 30.
    int toLine = ((path.finishNode - at) % count + count) % count;
    // With 100 of 400 nodes to go, the car needs 0.275 + 1 = 1.275 laps of fuel.
    return float(toLine) * 1.1f / float(count) + 1 <= car.fuel / lapFuel;
}

// Laps still to race for the car: from the larger of its laps and the
// leader's.
int LapsLeft(const RaceRecord& race, const Car& car) {
    int most = car.progress.lapsDone;
    for (int i = 0; i < race.playerCount && i < MaxRacePlayers; ++i)
        if (const Car* other = race.slots[i].car)
            most = std::max<int>(most, other->progress.lapsDone);
    return LengthCodeLaps(race.lengthCode) - most;
}

} // namespace

// Decides once a lap, at the last checkpoint, whether to pit, and leaves a plan already made
// alone. Penalties come first, then damage, fuel and the compulsory stop.
void AIDriverPlanPitStop(AIDriver& d, int split) {
    const TrackWorld* w = CurrentWorld;
    const RaceRecord* race = CurrentRace;
    if (d.mode != AIRaceMode || !d.pitLine || d.pitState || split <= 0 || !w || !race ||
        split != RouteCheckpointCount(w))
        return;
    const CarRaceProgress& p = d.car->progress;
    // Tested before the last lap and the garages, so neither keeps these penalties from being
    // planned.
    if (p.penalty == 1 || p.penalty == 2) {
        d.pitState = 1;
        return;
    }
    bool lastLap = p.lapsDone >= LengthCodeLaps(race->lengthCode) - 1;
    if (lastLap || w->pitGarageCount == 0) return;
    if (p.penalty == 3 || p.penalty == 4) {
        d.pitState = 2;
        return;
    }
    bool stop = AITyreCondition(*d.car, nullptr);
    if (!stop && w->routeInfo) stop = !FuelLastsAnotherLap(d, *w->routeInfo, split);
    // A compulsory stop not yet made is put off until three laps or fewer remain, unless another
    // reason brings it sooner.
    if (!stop && AIMustPit(*race) && p.pitStops == 0) stop = LapsLeft(*race, *d.car) <= 3;
    if (stop) {
        d.pitState = 3;
        d.stintLap = uint16_t(p.lapsDone + 1);
    }
}

int AIPrintLapFuel(AIDriver& d, const char* carName, bool qualifying) {
    const RaceRecord* race = CurrentRace;
    const TrackWorld* w = CurrentWorld;
    if (!race || !w) return 0;
    int laps = 0;
    if (race->lengthCode != 0) {
        bool looped = w->routeInfo && (w->routeInfo->flags & PathClosed);
        int hours = LengthCodeHours(race->lengthCode);
        if (qualifying)
            laps = looped ? 3 : 1;
        else if (hours > 0 && d.line.lapTime > 0)
            laps = int(std::lround(float(hours) * 3600 / d.line.lapTime - 0.499999f));
        else
            laps = LengthCodeLaps(race->lengthCode);
    }
    int stints = 1;
    int total = AIFuelPlan(d.line, laps, w->pitGarageCount > 0, AIMustPit(*race), &stints);
    float lapFuel = d.line.tankSize > 0 ? 100 * d.line.lapFuel / d.line.tankSize : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%s : lap fuel %.1f%% - total %d%% (%d stint%s)", carName,
                  double(lapFuel), total, stints, PluralSuffix(stints));
    UiMessage(text, ColourInfo);
    return total;
}
