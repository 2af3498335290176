// The pit lane: entering and leaving it, its speed limit and the penalties
// for speeding, serving drive-through and stop-go penalties, stops in a
// garage with their timed work; the penalty packets; the device buttons.
#include "race/outside_reports.h"
#include "race/race_rules.h"

#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "race/results.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/drivetrain.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// In steps of 10 ms, so a pit lane fact waits 2.5 seconds before it is sent.
constexpr uint8_t FactSteps = 250;
constexpr float KmhToMs = 0.2777778f;
constexpr float StopGoLimit = 20 * KmhToMs; ///< speeding by more is a stop-go
constexpr double GarageReach = 2.5;         ///< metres from a garage
constexpr int32_t MinStopGoSteps = 1000;
constexpr int RefuelStage = 17;

// Seconds each work item takes, by stage (refuelling is not timed).
int WorkSeconds(int stage) {
    if (stage == 1) return 1;
    if (stage == 15) return 12;
    if (stage == 16) return 3;
    // Up to 13, even stages are suspension repairs and odd ones tyre changes, as RepairBit lays
    // them out. A stop that changes both front tyres (stages 3 and 5) takes 1 + 3 + 3 = 7 seconds
    // before any refuelling.
    if (stage >= 2 && stage <= 14) return stage % 2 == 0 ? 6 : 3;
    return 0;
}

// Ranks penalties for CarProposePenalty. A drive-through and 30 seconds rank 1, a stop-go and 45
// seconds 2; the two due forms rank 0, as does a value outside the table.
int Severity(int penalty) {
    static const int table[7] = {0, 1, 0, 2, 0, 1, 2};
    return penalty >= 0 && penalty <= 6 ? table[penalty] : 0;
}

// Writes no penalty into the car itself: progress.penalty is set by OnPenaltyPacket when the
// packet is handled.
void QueuePenalty(uint8_t id, int penalty, int reason) {
    uint8_t packet[PenaltyPacketSize];
    PacketWriter out(packet);
    out.U8(FramePenalty);
    out.U8(id);
    out.U8(uint8_t(penalty));
    out.U8(uint8_t(reason));
    QueueRacePacket(packet, int(out.Length()), true);
}

void QueueSmall(uint8_t type, uint8_t id, uint8_t value) {
    uint8_t packet[4] = {type, id, value, 0};
    QueueRacePacket(packet, 4, true);
}

void QueueStopTime(uint8_t id, int32_t steps) {
    uint8_t packet[8];
    PacketWriter out(packet);
    out.U8(FramePitTime);
    out.U8(id);
    out.U16(0);
    out.S32(steps);
    QueueRacePacket(packet, int(out.Length()), true);
}

bool LocalUserCar(const Car& car) {
    return CurrentGame && CurrentGame->ownCar == &car;
}

void EnterMessage(const char* why) {
    char line[96];
    std::snprintf(line, sizeof line, "ENTERED the pit lane for %s", why);
    UiMessage(line, ColourWarning);
}

// The garage the car stands in: a pit garage of the track, or a pit box on a
// track that has no garage objects.
bool InGarage(const Car& car, const TrackWorld& w) {
    int count = w.pitGarageCount > 0 ? w.pitGarageCount : w.pitBoxCount;
    TrackObject* const* list = w.pitGarageCount > 0 ? w.pitGarages : w.pitBoxes;
    for (int i = 0; i < count; ++i) {
        if (!list[i]) continue;
        // Positions count 1/65536 metre. Going to double before the subtraction keeps the
        // difference of two far-apart positions from overflowing an integer.
        double dx = (double(car.position.x) - list[i]->x) / 65536.0;
        double dy = (double(car.position.y) - list[i]->y) / 65536.0;
        if (dx * dx + dy * dy < GarageReach * GarageReach) return true;
    }
    return false;
}

// The pit fuel setting is a percentage of the tank, added to what is left and capped at a full
// tank: 20 litres in a 100 litre tank become 50 with a setting of 30, and 100 with 90. A car
// without a tank capacity keeps its fuel, which also avoids a division by zero.
float FuelAfterRefuel(const Car& car, const RaceEntry& e) {
    float capacity = car.tankCapacity;
    if (capacity <= 0) return car.fuel;
    return capacity * std::min(car.fuel / capacity + e.info.strategy[1] * 0.01f, 1.0f);
}

