// The timing panel at the top right (the session's clock, the lap, the best
// lap, the last lap or split, the lap counter and the race position) and the
// start lamps.
#include "screens/race_display_local.h"

#include "core/base/config.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "render/batch.h"
#include "render/frame.h"
#include "screens/game_keys.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns a car's progress and the race record into a list of text rows, then draws them from the
// top down against a right edge. TimingRows decides which rows exist, with their text and colour,
// and draws nothing; DrawTimingPanel adds the layout and returns the y below the last row.
// DrawStartLights takes such a y so that its lamps can sit beneath the panel. Times are in
// hundredths of a second, and one race step counts as one hundredth.
constexpr uint32_t kOrange = Rgb(255, 160, 60);
constexpr uint32_t kYellow = Rgb(255, 255, 0);
constexpr uint32_t kSlower = Rgb(250, 140, 120);
constexpr uint32_t kFaster = Rgb(160, 255, 160);
constexpr uint32_t kPenalty = Rgb(255, 40, 40);
constexpr float kRowStep = 0.05f;
constexpr float kTextW = 0.0225f, kTextH = 0.04f;
constexpr float kLargeW = 0.0675f, kLargeH = 0.12f;

// Clears the next row and advances n, so a caller sets only what differs from the defaults. n is
// not checked against a limit: the array must have room for every row TimingRows can add, at most
// seven.
TimingRow& Add(TimingRow rows[], int& n, const char* label) {
    TimingRow& r = rows[n++];
    r = TimingRow{};
    std::snprintf(r.label, sizeof r.label, "%s", label);
    return r;
}

// Negative times show as zero, which covers a qualifying clock that has run out.
void TimeValue(TimingRow& r, int32_t hundredths) {
    FormatLapTime(r.value, sizeof r.value, "", false, std::max(hundredths, 0), 0);
}

// Counts from 1; 0 means the car's slot is not in the position list, and the caller then leaves
// the row out.
int RacePosition(const RaceRecord& race, const Car& car) {
    int slot = FindSlotOfCar(race, &car);
    for (int i = 0; i < race.positionCount; ++i)
        if (race.positions[i] == slot) return i + 1;
    return 0;
}

// The hot-lap check line: the checks this lap failed, then the best valid
// lap with its number.
void HotLapRow(const RaceRecord& race, TimingRow& r) {
    const HotLapRecord& h = race.hotLap;
    // snprintf returns the length the text needed, not what fitted, so used can pass the buffer
    // size. The tests before each append keep the unsigned subtraction from wrapping.
    size_t used = size_t(std::snprintf(r.value, sizeof r.value, "HLVC :"));
    for (int reason = 0; reason < 5; ++reason)
        if (h.failedChecks & (1u << reason) && used < sizeof r.value)
            used += size_t(std::snprintf(r.value + used, sizeof r.value - used, " %s",
                                         UiTexts[TX_3a_hli_grnd + reason]));
    // bestSlot counts from 1, with 0 for no valid lap, hence the index one lower.
    if (h.bestSlot > 0 && used < sizeof r.value) {
        char time[16];
        FormatLapTime(time, sizeof time, "", false, h.bestSplits[h.bestSlot - 1], 0);
        std::snprintf(r.value + used, sizeof r.value - used, " [%s %s %d]", time, "lap",
                      h.bestLapNumber);
    }
    r.colour = kYellow;
}

} // namespace

int TimingRows(const Car& car, const RaceRecord& race, TimingRow rows[]) {
    int n = 0;
    const CarRaceProgress& p = car.progress;
    const int32_t started = int32_t(car.stepCounter) - int32_t(car.raceStartStep);
    if (race.hotLapMode) {
        HotLapRow(race, Add(rows, n, ""));
    } else if (RaceControl.kind == SessionQualifying && race.qualifyingMinutes) {
        // The countdown is not charged to the session: with 10 minutes, a countdown of 3 and step
        // 1300, 60000 - (1300 - 300) leaves 59000, or 9:50.00.
        int32_t left = int32_t(race.qualifyingMinutes) * 6000 -
                       (int32_t(race.step) - int32_t(race.countdown) * 100);
        TimingRow& r = Add(rows, n, "qualify");
        TimeValue(r, left);
        if (left <= 0) r.colour = kOrange;
    } else if (int hours = LengthCodeHours(race.lengthCode); hours > 0) {
        TimingRow& r = Add(rows, n, "total");
        TimeValue(r, started);
        // This clock counts up and goes on past the set hours, changing only its colour; 360000
        // hundredths make an hour.
        if (started > hours * 360000) r.colour = kOrange;
    }
    // Before the green light of a race the lap has not begun.
    const bool beforeStart = IsRaceSession() && race.step < uint32_t(race.countdown) * 100;
    TimeValue(Add(rows, n, "time"),
              beforeStart ? 0 : int32_t(car.stepCounter) - int32_t(car.lapStartStep));
    if (p.bestLap > 0) TimeValue(Add(rows, n, "best"), p.bestLap);
    if (p.lastTime > 0 && p.lastTime < NoRaceTime) {
        TimingRow& r = Add(rows, n, p.lapRecorded ? "lap" : "split");
        TimeValue(r, p.lastTime);
        // Only a full lap can be slower. A split, or a lap equal to the best, takes the faster
        // colour.
        bool slower = p.lapRecorded && p.bestLap > 0 && p.lastTime > p.bestLap;
        r.colour = slower ? kSlower : kFaster;
    }
    if (p.penalty == 5 || p.penalty == 6) {
        TimingRow& r = Add(rows, n, "penalty");
        // In hundredths: 30 or 45 seconds.
        TimeValue(r, p.penalty == 5 ? 3000 : 4500);
        r.colour = kPenalty;
    }
    TimingRow& laps = Add(rows, n, "");
    laps.large = true;
    // Stays 0 for a race by hours, one without a length or a session that is no race; the lap
    // number then stands alone.
    int total = race.lengthCode && !LengthCodeHours(race.lengthCode) && IsRaceSession()
                    ? LengthCodeLaps(race.lengthCode)
                    : 0;
    // The cap keeps a car that has done all 10 laps at 10/10 instead of 11/10.
    int lap = total ? std::min<int>(p.lapsDone + 1, total) : p.lapsDone + 1;
    if (total)
        std::snprintf(laps.value, sizeof laps.value, "%d/%d", lap, total);
    else
        std::snprintf(laps.value, sizeof laps.value, "%d", lap);
    if (int position = RacePosition(race, car); position > 0 && race.playerCount > 1) {
        TimingRow& r = Add(rows, n, "");
        r.large = true;
        std::snprintf(r.value, sizeof r.value, "%d", position);
    }
    return n;
}

