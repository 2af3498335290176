#pragma once
// The car object as its definition fills it: the values read from the car
// definition stream, the records the car owns (engine, built-in setups and
// colours, points and rods, wheels, axles, body object) and the values that
// applying a setup and the mass model derive from them. Units: metres, kg,
// N, radians; 16.16 fixed point where noted. Car axes: x right, y forward,
// z up; a point with y at or above 0 belongs to the front. Axle 0 is the rear
// axle, axle 1 the front.
//
// The car is itself the physics body that moves it (a PhysicsCar, kind 1):
// its contact points are the corners of the body hull, and `wheelStates`
// holds the simulated wheels beside the definition's per-wheel values in
// `wheels` (same order). The mass, centre of mass and inertia of the mass
// model live here and are what the body takes over each step.

#include "core/base/fixed_math.h"
#include "render/model/colour_config.h"
#include "render/model/object3d.h"
#include "render/model/object_hull.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_effects.h"
#include "vehicle/car_progress.h"
#include "vehicle/car_setup.h"
#include "vehicle/engine.h"
#include "vehicle/physics_set.h"
#include "vehicle/wheel.h"
#include "world/path_follower.h"

#include <cstdint>
#include <vector>

struct TaggedStream;

// Flags of a definition (Car::flags) with a known meaning.
constexpr uint32_t CarFlagNotOldModel = 1u << 0;
constexpr uint32_t CarFlagNoSideSwap = 1u << 1;
constexpr uint32_t CarFlagWeighSpare = 1u << 2;
constexpr uint32_t CarFlagDrawSpare = 1u << 3;
constexpr uint32_t CarFlagSameWheels = 1u << 4;
constexpr uint32_t CarFlagRimBuilder = 1u << 5;
constexpr uint32_t CarFlagTransverse = 1u << 6;
constexpr uint32_t CarFlagEngineSpin = 1u << 7;
constexpr uint32_t CarFlagFrontSeat = 1u << 8;
constexpr uint32_t CarFlagRods = 1u << 9;
constexpr uint32_t CarFlagRearSeats = 1u << 10;
constexpr uint32_t CarFlagRodsRight = 1u << 11;
constexpr uint32_t CarFlagRodsLeft = 1u << 12;
constexpr uint32_t CarFlagWingSlip = 1u << 13;
constexpr uint32_t CarFlagFrontAxleValue = 1u << 14;
constexpr uint32_t CarFlagNoFrontAntiRoll = 1u << 15;
constexpr uint32_t CarFlagNoRearAntiRoll = 1u << 16;
constexpr uint32_t CarFlagShiftLight = 1u << 18;
constexpr uint32_t CarFlagTankCapacity = 1u << 19;
constexpr uint32_t CarFlagHalfBump = 1u << 20;
constexpr uint32_t CarFlagOpenDiffs = 1u << 21;
constexpr uint32_t CarFlagSingleLocking = 1u << 22;
constexpr uint32_t CarFlagRoofDrag = 1u << 23;
constexpr uint32_t CarFlagBrakeBalanceLive = 1u << 28; ///< brake balance adjustable while driving
constexpr uint32_t CarFlagAntiRollLive = 1u << 29;     ///< anti-roll bars adjustable while driving
constexpr uint32_t CarFlagPitLimiter = 1u << 30;
constexpr uint32_t CarFlagSecondWord = 1u << 31;
constexpr uint32_t CarFlag2Abs = 1u << 0; ///< the car has anti-lock brakes
constexpr uint32_t CarFlag2LightsConverted = 1u << 24;

// Limits of the counts a definition may hold; a larger count is refused.
constexpr int CarMaxSetups = 32;
constexpr int CarMaxColours = 32;
constexpr int CarMaxVariants = 16;
constexpr int CarMaxPoints = 512;
constexpr int CarMaxRods = 1024;
constexpr int CarMaxWheels = 8;
constexpr int CarMaxPartPairs = 256;
constexpr int CarMaxPartMaterials = 256;
constexpr int CarMaxSubParts = 64;
constexpr int CarDashSize = 144;
static_assert(CarDriveWheels == CarMaxWheels);

