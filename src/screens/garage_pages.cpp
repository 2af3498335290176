// The garage's nine setup pages under the preview: a tab bar and the rows of
// the current page. Every row writes straight into the garage's edited setup
// (or colour record, or strategy byte) and then calls back into the garage,
// which keeps the change on a personal setup or undoes it on a built-in one.
//
// Stored ranges are those the setup validation clamps to; the label shows the
// stored value mapped onto its display range (gear ratios: 0.5 + word x 7 /
// 65534).

#include "screens/garage_local.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/player_profile.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/rows.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pages lay out their rows by adding this to y, so a row takes exactly this height; the controls
// on it are inset by 0.005 at top and bottom to leave a gap between neighbouring rows.
constexpr float kRow = 0.05f;
constexpr float kPageTop = 0.4f;
constexpr float kControls = 0.3f; ///< the arrows and slider at a row's end
constexpr float kArrow = 0.03f;

struct Column {
    float left, right;
};
// Both columns are 0.75 wide. After kControls is taken from the right end, 0.45 is left for a
// row's label.
constexpr Column LeftColumn{-0.65f, 0.1f}, RightColumn{0.2f, 0.95f};

// The values are stored in GaragePage, index the Names table in TabBar and select the case in
// DrawGaragePages, so a new or moved page has to be changed in all three places, and in
// kGaragePages.
enum Page : int {
    PageInfo,
    PageColours,
    PageBrakes,
    PageSuspension,
    PageSteering,
    PageFinalDrive,
    PageTyres,
    PageDownforce,
    PagePassengers
};

const char* const TyreMakers[8] = {"STANDARD",   "TRACKGRIP",  "ROADSTAR", "ENDURO",
                                   "PROCIRCUIT", "ALLWEATHER", "RALLYMAX", "[default]"};
struct Compound {
    const char* name;
    int optimum; ///< degrees
};
// TyresPage indexes this with the low three bits of the tyre type, which is why the table needs
// exactly eight entries; the order is the stored numbering, so reordering would rename the tyres
// in existing setups.
const Compound Compounds[8] = {{"SLICK_R1", 70},  {"SLICK_R2", 85},   {"SLICK_R3", 100},
                               {"SLICK_R4", 115}, {"ROAD_SUPER", 60}, {"ROAD_NORMAL", 50},
                               {"HYBRID", 50},    {"KNOBBLY", 40}};
// Indexed by the low two bits of diffType. DifferentialRows tests 2 and 3 as numbers, so the
// viscous and clutch pack names must keep those positions.
const char* const DiffNames[4] = {"OPEN DIFF", "LOCKED DIFF", "VISCOUS LSD", "CLUTCH PACK LSD"};

// The test speed of the Downforce page, m/s (program lifetime).
float testSpeed = 40.0f;

// Returns the address of a member of the global colours, not of a copy, so the pointer is still
// good when the button is drawn later in the frame.
const UiColour* TextColour(bool dim) {
    return dim ? &InterfaceColours.textUnavailable : &InterfaceColours.bigText;
}

// A label is a button with neither a screen nor a callback, so a click on it has nothing to call.
// The text is passed on as a pointer and has to live until the frame is drawn: give it a literal,
// a lasting buffer or the result of GarageText, never a local array.
void Label(float left, float right, float y, const char* text, bool dim = false) {
    ButtonAdd(nullptr, left, y, right, y + kRow, 0, text, 0, 0, LabelLeft, TextColour(dim),
              nullptr);
}

