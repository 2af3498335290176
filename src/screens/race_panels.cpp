// The pit instructions and live settings panels: their rows and their
// drawing over the race picture.
#include "screens/race_panels.h"

#include "core/base/config.h"
#include "core/base/player_profile.h"
#include "net/net.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/pit_panels.h"
#include "race/race_record.h"
#include "race/results.h"
#include "screens/race_display_local.h"
#include "ui/colours.h"
#include "ui/text.h"
#include "vehicle/car.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Turns pit and live settings into styled text rows and paints them as a column at the right of
// the screen. PitInstructionRows and LiveSettingRows fill the caller's array through a RowList and
// return the row count; DrawPitInstructions and DrawLiveSettings call them with a local array and
// hand the result to DrawRows. A row that stands for a setting carries its item number, which is
// compared with the shared selection in PanelItems, and is marked as changed when the wanted value
// differs from the current one. Building the live rows can also reset that selection.
constexpr float RowStep = 0.05f;
constexpr float FontSize = 0.02f, FontHeight = 0.04f;
constexpr float PanelLeft = 0.46f, PanelRight = 0.98f;

// Appends to an array it does not own, which must have room for kMaxPanelRows rows. Item -1 marks
// a row that cannot be selected.
class RowList {
public:
    explicit RowList(PanelRow* rows) : rows_(rows) {}
    PanelRow* Add(PanelRowStyle style, int item, const char* format, ...) {
        // Rows beyond the limit are dropped and give null; the rows already added stay valid.
        if (count_ >= kMaxPanelRows) return nullptr;
        PanelRow& r = rows_[count_++];
        r.style = style;
        r.item = item;
        va_list args;
        va_start(args, format);
        // Copies the formatted text into the row, cut to fit, so callers may reuse their buffers
        // straight away.
        std::vsnprintf(r.text, sizeof r.text, format, args);
        va_end(args);
        return &r;
    }
    int Count() const { return count_; }

private:
    PanelRow* rows_;
    int count_ = 0;
};

// A lap route: route information on a closed path.
bool TrackHasLapRoute() {
    const TrackWorld* w = CurrentWorld;
    return w && w->routeInfo && w->statePath;
}

bool StartsWithQualifying(const RaceRecord& race) {
    // All three are needed: qualifying minutes, a race length other than zero and a track with a
    // lap route.
    return race.qualifyingMinutes && race.lengthCode && TrackHasLapRoute();
}

const char* TyreName(int type) {
    // The range check keeps an unknown type from reading past the name table.
    return type >= 0 && type < TyreTypeCount ? TyreTypeNames[type] : "?";
}

const char* ViewName(int view) {
    static const char* const names[5] = {"follow", "heli", "external", "in car", "custom"};
    return view >= 0 && view < 5 ? names[view] : "none";
}

PanelRowStyle ItemStyle(int item, bool changed) {
    // Selection wins over change, so a changed row shows its changed colour only once the
    // selection moves away.
    if (PanelItems.pit == item) return PanelRowStyle::Selected;
    return changed ? PanelRowStyle::Changed : PanelRowStyle::Normal;
}

// The suspension type of the axle's first wheel.
int AxleSuspension(const Car& car, int axle) {
    // Stops at the shorter of the two wheel lists, as both are indexed together. An axle without
    // wheels gives 0.
    for (size_t i = 0; i < car.wheels.size() && i < car.wheelStates.size(); ++i)
        if (car.wheels[i].axle == axle) return car.wheelStates[i].suspensionType;
    return 0;
}

