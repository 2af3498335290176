// The 20 default cars. Each is made of a few numbers per car (class, drive,
// size, tyres, springs, gearing, target mass) from which the definition is
// built: mass positions, a frame of rods, suspension mount points, wheels,
// two built-in setups and two colour schemes. The frame and the fixed masses
// come from the program's mass model; a block of extra mass in the middle of
// the body brings the empty car to its target mass.
#include "cars.h"

#include "car_dashboards.h"
#include "car_models.h"
#include "model_builder.h"

#include "core/base/car_table.h"
#include "core/base/tagged_stream.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum Kind { Road, Race, Formula, Bike };

// Driver aids a car is fitted with.
enum Aid { NoAids = 0, Abs = 1, Traction = 2 };

struct CarSpec {
    const char* code;
    const char* model;
    int classId;
    Kind kind;
    int drive;                        ///< 1 rear, 2 front, 3 all
    bool rearSeats;                   ///< a four-seater
    float mass;                       ///< empty mass with wheels, kg
    float frontShare;                 ///< of the empty car's weight, on the front axle
    float length;                     ///< of the model: the wheels stand at +-0.3 length
    float halfWidth;                  ///< of the model
    float engineY;                    ///< engine position along the car, m
    float tyreWidth[2], rimRadius[2]; ///< rear, front; m
    float aspect;
    uint8_t tyreType; ///< compound: 1 a slick, 4 the sporty road tyre, 5 the plain one
    int forwardGears;
    const float* ratios; ///< gears 1..7
    float tank;          ///< litres
    float rearWingLift;  ///< 0: no rear wing
    float frontWingLift; ///< 0: no front wing
    float bodyDrag;      ///< 0.5 rho Cd A, kg/m
    int aids;            ///< Aid bits
};

// Suspension and tyre values of each kind: rear, front where they differ.
struct KindValues {
    int suspension[2];
    float travel;
    float spring[2], bump, rebound, antiRoll[2];
    uint8_t brakeBalance, steerLock;
    uint16_t pressure; ///< kPa
    uint8_t caster[2];
    float profileRadius;
    float centreHeight; ///< m above the ground, of the empty car's centre of mass
};

// clang-format off
const KindValues Kinds[4] = {
    // road: struts in front, a twist beam behind; road tyres
    {{1, 3}, 0.20f, {22000, 25000}, 2400, 3300, {0, 1500}, 68, 35, 220, {0, 0}, 0.30f, 0.52f},
    // race: double wishbones, slicks
    {{4, 4}, 0.12f, {80000, 90000}, 5000, 7000, {30000, 35000}, 62, 25, 170, {0, 40}, 1.0f, 0.42f},
    // single-seater: pushrod wishbones, slicks
    {{4, 4}, 0.08f, {60000, 55000}, 3500, 4500, {30000, 40000}, 58, 20, 140, {0, 40}, 1.2f, 0.28f},
    // two-wheeler: swing arm behind, telescopic fork in front
    {{5, 4}, 0.15f, {24000, 16000}, 1200, 1800, {0, 0}, 60, 30, 230, {0, 60}, 0.08f, 0.62f},
};
// clang-format on

constexpr float R5[7] = {3.25f, 1.90f, 1.30f, 1.00f, 0.80f, 0.80f, 0.80f};
constexpr float R6[7] = {3.00f, 2.00f, 1.50f, 1.20f, 1.00f, 0.85f, 0.85f};
constexpr float RaceR6[7] = {3.10f, 2.20f, 1.70f, 1.36f, 1.12f, 0.95f, 0.95f};
constexpr float BikeR6[7] = {2.60f, 1.90f, 1.50f, 1.25f, 1.10f, 1.00f, 1.00f};
constexpr float FormulaR6[7] = {2.80f, 2.10f, 1.70f, 1.45f, 1.27f, 1.13f, 1.13f};

