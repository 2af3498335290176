// Results, positions and finishing.
#include "race/results.h"
#include "race/outside_reports.h"

#include "core/base/message_colours.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/master_reports.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// PositionName adds index - 1 to the first text, so places 1 to 32 need 32 consecutive ids. The
// check compares the two ends only: a text inserted between them breaks the build, but two texts
// swapped inside the range go unnoticed.
static_assert(TX_3g_fnsh32nd == TX_3a_fnsh_1st + 31, "the position names follow each other");
// InvalidateHotLap adds its reason, 0 to 4, to the first of these ids.
static_assert(TX_3h_hli_spee == TX_3a_hli_grnd + 4, "the hot-lap reasons follow each other");

namespace {

// The format must take one string when extra is null and two when it is given. Text beyond 127
// characters is cut.
void Say(const char* format, const char* name, const char* extra = nullptr) {
    char text[128];
    if (extra)
        std::snprintf(text, sizeof text, format, NameForMessage(name), extra);
    else
        std::snprintf(text, sizeof text, format, NameForMessage(name));
    UiMessage(text, ColourInfo);
}

// The sound hooks may be unset, in which case the call does nothing.
void Beep(int sound) {
    if (GameServices.beep) GameServices.beep(sound);
}

void Jingle(int voice) {
    if (GameServices.effectVoice) GameServices.effectVoice(voice);
}

// The range test comes first because callers pass the result of a player lookup, which is negative
// when the player has no slot any more.
bool LocalDriverSlot(const RaceRecord& race, int slot) {
    return slot >= 0 && slot < race.playerCount && race.slots[slot].info.type == PlayerLocalDriver;
}

// Laps and distance along the lap from the finish node, for the race order.
struct OrderKey {
    int laps;
    // Nodes travelled since the finish node, from 0 to the node count - 1.
    int along;
};

// Adding the node count before the remainder keeps the distance positive across the end of the
// node list: with 100 nodes and the finish at 90, a car at node 5 is (5 - 90 + 100) % 100 = 15
// nodes along. The path must have nodes, or the remainder divides by zero; SortRacePositions
// checks that beforehand.
OrderKey KeyOf(const Car& car, const TrackPath& path) {
    int count = int(path.nodes.size());
    int finish = path.finishNode;
    int node = std::max(car.follower.node, 0);
    OrderKey k{car.progress.lapsDone, (node - finish + count) % count};
    int split = path.checkpointNodes[0];
    if (car.nextTimingLine == 2 && split >= 0) {
        int middle = ((split - finish + count) % count + count) / 2;
        if (k.along > middle) k.laps -= 1;
    }
    return k;
}

bool Disqualified(const RaceResult& row) {
    return (row.flags & ResultDisqualifiedMask) != 0;
}

// Opens a gap at the row without changing resultCount, which the caller raises after filling it.
// Copying runs from the end so that no row is overwritten before it has moved: with 5 rows and a
// gap at 2, rows 4, 3 and 2 go to 5, 4 and 3.
void MoveRowsDown(RaceRecord& race, int at) {
    int last = std::min<int>(race.resultCount, MaxRaceResults - 1);
    for (int i = last; i > at; --i) race.results[i] = race.results[i - 1];
}

void FillRow(RaceResult& row, const RaceEntry& e, int laps, uint32_t time, uint8_t flags,
             int penaltySeconds) {
    // Clearing first removes what the moved row left behind, including its announced and final
    // flags, and zeroes the name bytes the copies below don't reach.
    row = RaceResult{};
    std::memcpy(row.name, e.info.name, sizeof e.info.name);
    const char* car = e.car ? e.car->carCode : e.carInfo.carName;
    std::memcpy(row.car, car, std::min(sizeof row.car, std::strlen(car)));
    row.laps = uint16_t(laps);
    row.controlFlags = e.info.controlFlags;
    row.flags = flags;
    row.penaltySeconds = uint8_t(penaltySeconds);
    row.totalTime = time;
    row.pitStops = e.car ? e.car->progress.pitStops : 0;
    int32_t best = e.car ? e.car->progress.bestLap : -1;
    // A best lap of 0 or less means none was set; it is stored as NoRaceTime.
    row.bestLap = best > 0 ? uint32_t(best) : uint32_t(NoRaceTime);
    row.playerId = e.info.id;
    row.userId = EntryMasterUserId(e);
    // Start positions are stored counting from 1, which leaves 0 to mark a player who joined late.
    row.startPosition = e.info.joinedLate ? 0 : uint8_t(e.info.startPosition + 1);
}

// The row a new finisher goes to: after every row it does not beat.
int FinisherRow(const RaceRecord& race, bool disqualified, int laps, uint32_t time) {
    if (disqualified || race.resultCount == 0) return race.resultCount;
    for (int i = 0; i < race.resultCount; ++i) {
        const RaceResult& row = race.results[i];
        // More laps win before time is looked at. The time test is strict, so a finisher with
        // equal laps and time goes behind the row already there. Any finisher who is not
        // disqualified goes ahead of the first disqualified row.
        if (Disqualified(row) || row.laps < laps || (row.laps == laps && row.totalTime > time))
            return i;
    }
    return race.resultCount;
}

// Tells the final place of a row. When isNew is false the finish was already announced while the
// place was open, so the jingle is left out and places below first use the other wording.
void PositionMessage(RaceRecord& race, int slot, int index, bool isNew) {
    RaceEntry& e = race.slots[slot];
    Car* car = e.car;
    if (isNew && LocalDriverSlot(race, slot)) Jingle(index == 0 && race.playerCount > 1 ? 5 : 6);
    if (race.playerCount <= 1) {
        Say(UiTexts[TX_3a_x_finish], e.info.name);
        return;
    }
    const char* place = PositionName(index + 1);
    if (index > 0) {
        if (isNew)
            Say(UiTexts[TX_3a_x_finplc], e.info.name, place);
        else
            Say(UiTexts[TX_3g_x_conplc], e.info.name, place);
    } else {
        Say(UiTexts[TX_3a_x_wonrac], e.info.name);
        RaceControl.qualifyingHeld = 0;
    }
    if (car) {
        const char* status = index == 0 ? UiTexts[TX_3a_cpwinner] : place;
        BoundedCopy(car->statusText[0], status, sizeof car->statusText[0]);
    }
}

// Some car that has not finished has done at least `laps` laps.
bool UnfinishedCarWithLaps(const RaceRecord& race, int laps, bool exactlyOneLess) {
    for (int i = 0; i < race.playerCount; ++i) {
        const Car* car = race.slots[i].car;
        if (!car || car->progress.finished) continue;
        int done = car->progress.lapsDone;
        // For a row with 10 laps, the exact form matches cars with 9 laps done, the other form
        // cars with 10 or more.
        if (exactlyOneLess ? done == laps - 1 : done >= laps) return true;
    }
    return false;
}

} // namespace