// Values every car shares (docs/car_definition_format.md gives the reasons).
constexpr float CarBodyContactStiffness = 200000; ///< N/m at each body contact point
constexpr float CarBodyContactDamping = 4000;     ///< N s/m at each body contact point
constexpr float CarBodyContactFriction = 0.6f;    ///< body sliding on the track
constexpr float CarBodyCrushDepth = 0.1f;         ///< m, body contact depth where crushing begins
constexpr float CarBodyCrushDamping = 100000;     ///< N s/m at each crushing body contact point
constexpr float CarSpringPreload = 0;             ///< N; springs rest at full extension

// One axle's wheel definition: the wheel graphics values and, in the slots
// the drawing does not use, the axle's suspension and tyre values.
struct WheelGraphicsDef {
    float tyreWidth, aspect, rimRadius, rimWidth; ///< m, sidewall / width, m, m
    uint8_t style1[4]; ///< [0] suspension type 0..5; [1..3] drawing styles
    float travel;      ///< full suspension travel, m
    float patchFactor; ///< contact patch length per metre of tyre deflection
    // Older streams: one float instead. [0] rim inset, mm; [1] rim shading,
    // tenths; [2] size of the dark patch under the tyre and [3] its offset
    // along the axle (signed), both in units of 66 / 65536 m.
    uint8_t style2[4];
    float halfTrack;     ///< m, wheel centre plane from the car's centre line
    float inclination;   ///< steering axis inclination, radians
    float meshOffset;    ///< rim and hub meshes along the wheel's axle, m
    float profileRadius; ///< crown radius of the tyre profile, m
    float skipped;
    float tyreStiffness;  ///< vertical stiffness of the tyre, N/m
    float contactDamping; ///< vertical damping of the tyre, N s/m
    float lowestRide;     ///< the ride height reduction of the lowest setting, m
};

// The toe angle (radians) of a setup's toe byte: 9 is none, steps of 0.1 degree.
inline float SetupToeAngle(uint8_t toe) {
    return (float(toe) - 9) * 0.005f * 3.14159265f / 9;
}

// Radius of the unloaded tyre.
inline float TyreRadius(const WheelGraphicsDef& g) {
    return g.rimRadius + g.aspect * g.tyreWidth;
}

struct CarPoint {
    FixedVector position; ///< 16.16 m, car axes
    float value;
    uint16_t marks; ///< bit 0: an end of a flagged rod
    uint8_t type;   ///< 0 body point; 1, 2, 3 suspension mount kinds
    uint8_t extra;
    float radius; ///< the thickest rod ending here, m
};

struct CarRod {
    int16_t first, second; ///< point indices; negative: not a rod of points
    float massPerMetre;    ///< 0.5..40 kg/m; 0 for rods flagged with bit 1
    float secondValue;
    float mass; ///< kg, from the last mass model pass 1
    int32_t flags;
    float radius;
};

struct CarBodyVariant {
    char name[12];
    uint32_t partMask;
};

// The car's sub-part list: value pairs, material records and sub-part index
// records. Read by the wheel drawing.
struct CarPartMaterial {
    RgbColour4 colour;
    char name[12];
};
struct CarPartList {
    std::vector<float> pairs; ///< two floats per pair
    uint16_t rows = 0, columns = 0;
    std::vector<CarPartMaterial> materials;
    uint8_t head[4] = {};
    std::vector<int32_t> records; ///< four indices per sub-part
};

struct AeroPoint {
    int32_t flags = 0; ///< bit 0 in use; bits 1, 2 wing slipstream marks
    float angle = 0;   ///< wing angle, radians
    float slipstream = 0;
    Vec3 position = {0, 0, 0};
    float liftFactor = 0, dragFactor = 0, baseDrag = 0; ///< from the definition
    float lift = 0, drag = 0;                           ///< with the wing angle
    Vec3 force = {0, 0, 0};                             ///< N, world, this step
    Vec3 separated = {0, 0, 0}; ///< vertical part kept apart (flag bits 1, 2)
};

struct CarLight {
    uint8_t rgba[4];
};

