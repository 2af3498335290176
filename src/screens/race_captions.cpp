// The caption line: the session's own caption (exiting, a vote counting
// down, a request, a pause, a loading world) and, below it, the race
// messages of the viewed car, the first rule that matches taking the line.
#include "screens/race_display_local.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/spr_replay.h"
#include "ui/colours.h"
#include "ui/text.h"
#include "vehicle/car.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kRed = Rgb(255, 0, 0);
constexpr uint32_t kStartGreen = Rgb(0, 240, 0);

// The array size comes from the argument's type, so this takes real char arrays and not pointers.
// A text that is too long is cut and still ends in a zero; going through "%s" keeps a percent sign
// in it from being read as a format.
template <size_t N> void Put(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text);
}

// "%s %s : %d": the voted action and the seconds until it takes effect.
void SessionCountdown(const CaptionFacts& f, CaptionText& out) {
    // Actions other than ActionQualify are worded as "Race", so ActionEnd reads "Race ENDS" during
    // qualifying too. ActionQualify reads "RESTARTS" when qualifying is already running and
    // "STARTS" otherwise.
    const char* what = f.action == ActionQualify ? "Qualifying" : "Race";
    const char* verb = f.action == ActionEnd ? "ENDS"
                       : f.action == ActionRestart || (f.action == ActionQualify && f.qualifying)
                           ? "RESTARTS"
                           : "STARTS";
    // The seconds arrive rounded down from hundredths, so one is added to keep the last second
    // from showing 0: a countdown of 250 gives 2 and shows 3, and 99 shows 1.
    std::snprintf(out.main, sizeof out.main, "%s %s : %d", what, verb, f.actionSeconds + 1);
}

// SessionCaption calls this for a nonzero request, so the default stands for the remaining request
// codes and not for "no request".
const char* RequestWord(int request) {
    switch (request) {
    case RequestJoin:
        return "join";
    case RequestPits:
        return "pits";
    case RequestSpectate:
        return "spectate";
    case RequestRestartRace:
        return "restart";
    case RequestQualifying:
        return "qualify";
    default:
        return "end race";
    }
}

// The session's own caption; true when one of its cases matched.
bool SessionCaption(const CaptionFacts& f, CaptionText& out) {
    // Bit 10 of the clock gives an even blink: 1024 clock units on, then 1024 off.
    const bool blinkOn = (f.clock & 1024) != 0;
    if (f.exiting) {
        Put(out.main, "exiting...");
    } else if (f.action) {
        SessionCountdown(f, out);
    } else if (f.pendingRequest) {
        Put(out.main, RequestWord(f.pendingRequest));
    } else if (f.replayOutOfStep) {
        // In the dark half of the blink the text stays empty but the function still returns true,
        // so no race message flashes up in between. The pause below works the same way.
        if (blinkOn) Put(out.main, "replay OOS error");
    } else if (f.paused) {
        if (blinkOn) Put(out.main, "paused");
    } else if (f.loadingLabel) {
        Put(out.main, f.loadingLabel);
    } else if (f.noRaceCar) {
        Put(out.main, "car error");
    } else {
        return false;
    }
    return true;
}

// Codes 1 to 4 share their texts in pairs; the default takes whatever else arrives, so callers
// must rule out 0 first, as RaceCaption does.
const char* PenaltyText(int penalty) {
    switch (penalty) {
    case 1:
    case 2:
        return "DRIVE-THROUGH PENALTY";
    case 3:
    case 4:
        return "STOP-GO PENALTY";
    case 5:
        return "30 SECOND TIME PENALTY";
    default:
        return "45 SECOND TIME PENALTY";
    }
}

const char* PenaltyReasonText(int reason) {
    static const char* const reasons[] = {
        "GIVEN BY ADMINISTRATOR",   "WRONG WAY",          "FALSE START",
        "SPEEDING IN THE PIT LANE", "PIT STOP TOO SHORT", "PIT STOP TOO LATE"};
    // Reasons count from 1 and the table from 0. A reason outside 1 to 6 gives an empty text,
    // which DrawCaption then leaves undrawn.
    return reason >= 1 && reason <= 6 ? reasons[reason - 1] : "";
}