// clang-format off
const CarSpec Specs[CarCount] = {
    // code  model class      kind   drv rear  mass  front  length hw     engineY  tyre width (r, f)  rim radius (r, f)  aspect tyre gears ratios   tank  wings (r, f)  drag   aids
    {"KPN", "KP", ClassSaloon,  Road,    2, true,  930,  0.61f, 3.70f, 0.81f, 1.25f,  {0.175f, 0.175f}, {0.178f, 0.178f}, 0.65f, 5, 5, R5,     45, 0,     0,     0.41f, Abs},
    {"KDN", "KD", ClassSaloon,  Road,    2, true,  1050, 0.61f, 4.00f, 0.85f, 1.35f,  {0.195f, 0.195f}, {0.190f, 0.190f}, 0.60f, 5, 5, R5,     50, 0,     0,     0.43f, Abs},
    {"KDW", "KD", ClassSaloon,  Road,    2, true,  1120, 0.62f, 4.00f, 0.85f, 1.35f,  {0.205f, 0.205f}, {0.203f, 0.203f}, 0.55f, 5, 5, R5,     50, 0,     0,     0.43f, Abs},
    {"DH4", "DH", ClassSaloon,  Road,    2, true,  1150, 0.60f, 4.30f, 0.85f, 1.40f,  {0.195f, 0.195f}, {0.190f, 0.190f}, 0.60f, 5, 5, R5,     55, 0,     0,     0.44f, Abs},
    {"PKE", "PK", ClassSaloon,  Road,    1, false, 780,  0.44f, 3.60f, 0.79f, -0.30f, {0.195f, 0.185f}, {0.190f, 0.190f}, 0.55f, 5, 5, R5,     40, 0,     0,     0.40f, Abs},
    {"YK4", "YK", ClassSaloon,  Road,    1, true,  1240, 0.53f, 4.50f, 0.87f, 1.00f,  {0.205f, 0.205f}, {0.203f, 0.203f}, 0.55f, 5, 5, R5,     60, 0,     0,     0.44f, Abs},
    {"YK6", "YK", ClassTouring, Road,    1, true,  1330, 0.53f, 4.50f, 0.87f, 1.00f,  {0.225f, 0.225f}, {0.216f, 0.216f}, 0.50f, 4, 6, R6,     65, 0,     0,     0.45f, Abs},
    {"SDW", "SD", ClassBike,    Bike,    1, false, 190,  0.50f, 2.30f, 0.30f, 0.00f,  {0.180f, 0.120f}, {0.216f, 0.216f}, 0.55f, 4, 6, BikeR6, 17, 0,     0,     0.22f, Traction},
    {"JP1", "JP", ClassSaloon,  Road,    2, true,  860,  0.62f, 3.50f, 0.78f, 1.20f,  {0.165f, 0.165f}, {0.178f, 0.178f}, 0.65f, 5, 5, R5,     40, 0,     0,     0.40f, Abs},
    {"DIV", "DI", ClassTouring, Road,    1, true,  1420, 0.52f, 4.35f, 0.90f, 0.90f,  {0.245f, 0.225f}, {0.229f, 0.229f}, 0.45f, 4, 6, R6,     70, 0,     0,     0.46f, Abs | Traction},
    {"PQ5", "PQ", ClassTouring, Road,    3, true,  1480, 0.58f, 4.40f, 0.88f, 1.15f,  {0.225f, 0.225f}, {0.216f, 0.216f}, 0.50f, 4, 6, R6,     70, 0,     0,     0.47f, Abs | Traction},
    {"PEK", "PE", ClassGT,      Race,    1, false, 920,  0.44f, 4.10f, 0.89f, -0.45f, {0.265f, 0.245f}, {0.229f, 0.229f}, 0.40f, 1, 6, RaceR6, 60, -1.2f, 0,     0.40f, Traction},
    {"KPD", "KP", ClassGT,      Race,    2, false, 880,  0.60f, 3.70f, 0.81f, 1.25f,  {0.225f, 0.225f}, {0.203f, 0.203f}, 0.45f, 1, 6, RaceR6, 50, 0,     0,     0.36f, NoAids},
    {"JPD", "JP", ClassGT,      Race,    2, false, 800,  0.60f, 3.50f, 0.78f, 1.20f,  {0.215f, 0.215f}, {0.203f, 0.203f}, 0.45f, 1, 6, RaceR6, 45, 0,     0,     0.35f, NoAids},
    {"PE8", "P8", ClassGT,      Race,    1, false, 1150, 0.48f, 4.30f, 0.95f, 0.60f,  {0.295f, 0.265f}, {0.241f, 0.241f}, 0.35f, 1, 6, RaceR6, 90, -1.5f, 0,     0.44f, Traction},
    {"PKD", "PK", ClassGT,      Race,    1, false, 720,  0.44f, 3.60f, 0.79f, -0.30f, {0.235f, 0.215f}, {0.203f, 0.203f}, 0.45f, 1, 6, RaceR6, 45, 0,     0,     0.34f, Traction},
    {"KDD", "KD", ClassGT,      Race,    2, false, 1000, 0.60f, 4.00f, 0.85f, 1.35f,  {0.245f, 0.245f}, {0.216f, 0.216f}, 0.40f, 1, 6, RaceR6, 60, 0,     0,     0.38f, NoAids},
    {"PQD", "PQ", ClassGT,      Race,    3, false, 1250, 0.55f, 4.40f, 0.88f, 1.15f,  {0.255f, 0.255f}, {0.229f, 0.229f}, 0.40f, 1, 6, RaceR6, 80, 0,     0,     0.42f, NoAids},
    {"HP1", "P1", ClassFormula, Formula, 1, false, 550,  0.42f, 4.30f, 0.42f, -0.70f, {0.330f, 0.250f}, {0.165f, 0.165f}, 0.50f, 1, 6, FormulaR6, 60, -1.6f, -1.3f, 0.40f, NoAids},
    {"PHS", "PH", ClassGT,      Race,    1, false, 900,  0.40f, 4.60f, 0.98f, -0.70f, {0.310f, 0.280f}, {0.229f, 0.229f}, 0.35f, 1, 6, RaceR6, 75, -1.8f, 0,     0.45f, Traction},
};
// clang-format on