struct CarWheelSetup {
    Vec3 definition = {0, 0, 0}; ///< position read from the definition
    Vec3 position = {0, 0, 0};   ///< working position
    int axle = 0;                ///< 0 rear, 1 front
    int side = 0;                ///< +1 right, -1 left, 0 centre
    int index = 0;               ///< side-right + 2 x axle
    int driven = 0;
    int state = 0;           ///< 3: broken off
    float pressure = 0;      ///< Pa
    float tyreMass = 0;      ///< kg
    float tyreInertia = 0;   ///< kg m^2
    float airMass = 0;       ///< kg
    float suspensionRef = 0; ///< setup ride height reduction, m
    float toe = 0;           ///< radians
    float camber = 0;        ///< radians
    float travelRoom = 0;    ///< m
    float brakeTorque = 0;   ///< N·m
    float spring = 0, bump = 0, rebound = 0;
    float loadLimit[2] = {0, 0};
    FixedVector mounts[3] = {};
    int newTyres = 0;
};

struct CarAxle {
    WheelGraphicsDef graphics = {};
    int wheel[2] = {-1, -1}; ///< left, right wheel index
    int inUse = 0;
    int locked = 0; ///< a driven axle with a locked differential
    int tyreType = 0;
    float caster = 0; ///< radians
    float torqueFactor = 1;
    float lengthwise = 0; ///< y of its wheels
    float height = 0;     ///< z of its wheels
    float rimValue = 0;
    float airVolume = 0; ///< m^3
    float tyreValue[2] = {0, 0};
    FixedVector mounts[3] = {};
    WheelTyre tyre; ///< the tyre values the simulated wheels of this axle read
};

// The mass model's results and sums.
struct CarMass {
    float mass = 1200;
    Vec3 moment = {0, 0, 0};
    Vec3 centre = {0, 0, 0}; ///< centre of mass
    float inertia[9] = {};   ///< about the centre of mass, row by row
    float inverse[9] = {};
    float engineMass = 0, rodMass = 0, seatMass = 0, occupantMass = 0, wheelMass = 0;
    float unsprungMass = 0, emptyMass = 0;
    float sprungMass = 0;
    Vec3 sprungCentre = {0, 0, 0};
    Vec3 passenger[4] = {};    ///< positions of the passengers added
    Vec3 tankHalf = {0, 0, 0}; ///< half sizes of the fuel tank box
};

// Where a wheel looks for the ground and for walls in a step: the segment
// from its hub to the end of its contact probe below the tyre, and from its
// hub out to the end of its side probe (16.16 world positions, predicted
// pose; the segment runs from point - direction to point).
struct WheelProbe {
    FixedVector contactPoint{}, contactDirection{};
    FixedVector sidePoint{}, sideDirection{};
    uint8_t hasSide = 0;  ///< a wheel off the car's centre line
    uint8_t sideKind = 0; ///< 0 none, 1 contact, 2 material with flag bit 0
};

// The values the car step reads, rebuilt by ApplyCarHandicaps.
struct CarEffectiveMass {
    float mass = 0;
    Vec3 centre = {0, 0, 0};
    float sprungMass = 0;
    Vec3 sprungCentre = {0, 0, 0};
    float inertia[9] = {};
    int appliedMass = -1, appliedPosition = -1, appliedRestriction = -1;
};

// Everything a car holds apart from its physics body: what copying a car
// copies (the definition tools copy cars to try setups).
struct CarValues {
    // Definition values.
    uint32_t flags = 0, flags2 = 0;
    int classId = 0;
    int gearboxType = 1;
    uint8_t driveByte = 3;
    EngineModel engine;
    char engineName[32] = {}; ///< custom engine file in use, empty for the car's own
    std::vector<NamedCarSetup> setups;
    std::vector<ColourConfig> colours;
    std::vector<CarBodyVariant> variants;
    Vec3 enginePos = {0, 1.5f, 0}, driverSeat = {0, 0, 0}, rearSeat = {0, 0, 0};
    Vec3 tankPos = {0, -1.5f, 0};
    Vec3 extraMassPos = {0, 0, 0};
    float extraMass = 0;
    Vec3 sparePos = {0, 0, 0};
    float spareValue = 0;
    float steerValues[3] = {0, 0, 0};
    float frontAxleValue = 0;
    float tankCapacity = 0; ///< litres
    float shiftTimes[3] = {0, 0, 0};
    int32_t tractionControl = 0;
    uint8_t dashKind = 0, dashLength = 0, dashExtra[2] = {};
    uint8_t dash[CarDashSize] = {};
    char carCode[4] = {};
    uint8_t pitAdjust[8] = {};
    int32_t forwardGears = 7;
    float gearValue = 0;
    char animationSet[8] = {};
    CarLight lights[8] = {};
    char modelCode[4] = {};
    std::vector<CarPoint> points;
    std::vector<CarRod> rods;
    std::vector<CarWheelSetup> wheels;
    std::vector<CarWheel> wheelStates; ///< the simulated wheels, in the order of `wheels`
    CarAxle axles[2];
    uint8_t wheelModel[4] = {};
    Object3D wheelObject;
    Object3D bodyObject;
    PhysicsHull hull;
    CarPartList parts;
    AeroPoint aero[4];