void AxleRows(RowList& out, const Car& car, const CarPanelState& p, int axle) {
    // Axle 1 is the front with items 4 to 9, axle 0 the rear with 10 to 15. In each block come the
    // tyre type, left camber and pressure, right camber and pressure, then the wing.
    const int first = axle == 1 ? 4 : 10;
    const CarAxleSetup& want = p.requested.axles[axle];
    const CarAxleSetup& now = car.setup.axles[axle];
    const bool symmetric = (p.requested.flags & SetupSymmetric) != 0;
    const int suspension = AxleSuspension(car, axle);
    const char* camber = suspension == 3 || suspension == 4 ? "CAMBER" : "CAMBER ADJUST";
    const bool bar = PlayerProfile.pressureDisplay == 1;
    out.Add(PanelRowStyle::Info, -1, "%s", axle == 1 ? "Front" : "Rear");
    out.Add(ItemStyle(first, want.tyreType != now.tyreType), first, "TYRE type %s [%s]",
            TyreName(want.tyreType), TyreName(now.tyreType));
    for (int side = 0; side < 2; ++side) {
        // The front right side gives 4 + 1 + 2 = 7 for camber and 8 for pressure.
        const int item = first + 1 + 2 * side;
        // The camber item's availability decides for the pressure row of that side as well.
        if (!PitItemAvailable(car, p, item)) continue;
        const char* prefix = symmetric ? "" : side == 0 ? "LEFT " : "RIGHT ";
        const int c = side == 0 ? want.camberLeft : want.camberRight;
        const int c0 = side == 0 ? now.camberLeft : now.camberRight;
        // Camber is kept in tenths of a degree with 45 as zero: 30 shows as -1.5. The offset
        // cancels out in the difference, so 30 wanted against 35 now shows [-0.5].
        out.Add(ItemStyle(item, c != c0), item, "%s%s %.1f\xb0 [%+.1f\xb0]", prefix, camber,
                (c - 45) * 0.1, (c - c0) * 0.1);
        const int k = side == 0 ? want.pressureLeft : want.pressureRight;
        const int k0 = side == 0 ? now.pressureLeft : now.pressureRight;
        // A stored pressure of 200 shows as 2.00 bar or 29.0 psi. Both format strings take the
        // same arguments, so one call serves either unit.
        const double scale = bar ? 0.01 : 0.14498821;
        out.Add(ItemStyle(item + 1, k != k0), item + 1,
                bar ? "%sPRESSURE %.2f bar [%+.2f bar]" : "%sPRESSURE %.1f psi [%+.1f psi]", prefix,
                k * scale, (k - k0) * scale);
    }
    const int wingItem = axle == 1 ? 9 : 15;
    if (PitItemAvailable(car, p, wingItem)) {
        // The wing angles belong to the setup as a whole, not to its axle entries.
        const int w = axle == 1 ? p.requested.frontWing : p.requested.rearWing;
        const int w0 = axle == 1 ? car.setup.frontWing : car.setup.rearWing;
        out.Add(ItemStyle(wingItem, w != w0), wingItem, "WING %d\xb0 [%+d\xb0]", w, w - w0);
    }
}