void Header(const Column& c, float y, const char* text) {
    ButtonAdd(nullptr, c.left, y, c.right, y + kRow, 0, text, 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
}

// Builds the three parts of a byte's control on one pointer: an arrow that gets lo as its limit, a
// slider over lo..hi labelled shownLo..shownHi, and an arrow that gets hi. All three share the
// callback, so the garage hears of a change whichever part was used. The byte must outlive the
// frame's buttons.
void ByteControls(Screen* s, float left, float right, float y, uint8_t* v, int lo, int hi,
                  float shownLo, float shownHi, ButtonCallback cb) {
    const float top = y + 0.005f, bottom = y + kRow - 0.005f;
    const UiColour* arrows = &InterfaceColours.textUnselected;
    ButtonAddText(s, left, top, left + kArrow, bottom, v, 0, 0, lo, ByteDown, arrows, cb);
    ButtonAddValue(s, left + kArrow, top, right - kArrow, bottom, v, shownLo, shownHi, "%.1f", lo,
                   hi, &InterfaceColours.bigText, cb);
    ButtonAddText(s, right - kArrow, top, right, bottom, v, 0, 0, hi, ByteUp, arrows, cb);
}

// A byte row; with a second byte the label shows both, and split gives each
// its own slider.
void ByteRow(Screen* s, const Column& c, float y, const char* text, uint8_t* v, int lo, int hi,
             float shownLo, float shownHi, ButtonCallback cb, bool dim = false,
             uint8_t* second = nullptr, bool split = false) {
    Label(c.left, c.right - kControls, y, text, dim);
    // In the left column the controls start at 0.1 - 0.3 = -0.2. A split row cuts at the middle,
    // -0.05, so each half is 0.15 wide and keeps 0.09 for its slider between two arrows of 0.03.
    const float x = c.right - kControls;
    if (second && split) {
        const float middle = (x + c.right) / 2;
        ByteControls(s, x, middle, y, v, lo, hi, shownLo, shownHi, cb);
        ByteControls(s, middle, c.right, y, second, lo, hi, shownLo, shownHi, cb);
    } else {
        ByteControls(s, x, c.right, y, v, lo, hi, shownLo, shownHi, cb);
    }
}

// A value that rounds to nothing shows as 0, never as "-0.0".
float Shown(int stored, int lo, int hi, float shownLo, float shownHi) {
    // Maps the stored range linearly onto the shown one. A stored slip of 60 in 20..100, shown as
    // 2..10, gives 2 + 40 x 8 / 80 = 6. An empty or reversed stored range gives shownLo, which
    // also avoids a division by zero.
    const float v =
        hi > lo ? shownLo + float(stored - lo) * (shownHi - shownLo) / float(hi - lo) : shownLo;
    return std::fabs(v) < 1e-4f ? 0.0f : v;
}

// Scaled words are gear ratios, shown as 0.5 to 7.5 with three decimals; unscaled ones, the tyre
// pressures, are shown as they are stored, in whole numbers. For ratios lo and hi must be 0 and
// 65534, because the shown ends are fixed and do not follow them.
void WordControls(Screen* s, float left, float right, float y, uint16_t* v, bool scaled, int lo,
                  int hi, ButtonCallback cb) {
    const float top = y + 0.005f, bottom = y + kRow - 0.005f;
    const UiColour* arrows = &InterfaceColours.textUnselected;
    ButtonAddText(s, left, top, left + kArrow, bottom, v, 0, scaled ? 1 : 0, lo, WordDown, arrows,
                  cb);
    ButtonAddWordValue(s, left + kArrow, top, right - kArrow, bottom, v, scaled ? 0.5f : float(lo),
                       scaled ? 7.5f : float(hi), scaled ? "%.3f" : "%.0f", scaled ? 1 : 0,
                       &InterfaceColours.bigText, cb);
    ButtonAddText(s, right - kArrow, top, right, bottom, v, 0, scaled ? 1 : 0, hi, WordUp, arrows,
                  cb);
}

// Has to agree with the 0.5 and 7.5 that WordControls gives its slider, or the label and the
// slider would show different ratios. Stored 0 is 0.5, 32767 is 4.0 and 65534 is 7.5.
float Ratio(uint16_t stored) {
    return 0.5f + float(stored) * 7.0f / 65534.0f;
}

// The label holds whatever the caller has formatted, while the arrows and the slider work on the
// float itself. Step and limits are in the stored unit, even where the label shows thousandths. A
// null callback is for values that do not belong to the setup.
void FloatRow(Screen* s, const Column& c, float y, const char* text, float* v, float step,
              float lowest, float highest, int sliderType, ButtonCallback cb) {
    Label(c.left, c.right - kControls, y, text);
    const float x = c.right - kControls, top = y + 0.005f, bottom = y + kRow - 0.005f;
    const UiColour* arrows = &InterfaceColours.textUnselected;
    ButtonAddText(s, x, top, x + kArrow, bottom, v, 0, step, lowest, FloatDown, arrows, cb);
    ButtonAdd(s, x + kArrow, top, c.right - kArrow, bottom, v, lowest, highest, "%.1f", sliderType,
              &InterfaceColours.bigText, cb);
    ButtonAddText(s, c.right - kArrow, top, c.right, bottom, v, 0, step, highest, FloatUp, arrows,
                  cb);
}

// A label, the left arrow (value down), the choice's name and the right arrow
// (value up).
void Selector(Screen* s, const Column& c, float y, const char* label, const char* name,
              intptr_t down, intptr_t up, ButtonCallback cb) {
    // Unlike the slider rows, a selector is given no pointer to a value: its arrows carry the
    // codes down and up, and the callback has to work out the new choice from the code it
    // receives.
    const float x = c.right - kControls;
    Label(c.left, x, y, label);
    const UiColour* colour = &InterfaceColours.buttonCol;
    ButtonAddSymbol(s, x, y, x + kArrow, y + kRow, down, "\x8B", 0, 0, ButtonPlain, colour, cb);
    Label(x + kArrow, c.right - kArrow, y, name);
    ButtonAddSymbol(s, c.right - kArrow, y, c.right, y + kRow, up, "\x9B", 0, 0, ButtonPlain,
                    colour, cb);
}

// The value is what the callback gets as its last argument; lit changes nothing but the colour, so
// the caller must work out the current state each frame.
void PlainButton(Screen* s, float left, float right, float y, intptr_t value, const char* text,
                 bool lit, ButtonCallback cb) {
    ButtonAdd(s, left, y, right, y + kRow, value, text, 0, 0, ButtonPlain,
              lit ? &InterfaceColours.buttonGreen : &InterfaceColours.buttonCol, cb);
}

// Two buttons ("Off" / "On" and the like) at a row's end; the lit one shows
// the state.
void PairButtons(Screen* s, const Column& c, float y, const char* label, const char* off,
                 const char* on, bool state, intptr_t offValue, ButtonCallback cb) {
    // The right button's code is offValue + 1, so each pair takes two consecutive codes. With
    // OnSetupFlag, traction control uses 2 and 3 and ABS 4 and 5, while TyresPage uses 0 and 1 for
    // symmetry; a new flag needs a pair outside these.
    const float x = c.right - kControls, middle = (x + c.right) / 2;
    Label(c.left, x, y, label);
    PlainButton(s, x, middle, y, offValue, off, !state, cb);
    PlainButton(s, middle, c.right, y, offValue + 1, on, state, cb);
}

// Element 0 is the rear wing and element 1 the front one, and bit 0 of the flags marks an element
// the car has. The undertray and the body are not looked at, so a car with just those gets no
// Downforce page.
bool HasWings(const Car& car) {
    return (car.aero[0].flags & 1) || (car.aero[1].flags & 1);
}

bool HasSeats(const Car& car) {
    return car.flags & (CarFlagFrontSeat | CarFlagRearSeats);
}

// The first seven pages exist for every car; just the last two depend on what the car has. Numbers
// outside the enum also give true, which leaves them to the default case in DrawGaragePages.
bool PageShown(const Car& car, int page) {
    if (page == PageDownforce) return HasWings(car);
    if (page == PagePassengers) return HasSeats(car);
    return true;
}

void SetPage(Screen*, intptr_t, intptr_t page) {
    GaragePage = int(page);
}

void TabBar(Screen* s, const Car& car) {
    static const char* const Names[kGaragePages] = {"Info",       "Colours",   "Brakes",
                                                    "Suspension", "Steering",  "Final Drive",
                                                    "Tyres",      "Downforce", "Passengers"};
    // The pages are counted before any button is placed because the tabs share the full width:
    // 1.625 runs from -0.675 to 0.95, so nine tabs are about 0.18 wide each and seven about 0.23.
    int shown = 0;
    for (int p = 0; p < kGaragePages; ++p) shown += PageShown(car, p) ? 1 : 0;
    // GaragePage outlives the car it was chosen for, so a car without wings or seats can arrive
    // with one of those pages selected. Falling back here, before the tabs are coloured and before
    // DrawGaragePages switches on the page, keeps the tab and the rows in agreement.
    if (!PageShown(car, GaragePage)) GaragePage = PageInfo;
    const float width = 1.625f / float(shown);
    float x = -0.675f;
    for (int p = 0; p < kGaragePages; ++p) {
        if (!PageShown(car, p)) continue;
        const char* name = p == PageBrakes && car.tractionControl ? "Brakes / TC" : Names[p];
        // The page number travels as the button's value and reaches SetPage as its last argument.
        // It is p, not the position on the bar, since hidden pages are skipped.
        ButtonAdd(s, x, 0.275f, x + width, 0.325f, p, name, 0, 0, ButtonPlain,
                  GaragePage == p ? &InterfaceColours.buttonGreen : &InterfaceColours.buttonCol,
                  SetPage);
        x += width;
    }
}

// ---- page 0

void InfoPage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    float y = kPageTop;
    const Column& L = LeftColumn;
    char engine[EngineInfoLineSize], torque[EngineInfoLineSize], power[EngineInfoLineSize];
    // These three buffers end with the function, while the labels are drawn later, so each line
    // goes through GarageText below rather than being handed to Label directly.
    FormatEngineInfo(car.engine, engine, torque, power);
    static const char* const Drives[4] = {"No drive", "Rear wheel drive", "Front wheel drive",
                                          "Four wheel drive"};
    // Bit 0 of the drive byte stands for the driven rear axle and bit 1 for the front, so 3 is
    // four wheel drive. FinalDrivePage reads the same two bits.
    Label(L.left, L.right, y, GarageText("%s / %s", engine, Drives[car.driveByte & 3]));
    Label(L.left, L.right, y += kRow, GarageText("%s", power));
    Label(L.left, L.right, y += kRow, GarageText("%s", torque));
    const float mass = car.massModel.mass;
    Label(L.left, L.right, y += kRow,
          GarageText("Total mass : %.0f kg (%.0f lbs)", double(mass), double(mass * 2.20462f)));
    const float perKg = mass > 0 ? car.engine.maxPower / mass : 0;
    // The factors turn watts into bhp and kilograms into long tons: 200 W/kg is 200 x 0.0013413 /
    // 0.0009842067, about 273 bhp/ton.
    Label(L.left, L.right, y += kRow,
          GarageText("Power-weight : %.0f W/kg (%.0f bhp/ton)", double(perKg),
                     double(perKg * 0.0013413f / 0.0009842067f)));
    // The rear axle carries the share given by the distance from the front axle (axle 1) back to
    // the centre of mass, divided by the wheelbase. With the front axle at 1.3, the centre at 0.13
    // and a wheelbase of 2.6, that is 1.17 / 2.6 = 45% rear and 55% front. A car without a
    // wheelbase shows 50 / 50.
    const float a = car.axles[1].lengthwise, c = car.massModel.centre.y, w = car.wheelbase;
    const float rear = w > 0 ? 100 * (a - c) / w : 50;
    Label(L.left, L.right, y += kRow,
          GarageText("Weight distribution : %.1f F  %.1f R", double(100 - rear), double(rear)));
    static const char* const Gearboxes[6] = {"none",
                                             "H-pattern gearbox",
                                             "motorbike gearbox",
                                             "sequential gearbox",
                                             "sequential gearbox with ignition cut",
                                             "paddle shift gearbox"};
    Label(L.left, L.right, y += kRow,
          GarageText("%s : %s", "Transmission", Gearboxes[std::clamp(car.gearboxType, 0, 5)]));
    if (car.variants.size() > 1) {
        // The variant number comes from the setup and may lie past the end of this car's list; it
        // is then shown as the last variant. The setup itself is not changed here.
        const size_t v = std::min(size_t(setup.bodyVariant), car.variants.size() - 1);
        Selector(s, L, y += kRow, "Configuration", GarageText("%.12s", car.variants[v].name), 0, 1,
                 OnConfigurationChoice);
    }

    const Column& R = RightColumn;
    // The strategy belongs to the configuration, not to the edited setup, so its three rows call
    // OnStrategyChanged where the handicap rows below call OnSetupChanged.
    StrategySettings& st = Config.strategy;
    y = kPageTop;
    const char* capacity = GarageText("Fuel capacity : %.1f litres", double(car.tankCapacity));
    // The estimate needs both a known use per lap and a tank size, which is the divisor. Adding
    // 0.05 before printing one decimal makes the figure round up: 2.31% becomes 2.36 and is shown
    // as 2.4%.
    if (Garage.fuelPerLap > 0 && car.tankCapacity > 0)
        Header(R, y,
               GarageText("%s (%s - %s %s)", "Strategy", capacity, "Estimate :",
                          GarageText("%.1f%% per lap",
                                     double(Garage.fuelPerLap * 100 / car.tankCapacity + 0.05f))));
    else
        Header(R, y, GarageText("%s (%s)", "Strategy", capacity));
    // One buffer serves three rows in turn, so each row takes its own copy through GarageText;
    // passing the buffer itself would leave all three labels pointing at the same storage.
    char text[96];
    FormatByteRowLabel(text, sizeof text, "Fuel load at start : %.0f%%", st.fuelStart, 1, 100, 1,
                       100);
    ByteRow(s, R, y += kRow, GarageText("%s", text), &st.fuelStart, 1, 100, 1, 100,
            OnStrategyChanged);
    FormatByteRowLabel(text, sizeof text, "Fuel to add in pit stop : %.0f%%", st.fuelPit, 0, 100, 0,
                       100);
    ByteRow(s, R, y += kRow, GarageText("%s", text), &st.fuelPit, 0, 100, 0, 100,
            OnStrategyChanged);
    // A limit of 0 has its own wording, so this label cannot use the plain byte format of the two
    // rows above.
    FormatTyreChangeLabel(text, sizeof text, st.tyreLimit);
    ByteRow(s, R, y += kRow, GarageText("%s", text), &st.tyreLimit, 0, 90, 0, 90,
            OnStrategyChanged);

    Header(R, y += kRow, "Handicaps");
    // The limit depends on the car's mass, so the slider's upper end differs from car to car.
    const int massLimit = VoluntaryMassLimit(mass);
    ByteRow(s, R, y += kRow,
            GarageText("Voluntary Intake Restriction %.0f%%", double(setup.intakeRestriction)),
            &setup.intakeRestriction, 0, 50, 0, 50, OnSetupChanged, setup.intakeRestriction == 0);
    // A setup may hold more added mass than this car allows, so the value is cut before the label
    // and the slider use it. The cast cannot overflow, as the limit is never above 200.
    setup.addedMass = uint8_t(std::min<int>(setup.addedMass, massLimit));
    ByteRow(s, R, y += kRow, GarageText("Voluntary Added Mass %.0f kg", double(setup.addedMass)),
            &setup.addedMass, 0, massLimit, 0, float(massLimit), OnSetupChanged,
            setup.addedMass == 0);
    // The position has no effect to show while no mass is added, so its label is dimmed; the
    // controls themselves still work.
    ByteRow(s, R, y += kRow,
            GarageText("Added Mass Position (front) %.0f%%", double(setup.massPosition)),
            &setup.massPosition, 0, 100, 0, 100, OnSetupChanged, setup.addedMass == 0);
}

