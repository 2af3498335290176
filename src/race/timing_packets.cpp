// The split and lap packets as every peer applies them in the same net frame:
// the car's checked timing (the part of its progress every peer holds alike),
// the timing display of a car driven elsewhere, the finish with its result
// row, the host's penalty for a required pit stop not made, and the fastest
// lap shown 400 net frames after it was set.
#include "race/race_packets.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/master_reports.h"
#include "race/outside_reports.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>

namespace {

// The finish line is line 1, the split lines 2..4: after the third split the
// finish is line 5.
constexpr int kLastNextLine = 5;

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

// The race finish test on the checked timing, so that every peer decides
// alike: laps races by the laps; hours races once the hours are over and no
// unfinished car has done as many laps.
bool CheckedRaceFinish(const RaceRecord& race, int laps, int32_t total, const Car& car) {
    int hours = LengthCodeHours(race.lengthCode);
    if (hours == 0) return laps == LengthCodeLaps(race.lengthCode);
    for (int i = 0; i < race.playerCount; ++i) {
        const Car* other = race.slots[i].car;
        if (other && other != &car && !other->progress.checked.finished &&
            other->progress.checked.laps >= laps)
            return false;
    }
    return int64_t(total) >= int64_t(hours) * 360000;
}

// The host asks a car on its last lap that has not made the pit stop the race
// requires for a penalty when it reaches the first split.
void RequiredStopPenalty(const RaceRecord& race, const RaceEntry& e, int split) {
    const Car& car = *e.car;
    if (!RaceIsHost() || GameMode != GameLive || split != 3 || !IsPitStopRequired(race)) return;
    if (car.progress.pitStops != 0 ||
        car.progress.checked.laps + 1 != LengthCodeLaps(race.lengthCode))
        return;
    uint8_t penalty =
        car.progress.checked.penalty != PenaltyNone ? PenaltyStopGo : Penalty30Seconds;
    uint8_t packet[PenaltyPacketSize] = {FramePenalty, e.info.id, penalty, ReasonNoPitStop};
    QueueRacePacket(packet, PenaltyPacketSize, true);
}

// The entry and car of a timing packet's player, once the race has started.
RaceEntry* TimedEntry(uint8_t id) {
    RaceRecord* race = CurrentRace;
    if (!CurrentGame || !race || BeforeTheStart(*race)) return nullptr;
    RaceEntry* e = FindPlayerById(*race, id);
    return e && e->car ? e : nullptr;
}

} // namespace

void OnSplitPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    int split = in.U8();
    in.Skip(1);
    int32_t time = in.S32();
    RaceEntry* e = in.Overflowed() ? nullptr : TimedEntry(id);
    if (!e || split < 3 || split > kLastNextLine) return;
    Car& car = *e->car;
    CarRaceProgress& p = car.progress;
    p.checked.nextLine = split;
    p.checked.lineTime = p.checked.lapLineTime + time;
    ReportSplitToMaster(*e, split, time);
    ReportOutside(OutsideEvent::Split, int(e - CurrentRace->slots), split, time,
                  p.checked.lineTime);
    if (car.driverless) {
        // Driven elsewhere: its timing display takes the driving peer's split.
        car.nextTimingLine = split;
        p.totalTime = p.checked.lineTime;
        p.lastTime = time;
        p.lapRecorded = 0;
        p.splits[std::clamp(split - 3, 0, 3)] = time;
        CarSetLapTimeout(car);
    }
    RequiredStopPenalty(*CurrentRace, *e, split);
}