// The work bits of a wheel: its repair bit and, one below it, its tyre bit.
int RepairBit(const Car& car, size_t wheel) {
    const CarWheelSetup& w = car.wheels[wheel];
    bool single = car.classId == 4 || car.classId == 10;
    if (single) return w.axle == 1 ? 2 : 8;
    // Axle 1 is the front. Cars with left and right wheels get repair bits 4 and 6 in front, 10
    // and 12 behind, and so tyre bits 3, 5, 9 and 11; no two wheels share a stage.
    return (w.axle == 1 ? 4 : 10) + (w.side > 0 ? 2 : 0);
}

bool WheelNeedsRepair(const Car& car, const CarWheel& w, size_t i) {
    float r = car.axles[w.axleIndex & 1].tyre.radius * 0.02f;
    // The toe of the setup is taken off the steer angle, so that it doesn't count as damage. What
    // is left may reach about 0.0079 radians, or 0.45 degrees.
    float toe = SetupToeAngle(car.setup.axles[car.wheels[i].axle & 1].toe);
    return (w.suspensionState && w.suspensionBend > r * 0.03f) ||
           (w.upperLinkState && w.upperArmBend > r * 0.333f) ||
           (w.lowerLinkState && w.lowerArmBend > r * 0.333f) ||
           (w.steeringState &&
            std::fabs(car.wheelStates[i].steerAngle - toe) > 0.02f * 3.14159265f / 8);
}

// The planned work of a stop: bit 1 the stop itself, then repairs, tyres,
// the setup change and refuelling.
uint32_t PlanWork(Car& car, RaceEntry& e) {
    CarRaceProgress& p = car.progress;
    uint32_t flags = 1u << 1;
    // 255 means that no tyre is planned for the wheel; ItemDone relies on it too.
    for (uint8_t& b : p.tyreBytes) b = 255;
    const CarSetup& wanted = e.carInfo.setup;
    CarSetup compare = car.setup;
    for (int axle = 0; axle < 2; ++axle) {
        if (wanted.axles[axle].tyreType == car.setup.axles[axle].tyreType) continue;
        // The copy takes over the wanted tyre type, so that a change of tyres alone doesn't count
        // as a setup difference below and cost the extra setup stage.
        compare.axles[axle].tyreType = wanted.axles[axle].tyreType;
        for (size_t i = 0; i < car.wheels.size() && i < 4; ++i)
            if (car.wheels[i].axle == axle) p.tyreBytes[i] = wanted.axles[axle].tyreType;
    }
    bool differ = CompareCarSetups(compare, wanted) != 0;
    if (differ) flags |= 1u << 16;
    bool check = differ || (e.info.strategy[3] & 1);
    for (size_t i = 0; i < car.wheelStates.size() && i < 4; ++i) {
        const CarWheel& w = car.wheelStates[i];
        int bit = RepairBit(car, i);
        if (check && WheelNeedsRepair(car, w, i)) flags |= 1u << bit;
        int limit = e.info.strategy[2];
        bool worn = limit > 0 && TyreWornOut(w, limit);
        if (p.tyreBytes[i] != 255 || worn) {
            // The tyre stage is the one just below the wheel's repair stage. A worn tyre with no
            // new type planned is replaced by the type the setup wants for its axle.
            flags |= 1u << (bit - 1);
            if (p.tyreBytes[i] == 255)
                p.tyreBytes[i] = wanted.axles[car.wheels[i].axle & 1].tyreType;
        }
    }
    if (FuelAfterRefuel(car, e) > car.fuel) flags |= 1u << RefuelStage;
    return flags;
}

// State 4 ends PitWork but leaves pitWorkStage set; CarUpdatePitLane needs both to see, when the
// car moves again, that a stop has ended.
void FinishStop(Car& car, const char* text) {
    car.driver.pitLaneState = 4;
    if (text && LocalUserCar(car)) UiNotice(text);
}

// The item of the current stage is done.
void ItemDone(Car& car, RaceEntry& e, int stage) {
    if (stage == 16) {
        car.setup = e.carInfo.setup;
        ApplyCarSetup(car, 1);
    } else if (stage == 14 || stage == 15) {
        CarRepairBody(car, 100, false);
    } else if (stage >= 2 && stage <= 13) {
        for (size_t i = 0; i < car.wheelStates.size() && i < 4; ++i) {
            int bit = RepairBit(car, i);
            CarWheel& w = car.wheelStates[i];
            if (stage == bit) RepairSuspension(w);
            if (stage != bit - 1) continue;
            int axle = car.wheels[i].axle & 1;
            uint8_t compound = car.progress.tyreBytes[i];
            // The type belongs to the axle, so the first wheel of a pair changes it for both; the
            // second finds it fitted and just gets its temperatures set afresh.
            if (compound != 255 && compound != car.setup.axles[axle].tyreType) {
                car.setup.axles[axle].tyreType = compound;
                ApplyCarSetup(car, 1);
            }
            InitTyreTemperatures(car.wheelStates[i], car.axles[axle].tyre, false);
        }
    }
}

