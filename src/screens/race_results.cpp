// The results table (once results exist) and the position list of the race
// order, whose rows make a car the viewed car when clicked.
#include "screens/race_display_local.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/text.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/text.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Draws the results table and the running order, and tells when the table is due.
// ResultsTableShown answers from the config mode and the state of the player's car;
// DrawResultsTable does not ask it, so the caller has to. The table takes its column edges from
// kColumns and writes its texts through Cell. DrawPositionList makes each place a button carrying
// its slot, which PositionClicked turns into the viewed car. Both lists read CurrentRace, draw
// nothing without entries, and shrink their rows beyond 24.
constexpr uint32_t kHeader = Rgb(255, 255, 255);
constexpr uint32_t kRow = Rgb(255, 255, 255);
constexpr uint32_t kBest = Rgb(255, 255, 0);
constexpr uint32_t kViewed = Rgb(0, 255, 0);
// The row colours again as UiColour, because the buttons take a pointer to one while the HUD texts
// take a packed value.
const UiColour kViewedColour{0, 255, 0, 0};
const UiColour kRowColour{255, 255, 255, 0};

uint32_t Packed(const UiColour& c) {
    return Rgb(c.red, c.green, c.blue);
}

// The columns, left to right, in units of the row height; the table ends at
// the right edge.
struct TableColumn {
    float width;
    bool right;
};
// The order must match the Col enum below, which indexes this array and the edges in Table.
constexpr TableColumn kColumns[] = {{1.2f, true}, {6.5f, false}, {2.4f, false}, {4.6f, true},
                                    {4.6f, true}, {1.8f, true},  {2.2f, false}};
enum { ColPosition, ColDriver, ColCar, ColBest, ColTotal, ColPit, ColPenalty, ColCount };

struct Table {
    float h; ///< row height
    // Column c runs from x[c] to x[c + 1]; the extra entry is the right edge of the table.
    float x[ColCount + 1];
    bool lapsColumn, pitColumns;
};

void Cell(const Table& t, int col, float y, const char* text, uint32_t colour) {
    const float w = t.h * 0.5625f, th = t.h;
    if (kColumns[col].right)
        HudTextRight(text, t.x[col + 1] - t.h * 0.3f, y, w, th, colour);
    else
        HudText(text, t.x[col] + t.h * 0.3f, y, w, th, colour);
}

// Shows a single penalty, the first that matches: a row with both the 30-second and the
// no-pit-stop flag reads "[30]".
const char* PenaltyCell(uint8_t flags) {
    if (flags & Result30Seconds) return "[30]";
    if (flags & Result45Seconds) return "[45]";
    if (flags & ResultDisqualified) return "[DT]";
    if (flags & ResultDisqualifiedStop) return "[SG]";
    if (flags & ResultNoPitStop) return "[PIT]";
    return "";
}

// Disqualification is tested first, so it replaces even the leader's time. Row 0 gives its full
// time, a row with fewer laps the laps it is down, and the others their gap: 60345 against a
// leader's 60000 is formatted from 345. Row 0 must exist.
void TotalCell(const RaceRecord& race, int r, char* out, size_t size) {
    const RaceResult& row = race.results[r];
    const RaceResult& lead = race.results[0];
    if (row.flags & ResultDisqualifiedMask) {
        std::snprintf(out, size, "DISQUALIFIED");
    } else if (r == 0) {
        FormatLapTime(out, size, "", false, int(row.totalTime), 0);
    } else if (row.laps < lead.laps) {
        int down = lead.laps - row.laps;
        if (down == 1)
            std::snprintf(out, size, "+1 lap");
        else
            std::snprintf(out, size, "+%d laps", down);
    } else {
        FormatLapTime(out, size, "+", false, int(row.totalTime) - int(lead.totalTime), 0);
    }
}

} // namespace