// ---- page 1

void ColoursPage(Screen* s) {
    ColourConfig& c = Garage.editedColours;
    Header(LeftColumn, kPageTop, "Body");
    Header(RightColumn, kPageTop, "Wheels");
    for (int group = 0; group < 2; ++group) {
        const bool* slots = group == 0 ? Garage.bodySlots : Garage.wheelSlots;
        const float left = group == 0 ? LeftColumn.left : RightColumn.left;
        int placed = 0;
        for (int slot = 0; slot < 4; ++slot) {
            // Slots that are not in use take no place: the others close up into a grid two wide.
            // With slots 0, 2 and 3 in use, they stand at top left, top right and bottom left,
            // which is why the position follows placed and not slot.
            if (!slots[slot]) continue;
            const float x = left + 0.4f * float(placed % 2);
            const float y = placed < 2 ? 0.46f : 0.6f;
            // The record holds the four body colours first and the four wheel colours after them,
            // so wheel slot 2 is colour 1 x 4 + 2 = 6. The group also picks the callback.
            AddColourSliders(s, false, x, y, x + 0.35f, y + 0.12f, &c.colours[group * 4 + slot], 10,
                             160, group == 0 ? OnBodyColourChanged : OnWheelColourChanged);
            ++placed;
        }
    }
    // Fixed below the colour grid, whose second row ends at 0.6 + 0.12 = 0.72.
    const float y = 0.75f;
    Label(LeftColumn.left, LeftColumn.left + 0.3f, y, "Skin File Name");
    // The car code and the skin name are two buttons side by side with the same callback and
    // value, so a click on either does the same.
    PlainButton(s, LeftColumn.left + 0.3f, LeftColumn.left + 0.4f, y, 0, Garage.carCode, false,
                OnSkinButton);
    PlainButton(s, LeftColumn.left + 0.4f, LeftColumn.right, y, 0, GarageText("%.16s", c.name),
                false, OnSkinButton);
}