// The work item of a pit stop stage on the sub-caption line: the odd
// stages change a wheel's tyre, the even ones repair it.
void PitWorkItem(int stage, char* out, size_t size) {
    // Two consecutive stages share one entry, starting at stage 2. Stage 5 gives (5 - 2) / 2 = 1
    // and is odd, hence "LEFT FRONT TYRE CHANGE"; stage 12 gives 5 and is even, hence "DAMAGE TO
    // RIGHT REAR". A stage outside 1 to 17 leaves the buffer as it was, which is empty when called
    // through RaceCaption.
    static const char* const wheels[] = {"FRONT", "LEFT FRONT", "RIGHT FRONT",
                                         "REAR",  "LEFT REAR",  "RIGHT REAR"};
    if (stage == 1)
        std::snprintf(out, size, "STOP");
    else if (stage >= 2 && stage <= 13)
        std::snprintf(out, size, stage % 2 == 0 ? "DAMAGE TO %s" : "%s TYRE CHANGE",
                      wheels[(stage - 2) / 2]);
    else if (stage == 14 || stage == 15)
        std::snprintf(out, size, "%s DAMAGE", stage == 14 ? "MINOR" : "MAJOR");
    else if (stage == 16)
        std::snprintf(out, size, "SETUP CHANGES");
    else if (stage == 17)
        std::snprintf(out, size, "REFUELLING");
}

// A stop of a car driven here, with the whole seconds since it began.
void PitWorkCaption(const CaptionFacts& f, CaptionText& out) {
    const int seconds = f.pitStopSteps / 100;
    // Until the pit lane state reaches 4 the stop counts up with its current work item below; in
    // state 4 the line gives the outcome instead and the sub-caption stays empty.
    if (f.pitLaneState != 4) {
        std::snprintf(out.main, sizeof out.main, "PIT STOP : %d", seconds);
        PitWorkItem(f.pitWorkStage, out.sub, sizeof out.sub);
        return;
    }
    // The first match decides: penalty 2 reads "no work" however long the stop was, and penalty 4
    // reads "penalty" below 1000 steps, which is ten seconds. The lesson's minimum is also in
    // steps and is 0 when no such lesson runs, so it then rejects no stop.
    const char* how = "finished";
    if (f.penalty == 2)
        how = "no work";
    else if (f.penalty == 4 && f.pitStopSteps < 1000)
        how = "penalty";
    else if (f.pitStopSteps < f.lessonStop)
        how = "no work"; // shorter than the lesson asks
    std::snprintf(out.main, sizeof out.main, "PIT STOP [%s] : %d", how, seconds);
}

// Without a penalty: the lap or split just taken, the start information, or
// the countdown of a layout's own start.
void StartCaption(const CaptionFacts& f, CaptionText& out) {
    if (f.lapSplitShown) {
        FormatLapTime(out.main, sizeof out.main, f.lapRecorded ? "lap time" : "split time", true,
                      f.lastTime, 0);
        return;
    }
    // The start information holds the line for the first 300 steps of a layout with its own start,
    // or 500 otherwise. Since this returns early, the "Ready" countdown below can't appear until
    // the window has passed.
    const uint32_t startWindow = f.layoutStart ? 300 : 500;
    if (f.raceStep < startWindow && !f.lesson) {
        Put(out.main, f.startInfo);
        Put(out.sub, f.windLine);
        return;
    }
    // The arrow may be 0 when the car faces almost straight back along the path. The main line is
    // then empty and the speed limit stands alone on the sub-caption line.
    if (f.pitLaneTurned) {
        out.main[0] = f.pitLaneArrow;
        out.main[1] = 0;
        std::snprintf(out.sub, sizeof out.sub, "%d %s", f.pitLaneLimit, f.speedUnit);
        return;
    }
    if (!f.layoutStart || f.lesson) return;
    // Light states 0 to 3 count down from 4 to 1. From state 4 on the steps take over, rounded up
    // by the added one: 250 steps left shows 3, 99 shows 1. The green start text then holds from 0
    // down to -199 steps, after which the line is empty.
    if (f.startLightState < 4) {
        std::snprintf(out.main, sizeof out.main, "Ready : %d", 4 - f.startLightState);
    } else if (f.stepsToStart > 0) {
        std::snprintf(out.main, sizeof out.main, "Ready : %d", f.stepsToStart / 100 + 1);
    } else if (f.stepsToStart > -200) {
        Put(out.main, UiTexts[TX_3a_capitlgo]);
        out.colour = kStartGreen;
    }
}