// Builds the order in two parts: players with final rows, in row order, then the other cars by an
// insertion sort on laps and distance. Without a usable route or outside a race the list stays
// empty.
void SortRacePositions(RaceRecord& race) {
    race.positionCount = 0;
    const TrackWorld* w = CurrentWorld;
    const TrackPath* path = w ? w->routeInfo : nullptr;
    if (!path || path->nodes.empty() || path->finishNode < 0 || !IsRaceSession()) return;
    // Slots without a car start as listed, so both passes below skip them.
    for (int i = 0; i < race.playerCount; ++i) race.slots[i].listed = race.slots[i].car ? 0 : 1;
    int finishers = 0;
    for (int r = 0; r < race.resultCount; ++r) {
        // A finisher whose row is not final yet is still ordered by track position, among the cars
        // that are racing.
        if (!(race.results[r].flags & ResultFinal)) continue;
        int slot = PlayerIndexById(race, race.results[r].playerId);
        if (slot < 0 || race.slots[slot].listed) continue;
        race.positions[race.positionCount++] = uint8_t(slot);
        race.slots[slot].listed = 1;
        ++finishers;
    }
    // Runs parallel to race.positions; the entries below finishers are never filled, so they must
    // not be read.
    OrderKey keys[MaxRacePlayers];
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (e.listed) continue;
        OrderKey k = KeyOf(*e.car, *path);
        int at = race.positionCount;
        // Starting after the finishers keeps a running car from being placed ahead of a final
        // result. Cars with equal keys keep their slot order, because only a strictly better key
        // moves ahead.
        for (int p = finishers; p < race.positionCount; ++p) {
            const OrderKey& o = keys[p];
            if (o.laps < k.laps || (o.laps == k.laps && o.along < k.along)) {
                at = p;
                break;
            }
        }
        for (int p = race.positionCount; p > at; --p) {
            race.positions[p] = race.positions[p - 1];
            keys[p] = keys[p - 1];
        }
        race.positions[at] = uint8_t(i);
        keys[at] = k;
        race.positionCount += 1;
        e.listed = 1;
    }
}