// ---- page 2

void BrakesPage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    const Column& L = LeftColumn;
    float y = kPageTop;
    float low = 0, high = 0;
    // The torque range is asked of the car each frame and used for both the slider and the arrow
    // limits.
    CarBrakeTorqueRange(car, low, high);
    FloatRow(s, L, y, GarageText("Maximum Per Wheel %.0f Nm", double(setup.brakeTorque)),
             &setup.brakeTorque, 1, low, high, FloatSlider, OnSetupChanged);
    if (CarClassRecordOf(car.classId).frontBrakes)
        ByteRow(s, L, y += kRow,
                GarageText("Brake Balance (front) %.0f%%", double(setup.brakeBalance)),
                &setup.brakeBalance, 5, 95, 5, 95, OnSetupChanged);
    // Here tractionControl is a set of bits: bit 1 offers the engine brake reduction and bit 0 the
    // three traction control rows. A car may have either, both or neither, and the rows below
    // close up accordingly.
    if (car.tractionControl & 2)
        ByteRow(s, L, y += kRow,
                GarageText("Engine Brake Reduction %.0f%%", double(setup.engineBrakeReduction)),
                &setup.engineBrakeReduction, 0, 100, 0, 100, OnSetupChanged);
    if (car.tractionControl & 1) {
        PairButtons(s, L, y += kRow, "Traction Control", "Off", "On",
                    setup.flags & SetupTractionControl, 2, OnSetupFlag);
        // Slip is stored in tenths of a percent, so 55 is shown as 5.5%. Shown and the slider must
        // be given the same four ends, or the label would disagree with the slider.
        ByteRow(s, L, y += kRow,
                GarageText("TC Allowed Slip %.1f%%", double(Shown(setup.tcSlip, 20, 100, 2, 10))),
                &setup.tcSlip, 20, 100, 2, 10, OnSetupChanged);
        ByteRow(s, L, y += kRow, GarageText("TC Minimum Speed %.0f m/s", double(setup.tcMinSpeed)),
                &setup.tcMinSpeed, 5, 20, 5, 20, OnSetupChanged);
    }
    if (car.flags2 & CarFlag2Abs)
        PairButtons(s, L, y += kRow, "ABS", "Off", "On", setup.flags & SetupAbs, 4, OnSetupFlag);
}