uint16_t RatioWord(float ratio) {
    return uint16_t(std::lround((ratio - 0.5f) * 65535 / 7));
}

float TyreRadiusOf(const CarSpec& c, int axle) {
    return c.rimRadius[axle] + c.aspect * c.tyreWidth[axle];
}

float HalfTrack(const CarSpec& c) {
    if (c.kind == Bike) return 0;
    return c.kind == Formula ? c.halfWidth + 0.38f : c.halfWidth - 0.06f;
}

CarSetup MakeSetup(const CarSpec& c, bool second) {
    const KindValues& k = Kinds[c.kind];
    CarSetup st{};
    st.flags = SetupSymmetric | SetupNewStyle;
    // The aids a car has are switched on in its built-in setups.
    if (c.aids & Traction) st.flags |= SetupTractionControl;
    if (c.aids & Abs) st.flags |= SetupAbs;
    st.massPosition = 50;
    st.rearWing = c.rearWingLift ? (second ? 6 : 10) : 0;
    st.frontWing = c.frontWingLift ? (second ? 5 : 8) : 0;
    st.steerLock = k.steerLock;
    st.parallelSteer = 50;
    st.brakeBalance = k.brakeBalance;
    st.centreViscousOn = c.drive == 3;
    st.centreViscousFactor = 5;
    st.frontSplit = c.drive == 3 ? 40 : 50;
    for (int i = 0; i < 7; ++i) st.gears[i] = RatioWord(c.ratios[i]);
    st.finalDrive = RatioWord(3.5f); // geared for the top speed by BalanceMass
    st.tcSlip = 50;
    st.tcMinSpeed = c.kind == Bike ? 5 : 8; // a two-wheeler's rear tyre is held from walking pace
    for (int axle = 0; axle < 2; ++axle) {
        CarAxleSetup& a = st.axles[axle];
        float stiffer = second ? 1.15f : 1.0f;
        // Springs of road and race cars follow the car's mass.
        float springScale = c.kind == Road || c.kind == Race ? c.mass / 1000 : 1.0f;
        a.rideHeight = second ? 0.02f : 0;
        a.spring = std::round(k.spring[axle] * stiffer * springScale);
        a.bump = k.bump * stiffer;
        a.rebound = k.rebound * stiffer;
        a.antiRoll = k.antiRoll[axle] * stiffer;
        a.toe = axle == 1 ? 9 : 10;
        a.caster = k.caster[axle];
        a.tyreType = c.tyreType;
        a.camberLeft = a.camberRight = uint8_t(c.kind == Road ? 40 : c.kind == Bike ? 45 : 30);
        a.diffPreload = 6;
        bool drivenAxle = c.drive & (1 << axle);
        a.diffType = drivenAxle ? (c.kind == Road ? 0 : 3) : 0;
        a.viscousFactor = 5;
        a.lockPower = 40;
        a.lockCoast = 20;
        a.pressureLeft = a.pressureRight = k.pressure;
    }
    return st;
}