bool ResultsTableShown(const GameSession& game) {
    const RaceRecord* race = CurrentRace;
    // Mode 0 hides the table and mode 2 shows it as soon as there are results. In other modes the
    // conditions further down matter only while the player's own car is viewed.
    if (!race || race->resultCount == 0 || Config.showResultsMode == 0) return false;
    if (Config.showResultsMode == 2 || !game.viewedCar || game.viewedCar != game.ownCar)
        return true;
    // The player's own car shows the table once it is done with the race:
    // finished, or out of it (left driverless or halted for good), or
    // waiting in a long pit stop, and for 6 s after each timing line.
    const Car& own = *game.ownCar;
    if (own.progress.finished || own.driverless || own.halted == 2) return true;
    const int32_t now = int32_t(own.stepCounter);
    // Steps are hundredths of a second, so the stop counts as long from 600 steps, or 6 s.
    if (own.driver.pitWorkStage != 0 && own.stopped && now - int32_t(own.raceStopStep) > 599)
        return true;
    // raceStartStep plus totalTime is the step of the last timing line. With a start at 1000 and a
    // total of 9000, step 10400 gives 400 and shows the table; from 10600 on it is hidden. The
    // test for a total above 0 keeps it away before the first line.
    const int32_t sinceLine = now - int32_t(own.raceStartStep) - own.progress.totalTime;
    return own.progress.totalTime > 0 && sinceLine < 600;
}

// The car only decides which row is highlighted, and may be null.
void DrawResultsTable(const Car* car) {
    const RaceRecord* race = CurrentRace;
    if (!race || race->resultCount == 0) return;
    const int count = race->resultCount;
    Table t{};
    // Keeps the rows within the height of 24 full ones: 32 results give 0.03 each. Column widths
    // and letters scale with h, so the table narrows too.
    t.h = count > 24 ? 0.04f * 24.0f / float(count) : 0.04f;
    // Qualifying leaves this column blank, but its width stays reserved in the edges below.
    t.lapsColumn = RaceControl.kind != SessionQualifying;
    t.pitColumns = true;
    float width = 0;
    for (const TableColumn& c : kColumns) width += c.width * t.h;
    // The widths add up to 23.3 row heights, so at 0.04 the table is 0.932 wide and starts at
    // 0.048.
    t.x[0] = 0.98f - width;
    for (int c = 0; c < ColCount; ++c) t.x[c + 1] = t.x[c] + kColumns[c].width * t.h;
    float y = -0.5f;
    int hours = LengthCodeHours(race->lengthCode);
    char text[48];
    Cell(t, ColDriver, y, "DRIVER", kHeader);
    Cell(t, ColCar, y, "CAR", kHeader);
    Cell(t, ColBest, y, "BEST LAP", kHeader);
    if (t.lapsColumn) {
        // Only a race length counted in laps is named here; a length in hours, or a code of 0,
        // gets "TOTAL".
        if (hours == 0 && race->lengthCode)
            std::snprintf(text, sizeof text, "%d LAPS", LengthCodeLaps(race->lengthCode));
        else
            std::snprintf(text, sizeof text, "TOTAL");
        Cell(t, ColTotal, y, text, kHeader);
    }
    Cell(t, ColPit, y, "PIT", kHeader);
    Cell(t, ColPenalty, y, "PTY", kHeader);
    uint32_t best = NoRaceTime;
    for (int r = 0; r < count; ++r) best = std::min(best, race->results[r].bestLap);
    // Rows are matched by player id, so the car is first turned into the id in its slot; -1 stands
    // for no car or no slot.
    int viewedId = -1;
    if (car)
        if (int slot = FindSlotOfCar(*race, car); slot >= 0) viewedId = race->slots[slot].info.id;
    for (int r = 0; r < count; ++r) {
        y += t.h;
        const RaceResult& row = race->results[r];
        uint32_t colour = row.playerId == viewedId ? kViewed : kRow;
        // In a race a place reads "?" until its result is flagged final or announced; in other
        // sessions the number shows at once.
        bool settled = !IsRaceSession() || (row.flags & (ResultFinal | ResultAnnounced));
        std::snprintf(text, sizeof text, settled ? "%d" : "?", r + 1);
        Cell(t, ColPosition, y, text, colour);
        char name[33];
        // The copy adds its own terminator, so a name filling all 32 bytes still ends; the car
        // code below is treated alike.
        std::memcpy(name, row.name, 32);
        name[32] = 0;
        Cell(t, ColDriver, y, name, colour);
        char code[5];
        std::memcpy(code, row.car, 4);
        code[4] = 0;
        Cell(t, ColCar, y, code, colour);
        // Without a lap time the cell stays empty. Rows that tie for the best lap are all marked.
        if (row.bestLap < uint32_t(NoRaceTime)) {
            FormatLapTime(text, sizeof text, "", false, int(row.bestLap), 0);
            Cell(t, ColBest, y, text, row.bestLap == best ? kBest : colour);
        }
        if (t.lapsColumn) {
            TotalCell(*race, r, text, sizeof text);
            Cell(t, ColTotal, y, text, colour);
        }
        std::snprintf(text, sizeof text, "%d", row.pitStops);
        Cell(t, ColPit, y, text, colour);
        Cell(t, ColPenalty, y, PenaltyCell(row.flags), colour);
    }
}