// ---- page 3

void SuspensionPage(Screen* s, Car& car) {
    const CarSuspensionLimits limits = CarSuspensionRanges(car);
    // Axle 0 is the rear and axle 1 the front throughout these pages. Here the rear stands in the
    // left column, whereas TyresPage puts the front there.
    for (int axle = 0; axle < 2; ++axle) {
        const Column& c = axle == 0 ? LeftColumn : RightColumn;
        CarAxleSetup& a = Garage.editedSetup.axles[axle];
        float y = kPageTop;
        Header(c, y, axle == 0 ? "Rear" : "Front");
        float low = 0, high = 0;
        CarRideHeightRange(car, axle, low, high);
        FloatRow(s, c, y += kRow, "Ride Height Reduction", &a.rideHeight, 0.001f, low, high,
                 FloatSlider, OnSetupChanged);
        // Stored in N/m and shown in N/mm: 50000 reads as 50.0, and the arrow step of 1000 is 1
        // N/mm. The thousandths slider type matches the 0.001 in the label. The damper rows work
        // the same way with a step of 100, or 0.1 Ns/mm.
        FloatRow(s, c, y += kRow, GarageText("Stiffness %.1f N/mm", double(a.spring * 0.001f)),
                 &a.spring, 1000, limits.springLow, limits.springHigh, FloatSliderThousandths,
                 OnSetupChanged);
        // A car with one damper setting takes its bump damping from the
        // rebound value: one row sets both.
        if (car.flags & CarFlagHalfBump) {
            FloatRow(s, c, y += kRow, GarageText("Damping %.1f Ns/mm", double(a.rebound * 0.001f)),
                     &a.rebound, 100, limits.damperLow, limits.damperHigh, FloatSliderThousandths,
                     OnSetupChanged);
        } else {
            FloatRow(s, c, y += kRow,
                     GarageText("Bump Damping %.1f Ns/mm", double(a.bump * 0.001f)), &a.bump, 100,
                     limits.damperLow, limits.damperHigh, FloatSliderThousandths, OnSetupChanged);
            FloatRow(s, c, y += kRow,
                     GarageText("Rebound Damping %.1f Ns/mm", double(a.rebound * 0.001f)),
                     &a.rebound, 100, limits.damperLow, limits.damperHigh, FloatSliderThousandths,
                     OnSetupChanged);
        }
        // Each axle has its own flag for a missing anti-roll bar, so the row can be absent in one
        // column and present in the other. It comes last, so leaving it out moves no other row.
        const uint32_t noBar = axle == 0 ? CarFlagNoRearAntiRoll : CarFlagNoFrontAntiRoll;
        if (!(car.flags & noBar))
            FloatRow(s, c, y += kRow,
                     GarageText("Anti Roll %.1f N/mm", double(a.antiRoll * 0.001f)), &a.antiRoll,
                     1000, 0, limits.antiRollHigh, FloatSliderThousandths, OnSetupChanged);
    }
}

// ---- page 4

void SteeringPage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    const Column& L = LeftColumn;
    float y = kPageTop;
    Header(L, y, "Front");
    // The car's own setups decide how far the lock may go: the slider ends at the largest lock
    // among them, and at 9 if none is higher. With setups of 30 and 36 degrees the end is 36.
    int lock = 9;
    for (const NamedCarSetup& named : car.setups) lock = std::max<int>(lock, named.setup.steerLock);
    ByteRow(s, L, y += kRow, GarageText("Maximum Lock %.1f\xB0", double(setup.steerLock)),
            &setup.steerLock, 9, lock, 9, float(lock), OnSetupChanged);
    ByteRow(s, L, y += kRow, GarageText("Parallel Steer %.0f%%", double(setup.parallelSteer)),
            &setup.parallelSteer, 0, 100, 0, 100, OnSetupChanged);
    // Goes from front to rear so that the front rows follow directly under the header drawn above;
    // that is why the loop adds a header just for axle 0.
    for (int axle = 1; axle >= 0; --axle) {
        if (!car.axles[axle].inUse) continue;
        CarAxleSetup& a = setup.axles[axle];
        if (axle == 0) Header(L, y += kRow, "Rear");
        const int kind = car.axles[axle].graphics.style1[0];
        if (axle == 1 && (kind == 0 || kind == 4)) {
            // Caster is stored in tenths of a degree and its range depends on the kind of front
            // suspension: 1.0 to 6.0 degrees for kind 4 and 4.0 to 24.0 for kind 0. Other kinds
            // get no row.
            const int lo = kind == 4 ? 10 : 40, hi = kind == 4 ? 60 : 240;
            ByteRow(s, L, y += kRow,
                    GarageText("Caster %.1f\xB0",
                               double(Shown(a.caster, lo, hi, float(lo) / 10, float(hi) / 10))),
                    &a.caster, lo, hi, float(lo) / 10, float(hi) / 10, OnSetupChanged);
        }
        // Toe is stored in steps of 0.1 degree with 9 as straight ahead: 12 is shown as +0.3. The
        // sum for 9 may come out a hair below zero, which Shown turns into a plain 0.
        ByteRow(s, L, y += kRow,
                GarageText("Toe In %+.1f\xB0", double(Shown(a.toe, 0, 18, -0.9f, 0.9f))), &a.toe, 0,
                18, -0.9f, 0.9f, OnSetupChanged);
    }
    // The steering wheel beside the rows, in the right column.
    const Column& R = RightColumn;
    y = kPageTop;
    // The value is the turn to one side in radians; multiplying by 360 / pi converts it to degrees
    // and doubles it for both sides, so 2 pi reads as 720 degrees.
    Label(R.left, R.right, y,
          GarageText("Car's steering wheel turns %.0f\xB0 (lock to lock)",
                     double(car.steerValues[0] * 360 / 3.1415927f)));
    // The controller's own setting, not the setup's: it always changes.
    if (Config.controlType == 1)
        FloatRow(s, R, y += kRow,
                 GarageText("Controller wheel turns %.0f\xB0", double(Controls.wheelTurn)),
                 &Controls.wheelTurn, 10, 90, 900, FloatSlider, nullptr);
}