// A lap of the car of the packet's player: its best lap, a qualifying time,
// the fastest lap, and in a race its finish with a result row once it has
// done the race's laps or a car has finished before it.
void OnLapPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    int laps = in.U16();
    int32_t lap = in.S32();
    int32_t total = in.S32();
    RaceEntry* e = in.Overflowed() ? nullptr : TimedEntry(id);
    if (!e) return;
    RaceRecord& race = *CurrentRace;
    int slot = int(e - race.slots);
    Car& car = *e->car;
    if (RaceControl.kind == SessionQualifying && lap >= 0 && lap < NoRaceTime)
        EnterRaceResult(race, slot, lap, 0, 0);
    char name[25];
    BoundedCopy(name, e->info.name, sizeof name);
    LogPrintf("Race : %s lap %d, %d.%02d s", name, laps, lap / 100, lap % 100);
    CarRaceProgress& p = car.progress;
    bool candidate = false;
    if (lap > 0 && (p.bestLap < 0 || lap < p.bestLap)) {
        p.bestLap = lap;
        candidate = race.playerCount >= 2 && laps >= 2;
    }
    ReportLapToMaster(*e, lap);
    CarCheckedProgress& c = p.checked;
    c.nextLine = 2;
    c.laps = uint16_t(laps);
    c.lapLineTime = c.lineTime = total;
    if (car.driverless) {
        car.nextTimingLine = 2;
        p.lapsDone = uint16_t(laps);
        p.raceTimeAtLap = p.totalTime = total;
        p.lastTime = lap;
        p.lapRecorded = 1;
        car.lapStartStep = uint32_t(total) + uint32_t(race.countdown) * 100;
        CarSetLapTimeout(car);
    }
    ReportOutside(OutsideEvent::Lap, slot, lap, total, laps);
    if (candidate) {
        bool beaten = false;
        for (int i = 0; i < race.playerCount; ++i) {
            const Car* other = race.slots[i].car;
            if (other && other != &car && other->progress.bestLap >= 0 &&
                other->progress.bestLap <= lap)
                beaten = true;
        }
        if (!beaten) {
            race.fastestLapCountdown = 400;
            race.fastestLapPlayer = id;
        }
    }
    if (!IsRaceSession() || c.finished || HasResultRow(race, id)) return;
    if (CheckedRaceFinish(race, laps, total, car) || EarlierFinisher(race, uint32_t(total)))
        InsertRaceResult(race, slot, total, laps);
}

void StepFastestLap(RaceRecord& race) {
    if (race.fastestLapCountdown == 0 || --race.fastestLapCountdown != 1) return;
    const RaceEntry* e = FindPlayerById(race, race.fastestLapPlayer);
    if (!e || !e->car || e->car->progress.bestLap <= 0) return;
    char time[24], name[25], carName[33];
    FormatLapTime(time, sizeof time, "", false, e->car->progress.bestLap, 0);
    BoundedCopy(name, e->info.name, sizeof name);
    BoundedCopy(carName, e->carInfo.carName, sizeof carName);
    UiMessageF(ColourInfo, "Fastest lap : %s by %s^8 (%s)", time, name, carName);
}

void WriteCarTimingPacket(uint8_t* packet, const Car& car, uint8_t playerId,
                          CarTimingSource source) {
    const CarRaceProgress& p = car.progress;
    const CarCheckedProgress& c = p.checked;
    const bool live = source == CarTimingSource::Live;
    PacketWriter out(packet, CarTimingPacketSize);
    out.U8(FrameCarTiming);
    out.U8(playerId);
    out.U8(uint32_t(std::clamp(live ? car.nextTimingLine : c.nextLine, 0, 255)));
    out.U8(p.lapRecorded ? 1 : 0);
    out.U8((c.falseStart ? 1u : 0u) | (c.finished ? 2u : 0u));
    out.U8(c.penalty);
    out.U16(live ? p.lapsDone : c.laps);
    out.S32(p.lastTime);
    out.S32(live ? p.raceTimeAtLap : c.lapLineTime);
    out.S32(live ? p.totalTime : c.lineTime);
}

// A car's timing as its driving peer hands it on (before another driver
// takes the car over), so that the new driver's display continues.
void OnCarTimingPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    int line = in.U8();
    uint8_t lapState = in.U8();
    in.Skip(2);
    uint16_t laps = in.U16();
    int32_t last = in.S32(), lapLine = in.S32(), total = in.S32();
    RaceEntry* e = in.Overflowed() ? nullptr : TimedEntry(id);
    if (!e || line < 1 || line > kLastNextLine) return;
    Car& car = *e->car;
    CarRaceProgress& p = car.progress;
    car.nextTimingLine = p.checked.nextLine = line;
    p.lapRecorded = lapState ? 1 : 0;
    p.lapsDone = p.checked.laps = laps;
    p.lastTime = last;
    p.raceTimeAtLap = p.checked.lapLineTime = lapLine;
    p.totalTime = p.checked.lineTime = total;
    car.lapStartStep = uint32_t(lapLine) + uint32_t(CurrentRace->countdown) * 100;
    CarSetLapTimeout(car);
}