void DriverRows(RowList& out, const Car& car, const RaceEntry& e, const RaceRecord& race) {
    const CarPanelState& p = e.panels;
    const CarRaceProgress& progress = car.progress;
    // The fallback of 1 avoids a division by zero for a car without a tank capacity.
    const float capacity = car.tankCapacity > 0 ? car.tankCapacity : 1.0f;
    // The average needs at least one counted lap: 6 used over 3 laps with a capacity of 50 gives
    // 4.0% per lap.
    if (progress.fuelLaps > 0)
        out.Add(PanelRowStyle::Info, -1, "%.1f%% per lap",
                double(progress.fuelUsedTotal / float(progress.fuelLaps) * 100 / capacity));
    out.Add(PanelRowStyle::Info, -1, "%.1f%% in tank", double(car.fuel * 100 / capacity));
    char text[48];
    if (StartsWithQualifying(race)) {
        FormatQualifyLength(text, sizeof text, race.qualifyingMinutes);
        out.Add(PanelRowStyle::Info, -1, "%s", text);
    }
    FormatRaceLength(text, sizeof text, race.lengthCode);
    out.Add(PanelRowStyle::Info, -1, "%s", text);
    if (IsPitStopRequired(race))
        out.Add(PanelRowStyle::Title, -1, p.pitStopDone ? "%s ^2%s" : "%s ^1%s",
                "Pit stop required :", p.pitStopDone ? "OK" : "yes");
    else
        out.Add(PanelRowStyle::Title, -1, "Pit Instructions");

    const StrategySettings& st = Config.strategy;
    // The player's strategy settings are compared with the bytes held in the race entry: 1 is
    // fuel, 2 the tyre limit, and bit 0 of 3 the repair choice. A row counts as changed while the
    // two differ.
    const uint8_t* sent = e.info.strategy;
    out.Add(ItemStyle(0, st.fuelPit != sent[1]), 0, "Fuel to add in pit stop : %d%%", st.fuelPit);
    // A limit of 0 means tyres are changed at every stop, so it gets its own wording instead of a
    // percentage.
    if (st.tyreLimit == 0)
        out.Add(ItemStyle(1, sent[2] != 0), 1, "Tyre change : always");
    else
        out.Add(ItemStyle(1, st.tyreLimit != sent[2]), 1, "Tyre change : if wear > %d%%",
                st.tyreLimit);
    // Item 2 has two faces: while the requested setup differs from the car's, this notice takes
    // the place of the repair choice.
    if (CompareCarSetups(p.requested, car.setup) != 0)
        out.Add(ItemStyle(2, false), 2, "Setup changes requested");
    else
        out.Add(ItemStyle(2, (st.strategy & 1) != (sent[3] & 1)), 2, "Repair damage : %s",
                st.strategy & 1 ? "[yes]" : "[no]");
    const bool symmetric = (p.requested.flags & SetupSymmetric) != 0;
    out.Add(ItemStyle(3, symmetric != ((car.setup.flags & SetupSymmetric) != 0)), 3,
            "WHEELS are %s", symmetric ? "symmetric" : "asymmetric");
    AxleRows(out, car, p, 1);
    AxleRows(out, car, p, 0);
}

uint32_t Packed(const UiColour& c) {
    return Rgb(c.red, c.green, c.blue);
}

uint32_t RowColour(PanelRowStyle style) {
    const InterfaceColourSet& c = InterfaceColours;
    switch (style) {
    case PanelRowStyle::Title:
        return Packed(c.titleGrey);
    case PanelRowStyle::Selected:
        return Packed(c.textSelected);
    case PanelRowStyle::Changed:
        return Packed(c.buttonAlt);
    // Normal and Info rows share this colour.
    default:
        return Packed(c.bigText);
    }
}

// The panel's background, a mark beside the selected row, then the rows
// squeezed into the column. (The queue draws quads after the glyphs, so the
// background only dims the texts a little.)
void DrawRows(const PanelRow rows[], int n, float top) {
    const InterfaceColourSet& c = InterfaceColours;
    // Ten rows give 0.53: 0.05 for each and 0.03 of margin, 0.01 of it above the first row.
    const float height = RowStep * float(n) + 0.03f;
    SolidRect(PanelLeft, top, PanelRight, top + height,
              (BigAlpha & 0xFF000000u) | (Packed(c.bigCol) & 0xFFFFFFu));
    // Leaves 0.46 for text: 0.03 on the left, where the mark of the selected row fits, and 0.03 on
    // the right.
    const float column = PanelRight - PanelLeft - 0.06f;
    float y = top + 0.01f;
    for (int i = 0; i < n; ++i) {
        if (rows[i].style == PanelRowStyle::Selected)
            SolidRect(PanelLeft + 0.008f, y + 0.008f, PanelLeft + 0.02f, y + FontHeight - 0.008f,
                      Packed(c.textSelected));
        const float width = MeasureText(rows[i].text, FontSize, 0);
        // Only the character width shrinks, the height stays: a text 0.6 wide is drawn at 0.02 *
        // 0.46 / 0.6, about 0.0153.
        const float size = width > column ? FontSize * column / width : FontSize;
        HudText(rows[i].text, PanelLeft + 0.03f, y, size, FontHeight, RowColour(rows[i].style));
        y += RowStep;
    }
}

} // namespace