// ---- page 5

void DifferentialRows(Screen* s, const Column& c, float& y, CarAxleSetup& a, bool singleLocking) {
    // y is taken by reference so that the caller goes on below whatever was added here: one row
    // for viscous, two for the clutch pack, none for the open and locked types.
    if (a.diffType == 2) {
        ByteRow(s, c, y += kRow, GarageText("Viscous Torque %.0f Nms/rad", double(a.viscousFactor)),
                &a.viscousFactor, 1, 20, 1, 20, OnSetupChanged);
    } else if (a.diffType == 3) {
        // A car with single locking gets one slider, on lockPower. Otherwise the same row shows
        // both values and is split, with power on the left and coast on the right.
        if (singleLocking)
            ByteRow(s, c, y += kRow, GarageText("Locking %.0f%%", double(a.lockPower)),
                    &a.lockPower, 10, 80, 10, 80, OnSetupChanged);
        else
            ByteRow(s, c, y += kRow,
                    GarageText("Locking (power / coast) %.0f%% / %.0f%%", double(a.lockPower),
                               double(a.lockCoast)),
                    &a.lockPower, 10, 80, 10, 80, OnSetupChanged, false, &a.lockCoast, true);
        // Preload is stored in tens of Nm: 25 is shown as 250, and the slider's 0..80 is labelled
        // 0..800.
        ByteRow(s, c, y += kRow, GarageText("Preload %.0f Nm", double(a.diffPreload * 10)),
                &a.diffPreload, 0, 80, 0, 800, OnSetupChanged);
    }
}

void FinalDrivePage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    const Column& L = LeftColumn;
    const bool single = car.flags & CarFlagSingleLocking;
    // Starts one row above the top because each section steps down before it draws; whichever
    // section comes first then lands on kPageTop.
    float y = kPageTop - kRow;
    for (int axle = 1; axle >= 0; --axle) {
        // An axle gets a section if it is in use and driven: bit 1 of the drive byte for the
        // front, bit 0 for the rear.
        if (!car.axles[axle].inUse || !(car.driveByte & (axle == 1 ? 2 : 1))) continue;
        CarAxleSetup& a = setup.axles[axle];
        Header(L, y += kRow, axle == 1 ? "Front" : "Rear");
        // OnDifferentialChoice receives one code for axle and direction together: 0 and 1 for the
        // rear, 2 and 3 for the front, 4 and 5 for the centre. The even code is the left arrow.
        const intptr_t down = axle == 1 ? 2 : 0;
        Selector(s, L, y += kRow, "", DiffNames[a.diffType & 3], down, down + 1,
                 OnDifferentialChoice);
        DifferentialRows(s, L, y, a, single);
    }
    // A centre differential exists just with four wheel drive. The setup may carry the viscous
    // flag on other cars, so the flag counts only when both axles are driven.
    const bool centreViscous = (car.driveByte & 3) == 3 && setup.centreViscousOn;
    if ((car.driveByte & 3) == 3) {
        Header(L, y += kRow, "Centre");
        Selector(s, L, y += kRow, "", setup.centreViscousOn ? "VISCOUS LSD" : "OPEN DIFF", 4, 5,
                 OnDifferentialChoice);
        if (centreViscous)
            ByteRow(s, L, y += kRow,
                    GarageText("Viscous Torque %.0f Nms/rad", double(setup.centreViscousFactor)),
                    &setup.centreViscousFactor, 1, 20, 1, 20, OnSetupChanged);
        ByteRow(s, L, y += kRow, GarageText("Front Torque Split %.0f%%", double(setup.frontSplit)),
                &setup.frontSplit, 5, 95, 5, 95, OnSetupChanged);
    }
    static const char* const Gears[7] = {"First", "Second", "Third",  "Fourth",
                                         "Fifth", "Sixth",  "Seventh"};
    const Column& R = RightColumn;
    y = kPageTop;
    // Two of the car's gears have no row here, so a count of 8 gives six rows. The upper end of 7
    // guards the Gears table, the lower one a count below 2.
    const int forward = std::clamp(car.gearCount - 2, 0, 7);
    for (int k = 0; k < forward; ++k, y += kRow) {
        Label(R.left, R.right - kControls, y,
              GarageText("%s %.3f", Gears[k], double(Ratio(setup.gears[k]))));
        WordControls(s, R.right - kControls, R.right, y, &setup.gears[k], true, 0, 65534,
                     OnSetupChanged);
    }
    // The loop has already moved y past the last gear; this adds half a row to set the final drive
    // apart, except with all seven gears or a viscous centre.
    if (forward < 7 && !centreViscous) y += kRow / 2;
    Label(R.left, R.right - kControls, y,
          GarageText("Final Drive Ratio %.3f", double(Ratio(setup.finalDrive))));
    WordControls(s, R.right - kControls, R.right, y, &setup.finalDrive, true, 0, 65534,
                 OnSetupChanged);
}

// ---- page 6

void PressureUnit(Screen*, intptr_t, intptr_t unit) {
    // Changes the unit of the extra line on TyresPage and nothing in the setup: pressures stay
    // stored in kPa. 0 is psi and 1 is bar.
    PlayerProfile.pressureDisplay = int(unit);
}

// The wheel's camber as it stands now, in degrees (the left wheel with side
// -1, the right with 1); 0 for a wheel the axle does not have.
float LiveCamber(const Car& car, int axle, float side) {
    // The two arrays are read side by side, so the loop stops at the shorter one.
    for (size_t i = 0; i < car.wheels.size() && i < car.wheelStates.size(); ++i) {
        if (car.wheels[i].axle != axle || car.wheelStates[i].sideSign != side) continue;
        // Rounding can carry the value slightly past 1, where asin would give NaN. The side then
        // sets the sign so that both wheels read alike: 0.05 gives about +2.87 degrees on the
        // left, and -0.05 gives the same on the right.
        const float sine = std::clamp(car.wheelStates[i].contactCosine, -1.0f, 1.0f);
        return std::asin(sine) * side * -180 / 3.1415927f + 0.0f; // never -0.00
    }
    return 0;
}