    // Choices made while reading.
    int sideSwap = 0;
    int driverModel = -1;
    char numberPlate[8] = {};
    int setupIndex = 0;
    int colourIndex = 0;
    int32_t skinDate = 0;
    // The driver's helmet skin (empty or "DEFAULT": the plain paint) and the
    // skin's time stamp in minutes, from the player's information.
    char helmetSkin[16] = {};
    uint32_t helmetMinutes = 0;
    CarSetup setup = {};      ///< the setup in use
    ColourConfig colour = {}; ///< the colours in use

    // Derived by applying the setup.
    float gearRatio[8] = {}; ///< [1..7] forward gears
    float finalDrive = 0;
    int gearCount = 9; ///< reverse, neutral and forward gears
    int openRoof = 0;
    int kart = 0;
    float torqueSplit = 0.5f;
    float driveFactor = 0.85f;
    int drivenWheels = 0;
    float steerInertia = 0;
    float steerSpring = 0, steerDamping = 0, steerGain = 0;
    float wheelbase = 0;
    float aeroDrag = 0, aeroLift = 0, aeroDragFactors = 0, aeroLiftFactors = 0;
    float resistance[2] = {0, 0};
    float bodyHalfWidth = 0; ///< largest sideways extent of the body hull, m
    float lowestContact = 0, rideReference = 0;
    float brakeFront = 0, brakeRear = 0;
    float engineSpin[3] = {0, 0, 0};
    float topSpeed = 0;
    float tyreRatio = 1;
    uint16_t helpWords[5] = {};
    uint32_t dashLights = 0;
    CarMass massModel;
    CarEffectiveMass effective;

    // Running state kept by this object.
    Vec3 angularVelocity{};    ///< rad/s, world; the last sub-step's
    uint8_t stopped = 0;       ///< below 0.6 m/s until it reaches 1.0 m/s again
    uint8_t startCounter = 0;  ///< steps since the last reset, up to 100
    uint8_t halted = 0;        ///< stopped for leaving the track area
    uint8_t singleStep = 0;    ///< one 10 ms sub-step (a driverless car)
    uint8_t previewCar = 0;    ///< built by a screen for display; wheels not simulated
    uint8_t damageRefresh = 0; ///< the damage table changed: rebuild the shape
    // The damage table (vehicle/car_damage.h) and the body object's undamaged
    // shape (16.16, each object's offset and then its points, taken when the
    // shape is first restored; emptied when the body object is set).
    DamagePoint damagePoints[MaxDamagePoints] = {};
    int damageCount = 0;
    // A body point's impact is marked as taken (its spare flag): kept by the
    // impact damage pass, which clears the marks of points no longer touching.
    uint8_t impactMarks = 0;
    std::vector<FixedVector> bodyBackup;
    uint8_t recentlyReset = 0;
    uint8_t idleMarker = 0;
    uint8_t skipWheels = 0; ///< a resting car leaves its tyres alone
    // Which eighth of the road's width the car is in, 0..7 from the left
    // limit; kept by the race rules (0 until they place the car on a path).
    uint8_t roadBand = 0;
    uint8_t gearChanges = 0; ///< counts gear changes for the car sound
    int8_t ghostState = 0;   ///< -1 frozen, 0 normal, 1 no state for 150 steps
    // Driven on another computer: the race view drew it within the
    // multiplayer draw distance since its last state, which makes it solid at
    // the next one under the speed-up option. Set by the drawing, cleared by
    // the position packets that read it.
    uint8_t withinDrawDistance = 0;
    uint8_t drivingState = 0;   ///< 2 driven here, 0 driverless; set by CarResetState
    uint32_t lastStateStep = 0; ///< step count when the last car state arrived
    // A preview car's real time and the time stepped, ms (CarCatchUp).
    uint32_t previewAccount = 0, previewSimulated = 0;
    float ghostSeconds = 0; ///< since the last car state, once a ghost
    uint32_t stopStep = 0, raceStopStep = 0;
    int32_t msCountdown = 0; ///< ms, for the race display
    FixedVector resetPosition{};
    WheelProbe probes[CarMaxWheels];
    Vec3 fuelSprungCentre{}; ///< sprung centre of mass with the fuel, body frame
    float sprungMassFuel = 0;
    Vec3 aeroForce{}, aeroTorque{}; ///< this step's totals, world
    Vec3 smoothedForce{}, smoothedAcceleration{}, accelerationG{};
    float airSpeed = 0;        ///< at aerodynamic point 3, m/s
    float fuelUsed = 0;        ///< litres in the last step
    int32_t distanceMoved = 0; ///< 16.16, the last step
    float engineLimiter = 1;   ///< the rev limiter's factor of this step
    float odometer = 0;        ///< m driven
    uint16_t controls[CarControlWordCount] = {};
    int tcOff = 0;
    float fuel = 0; ///< litres
    uint8_t pendingPit[2] = {255, 255};
    int wrongWay[2] = {0, 0};
    uint32_t status = 0;
    char statusText[2][32] = {};
    CarDriverState driver;
};