// Without a seed the skin shows its own paint: mid grey, which the doubled
// texture blend gives back unchanged, and light grey wheels. A seed tints the
// body and wheels.
ColourConfig MakeColours(const char* name, int seed) {
    ColourConfig c{};
    snprintf(c.name, sizeof c.name, "%s", name);
    if (seed < 0) {
        for (int i = 0; i < 8; ++i) c.colours[i] = {128, 128, 128, 0};
        c.colours[4] = {150, 150, 150, 0};
        return c;
    }
    for (int i = 0; i < 8; ++i) {
        int v = (seed * 37 + i * 53) % 150 + 10;
        c.colours[i] = {uint8_t(v), uint8_t((v * 3 + 40) % 150 + 10), uint8_t((v * 7) % 150 + 10),
                        0};
    }
    return c;
}

FixedVector At(float x, float y, float z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

// The body frame: sills, roof or cockpit rails, pillars and cross members,
// all mirrored at x = 0; and the suspension mounts of both axles.
void AddFrame(Car& car, const CarSpec& c) {
    float half = c.length / 2 - 0.2f, w = std::max(c.halfWidth - 0.15f, 0.2f);
    float low = 0.25f, high = c.kind == Road ? 1.10f : 0.75f;
    if (c.kind == Bike) w = 0.15f, high = 0.7f;
    const FixedVector corners[8] = {
        At(w, half, low),         At(w, -half, low),         At(w, half, 0.6f), At(w, -half, 0.7f),
        At(w * 0.8f, 0.3f, high), At(w * 0.8f, -0.9f, high), At(w, 0.3f, low),  At(w, -0.9f, low)};
    for (const FixedVector& p : corners) car.points.push_back({p, 0, 0, 0, 0, 0});
    const int16_t rods[][2] = {{0, 6}, {6, 7}, {7, 1}, {2, 3}, {6, 4}, {7, 5}, {4, 5},
                               {0, 0}, {1, 1}, {4, 4}, {5, 5}, {0, 2}, {1, 3}};
    float perMetre = c.kind == Road ? 16 : c.kind == Bike ? 6 : 14;
    for (const auto& r : rods) car.rods.push_back({r[0], r[1], perMetre, 0, 0, 0, 0});
    for (int axle = 0; axle < 2; ++axle) {
        float y = (axle ? 0.3f : -0.3f) * c.length;
        float x = std::max(HalfTrack(c) - 0.35f, 0.1f);
        float r = TyreRadiusOf(c, axle);
        // A strut's top mount stands nearly above the wheel (the strut sets the
        // wheel's camber); a wishbone's upper arm pivots inboard.
        float top = Kinds[c.kind].suspension[axle] == 3 ? HalfTrack(c) - 0.03f : x;
        car.points.push_back({At(top, y, r + 0.20f), 0, 0, 1, 0, 0});
        car.points.push_back({At(x, y, r - 0.12f), 0, 0, 2, 0, 0});
        car.points.push_back({At(x, y + 0.1f, r - 0.05f), 0, 0, 3, 0, 0});
    }
    // A single-seater's wishbones stand in the open: drawn in races from the
    // mounts to the uprights (rear -1 lower end, -2 upper; front -3, -4),
    // massless (the wheels carry the suspension's mass).
    if (c.kind != Formula) return;
    const int16_t arms[][2] = {{8, -2}, {9, -1}, {10, -1}, {11, -4}, {12, -3}, {13, -3}};
    for (const auto& a : arms) car.rods.push_back({a[0], a[1], 4, 0, 0, 1, 0});
}

void AddWheels(Car& car, const CarSpec& c) {
    const KindValues& k = Kinds[c.kind];
    for (int axle = 0; axle < 2; ++axle) {
        float y = (axle ? 0.3f : -0.3f) * c.length, r = TyreRadiusOf(c, axle);
        if (c.kind == Bike) {
            car.wheels.push_back({});
            car.wheels.back().definition = {0, y, r};
        } else {
            for (float side : {-1.0f, 1.0f}) {
                car.wheels.push_back({});
                car.wheels.back().definition = {side * HalfTrack(c), y, r};
            }
        }
        WheelGraphicsDef& g = car.axles[axle].graphics;
        g.tyreWidth = c.tyreWidth[axle];
        g.aspect = c.aspect;
        g.rimRadius = c.rimRadius[axle];
        g.rimWidth = c.tyreWidth[axle] * 0.9f;
        g.style1[0] = uint8_t(k.suspension[axle]);
        g.style1[1] = 2;
        g.travel = k.travel;
        g.patchFactor = 2.83f;
        g.style2[0] = 5;
        g.style2[1] = 6;
        // The dark patch under each tyre: a square 1.4 tyre widths across
        // (units of 66 / 65536 m), centred under the tyre.
        g.style2[2] = uint8_t(std::min(255.0f, std::round(0.7f * g.tyreWidth * 65536 / 66)));
        g.style2[3] = 0;
        g.halfTrack = HalfTrack(c);
        g.inclination = c.kind == Bike ? 0 : 0.14f;
        g.meshOffset = 0;
        g.profileRadius = k.profileRadius;
        g.contactDamping = 300;
        g.lowestRide = 0.05f;
    }
}

// A rim sector that the wheel drawing turns about the axle.
void MakeRimSector(Object3D& o) {
    ModelBuilder b(o, "rim", 1);
    int rim = b.AddSurface("M2rim", b.AddTexture("DEFAULT", true), 0.3f, 0.3f, 8, 54);
    b.Centre({-1, 0, 0});
    b.Use(rim, 0);
    b.SideTriangle(b.Point({0.01f, 0, 0}), b.Point({0.01f, 0.18f, 0.02f}),
                   b.Point({0.01f, 0.18f, -0.02f}));
    b.Finish();
}

void FillDefinition(Car& car, const CarSpec& c) {
    car.flags = CarFlagTankCapacity;
    if (c.kind == Road) car.flags |= CarFlagFrontSeat;
    if (c.rearSeats) car.flags |= CarFlagRearSeats;
    // Front-wheel drive cars and the two-wheeler carry their engines across
    // the frame: the crank's reaction pitches them instead of rolling them.
    if (c.drive == 2 || c.kind == Bike) car.flags |= CarFlagTransverse;
    if (c.kind == Race || c.kind == Formula) car.flags |= CarFlagShiftLight;
    car.classId = c.classId;
    car.gearboxType = CarNameTable[CarIndexFromShort(c.code)].gearbox;
    car.driveByte = uint8_t(c.drive);
    for (const char* name : {"Standard", "Sport"}) {
        NamedCarSetup named{};
        snprintf(named.name, sizeof named.name, "%s", name);
        named.setup = MakeSetup(c, car.setups.size() == 1);
        car.setups.push_back(named);
    }
    int seed = CarIndexFromShort(c.code);
    car.colours = {MakeColours("Standard", -1), MakeColours("Second", seed + 7)};
    car.variants.push_back({"NORMAL", 0xFFFFFFFFu});
    float z = c.kind == Formula ? 0.30f : 0.40f;
    car.enginePos = {0, c.engineY, z};
    const float seatY = DriverSeatY(c.model);
    car.driverSeat = c.kind == Road   ? Vec3{-0.37f, seatY, 0.30f}
                     : c.kind == Race ? Vec3{-0.35f, seatY, 0.25f}
                     : c.kind == Bike ? Vec3{0, -0.25f, 0.65f}
                                      : Vec3{0, seatY, 0.10f};
    car.rearSeat =
        c.rearSeats ? Vec3{0.40f, std::min(-1.05f, seatY - 0.75f), 0.32f} : Vec3{0, 0, 0};
    car.tankPos = {0, -0.3f * c.length + 0.25f, 0.30f};
    car.steerValues[0] = c.kind == Road ? 2.6f * 3.14159265f : 1.6f * 3.14159265f;
    // The steering wheel is modelled lying flat: tilted 65 degrees about the
    // car's first axis it faces the driver, leaning back a little.
    car.steerValues[1] = 65 * 3.14159265f / 180;
    car.steerValues[2] = 0;
    car.tankCapacity = c.tank;
    car.tractionControl = (c.aids & Traction) ? AidTractionControl : 0;
    if (c.aids & Abs) car.flags2 |= CarFlag2Abs;
    // Racing cars have a pit lane speed limiter.
    if (c.kind == Race || c.kind == Formula) car.flags |= CarFlagPitLimiter;
    FillCarDashboard(car, c.code);
    std::memcpy(car.carCode, c.code, 4);
    if (c.rearWingLift) car.pitAdjust[1] = 20;
    if (c.frontWingLift) car.pitAdjust[5] = 16;
    car.forwardGears = c.forwardGears;
    const uint8_t lights[8][4] = {{200, 20, 20, 0},   {250, 250, 235, 0}, {130, 14, 14, 0},
                                  {220, 130, 20, 0},  {220, 130, 20, 0},  {240, 40, 20, 0},
                                  {250, 250, 210, 0}, {240, 240, 240, 0}};
    for (int i = 0; i < 8; ++i) std::memcpy(car.lights[i].rgba, lights[i], 4);
    snprintf(car.modelCode, sizeof car.modelCode, "%s", c.model);
    AddFrame(car, c);
    AddWheels(car, c);
    car.wheelModel[0] = c.kind == Road ? 5 : 10;
    MakeRimSector(car.wheelObject);
    car.parts.pairs = {0.0f, 0.0f};
    car.aero[0].liftFactor = c.rearWingLift;
    car.aero[0].dragFactor = c.rearWingLift ? 0.35f : 0;
    car.aero[1].liftFactor = c.frontWingLift;
    car.aero[1].dragFactor = c.frontWingLift ? 0.25f : 0;
    car.aero[3].liftFactor = c.kind == Road ? 0.08f : -0.10f;
    car.aero[3].dragFactor = c.bodyDrag;
}

// The extra mass block (the body shell and everything the frame does not
// carry) brings the empty car to its target mass and, placed where it must
// be, to its weight distribution and centre-of-mass height (the occupants a
// chosen driver body adds come on top). The ride height, the brakes and the
// gearing follow from the finished car.
void BalanceMass(Car& car, const CarSpec& c) {
    Car probe = car;
    probe.setup = probe.setups[0].setup;
    probe.setupIndex = 0;
    char path[64];
    snprintf(path, sizeof path, "data\\engine\\%s_default.eng", c.code);
    LoadEngineFile(probe.engine, path);
    car.engine = probe.engine;
    ApplyCarSetup(probe, 0);
    const CarMass& bare = probe.massModel;
    car.extraMass = std::max(0.0f, c.mass - bare.emptyMass);
    float rear = probe.axles[0].lengthwise, front = probe.axles[1].lengthwise;
    Vec3 target = {0, rear + c.frontShare * (front - rear), Kinds[c.kind].centreHeight};
    float m = car.extraMass, total = bare.mass + m;
    car.extraMassPos = {0, 0.05f * c.length, 0.40f};
    if (m > 0) {
        float y = (target.y * total - bare.centre.y * bare.mass) / m;
        float z = (target.z * total - bare.centre.z * bare.mass) / m;
        car.extraMassPos.y = std::clamp(y, -0.45f * c.length, 0.45f * c.length);
        car.extraMassPos.z = std::clamp(z, 0.10f, 1.20f);
    }
    Car loaded = car;
    loaded.setup = loaded.setups[0].setup;
    loaded.setupIndex = 0;
    ApplyCarSetup(loaded, 0);
    // The springs carry no preload: the body hangs on them, lower than at
    // full extension by its weight over their rate. The wheels stand that
    // much lower in the definition, so that the car at rest sits on the
    // ground at its design height, its suspension at the design position.
    const CarMass& full = loaded.massModel;
    float onFront = (full.centre.y - rear) / (front - rear);
    for (CarWheelSetup& w : car.wheels) {
        int axle = w.definition.y > 0 ? 1 : 0;
        float share = axle ? onFront : 1 - onFront;
        int count = c.kind == Bike ? 1 : 2;
        float load = full.mass * 9.81f * share / float(count);
        w.definition.z = TyreRadiusOf(c, axle) - load / car.setups[0].setup.axles[axle].spring;
    }
    // Brakes that lock the wheels of the loaded car well before their limit.
    float low, high;
    CarBrakeTorqueRange(loaded, low, high);
    // Top gear reaches the rev limit at the top speed the car's power and
    // drag allow (the estimate of applying the setup): short of it on what
    // the tyres and the drivetrain lose, the car tops out on its drag just
    // below the estimate; the second setup is geared 5 % shorter.
    float top = c.ratios[c.forwardGears - 1];
    float radius = TyreRadiusOf(c, 0);
    float finalDrive = loaded.engine.revLimit * radius / (loaded.topSpeed * top);
    for (size_t i = 0; i < car.setups.size(); ++i) {
        car.setups[i].setup.brakeTorque = std::round(high * (i ? 0.8f : 0.7f));
        car.setups[i].setup.finalDrive = RatioWord(finalDrive * (i ? 1.05f : 1.0f));
    }
}

const Object3D* LoadedModel(const char* code) {
    static Object3D models[CarModelCount];
    static bool loaded[CarModelCount];
    for (int i = 0; i < CarModelCount; ++i) {
        if (std::strcmp(CarModelCodes[i], code) != 0) continue;
        if (!loaded[i]) {
            InitObject3D(&models[i]);
            std::string path = std::string("data\\veh\\") + code + ".vob";
            loaded[i] = LoadObjectFile(&models[i], nullptr, path.c_str(), 1, code) == 1;
        }
        return loaded[i] ? &models[i] : nullptr;
    }
    return nullptr;
}

} // namespace

bool WriteDefaultCars() {
    if (!CarHooks.findBuiltInObject) CarHooks.findBuiltInObject = LoadedModel;
    for (const CarSpec& spec : Specs) {
        Car* car = ConstructCar();
        FillDefinition(*car, spec);
        BalanceMass(*car, spec);
        std::string path = std::string("data\\veh\\") + spec.code + ".veh";
        bool ok = SaveCarDefinition(*car, path.c_str());
        DestroyCar(car);
        Car* check = ok ? CreateCarFromFile(spec.code) : nullptr;
        if (!check) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
        DestroyCar(check);
    }
    return true;
}

const char* CarModelOfCode(const char* code) {
    for (const CarSpec& c : Specs)
        if (std::strcmp(c.code, code) == 0) return c.model;
    return "";
}