// Timed stages come first, in rising order. Each takes effect at its end, through ItemDone, and
// the next planned one is then looked up. Refuelling comes last and goes by amount instead of
// time: it runs until the target is reached.
void PitWork(Car& car, RaceEntry& e, float dt) {
    CarRaceProgress& p = car.progress;
    CarDriverState& d = car.driver;
    int32_t now = int32_t(car.stepCounter);
    if (d.pitWorkStage == RefuelStage && car.fuel < p.refuelTarget) {
        car.fuel += dt * CarClassRecordOf(car.classId).pitValue;
        p.fuelAtLapStart = 0;
        if (car.fuel >= p.refuelTarget) {
            car.fuel = p.refuelTarget;
            char line[64];
            std::snprintf(line, sizeof line, "Finished refuelling : %.1f litres",
                          double(p.refuelTarget));
            FinishStop(car, line);
        }
        return;
    }
    if (d.pitWorkStage >= RefuelStage || now < p.nextWorkStep) return;
    ItemDone(car, e, d.pitWorkStage);
    // Skips stages whose bit is clear. With bits 1, 9 and 17 set, the walk goes from 1 to 9 to 17.
    int stage = d.pitWorkStage + 1;
    while (stage < RefuelStage && !(p.workFlags & (1u << stage))) ++stage;
    d.pitWorkStage = uint8_t(stage);
    if (stage == RefuelStage) {
        p.refuelTarget = FuelAfterRefuel(car, e);
        if (!(p.workFlags & (1u << RefuelStage)) || p.refuelTarget <= car.fuel)
            FinishStop(car, "Finished pit stop");
        return;
    }
    p.nextWorkStep = now + WorkSeconds(stage) * 100;
}

// The limit has 1 km/h of grace: where it is 80, a car gets a drive-through above 81 km/h and a
// stop-go above 101 km/h. This proposes a penalty on each step spent too fast and leaves it to
// CarProposePenalty to drop the repeats.
void SpeedLimit(Car& car, const AreaObject& area) {
    float limit = float(area.speedLimit + 1) * KmhToMs;
    if (car.speed <= limit) return;
    RaceRecord* race = CurrentRace;
    if (race && race->hotLapMode) InvalidateHotLap(*race, 4);
    int laps = race ? LengthCodeLaps(race->lengthCode) : 0;
    // A race of 10 laps counts as late once 7 are done; from then on 30 and 45 seconds take the
    // place of the drive-through and the stop-go. A race measured in hours is not treated so.
    bool late = race && IsRaceSession() && LengthCodeHours(race->lengthCode) == 0 &&
                car.progress.lapsDone >= laps - 3;
    int proposal = car.speed <= limit + StopGoLimit
                       ? (late ? Penalty30Seconds : PenaltyDriveThrough)
                       : (late ? Penalty45Seconds : PenaltyStopGo);
    CarProposePenalty(car, proposal, ReasonPitSpeeding);
}

// Acts on the step in which the car crosses the edge, told by pitLaneState: 0 outside, 1 in the
// lane and free to have work done, 2 work running, 3 in the lane but barred from work, 4 stop
// finished.
void EnterOrLeave(Car& car, RaceEntry& e, bool inArea) {
    CarRaceProgress& p = car.progress;
    CarDriverState& d = car.driver;
    if (!inArea && d.pitLaneState != 0) {
        d.pitLaneState = 0;
        p.pitFact = 0;
        // Each crossing starts the wait again, so a car that goes in and out within 2.5 seconds
        // sends just its last fact.
        p.factCountdown = FactSteps;
        // Leaving the lane is what serves a drive-through. A stop-go is settled in StopCompleted
        // instead.
        if (p.penalty == PenaltyDriveThroughDue) {
            p.penaltyAsked = 0;
            QueuePenalty(e.info.id, PenaltyNone, ReasonCleared);
        }
    } else if (inArea && d.pitLaneState == 0) {
        switch (p.penalty) {
        case PenaltyDriveThrough:
        case PenaltyStopGo:
            p.pitFact = 2, d.pitLaneState = 3;
            EnterMessage("no purpose");
            break;
        case PenaltyDriveThroughDue:
            p.pitFact = 3, d.pitLaneState = 3;
            EnterMessage("drive-through penalty");
            break;
        case PenaltyStopGoDue:
            p.pitFact = 4, d.pitLaneState = 3;
            EnterMessage("stop-go penalty");
            break;
        default:
            p.pitFact = 1, d.pitLaneState = 1;
            break;
        }
        p.factCountdown = FactSteps;
    }
}