// The car: its values and the rigid body (kind 1) the world step moves. The
// base's `radius` is the farthest hull point from the origin and its
// `driverless` says the car is moved by another computer's states. The
// definition's points are `points` (CarValues); the body's contact points
// are `PhysicsObject::points`.
struct CarGraphics;

struct Car : public PhysicsCar, public CarValues {
    using CarValues::points;

    Car() = default;
    ~Car() override = default;
    // A copy takes the values only; its body starts cleared, with no contact
    // points, until the copy is set up and placed itself.
    Car(const Car& other) : PhysicsCar(), CarValues(other) {}
    Car& operator=(const Car& other) {
        CarValues::operator=(other);
        return *this;
    }

    // The number plate slot (render/model/plate_slots.h) the car holds, -1 none;
    // taken by the definition reader, given back by DestroyCar, never copied.
    int plateSlot = -1;

    // What the drawing built for the car (its own record, opaque here); made
    // on the car's first drawing, freed by DestroyCar through
    // CarHooks.freeGraphics. Never copied.
    CarGraphics* graphics = nullptr;

    // The race slot the car was last found in, -1 none: a guess that spares
    // the slot lookup its scan, always checked against the slot's car before
    // it is taken. Set by the lookup itself; never copied.
    mutable int raceSlotGuess = -1;

    // Its race: progress and timing, and its place along the track path.
    // Never copied.
    CarRaceProgress progress;
    PathFollower follower;
    // The tyre marks and smoke each wheel is laying. Never copied.
    WheelTrail trails[CarMaxWheels];

    // The body's operations (car_contact.cpp, car_step.cpp).
    void CollideShape(const TrackObject* shape, int high, int positiveY, int rest) override;
    void CollideObject(PhysicsObject* other, const FixedVector& offset) override;
    void CollideGround() override;
    void FinishCollisions() override;
    void Step(float dt, float gravity) override;
    void PrepareStep(float dt) override;
    void Integrate() override;
    void RestingStep() override;
    int32_t ControlActivity() const override;
    uint16_t IgnitionRequest() const override;
};

constexpr const char* CarDefinitionMagic = "TVNCAR";
constexpr int CarDefinitionVersion = 252;

// Services of the program that the car code calls. Program lifetime: filled
// once at start-up (core/program/services.cpp).
struct CarServices {
    // The loaded 3D object of a car model by its two-letter code (case
    // matters), or null. Null entry: no built-in objects.
    const Object3D* (*findBuiltInObject)(const char* modelCode) = nullptr;
    // Frees what the drawing built for a car. Null entry: cars are never drawn.
    void (*freeGraphics)(CarGraphics* graphics) = nullptr;
};
extern CarServices CarHooks;

// The code of the last car whose engine was loaded (its four bytes).
// Program lifetime.
extern uint32_t LastLoadedCarCode;

