// Lap and split timing of a car, its finish and its odometer.
#include "race/car_timing.h"
#include "race/race_rules.h"

#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "race/ai_driver.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/raf_recording.h"
#include "race/results.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The status text with the colour it was set in, when none is set yet.
void SetStatus(Car& car, const char* text) {
    if (car.statusText[0][0]) return;
    std::strncpy(car.statusText[0], text, sizeof car.statusText[0] - 1);
    car.status = 1;
}

int CheckpointCount() {
    return CurrentWorld ? RouteCheckpointCount(CurrentWorld) : 0;
}

bool ReplayCheckRunning() {
    return StartMode.mode == kStartReplayCheck && GameMode == GameReplay;
}

// The replay check mode records the replay's best lap: armed when the lap
// that starts now (laps done n, so lap n + 1) is the one the replay claims.
void ArmBestLapRecording(Car& car, const RaceRecord& race, int n) {
    if (ReplayCheckRunning() && race.replayCheck.lapNumber == n + 1)
        ArmRafRecording(car, SprFileName());
}

// The end of the checked lap ends the check: 1 genuine, 11 a valid lap of
// another time, 12 an invalid lap.
void FinishReplayCheck(const Car& car, const RaceRecord& race, int32_t t) {
    if (!ReplayCheckRunning() || !GameServices.exitWithCode) return;
    int code = car.progress.lapValidity != 1   ? CheckLapInvalid
               : t == race.replayCheck.lapTime ? CheckGenuine
                                               : CheckLapDiffers;
    LogPrintf("Replay check : lap %d, %d.%02d s, validity %d: exit code %d",
              race.replayCheck.lapNumber, t / 100, t % 100, car.progress.lapValidity, code);
    GameServices.exitWithCode(code);
}

// The car data recording at the lap line: an armed car starts, a recording
// car ends.
void RecordingAtLapLine(Car& car, const RaceRecord& race, int32_t t) {
    int state = RafStateOf(car);
    if (state == RafArmed) {
        OpenRafFile(car);
    } else if (state == RafRecording) {
        CloseRafFile(car);
        FinishReplayCheck(car, race, t);
    }
}

bool QualifyingOver() {
    return RaceControl.kind == SessionQualifying && CurrentRace && QualifyingTimeOver(*CurrentRace);
}

// A split line the car expected: its time goes into the current lap.
int TakeSplit(Car& car, RaceEntry& e, int32_t t) {
    CarRaceProgress& p = car.progress;
    p.totalTime = int32_t(car.stepCounter - car.raceStartStep);
    p.lastTime = t;
    QueueSplit(e.info.id, car.nextTimingLine, t);
    p.lapRecorded = 0;
    p.splits[std::clamp(car.nextTimingLine - 2, 0, 3)] = t;
    if (e.ai) AIDriverPlanPitStop(*e.ai, car.nextTimingLine);
    car.nextTimingLine += 1;
    return 1;
}

// The car's lap at the finish line.
int TakeLap(Car& car, RaceEntry& e, RaceRecord& race, int32_t t) {
    CarRaceProgress& p = car.progress;
    if (p.fuelAtLapStart != 0 && p.fuelAtLapStart > car.fuel) {
        p.fuelLaps += 1;
        p.fuelUsedTotal += p.fuelAtLapStart - car.fuel;
    }
    p.fuelAtLapStart = car.fuel;
    p.totalTime = int32_t(car.stepCounter - car.raceStartStep);
    p.lastSector = t - p.lastTime;
    p.lastTime = t;
    p.lapValidity = race.lapValidity;
    p.splits[std::clamp(car.nextTimingLine - 2, 0, 3)] = t;
    if (QualifyingOver()) CarSetSessionOver(car);
    p.previousLapDistance = p.lapDistance;
    p.lapDistance = 0;
    p.lapRecorded = 1;
    if (race.hotLapMode) {
        HotLapRecord& h = race.hotLap;
        int slot = std::clamp(car.nextTimingLine - 2, 0, 3);
        if (p.lapValidity == 1 && (h.bestSlot == 0 || t < h.bestSplits[slot])) {
            h.bestSlot = slot + 1;
            h.bestLapNumber = p.lapsDone + 1;
            std::memcpy(h.bestSplits, p.splits, sizeof h.bestSplits);
        }
        AdvanceHotLapValidity(race);
    }
    ArmBestLapRecording(car, race, p.lapsDone + 1);
    RecordingAtLapLine(car, race, t);
    car.nextTimingLine = 2;
    car.lapStartStep = car.stepCounter;
    if (!p.finished) p.raceTimeAtLap = int32_t(car.stepCounter - car.raceStartStep);
    CarAdvancePitStage(car);
    p.lapsDone += 1;
    if (IsRaceSession() && !p.finished &&
        (CheckRaceFinish(p.lapsDone, p.raceTimeAtLap, car) || race.resultCount > 0))
        CarSetFinished(car);
    if (e.ai) AIDriverAfterLap(*e.ai);
    QueueLap(e.info.id, p.lapsDone, t, p.raceTimeAtLap);
    return 1;
}

} // namespace