// Called on the step in which the car comes to rest. Nothing happens away from a garage, during
// the first 2000 steps of the counter, or when a stop is already running or finished in this visit
// to the lane.
void GarageStop(Car& car, RaceEntry& e) {
    CarRaceProgress& p = car.progress;
    CarDriverState& d = car.driver;
    const TrackWorld* w = CurrentWorld;
    if (!w || d.pitWorkStage || d.pitLaneState == 2 || d.pitLaneState == 4 ||
        car.stepCounter <= 2000 || !InGarage(car, *w))
        return;
    // Stage 1 marks the stop as begun. A car under penalty goes straight to state 4, so no work
    // runs, but StopCompleted still measures how long it stood.
    d.pitWorkStage = 1;
    if (p.penalty == PenaltyDriveThroughDue || p.penalty == PenaltyStopGoDue ||
        d.pitLaneState == 3) {
        d.pitLaneState = 4;
        return;
    }
    p.workFlags = PlanWork(car, e);
    CarAnnouncePitStop(car, e, (p.workFlags & (1u << 16)) != 0);
    d.pitLaneState = 2;
    p.nextWorkStep = int32_t(car.stepCounter) + WorkSeconds(1) * 100;
}

// The car drives off after a finished stop.
void StopCompleted(Car& car, RaceEntry& e) {
    CarRaceProgress& p = car.progress;
    int32_t now = int32_t(car.stepCounter);
    car.driver.pitWorkStage = 0;
    p.lastStopTime = now - int32_t(car.raceStopStep);
    car.raceStopStep = uint32_t(now);
    p.lastActivityStep = now;
    p.atRestCount = 0;
    QueueStopTime(e.info.id, p.lastStopTime);
    if (p.penalty != PenaltyStopGoDue) return;
    // A stop of 900 steps, 9 seconds, turns the due penalty back into a pending one, so the car
    // must come in again; 1000 steps or more clear it.
    if (p.lastStopTime < MinStopGoSteps) {
        p.penaltyAsked = PenaltyStopGo;
        QueuePenalty(e.info.id, PenaltyStopGo, ReasonStopTooShort);
    } else {
        QueuePenalty(e.info.id, PenaltyNone, ReasonCleared);
    }
}

} // namespace

// Gives the penalty that results when a proposal meets the present one. A due penalty falls back
// to a pending form: a drive-through proposed on a due drive-through turns 2 into 1, on a due
// stop-go 4 into 3.
int CombinePenalty(int proposal, int current) {
    switch (proposal) {
    case PenaltyDriveThrough:
        if (current == 0 || current == 2) return 1;
        return current == 4 ? 3 : current;
    case PenaltyStopGo:
        return 3;
    case Penalty30Seconds:
        if (current == 0) return 5;
        if (current == 2) return 1;
        return current == 4 ? 3 : current;
    case Penalty45Seconds:
        // A drive-through, pending or due, and a due stop-go become a pending stop-go instead of
        // seconds; 45 seconds take the place of no penalty or of 30 seconds.
        if (current == 1 || current == 2 || current == 4) return 3;
        if (current == 3 || current == 6) return current;
        return 6;
    default:
        return current;
    }
}

void CarProposePenalty(Car& car, int proposal, int reason) {
    CarRaceProgress& p = car.progress;
    RaceEntry* e = RaceFindEntry(car);
    // penaltyAsked holds the request until OnPenaltyPacket handles its packet and zeroes the
    // field. Without this test a speeding car could queue the same penalty on step after step.
    if (!e || Severity(proposal) <= Severity(p.penaltyAsked)) return;
    int next = CombinePenalty(proposal, p.penalty);
    if (next == p.penalty) return;
    p.penaltyAsked = uint8_t(next);
    QueuePenalty(e->info.id, next, reason);
}

// Relies on each due value being one above its pending value: 1 becomes 2 and 3 becomes 4. Other
// values stay, so a second call changes nothing.
void CarAdvancePitStage(Car& car) {
    uint8_t& penalty = car.progress.penalty;
    if (penalty == PenaltyDriveThrough || penalty == PenaltyStopGo) penalty += 1;
}