// Lifecycle.
Car* ConstructCar();
void DestroyCar(Car* car); // null is allowed
void CarResetState(Car& car);
// Repairs the engine (when asked) and every wheel's suspension, gives new
// tyres to the wheels whose tyres count as worn out at wearPercent (0: all)
// and takes the suspension rates and toe from the setup again; the body
// takes its undamaged shape and the damage table is emptied.
void CarRepairBody(Car& car, int wearPercent, bool repairEngine);
void CarSetFuelPercent(Car& car, int percent);
bool CarHasAccessoryControls(const Car& car);
void CarClearPendingPitFlags(Car& car);
void CarClearWrongWay(Car& car);
void CarClearStatus(Car& car);

// The choices a definition is read with.
struct CarReadOptions {
    int options = 0;      ///< bit 0: the driver-side swap
    int driverModel = -1; ///< driver body model, -1 none
    int setupChoice = 0;  ///< -1: setupRecord; else a built-in setup
    const CarSetup* setupRecord = nullptr;
    int colourChoice = 0; ///< -1: colourRecord; else a built-in colour configuration
    const ColourConfig* colourRecord = nullptr;
    int32_t skinDate = 0;
    const char* numberPlate = nullptr; ///< 8 bytes, or null
    int definitionOnly = 0;            ///< stop after the pit adjustment bytes
};

// Reads a definition stream of the given version into a constructed car and
// finishes it (engine, setup and colours, body object, setup applied). 1, or
// 0 for a class, gearbox, count or record that is out of range or data that
// runs out; the caller then destroys the car.
int ReadCarDefinition(Car& car, TaggedStream& s, int version, const CarReadOptions& options);
// Writes the definition values of the car in the newest layout (the body
// object is not part of the stream; the wheel object is).
void WriteCarDefinition(const Car& car, TaggedStream& s);
// "data\veh\<code>.veh" read with the options (by default the first
// built-in setup and colours, no number plate); null when the file does not
// open or cannot be read.
Car* CreateCarFromFile(const char* carCode, const CarReadOptions& options = {});
// Writes "data\veh\<code>.veh" whole; false when it cannot be written.
bool SaveCarDefinition(const Car& car, const char* path);
int ReadCarPoints(Car& car, TaggedStream& s);
void CarLoadEngine(Car& car);

// Mass model (pass 1: mass and first moments; pass 2: inertia).
struct MassBox {
    float mass;
    Vec3 centre;
    Vec3 half;
};
void ComputeCarMass(Car& car, int pass);
void AddMassBox(Car& car, const MassBox& box, int pass);
void AddMassRod(Car& car, const FixedVector& from, const FixedVector& to, CarRod& rod, int pass);
void AddSeat(Car& car, float x, float y, float z, float halfWidth, int pass);
void AddOccupant(Car& car, float x, float y, float z, int pass);
// The passengers the setup seats beside and behind the driver (none without
// a driver): bit k set for slot k (front, rear left, rear middle, rear
// right), at[k] its seat point in the car (m).
unsigned CarPassengerSlots(const Car& car, Vec3 at[4]);
// Adds a point mass m at c (relative to the reference point) to the inertia
// tensor I (row by row); a negative m moves the tensor to the centre of mass.
void AddParallelAxis(float* I, float m, const Vec3& c);
void CarAxleDownforce(const Car& car, float& first, float& second);
void CarAxleRollStiffness(const Car& car, float& first, float& second);
void CarSuspensionMountPoints(Car& car);

// Applying the setup in use.
void ApplyCarSetup(Car& car, int keepMass);
void CarTyreTypeRange(const Car& car, int& lowest, int& highest);
void CarTyrePressureRange(const Car& car, int axle, int& lowest, int& highest);
void CarRideHeightRange(const Car& car, int axle, float& lowest, float& highest);
float CarFullLoad(const Car& car);
void CarBrakeTorqueRange(const Car& car, float& lowest, float& highest);
struct CarSuspensionLimits {
    float springLow, springHigh, damperLow, damperHigh, antiRollHigh;
};
CarSuspensionLimits CarSuspensionRanges(const Car& car);
void ApplyBrakeBalance(Car& car);
void CarMarkAxleTyresChanged(Car& car, int axle);
void ApplyCarHandicaps(Car& car);
uint32_t CarDashLightFlags(const Car& car);

// The host's smallest added mass (kg) and intake restriction (percent) per
// car, in car table order. Session lifetime: zero (no handicaps) until the
// host's handicap settings fill it.
extern uint8_t HostMinimumHandicaps[20][2];