namespace {

// A row calls back with the press and the row's slot.
void PositionClicked(Screen*, intptr_t, intptr_t slot) {
    RaceRecord* race = CurrentRace;
    // The press arrives after the row was drawn, so the slot and its car are checked again here.
    if (CurrentGame && race && slot >= 0 && slot < MaxRacePlayers && race->slots[slot].car)
        CurrentGame->viewedCar = race->slots[slot].car;
}

} // namespace

void DrawPositionList(GameSession& game, float margin) {
    const RaceRecord* race = CurrentRace;
    if (!race || race->positionCount == 0) return;
    const int count = race->positionCount;
    const float h = count > 24 ? 0.04f * 24.0f / float(count) : 0.04f;
    const float right = 0.98f * margin, left = right - 12 * h;
    const Car* viewed = game.viewedCar;
    // While the player drives with the mouse its buttons are the pedals, so
    // the rows take clicks only in a replay or without an own car.
    Screen* clickable =
        GameMode == GameReplay || !game.ownCar ? static_cast<Screen*>(game.owner) : nullptr;
    // The list is built upwards from last place, so its bottom stays put whatever the count: ten
    // rows of 0.04 run from 0.86 up to 0.5. The loop header moves y, so the continues below still
    // advance a row.
    float y = 0.9f - h;
    for (int i = count - 1; i >= 0; --i, y -= h) {
        const int slot = race->positions[i];
        const RaceEntry& e = race->slots[slot];
        const bool isViewed = e.car && e.car == viewed;
        char text[48];
        char name[25];
        std::memcpy(name, e.info.name, 24);
        name[24] = 0;
        std::snprintf(text, sizeof text, "%d %s", i + 1, name);
        // One lasting text per place, because the buttons keep pointers until the frame is drawn,
        // while the local text is reused for the gap.
        static char rows[MaxRacePlayers][48];
        std::snprintf(rows[i], sizeof rows[i], "%s", text);
        ButtonAddText(clickable, left, y, right, y + h, slot, rows[i], 0, 0, PanelLabelLeft,
                      isViewed ? &kViewedColour : &kRowColour, PositionClicked);
        if (!viewed || !e.car || isViewed) continue;
        const CarRaceProgress& a = e.car->progress;
        const CarRaceProgress& b = viewed->progress;
        // Totals compare only when both cars have done the same laps and head for the same timing
        // line; otherwise no gap is shown.
        if (a.lapsDone != b.lapsDone || e.car->nextTimingLine != viewed->nextTimingLine) continue;
        int gap = a.totalTime - b.totalTime;
        bool ahead = gap < 0;
        // The sign is written apart from the digits: a gap of -45 prints "-0.45", whereas -45 /
        // 100 is 0 and would lose the minus.
        std::snprintf(text, sizeof text, "%c%d.%02d", ahead ? '-' : '+', std::abs(gap) / 100,
                      std::abs(gap) % 100);
        HudTextRight(text, left - 0.01f, y, h * 0.5625f, h,
                     Packed(ahead ? InterfaceColours.carAhead : InterfaceColours.carBehind));
    }
}