// The order matters: EnterOrLeave sets the lane state that GarageStop tests, and GarageStop plans
// the work that PitWork carries out. A stop begins and ends on the single step in which
// car.stopped flips, so wasStopped must be refreshed on each call.
void CarUpdatePitLane(RaceEntry& entry, Car& car, float dt, int moving) {
    CarRaceProgress& p = car.progress;
    CarDriverState& d = car.driver;
    bool changed = car.stopped != p.wasStopped;
    p.wasStopped = car.stopped;
    if (changed && !car.stopped) CarCheckTakeOverStart(car);
    const TrackWorld* w = CurrentWorld;
    const AreaObject* area = w ? FindSpeedLimitArea(w, car.position.x, car.position.y) : nullptr;
    // A camera area is no pit lane.
    if (area && (area->areaFlags & 1)) area = nullptr;
    p.inPitArea = area ? 1 : 0;
    EnterOrLeave(car, entry, area != nullptr);
    if (area) SpeedLimit(car, *area);
    if (changed && car.stopped) GarageStop(car, entry);
    if (d.pitWorkStage && p.penalty != PenaltyDriveThroughDue && p.penalty != PenaltyStopGoDue &&
        d.pitLaneState != 3 && d.pitLaneState != 4)
        PitWork(car, entry, dt);
    if (changed && !car.stopped && d.pitLaneState == 4 && d.pitWorkStage) StopCompleted(car, entry);
    if (!d.pitWorkStage && car.stopped) CarStopUnattendedEngine(car);
    if (p.factCountdown > 0 && --p.factCountdown == 0)
        QueueSmall(FramePitLane, entry.info.id, p.pitFact);
    if (moving) CarGearSelection(car);
}

void CarStepIndicatorPhase(Car& car) {
    CarRaceProgress& p = car.progress;
    if (!p.indicators) return;
    p.blinkPhase += 10;
    if (p.blinkPhase >= 1000) p.blinkPhase = 0;
    // A limiter's blink runs faster, on a 0.3 s cycle.
    if (car.classId != ClassP1 || !car.driver.pitLimiter) return;
    p.blinkPhase += 10;
    if (p.blinkPhase >= 300) p.blinkPhase = 0;
}

// The button words are requests for one action each: they are read, acted on and zeroed here, so
// that a press isn't carried out again on the next call.
void CarToggleAid(RaceEntry& entry, Car& car) {
    uint16_t* w = car.controls;
    CarRaceProgress& p = car.progress;
    CarDriverState& d = car.driver;
    bool any = w[CarWordIgnition] || w[CarWordLimiter] || w[CarWordTraction] ||
               w[CarWordAccessoryToggle] || w[CarWordAccessorySelect];
    if (w[CarWordAccessoryToggle]) p.lights ^= 1;
    if (w[CarWordAccessorySelect]) {
        if (!p.indicators) p.blinkPhase = 0;
        // The word is one more than the indicator value, since 0 means no request; 1 therefore
        // turns the indicators off.
        p.indicators = uint8_t(w[CarWordAccessorySelect] - 1);
    }
    if (w[CarWordIgnition]) {
        if (car.engine.running)
            EngineStop(car.engine);
        else if (car.classId == ClassP1)
            UiMessage("This car does not have a starter motor", ColourInfo);
        else
            EngineStartCrank(car.engine);
    }
    if (w[CarWordLimiter]) {
        // Switching off has no conditions. Switching on needs a car with a limiter and a track
        // with a speed area; the speed is kept in a byte, hence the clamp.
        if (d.pitLimiter)
            d.pitLimiter = 0;
        else if (!(car.flags & CarFlagPitLimiter))
            UiMessage("This car does not have a pit lane speed limiter", ColourInfo);
        else if (!CurrentWorld || CurrentWorld->speedAreaCount == 0)
            UiMessage("There is no speed limit zone on this track", ColourInfo);
        else
            d.pitLimiter = uint8_t(std::clamp(PitSpeedLimit(CurrentWorld), 0, 255));
    }
    if (w[CarWordTraction]) {
        if (car.tcOff)
            car.tcOff = 0;
        else if (car.tractionControl & AidTractionControl)
            car.tcOff = 1, d.tcActive = 0;
        else
            UiMessage("This car does not have traction control", ColourInfo);
    }
    w[CarWordIgnition] = w[CarWordLimiter] = w[CarWordTraction] = 0;
    w[CarWordAccessoryToggle] = w[CarWordAccessorySelect] = 0;
    if (any) {
        p.lastActivityStep = int32_t(car.stepCounter);
        p.atRestCount = 0;
    }
    if (!RaceGuestConnecting()) CarSendPendingPackets(entry, car);
}