void TyresPage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    // With a symmetric setup just the left pressure and left camber get controls, although the
    // labels still show both sides; the right values are not written on this page.
    const bool symmetric = setup.flags & SetupSymmetric;
    // The index is capped at 6 to stay inside the names. The codes 4 and 5 tell OnTyreChoice that
    // the manufacturer is meant; 0 and 1 are the rear compound and 2 and 3 the front one.
    Selector(s, LeftColumn, kPageTop, "Manufacturer", TyreMakers[std::min<int>(setup.tyreFace, 6)],
             4, 5, OnTyreChoice);
    for (int axle = 1; axle >= 0; --axle) {
        if (!car.axles[axle].inUse) continue;
        const Column& c = axle == 1 ? LeftColumn : RightColumn;
        CarAxleSetup& a = setup.axles[axle];
        // The front column begins a row lower because the manufacturer selector already stands at
        // its top.
        float y = axle == 1 ? kPageTop + kRow : kPageTop;
        Header(c, y, axle == 1 ? "Front" : "Rear");
        const Compound& compound = Compounds[a.tyreType & 7];
        const intptr_t down = axle == 1 ? 2 : 0;
        Selector(s, c, y += kRow, "", compound.name, down, down + 1, OnTyreChoice);
        Label(c.left, c.right, y += kRow,
              GarageText("Optimum temperature %d\xB0", compound.optimum));
        int low = 0, high = 0;
        // The range is asked for each axle separately, since front and rear may differ, and goes
        // unchanged to both sides' controls.
        CarTyrePressureRange(car, axle, low, high);
        Label(c.left, c.right - kControls, y += kRow,
              GarageText("Pressure (L / R) %d kPa / %d kPa", a.pressureLeft, a.pressureRight));
        if (symmetric) {
            WordControls(s, c.right - kControls, c.right, y, &a.pressureLeft, false, low, high,
                         OnSetupChanged);
        } else {
            const float middle = c.right - kControls / 2;
            WordControls(s, c.right - kControls, middle, y, &a.pressureLeft, false, low, high,
                         OnSetupChanged);
            WordControls(s, middle, c.right, y, &a.pressureRight, false, low, high, OnSetupChanged);
        }
        // A second reading of the same kPa values, without controls: 200 kPa is 2.00 bar or 29.0
        // psi. Both branches take one row, so changing the unit does not move the camber rows.
        if (PlayerProfile.pressureDisplay == 1)
            Label(c.left, c.right, y += kRow,
                  GarageText("bar (L / R) %.2f bar / %.2f bar", a.pressureLeft / 100.0,
                             a.pressureRight / 100.0));
        else
            Label(c.left, c.right, y += kRow,
                  GarageText("psi (L / R) %.1f psi / %.1f psi", a.pressureLeft * 0.14498821,
                             a.pressureRight * 0.14498821));
        const int kind = car.axles[axle].graphics.style1[0];
        // The suspension kind selects the wording, and null means that this axle has no camber
        // setting and gets neither row. The text is used as a format, so each variant must take
        // exactly two floating-point values.
        const char* camber = kind == 3 || kind == 4 ? "Camber Adjust (L / R) %+.1f\xB0 / %+.1f\xB0"
                             : kind == 0 || kind == 1 || kind == 5
                                 ? "Camber (left / right) %+.1f\xB0 / %+.1f\xB0"
                                 : nullptr;
        if (camber) {
            // Stored 0..90 stands for -4.5 to +4.5 degrees in steps of 0.1, so 45 is upright and
            // 60 is +1.5. The second byte is passed even for a symmetric setup, where it merely
            // keeps the row unsplit.
            ByteRow(s, c, y += kRow,
                    GarageText(camber, double(Shown(a.camberLeft, 0, 90, -4.5f, 4.5f)),
                               double(Shown(a.camberRight, 0, 90, -4.5f, 4.5f))),
                    &a.camberLeft, 0, 90, -4.5f, 4.5f, OnSetupChanged, false, &a.camberRight,
                    !symmetric);
            // The row above is the setting; this one is read from the wheels of the preview car,
            // so the two can differ.
            Label(c.left, c.right, y += kRow,
                  GarageText("live (L / R) %+.2f\xB0 / %+.2f\xB0",
                             double(LiveCamber(car, axle, -1)), double(LiveCamber(car, axle, 1))));
        }
    }
    // The buttons stand under the rear column, whose longest list ends at 0.75. One more row would
    // still fit; two would run into them.
    const float y = 0.8f;
    PlainButton(s, 0.2f, 0.4f, y, 1, "symmetric", symmetric, OnSetupFlag);
    PlainButton(s, 0.4f, 0.6f, y, 0, "asymmetric", !symmetric, OnSetupFlag);
    PlainButton(s, 0.7f, 0.82f, y, 0, "[psi]", PlayerProfile.pressureDisplay == 0, PressureUnit);
    PlainButton(s, 0.82f, 0.95f, y, 1, "[bar]", PlayerProfile.pressureDisplay == 1, PressureUnit);
}

// ---- page 7