// The path node the car's follower stands on, null off the current path.
const PathNode* NodeOf(const Car& car) {
    const TrackWorld* w = CurrentWorld;
    if (!w || !w->currentPath || car.follower.path != w->currentPath || car.follower.node < 0 ||
        size_t(car.follower.node) >= w->currentPath->nodes.size())
        return nullptr;
    return &w->currentPath->nodes[size_t(car.follower.node)];
}

// In the pit lane with the limiter off, turned more than 45 degrees off the
// path: the arrow points to the side the car faces.
void PitLaneFacing(const Car& car, CaptionFacts& f) {
    // On an early return the facts keep their defaults, so StartCaption sees no turned car. A
    // non-null node also proves that CurrentWorld is set for the speed limit call further down.
    const PathNode* n = NodeOf(car);
    if (!n || !car.progress.inPitArea || car.driver.pitLimiter) return;
    const Vec3 forward = Column(car.orientation, 1);
    const float along = forward.x * n->direction[0] + forward.y * n->direction[1];
    // With unit vectors this is the cosine of the angle to the path, and 0.7071 is the cosine of
    // 45 degrees.
    if (along >= 0.7071f) return;
    // The matching sine, whose sign tells the side. Facing (1, 0) on a path running (0, 1) gives
    // along 0 and side 1, so the first arrow is taken; facing straight back gives side 0 and no
    // arrow.
    const float side = forward.x * n->direction[1] - forward.y * n->direction[0];
    f.pitLaneTurned = true;
    f.pitLaneArrow = side > 0.7071f ? char(0x9B) : side < -0.7071f ? char(0x8B) : 0;
    const int limit = PitSpeedLimit(CurrentWorld);
    // The limit is held in km/h: 80 is shown as 80, or as 49.7 rounded to 50 in miles per hour.
    f.pitLaneLimit = RaceDisplayOpts.kmh ? limit : int(std::lround(limit * 0.6213889f));
}

} // namespace

// Keeps the yellow and blue messages up for 100 race steps after their cause was last seen.
// GatherCaptionFacts reads the timers, so DrawRaceDisplay runs this before it gathers the facts.
void UpdateFlagTimers(const Car* car) {
    const RaceRecord* race = CurrentRace;
    const uint32_t step = race ? race->step : 0;
    // When the step count stands still or jumps back, as in a restarted race, nothing is taken off
    // and flagStep just follows. The cap keeps the cast to int in range, and 1000 is already more
    // than a timer's 100.
    const int passed = step > RaceDisplay.flagStep
                           ? int(std::min<uint32_t>(step - RaceDisplay.flagStep, 1000))
                           : 0;
    RaceDisplay.flagStep = step;
    RaceDisplay.yellowTimer = std::max(0, RaceDisplay.yellowTimer - passed);
    RaceDisplay.blueTimer = std::max(0, RaceDisplay.blueTimer - passed);
    // This comes after the timers have run down, so flags still fade out when there is no viewed
    // car or the host allows cruising.
    if (!race || !car || (HostRules.flags & HostFlagCruise)) return;
    if (car->progress.raceFlags & RaceFlagBlue) RaceDisplay.blueTimer = 100;
    const PathNode* own = NodeOf(*car);
    // A yellow needs a place on the path to measure from, and a car at or below its moving
    // threshold is not warned.
    if (!own || car->speed <= car->progress.movingThreshold) return;
    const int count = int(CurrentWorld->currentPath->nodes.size());
    for (const RaceEntry& e : race->slots) {
        if (!e.car || e.car == car || !(e.car->progress.raceFlags & RaceFlagYellow)) continue;
        if (!NodeOf(*e.car)) continue;
        // Counts nodes forward around the lap. The second modulo repairs the negative remainder
        // across the start of the path: with 200 nodes, from node 190 to node 5 is -185, then 15.
        // The count can't be 0, as NodeOf has just found a node in this path.
        const int ahead = ((e.car->follower.node - car->follower.node) % count + count) % count;
        // A car on the same node gives 0 and one just behind gives nearly a full lap, so neither
        // raises the flag.
        if (ahead >= 1 && ahead <= 30) RaceDisplay.yellowTimer = 100;
    }
}