void InsertRaceResult(RaceRecord& race, int slot, int32_t raceTime, int laps) {
    // With a full table the finisher gets no row, and the car is not marked as finished here.
    if (race.resultCount >= MaxRaceResults || slot < 0 || slot >= race.playerCount) return;
    RaceEntry& e = race.slots[slot];
    Car* car = e.car;
    uint8_t flags = 0;
    int penaltySeconds = 0;
    switch (car ? car->progress.checked.penalty : 0) {
    case 1:
    case 2:
        flags = ResultDisqualified;
        break;
    case 3:
    case 4:
        flags = ResultDisqualifiedStop;
        break;
    case 5:
        flags = Result30Seconds, penaltySeconds = 30;
        break;
    case 6:
        flags = Result45Seconds, penaltySeconds = 45;
        break;
    default:
        break;
    }
    // A slot without a car counts as having made no stop. This has to come before the disqualified
    // test below, which reads the flags set here.
    if (!(flags & ResultDisqualifiedMask) && IsPitStopRequired(race) &&
        (!car || car->progress.pitStops == 0))
        flags = ResultNoPitStop;
    bool disqualified = (flags & ResultDisqualifiedMask) != 0;
    if (disqualified && car) CarSetDisqualified(*car);
    // Time penalties given during the race come on top.
    int32_t added = car ? std::clamp(car->progress.penaltyTime, 0, 255 * 100) : 0;
    // Times are in hundredths of a second and only whole seconds count: a penaltyTime of 1250 adds
    // 12, so with a 30-second penalty the row gets 42 seconds and the time grows by 4200. The
    // limit of 255 fits the row's one-byte field.
    penaltySeconds = std::min(255, penaltySeconds + added / 100);
    uint32_t time = uint32_t(raceTime + penaltySeconds * 100);
    // Must be read before resultCount goes up, since it decides whether the other cars are
    // finished below.
    bool first = race.resultCount == 0;
    int at = FinisherRow(race, disqualified, laps, time);
    MoveRowsDown(race, at);
    FillRow(race.results[at], e, laps, time, flags, penaltySeconds);
    if (car) {
        CarSetFinished(*car);
        car->progress.checked.finished = 1;
    }
    // Announcing is put off by 100 net steps; each further finisher moves it back again.
    race.resultsAnnounceStep = RaceNetStep() + 100;
    race.resultCount += 1;
    ReportOutside(OutsideEvent::Finish, slot, at);
    // The calls made in the loop below find a row in the table and return here, so the recursion
    // goes one level deep.
    if (!first) return;
    for (int i = 0; i < race.playerCount; ++i) {
        Car* other = race.slots[i].car;
        // The checked timing: every peer finishes the same cars.
        if (i == slot || !other) continue;
        const CarCheckedProgress& c = other->progress.checked;
        // The comparison uses the first finisher's time without penalties. Cars already marked
        // finished are skipped, so they don't get a second row.
        if (c.finished || c.lineTime <= raceTime) continue;
        InsertRaceResult(race, i, c.lineTime, c.laps);
    }
}