void DownforcePage(Screen* s, Car& car) {
    CarSetup& setup = Garage.editedSetup;
    const Column& L = LeftColumn;
    float y = kPageTop - kRow;
    if (car.aero[1].flags & 1)
        ByteRow(s, L, y += kRow, GarageText("Front Wing Angle %.0f\xB0", double(setup.frontWing)),
                &setup.frontWing, 0, 30, 0, 30, OnSetupChanged);
    if (car.aero[0].flags & 1)
        ByteRow(s, L, y += kRow, GarageText("Rear Wing Angle %.0f\xB0", double(setup.rearWing)),
                &setup.rearWing, 0, 30, 0, 30, OnSetupChanged);
    // The speed is no part of the setup, so the row has no callback: it writes testSpeed directly
    // and the forces below follow when they are next worked out.
    FloatRow(s, L, y += kRow, GarageText("Test speed %.1f m/s", double(testSpeed)), &testSpeed,
             0.1f, 0, 100, FloatSlider, nullptr);
    static const char* const Elements[4] = {"Rear Wing", "Front Wing", "Undertray", "Body"};
    const Column& R = RightColumn;
    // The lift and drag figures are forces per squared speed. At 40 m/s the factor is 1600, so a
    // figure of 0.5 gives 800 N.
    const float v2 = testSpeed * testSpeed;
    float ry = kPageTop - kRow;
    for (int i = 0; i < 4; ++i) {
        if (!(car.aero[i].flags & 1)) continue;
        Label(R.left, R.left + 0.25f, ry += kRow, Elements[i]);
        Label(R.left + 0.25f, R.left + 0.5f, ry,
              GarageText("L : %.0f N", double(v2 * car.aero[i].lift)));
        Label(R.left + 0.5f, R.right, ry, GarageText("D : %.0f N", double(v2 * car.aero[i].drag)));
    }
    Label(R.left, R.left + 0.25f, ry += kRow, "Total");
    // The totals are the car's own figures, not a sum of the rows above.
    Label(R.left + 0.25f, R.left + 0.5f, ry, GarageText("L : %.0f N", double(v2 * car.aeroLift)));
    Label(R.left + 0.5f, R.right, ry, GarageText("D : %.0f N", double(v2 * car.aeroDrag)));
    float rear = 0, front = 0;
    CarAxleDownforce(car, rear, front);
    // Without any downforce, or with two halves that cancel out, the sum is zero and the split is
    // given as 50 / 50. Rear 600 and front 400 give 60% rear.
    const float r = rear + front != 0 ? 100 * rear / (rear + front) : 50;
    Label(R.left, R.right, ry += kRow,
          GarageText("Downforce distribution : %.1f F  %.1f R", double(100 - r), double(r)));
}

// ---- page 8

void PassengersPage(Screen* s, Car& car) {
    const Column& L = LeftColumn;
    const uint8_t p = Garage.editedSetup.passengers;
    const bool front = (car.flags & CarFlagFrontSeat) && car.rearSeat.x > 0.2f;
    const bool rear = car.flags & CarFlagRearSeats;
    const bool middle = rear && car.rearSeat.x >= 0.35f;
    struct Seat {
        const char* name;
        int index;
        bool shown;
    };
    const Seat seats[4] = {{"front", 0, front},
                           {"rear left", 1, rear},
                           {"rear middle", 2, middle},
                           {"rear right", 3, rear}};
    float y = kPageTop - kRow;
    for (const Seat& seat : seats) {
        if (!seat.shown) continue;
        y += kRow;
        Label(L.left, L.left + 0.3f, y, seat.name);
        // Two bits per seat, from the lowest up: front, rear left, rear middle, rear right. The
        // byte 0x24 means a man at rear left and a woman in the rear middle, with the other two
        // seats empty. For the value 3 none of the buttons lights up.
        const int who = (p >> (seat.index * 2)) & 3;
        static const char* const Who[3] = {"none", "man", "woman"};
        for (int w = 0; w < 3; ++w) {
            const float x = L.left + 0.3f + 0.15f * float(w);
            // The code packs seat and person as seat x 4 + person: a woman in the rear middle is 2
            // x 4 + 2 = 10, from which the callback can recover both parts.
            PlainButton(s, x, x + 0.15f, y, seat.index * 4 + w, Who[w], who == w,
                        OnPassengerChoice);
        }
    }
}

} // namespace

// Draws nothing, not even the tabs, while no preview car is loaded, so the pages can take the car
// by reference without checking. TabBar has to run before the switch because it may replace a page
// this car lacks.
void DrawGaragePages(Screen* screen) {
    Car* car = Garage.car;
    if (!car) return;
    TabBar(screen, *car);
    switch (GaragePage) {
    case PageInfo:
        return InfoPage(screen, *car);
    case PageColours:
        return ColoursPage(screen);
    case PageBrakes:
        return BrakesPage(screen, *car);
    case PageSuspension:
        return SuspensionPage(screen, *car);
    case PageSteering:
        return SteeringPage(screen, *car);
    case PageFinalDrive:
        return FinalDrivePage(screen, *car);
    case PageTyres:
        return TyresPage(screen, *car);
    case PageDownforce:
        return DownforcePage(screen, *car);
    case PagePassengers:
        return PassengersPage(screen, *car);
    default:
        // Reached with a page number outside the enum. It resets the number, so the Info page
        // appears the next time this is called.
        GaragePage = PageInfo;
        return;
    }
}

int VoluntaryMassLimit(float carMass) {
    // A fifth of the car's mass, rounded to the nearest 10 kg: 743 kg gives 14.86, rounded to 15,
    // hence 150 kg.
    const int limit = 10 * int(std::lround(0.02f * carMass));
    // The limit is a multiple of ten here, so anything above 198 is 200 or more and becomes 200.
    // That keeps it within the byte that stores the added mass; a negative mass gives 0.
    return limit > 198 ? 200 : std::max(limit, 0);
}

// The format must take exactly one floating-point value, as the stored number is converted with
// Shown and passed as a double. A label longer than size is cut short but still terminated.
void FormatByteRowLabel(char* out, int size, const char* format, int stored, int lo, int hi,
                        float shownLo, float shownHi) {
    std::snprintf(out, size_t(size), format, double(Shown(stored, lo, hi, shownLo, shownHi)));
}

void FormatTyreChangeLabel(char* out, int size, int limit) {
    // Zero is tested first because it means a change at every stop rather than a threshold; 40
    // gives "Tyre change : if wear > 40%".
    if (limit == 0)
        std::snprintf(out, size_t(size), "Tyre change : always");
    else
        FormatByteRowLabel(out, size, "Tyre change : if wear > %.0f%%", limit, 0, 90, 0, 90);
}