// Returns false when the session's caption took the line and true otherwise, even if no race rule
// wrote anything. Each matching rule returns at once, so the order of the tests is their priority;
// moving one changes which message hides another.
bool RaceCaption(const CaptionFacts& f, CaptionText& out) {
    out = CaptionText{};
    if (SessionCaption(f, out)) return false;
    if (!f.hasCar) {
        if (!f.dedicatedHost) Put(out.main, "no cars in race");
        return true;
    }
    if (f.warningLevel) {
        static const char* const actions[] = {"KICK", "BAN", "SPECTATE"};
        // Actions 1 to 3 index the table; 0, a first warning, or an unknown code gives the warning
        // without a threat.
        if (f.warningAction >= 1 && f.warningAction <= 3)
            std::snprintf(out.main, sizeof out.main, "%s : %s - %s", "WARNING", "WRONG WAY",
                          actions[f.warningAction - 1]);
        else
            std::snprintf(out.main, sizeof out.main, "%s : %s", "WARNING", "WRONG WAY");
        out.colour = kRed;
        return true;
    }
    if (f.retired) {
        Put(out.main, "RETIRED");
        return true;
    }
    if (RaceDisplay.centreMessage[0]) {
        Put(out.main, RaceDisplay.centreMessage);
        return true;
    }
    if (f.yellowFlag || f.blueFlag) {
        Put(out.main, f.yellowFlag ? "YELLOW FLAG" : "BLUE FLAG");
        out.colour = f.yellowFlag ? RaceDisplay.yellow : RaceDisplay.blue;
        return true;
    }
    if (f.pitWorkStage && f.drivenHere) {
        PitWorkCaption(f, out);
        return true;
    }
    if (f.pitWorkStage) {
        Put(out.main, "PIT STOP");
        return true;
    }
    if (f.statusText && f.statusText[0]) {
        Put(out.main, f.statusText);
        out.colour = f.statusColour;
        return true;
    }
    if (f.wrongWaySteps > 200 && !f.wrongWayAllowed) {
        Put(out.main, "WRONG WAY");
        return true;
    }
    // This must stay ahead of StartCaption, which assumes that no penalty is pending.
    if (f.penalty) {
        Put(out.main, PenaltyText(f.penalty));
        Put(out.sub, PenaltyReasonText(f.penaltyReason));
        return true;
    }
    StartCaption(f, out);
    return true;
}

// Builds "track : session". Length code 0 is tested before qualifying, so it reads "practice" in a
// qualifying session too; the lap and hour wording follows when neither applies.
void StartInformation(const RaceRecord& race, char* out, int size) {
    char config[64] = {};
    const char* name = CurrentWorld ? TrackConfigName(CurrentWorld) : "";
    if (CurrentWorld && CurrentWorld->reversed)
        std::snprintf(config, sizeof config, "%s [%s]", name, "reversed");
    else
        std::snprintf(config, sizeof config, "%s", name ? name : "");
    char session[48];
    int hours = LengthCodeHours(race.lengthCode);
    // The singular formats contain no conversion, and printf ignores the surplus argument, so both
    // wordings can share one call.
    if (race.hotLapMode)
        std::snprintf(session, sizeof session, "hot lapping");
    else if (race.lengthCode == 0)
        std::snprintf(session, sizeof session, "practice");
    else if (RaceControl.kind == SessionQualifying)
        std::snprintf(session, sizeof session,
                      race.qualifyingMinutes == 1 ? "1 min qualifying" : "%d mins qualifying",
                      race.qualifyingMinutes);
    else if (hours == 0)
        std::snprintf(session, sizeof session, race.lengthCode == 1 ? "1 lap" : "%d laps",
                      LengthCodeLaps(race.lengthCode));
    else
        std::snprintf(session, sizeof session, hours == 1 ? "1 hour" : "%d hours", hours);
    std::snprintf(out, size_t(size), "%s : %s", config, session);
}