int EnterRaceResult(RaceRecord& race, int slot, int32_t bestLap, int32_t totalTime,
                    int penaltySeconds) {
    if (slot < 0 || slot >= race.playerCount) return -1;
    RaceEntry& e = race.slots[slot];
    if (e.car) e.car->progress.resultStep = e.car->stepCounter;
    // A total time of 0 switches the comparison to best laps. Equal times are not better, so the
    // earlier row stays ahead. A negative time becomes a huge unsigned number and beats no row.
    auto better = [&](const RaceResult& row) {
        return totalTime ? uint32_t(totalTime) < row.totalTime : uint32_t(bestLap) < row.bestLap;
    };
    // A result that does not make the table is still told, as not entered.
    for (int i = 0; i < race.resultCount; ++i) {
        // Earlier rows are matched by player name, ignoring case, not by player id.
        if (strncasecmp(race.results[i].name, e.info.name, sizeof e.info.name) != 0) continue;
        if (!better(race.results[i])) {
            ReportOutside(OutsideEvent::Result, -1, i, 255);
            return -1;
        }
        for (int j = i; j + 1 < race.resultCount; ++j) race.results[j] = race.results[j + 1];
        race.resultCount -= 1;
        break;
    }
    // Reached with a full table only when no earlier row of the player was removed above. The last
    // row then makes way, provided the new entry beats it.
    if (race.resultCount >= MaxRaceResults) {
        if (!better(race.results[MaxRaceResults - 1])) {
            ReportOutside(OutsideEvent::Result, -1, MaxRaceResults - 1, 255);
            return -1;
        }
        race.resultCount -= 1;
    }
    int at = race.resultCount;
    for (int i = 0; i < race.resultCount; ++i)
        if (better(race.results[i])) {
            at = i;
            break;
        }
    // A timed entry is heard: the jingle when it leads two or more rows or
    // beats another, the beep when it beats none.
    if (totalTime) {
        // resultCount does not include the new entry yet, so 1 here means that two rows will
        // stand.
        if (at == 0 && race.resultCount >= 1)
            Jingle(5);
        else if (at < race.resultCount)
            Jingle(6);
        else
            Beep(2);
    }
    MoveRowsDown(race, at);
    int laps = e.car ? e.car->progress.lapsDone : 0;
    FillRow(race.results[at], e, laps, uint32_t(totalTime), 0, penaltySeconds);
    // Replaces the car's own best lap, which FillRow stored, with the one passed in.
    race.results[at].bestLap = uint32_t(bestLap);
    race.resultCount += 1;
    ReportOutside(OutsideEvent::Result, -1, at, at);
    return at;
}

// Each row that is not final is either kept open, and announced once without a place, or made
// final, reported and told with its place. Outside a race no row is kept open.
void AnnounceResults(RaceRecord& race) {
    race.resultsAnnounceStep = 0;
    race.finishersRacing = 0;
    bool race_ = IsRaceSession();
    bool madeFinal = false;
    for (int r = 0; r < race.resultCount; ++r) {
        RaceResult& row = race.results[r];
        if (row.flags & ResultFinal) continue;
        int slot = PlayerIndexById(race, row.playerId);
        // A row stays open while an unfinished car has at least as many laps. A row with a time
        // penalty also waits for cars one lap down: with 10 laps and 30 seconds added, a car on 9
        // laps can still complete its tenth with a lower total.
        bool open =
            race_ && !Disqualified(row) &&
            (UnfinishedCarWithLaps(race, row.laps, false) ||
             ((row.flags & ResultTimePenaltyMask) && UnfinishedCarWithLaps(race, row.laps, true)));
        if (open) {
            race.finishersRacing = 1;
            if (row.flags & ResultAnnounced) continue;
            row.flags |= ResultAnnounced;
            if (LocalDriverSlot(race, slot)) Jingle(6);
            // Laps behind the leading row: 10 against 9 gives 1, which has its own text.
            int behind = race.results[0].laps - row.laps;
            char name[25];
            BoundedCopy(name, row.name, sizeof name);
            if (behind <= 0) {
                Say(UiTexts[TX_3a_x_finish], name);
            } else if (behind == 1) {
                Say(UiTexts[TX_3g_x_fin1be], name);
            } else {
                char text[128];
                std::snprintf(text, sizeof text, UiTexts[TX_3g_x_finxbe], NameForMessage(name),
                              behind);
                UiMessage(text, ColourInfo);
            }
            continue;
        }
        // Read before the next line clears the flag; it keeps a finish or disqualification from
        // being told as new twice.
        bool announced = (row.flags & ResultAnnounced) != 0;
        row.flags = uint8_t((row.flags & ~ResultAnnounced) | ResultFinal);
        madeFinal = true;
        ReportOutside(OutsideEvent::Result, -1, r, r);
        ReportResultToMaster(race, row, r);
        LessonTimeOut(race, r);
        if (Disqualified(row)) {
            char name[25];
            BoundedCopy(name, row.name, sizeof name);
            if (!announced) Say(UiTexts[TX_3g_x_disqua], name);
        } else if (slot >= 0) {
            PositionMessage(race, slot, r, !announced);
        }
    }
    // One beep for the whole pass, however many rows became final.
    if (madeFinal) Beep(2);
}