// Without a car or race nothing is drawn and the starting y is returned, so the result is usable
// either way.
float DrawTimingPanel(const Car* car, float margin, float right) {
    const RaceRecord* race = CurrentRace;
    float y = 0.02f - margin;
    if (RaceDisplayOpts.infoLine == 2 && margin == 1.0f) y = 0.08f - margin;
    if (!car || !race) return y;
    TimingRow rows[kMaxTimingRows];
    int n = TimingRows(*car, *race, rows);
    for (int i = 0; i < n; ++i) {
        const TimingRow& r = rows[i];
        float w = r.large ? kLargeW : kTextW, h = r.large ? kLargeH : kTextH;
        HudTextRight(r.value, right, y, w, h, r.colour);
        if (r.label[0])
            HudTextRight(r.label, right - MeasureText("0:00.00", kTextW, 0) - 0.02f, y, kTextW,
                         kTextH, r.colour);
        // The step must match the row's height: 0.13 for a large row, 0.05 for a normal one.
        y += r.large ? h + 0.01f : kRowStep;
    }
    return y;
}

// Lamps 0 to 2 are red and add up with the state: state 2 lights lamps 0 and 1. State 4 puts them
// all out and lights lamp 3, the green one.
uint32_t StartLampColour(int lamp, int state) {
    if (lamp == 3) return state == 4 ? Rgb(20, 255, 20) : Rgb(20, 60, 20);
    bool lit = state < 4 && state > lamp;
    return lit ? Rgb(255, 20, 20) : Rgb(60, 20, 20);
}

namespace {

// One lamp per set with light materials, or all four when none has.
int LampSets(const TrackWorld* world, int sets[4]) {
    int n = 0;
    for (int s = 0; world && s < 4; ++s)
        if (world->startLights[s].materials[0]) sets[n++] = s;
    if (n == 0)
        for (int s = 0; s < 4; ++s) sets[n++] = s;
    return n;
}

} // namespace

void DrawStartLights(const GameSession&, float lowestTimingY) {
    const RaceRecord* race = CurrentRace;
    // A lesson's replay shows its start lamps without the race display, low
    // on the left, clear of the result page.
    const bool lessonReplay = Lesson.state > 1;
    if (!race || !IsRaceSession() || (GameKeys.hudLevel != 1 && !lessonReplay)) return;
    // The lamps stay for 200 steps, two seconds, after the countdown ends.
    if (race->step >= uint32_t(race->countdown) * 100 + 200) return;
    if (Config.startLights == 0) return;
    const float aspect = Frame.aspect > 0 ? Frame.aspect : 4.0f / 3.0f;
    // Vertical sizes are multiplied by this to keep their proportions on any screen shape; it is 1
    // at 4:3.
    const float a = 0.75f * aspect;
    int sets[4];
    int lamps = LampSets(CurrentWorld, sets);
    float xs[3] = {-0.9f, -0.85f, -0.8f};
    float top = RaceDisplayOpts.topStrip ? -0.7f : -0.9f;
    if (Config.startLights == 2 && race->resultCount == 0 && !lessonReplay) {
        xs[0] = 0.76f, xs[1] = 0.81f, xs[2] = 0.86f;
        // y grows downward, so the larger value is the lower place and the lamps never overlap the
        // timing rows.
        top = std::max(top, lowestTimingY + a * 0.03f);
    }
    const int state = CurrentWorld ? CurrentWorld->startLightState : 4;
    // Four lamps give 0.195a: the first centre lies 0.03a below the top and the last, at 0.165a,
    // the same distance above the bottom.
    const float height = a * (0.045f * float(lamps) + 0.015f);
    const float half = 0.015749998f;
    // Set last because it overrides both places above; the box's lower edge stays at 0.75 whatever
    // the number of lamps.
    if (lessonReplay) top = 0.75f - height;
    // Drawn at once with the race picture, not queued with the texts, so
    // that whatever a screen draws over the race (the Escape Menu's buttons)
    // covers the lamps.
    Batch2DBegin(nullptr);
    for (float x : xs) {
        BatchQuad(x, top, x + 0.04f, top + height, 0, 0, 1, 1, 0xFF000000);
        for (int i = 0; i < lamps; ++i) {
            float cy = top + a * 0.03f + a * 0.045f * float(i);
            DrawCentredQuad(x + 0.02f, cy, half, StartLampColour(sets[i], state), true);
        }
    }
    Batch2DFlush();
}