// Fields that depend on a car, a race or a world are written only when that exists, so the caller
// must pass a freshly constructed CaptionFacts; a reused one would show old values.
void GatherCaptionFacts(const GameSession& game, const Car* car, CaptionFacts& f) {
    const RaceRecord* race = CurrentRace;
    f.exiting = game.alive == 0;
    f.action = RaceControl.actionCountdown > 0 ? RaceControl.action : 0;
    f.actionSeconds = RaceControl.actionCountdown / 100;
    f.qualifying = RaceControl.kind == SessionQualifying;
    f.pendingRequest = RaceControl.pendingRequest;
    f.replayOutOfStep = GameMode == GameReplay && SprPlaybackFault() != 0;
    f.paused = RaceControl.paused != 0;
    f.clock = Timing.clock;
    f.lesson = Lesson.state != 0;
    f.lessonStop = Lesson.state == 1 ? Lesson.requiredStop : 0;
    if (CurrentWorld && CurrentWorld->stage != 0 && CurrentWorld->stage != 16)
        f.loadingLabel = CurrentWorld->label;
    // Starts true and turns false at the first slot holding a car, so having no race record also
    // counts as having no car.
    f.noRaceCar = true;
    if (race)
        for (const RaceEntry& e : race->slots) f.noRaceCar = f.noRaceCar && !e.car;
    f.hasCar = car != nullptr;
    f.yellowFlag = RaceDisplay.yellowTimer > 0;
    f.blueFlag = RaceDisplay.blueTimer > 0;
    f.wrongWayAllowed = (HostRules.flags & HostFlagCruise) != 0;
    f.dedicatedHost = StartMode.dedicated != kDedicatedNo;
    f.speedUnit = RaceDisplayOpts.kmh ? "km/h" : "mph";
    if (car) {
        f.drivenHere = car->driverless == 0;
        f.pitWorkStage = car->driver.pitWorkStage;
        f.pitLaneState = car->driver.pitLaneState;
        f.pitStopSteps = int32_t(car->stepCounter - car->raceStopStep);
        PitLaneFacing(*car, f);
        f.statusText = car->statusText[0];
        const UiColour* c = PaletteColour(int(car->status));
        f.statusColour = Rgb(c->red, c->green, c->blue);
        // A halted car that the host sends to the spectators is out of the
        // race until its removal comes back through the session.
        f.retired = car->halted == 2;
        f.wrongWaySteps = car->wrongWay[0];
        f.penalty = car->progress.penalty;
        f.penaltyReason = car->progress.penaltyReason;
        // The last wrong-way warning the host sent about this car: its level
        // (action 0 is the first warning) and the action it threatens.
        if (car->progress.warning[0]) {
            f.warningLevel = car->progress.warning[2] ? 2 : 1;
            f.warningAction = car->progress.warning[2];
        }
        f.lapSplitShown =
            (RaceDisplayOpts.flags & DisplayLapSplit) && car->progress.splitDisplayCountdown > 0;
        f.lapRecorded = car->progress.lapRecorded != 0;
        f.lastTime = car->progress.lastTime;
        // Both counters are made signed before subtracting, because the result must go below zero
        // after the start: StartCaption shows its green text down to -199.
        f.stepsToStart = int32_t(car->raceStartStep) - int32_t(car->stepCounter);
    }
    if (race) {
        f.raceStep = race->step;
        f.countdown = race->countdown;
        StartInformation(*race, f.startInfo, sizeof f.startInfo);
    }
    if (CurrentWorld) {
        f.startLightState = CurrentWorld->startLightState;
        float wind = CurrentWorld->windBaseStrength;
        // Still air leaves the line empty. The strength is converted from metres per second: 10
        // shows as 36 km/h or 22 mph.
        if (wind > 0)
            std::snprintf(f.windLine, sizeof f.windLine, "wind speed %.0f %s",
                          RaceDisplayOpts.kmh ? wind * 3.6f : wind * 2.237f,
                          RaceDisplayOpts.kmh ? "km/h" : "mph");
    }
}

void DrawCaption(const CaptionText& text) {
    // The two lines are tested separately because a sub-caption can stand without a main text, as
    // with the pit lane limit when there is no arrow.
    if (text.main[0]) DrawCaptionText(text.main, text.colour);
    if (text.sub[0]) DrawSubCaptionText(text.sub, text.subColour);
}