int PitInstructionRows(Car& car, PanelRow rows[]) {
    RaceRecord* race = CurrentRace;
    CarPanelState* p = CarPanels(car);
    const int slot = race ? FindSlotOfCar(*race, &car) : -1;
    // A car without panel state, or one that is not in the current race, has no rows.
    if (!p || slot < 0) return 0;
    const RaceEntry& e = race->slots[slot];
    RowList out(rows);
    // For a driverless car only the tyres now fitted and the view in its race entry are listed,
    // with nothing to select.
    if (car.driverless) {
        char tyres[64];
        std::snprintf(tyres, sizeof tyres, "%s %s / %s %s", "Front",
                      TyreName(car.setup.axles[1].tyreType), "Rear",
                      TyreName(car.setup.axles[0].tyreType));
        out.Add(PanelRowStyle::Info, -1, "%s : %s", "Tyres", tyres);
        out.Add(PanelRowStyle::Info, -1, "%s : %s", "View", ViewName(e.view.viewByte));
        return out.Count();
    }
    DriverRows(out, car, e, *race);
    return out.Count();
}

int LiveSettingRows(Car& car, PanelRow rows[]) {
    CarPanelState* p = CarPanels(car);
    if (!p) return 0;
    RowList out(rows);
    out.Add(PanelRowStyle::Title, -1, "Live Settings");
    if (!car.driverless) {
        // A selection this car does not offer falls back to item 0. This must come before the rows
        // are styled, as the style below reads it.
        if (!LiveItemAvailable(car, PanelItems.live)) PanelItems.live = 0;
        // The same rule as ItemStyle but against the live selection, since both panels number
        // their items from 0.
        auto style = [&](int item, bool changed) {
            if (PanelItems.live == item) return PanelRowStyle::Selected;
            return changed ? PanelRowStyle::Changed : PanelRowStyle::Normal;
        };
        if (LiveItemAvailable(car, 0))
            out.Add(style(0, p->brakeBalance != car.setup.brakeBalance), 0,
                    "Brake Balance (front) %d%%", p->brakeBalance);
        for (int item = 1; item <= 2; ++item) {
            if (!LiveItemAvailable(car, item)) continue;
            // Items and axles run in opposite order: item 1 is the front, axle 1, and item 2 the
            // rear, axle 0.
            const int axle = item == 1 ? 1 : 0;
            out.Add(PanelRowStyle::Info, -1, "%s", item == 1 ? "Front" : "Rear");
            out.Add(style(item, p->antiRoll[axle] != car.setup.axles[axle].antiRoll), item,
                    "Anti Roll %.1f N/mm", double(p->antiRoll[axle]) * 0.001);
        }
    }
    // Handicaps are listed for driverless cars too. With 20 and 5 the row reads "20 kg / 5%
    // restriction"; a value of zero is left out, and two zeros keep "NONE".
    const int mass = car.setup.addedMass, restriction = car.setup.intakeRestriction;
    char handicaps[48] = "NONE";
    if (mass && restriction)
        std::snprintf(handicaps, sizeof handicaps, "%d kg / %d%% restriction", mass, restriction);
    else if (mass)
        std::snprintf(handicaps, sizeof handicaps, "%d kg", mass);
    else if (restriction)
        std::snprintf(handicaps, sizeof handicaps, "%d%% restriction", restriction);
    out.Add(PanelRowStyle::Info, -1, "%s : %s", "Handicaps", handicaps);
    return out.Count();
}

void DrawPitInstructions(Car& car, float top) {
    PanelRow rows[kMaxPanelRows];
    const int n = PitInstructionRows(car, rows);
    // Without rows not even the background is drawn.
    if (n > 0) DrawRows(rows, n, top);
}

void DrawLiveSettings(Car& car, float top) {
    // Full size, as RowList checks against kMaxPanelRows and not against the array it is given.
    PanelRow rows[kMaxPanelRows];
    const int n = LiveSettingRows(car, rows);
    if (n > 0) DrawRows(rows, n, top);
}