// Puts a penalty into effect. The messages, the report and the beep compare it with the old
// p.penalty, so that field must not be overwritten before they are done.
void OnPenaltyPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), penalty = in.U8(), reason = in.U8();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race || penalty > Penalty45Seconds) return;
    RaceEntry* e = FindPlayerById(*race, id);
    Car* car = e ? e->car : nullptr;
    if (!car) return;
    CarRaceProgress& p = car->progress;
    // Zeroed before the countdown test, so that a packet ignored there still lets a new request
    // through.
    p.penaltyAsked = 0;
    // The countdown is in seconds of 100 steps: with 5, penalties other than a false start are
    // ignored up to step 499.
    if (race->step < uint32_t(race->countdown) * 100 && reason != ReasonFalseStart) return;
    char name[25];
    BoundedCopy(name, e->info.name, sizeof name);
    static const char* const captions[7] = {"",
                                            "DRIVE-THROUGH PENALTY",
                                            "DRIVE-THROUGH PENALTY",
                                            "STOP-GO PENALTY",
                                            "STOP-GO PENALTY",
                                            "30 SECOND TIME PENALTY",
                                            "45 SECOND TIME PENALTY"};
    if (penalty != PenaltyNone)
        UiMessageF(ColourWarning, "%s : %s", name, captions[penalty]);
    else if (reason == ReasonAdministrator && p.penalty != PenaltyNone)
        UiMessageF(ColourWarning, "%s : %s", name, "PENALTY CLEARED");
    else if (reason == ReasonCleared && p.penalty == PenaltyDriveThroughDue)
        UiMessageF(ColourWarning, "%s^8 : completed %s", name, "drive-through penalty");
    else if (reason == ReasonCleared && p.penalty == PenaltyStopGoDue)
        UiMessageF(ColourWarning, "%s^8 : completed %s", name, "stop-go penalty");
    ReportOutside(OutsideEvent::Penalty, int(e - race->slots), p.penalty, penalty, reason);
    // The own connection's driver hears a new penalty, and a served one.
    bool served = penalty == PenaltyNone && reason == ReasonCleared &&
                  (p.penalty == PenaltyDriveThroughDue || p.penalty == PenaltyStopGoDue);
    if (e->info.connection == RaceOwnConnection() && GameServices.beep &&
        (penalty != PenaltyNone || served))
        GameServices.beep(penalty != PenaltyNone ? 4 : 2);
    p.penalty = p.checked.penalty = penalty;
    p.penaltyReason = reason;
    if (reason == ReasonFalseStart) p.checked.falseStart = 1;
    // A car standing still here when its penalty falls due has it pending
    // again: every peer learns so from the same packet, lowered by one.
    if (!car->driverless && car->stopped &&
        (penalty == PenaltyDriveThroughDue || penalty == PenaltyStopGoDue)) {
        uint8_t again[PenaltyPacketSize] = {FramePenalty, id, uint8_t(penalty - 1), reason};
        QueueRacePacket(again, PenaltyPacketSize, true);
    }
}

void OnTimePenaltyPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), seconds = in.U8(), reason = in.U8();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race) return;
    if (race->step < uint32_t(race->countdown) * 100 && reason != ReasonFalseStart) return;
    RaceEntry* e = FindPlayerById(*race, id);
    if (!e || !e->car) return;
    // Time penalties add up, in 1/100 s: 5 seconds add 500. Unlike OnPenaltyPacket, this leaves
    // penalty and penaltyAsked as they are.
    e->car->progress.penaltyTime += int32_t(seconds) * 100;
    if (reason == ReasonFalseStart) e->car->progress.checked.falseStart = 1;
    PenaltyBeep(*e->car, reason);
    // The two time penalties of the rules are told as penalties.
    const int entry = int(e - race->slots);
    // The event carries 6 for reason 2 and 5 for reason 3, the values of the 45 and 30 second
    // penalties, whatever seconds the packet holds; the old penalty is given as 0.
    if (reason == 2 || reason == 3)
        ReportOutside(OutsideEvent::Penalty, entry, 0, reason == 2 ? 6 : 5, reason);
    else
        ReportOutside(OutsideEvent::TimePenalty, entry);
}