void MarkResultsPending(RaceRecord& race) {
    for (int r = 0; r < race.resultCount; ++r)
        if (!(race.results[r].flags & ResultFinal)) {
            race.resultsAnnounceStep = RaceNetStep() + 100;
            return;
        }
}

// Looks for a car to give up on, row by row. It queues one request and returns, so further stopped
// cars wait for a later call.
void CheckFinishTimeout(RaceRecord& race) {
    if (RaceControl.kind == SessionQualifying || LayoutHasStart(CurrentWorld)) return;
    for (int r = 0; r < race.resultCount; ++r) {
        const RaceResult& row = race.results[r];
        if (row.flags & 0x4e) continue;
        for (int i = 0; i < race.playerCount; ++i) {
            const Car* car = race.slots[i].car;
            if (!car || car->progress.finished || !car->stopped) continue;
            // A car with more laps than this row is passed over for it.
            if (car->progress.lapsDone > row.laps) continue;
            if (car->stepCounter - car->raceStopStep <= 800) continue;
            // A car at work in the pit lane is not given up on.
            if (!car->driverless && car->progress.inPitArea) continue;
            QueueRaceControl(9, race.slots[i].info.id, 1, true);
            return;
        }
    }
}

bool IsPitStopRequired(const RaceRecord& race) {
    const TrackWorld* w = CurrentWorld;
    return RaceControl.kind == SessionRace && w && w->routeInfo && w->statePath &&
           race.lengthCode > 1 && (HostRules.flags & HostFlagPitStop);
}

// Marks the running lap and, except for reason 3, the next one. Failed checks gather as bits,
// reason 4 setting 16, even when the lap is already invalid; the message comes only when a valid
// lap turns invalid. A validity of 0 is left untouched.
void InvalidateHotLap(RaceRecord& race, int reason) {
    // Keeps the reason within the five consecutive texts.
    reason = std::clamp(reason, 0, 4);
    if (race.lapValidity != 0) race.hotLap.failedChecks |= uint8_t(1u << reason);
    if (reason != 3 && race.nextLapValidity != 0)
        race.hotLap.nextFailedChecks |= uint8_t(1u << reason);
    bool changed = false;
    if (race.lapValidity == 1) race.lapValidity = 2, changed = true;
    if (reason != 3 && race.nextLapValidity == 1) race.nextLapValidity = 2, changed = true;
    if (!changed) return;
    char text[96];
    std::snprintf(text, sizeof text, UiTexts[TX_3a_htlpinvl], UiTexts[TX_3a_hli_grnd + reason]);
    UiMessage(text, ColourWarning);
}

void InvalidateRaceHotLap(int reason) {
    if (RaceRecord* race = CurrentRace; race && race->hotLapMode) InvalidateHotLap(*race, reason);
}

// Moves the next lap's state to the current lap, then clears it. Until SetNextLapValidity is
// called again the next validity is 0, and InvalidateHotLap passes over it.
void AdvanceHotLapValidity(RaceRecord& race) {
    race.lapValidity = race.nextLapValidity;
    race.nextLapValidity = 0;
    race.hotLap.failedChecks = race.hotLap.nextFailedChecks;
    race.hotLap.nextFailedChecks = 0;
}

void SetNextLapValidity(RaceRecord& race, int valid) {
    race.nextLapValidity = valid ? 1 : 2;
}

bool QualifyingTimeOver(const RaceRecord& race) {
    // Counts 100 steps to a second, 6000 to a minute, and leaves out the countdown: 10 minutes
    // with a countdown of 5 are over once step exceeds 60500. The 64-bit signed arithmetic lets
    // the difference go negative during the countdown instead of wrapping round.
    return int64_t(race.qualifyingMinutes) * 6000 < int64_t(race.step) - race.countdown * 100;
}

const char* PositionName(int index) {
    if (index < 1 || index > 32) return UiTexts[TX_3a_fnshuncl];
    return UiTexts[TX_3a_fnsh_1st + index - 1];
}