RaceEntry* RaceFindEntry(const Car& car) {
    RaceRecord* race = CurrentRace;
    if (!race) return nullptr;
    int slot = FindSlotOfLiveCar(*race, car);
    return slot >= 0 ? &race->slots[slot] : nullptr;
}

bool IsRaceSession() {
    return RaceControl.kind == SessionRace && CurrentRace && CurrentRace->lengthCode != 0;
}

bool CheckRaceFinish(int laps, int32_t totalTime, const Car& car) {
    const RaceRecord* race = CurrentRace;
    if (!race) return false;
    int hours = LengthCodeHours(race->lengthCode);
    if (hours == 0) return laps == LengthCodeLaps(race->lengthCode);
    for (int i = 0; i < race->playerCount; ++i) {
        const Car* other = race->slots[i].car;
        if (other && other != &car && !other->progress.finished && other->progress.lapsDone >= laps)
            return false;
    }
    return int64_t(totalTime) >= int64_t(hours) * 360000;
}

void CarSetRaceStartTime(Car& car) {
    RaceRecord* race = CurrentRace;
    if (!race || race->restored) return;
    car.lapStartStep = car.raceStartStep = uint32_t(race->countdown) * 100;
    car.stepCounter = race->step;
    car.progress.firstCrossingPending = 1;
    car.nextTimingLine = car.progress.checked.nextLine = 2;
}

void CarCrossLine(Car& car, int line) {
    if (car.driverless) {
        if (line == 1 && car.nextTimingLine == CheckpointCount() + 1) car.progress.lapsDone += 1;
        return;
    }
    // Without layouts of their own start, every line taken shows its time.
    if (CarLineTiming(car, line)) CarSetLapTimeout(car);
}

int CarLineTiming(Car& car, int line) {
    CarRaceProgress& p = car.progress;
    if (p.finished && !IsRaceSession()) return 0;
    RaceEntry* e = RaceFindEntry(car);
    if (!e) return 0;
    RaceRecord& race = *CurrentRace;
    bool counted = p.lapsDone > 0 || IsRaceSession() || race.hotLapMode;
    int32_t t = int32_t(car.stepCounter - car.lapStartStep);
    if (!counted && t < NoRaceTime) t = NoRaceTime;
    if (line != 1) {
        if (line != car.nextTimingLine) return 0;
        return TakeSplit(car, *e, t);
    }
    if (p.firstCrossingPending) {
        p.firstCrossingPending = 0;
        p.lapDistance = 0;
        p.fuelAtLapStart = car.fuel;
    }
    if (car.nextTimingLine != CheckpointCount() + 1) {
        if (IsRaceSession() || car.nextTimingLine != 1) return 0;
        // The first crossing outside a race starts the timing.
        p.totalTime = int32_t(car.stepCounter - car.raceStartStep);
        if (race.hotLapMode) AdvanceHotLapValidity(race);
        car.nextTimingLine = 2;
        car.lapStartStep = car.raceStartStep = car.stepCounter;
        ArmBestLapRecording(car, race, 0);
        if (RafStateOf(car) == RafArmed) OpenRafFile(car);
        if (QualifyingOver()) CarSetSessionOver(car);
        return 0;
    }
    return TakeLap(car, *e, race, t);
}

int32_t CarSetLapTimeout(Car& car) {
    int32_t t = car.progress.lastTime;
    if (t > 0 && t < NoRaceTime) car.progress.splitDisplayCountdown = 6000;
    return t;
}

void CarSetDisqualified(Car& car) {
    SetStatus(car, UiTexts[TX_3a_dsqulcap]);
}

void CarSetFinished(Car& car) {
    car.progress.finished = 1;
    SetStatus(car, UiTexts[TX_3a_cpfinish]);
}

void CarSetSessionOver(Car& car) {
    car.progress.finished = 1;
    SetStatus(car, UiTexts[TX_3a_endoqual]);
}

void CarOdometerStep(Car& car) {
    if (car.driverless) return;
    CarRaceProgress& p = car.progress;
    float d = float(car.distanceMoved) / 65536.0f;
    if (!p.firstCrossingPending) p.lapDistance += d;
    // A step moves a car far less than 2048 m and burns far less than a
    // litre: a car gone wrong (a definition's huge power, a jump across the
    // world) counts at most that, so the sums below never overflow.
    const double fuel = std::isfinite(car.fuelUsed) ? double(car.fuelUsed) : 0.0;
    p.odometerDistance += std::clamp(car.distanceMoved, 0, 0x8000000);
    p.odometerFuel += int32_t(std::llround(std::clamp(fuel, 0.0, 1.0) * 6553600.0));
    if (p.odometerDistance < 0x8000000 && p.odometerFuel < 0xC00000) return;
    if (p.odometerDistance >= 0x10000000) p.odometerDistance = 0;
    if (p.odometerFuel >= 0x1800000) p.odometerFuel = 0;
    int32_t m = std::min(2048, p.odometerDistance >> 16);
    int32_t f = std::min(192, p.odometerFuel >> 16);
    p.odometerDistance -= m * 65536;
    p.odometerFuel -= f * 65536;
    const RaceEntry* e = RaceFindEntry(car);
    if (!RaceOnline() || !e || e->info.type != PlayerLocalDriver) return;
    p.distanceReported = 1;
    SendDistance(m, f);
}
