/*
 * Gives the car tests a known car made by hand: one function fills in its fields, and two others
 * write its definition to memory and read it back as a new car. The model code put into the car is
 * the one the body model answers to, so the hook object has to be alive while that code is looked
 * up. Positions are in metres, with x to the right, y forward and z up; points are held in 16.16
 * fixed point.
 */
#pragma once
// A small four-wheeled car built in memory, a body model with a rear wing for
// it, and the stream of its definition.

#include "core/base/tagged_stream.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"

#include <cstring>
#include <vector>

// The cast cuts toward zero: 0.5 gives 32768 and -1.9 gives -124518. Values must stay within about
// 32767 m, or the cast has no defined result.
inline FixedVector Metres(float x, float y, float z) {
    return {int32_t(x * 65536), int32_t(y * 65536), int32_t(z * 65536)};
}

// The body model: a triangle hull and a rear wing sub-object (kind 6) 1.9 m
// behind the origin and 1.1 m up.
inline const Object3D* TestBodyModel(const char* code) {
    static Object3D model;
    static bool built = false;
    // Built on the first call, whatever code is asked for, and then shared. Without the guard each
    // call would append three more points. Callers must not free the model.
    if (!built) {
        InitObject3D(&model);
        std::strcpy(model.name, "TB");
        for (FixedVector p : {Metres(0.8f, 2, 0.2f), Metres(0.8f, -2, 0.2f), Metres(0.7f, 0, 1.3f)})
            model.points.push_back({0, 0, p.x, p.y, p.z});
        Object3DTriangle t;
        t.corner[0] = 0;
        t.corner[1] = 1;
        t.corner[2] = 2;
        model.triangles.push_back(t);
        model.subObjects.resize(1);
        InitObject3D(&model.subObjects[0]);
        model.subObjects[0].kind = 6;
        model.subObjects[0].offset = Metres(0.2f, -1.9f, 1.1f);
        built = true;
    }
    return std::strcmp(code, "TB") == 0 ? &model : nullptr;
}

// Needs a freshly constructed car: variants, wheels and wheel model points are appended, so a
// second call would leave eight wheels.
inline void FillTestCar(Car& car) {
    car.flags = CarFlagTankCapacity | CarFlagFrontSeat | CarFlagRearSeats;
    car.classId = ClassSaloon;
    car.gearboxType = 1;
    car.driveByte = 2;
    car.engine.displacement = 1600;
    car.engine.layout = LayoutInline;
    NamedCarSetup named{};
    std::strcpy(named.name, "Standard");
    CarSetup& st = named.setup;
    st.flags = SetupNewStyle | SetupSymmetric;
    st.massPosition = 50;
    st.brakeTorque = 900;
    st.steerLock = 35;
    st.brakeBalance = 65;
    st.centreViscousFactor = 5;
    st.frontSplit = 50;
    // Falls by 3000 a step, from 30000 to 12000 in the seventh entry, so each value fits in 16
    // bits.
    for (int i = 0; i < 7; ++i) st.gears[i] = uint16_t(30000 - 3000 * i);
    st.finalDrive = 25000;
    st.tcSlip = 50;
    st.tcMinSpeed = 8;
    for (CarAxleSetup& a : st.axles) {
        a.spring = 30000;
        a.bump = 2500;
        a.rebound = 3500;
        a.antiRoll = 10000;
        a.toe = 9;
        a.tyreType = 5;
        a.camberLeft = a.camberRight = 45;
        a.viscousFactor = 5;
        a.lockPower = a.lockCoast = 30;
        a.pressureLeft = a.pressureRight = 220;
    }
    // Both setups start as copies of one; the second then differs only in its name and a steer
    // lock of 40 instead of 35.
    car.setups = {named, named};
    std::strcpy(car.setups[1].name, "Sport");
    car.setups[1].setup.steerLock = 40;
    ColourConfig colours{};
    std::strcpy(colours.name, "Standard");
    for (RgbColour4& c : colours.colours) c = {100, 50, 20, 0};
    car.colours = {colours};
    car.variants.push_back({"NORMAL", 0xFFFFFFFFu});
    car.enginePos = {0, 1.1f, 0.45f};
    car.driverSeat = {-0.37f, -0.3f, 0.3f};
    car.rearSeat = {0.4f, -1.05f, 0.32f};
    car.tankPos = {0, -1.0f, 0.3f};
    car.tankCapacity = 50;
    car.dashKind = 1;
    car.dashLength = 2;
    std::memcpy(car.carCode, "TBC", 4);
    car.pitAdjust[1] = 20;
    car.forwardGears = 5;
    for (CarLight& l : car.lights) l = {{250, 40, 40, 9}};
    // The length of 3 takes in the closing zero, which the strcmp in TestBodyModel relies on.
    std::memcpy(car.modelCode, "TB", 3);
    // The last two points are suspension mounts: the 1 and the 2 choose the mount, and the sign of
    // y chooses the axle, front for 1.2 and rear for -1.2.
    car.points = {{Metres(0.6f, 1.8f, 0.25f), 0, 0, 0, 0, 0},
                  {Metres(0.6f, -1.8f, 0.25f), 0, 0, 0, 0, 0},
                  {Metres(0.5f, 1.2f, 0.5f), 0, 0, 1, 0, 0},
                  {Metres(0.5f, -1.2f, 0.45f), 0, 0, 2, 0, 0}};
    // The first two numbers index the points. The same index twice means a rod from that point to
    // its mirror image across the centre line.
    car.rods = {{0, 1, 20, 0, 0, 0, 0}, {0, 0, 10, 0, 0, 0, 0}};
    // The loop order fixes the wheel order: rear left, rear right, front left, front right.
    for (float y : {-1.2f, 1.2f})
        for (float x : {-0.75f, 0.75f}) {
            car.wheels.push_back({});
            car.wheels.back().definition = {x, y, 0.3f};
        }
    for (CarAxle& a : car.axles) {
        WheelGraphicsDef& g = a.graphics;
        g.tyreWidth = 0.195f;
        g.aspect = 0.6f;
        g.rimRadius = 0.19f;
        g.rimWidth = 0.17f;
        g.style1[0] = 1;
        g.travel = 0.2f;
        g.patchFactor = 2.83f;
        g.style2[0] = 5;
        g.halfTrack = 0.75f;
        g.profileRadius = 0.3f;
        g.tyreStiffness = 245000;
        g.contactDamping = 300;
        g.lowestRide = 0.05f;
    }
    car.wheelModel[0] = 5;
    car.wheelObject.points.push_back({0, 0, 0, 0, 1000});
    car.parts.pairs = {1, 0, 2, 0, 3, 0, 4, 0};
    car.parts.records = {0, 1, 0, 0};
    car.aero[0] = {0, 0, 0, {0, 0, 0}, -1.0f, 0.3f, 0, 0, 0};
    car.aero[3] = {0, 0, 0, {0, 0, 0}, 0.05f, 0.4f, 0, 0, 0};
}

// The definition of a car as a stream of the given version.
inline std::vector<uint8_t> DefinitionBytes(const Car& car, int version = CarDefinitionVersion) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, CarDefinitionMagic, version);
    WriteCarDefinition(car, s);
    // The stream writes into out, so it is closed before out is returned.
    CloseTagged(s);
    return out;
}

// Reads a definition stream into a fresh car; null when it is refused.
inline Car* ReadCar(const std::vector<uint8_t>& bytes, const CarReadOptions& options = {}) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, bytes.data(), bytes.size(), version)) return nullptr;
    // From here there is a car to free: it is destroyed if the definition is refused, otherwise
    // the caller owns it and must pass it to DestroyCar.
    Car* car = ConstructCar();
    if (!ReadCarDefinition(*car, s, version, options)) {
        DestroyCar(car);
        return nullptr;
    }
    return car;
}

// Installs the test body model while it lives.
struct TestModels {
    TestModels() { CarHooks.findBuiltInObject = TestBodyModel; }
    // Sets the hook to null, not to what it held before, so only one of these should live at a
    // time.
    ~TestModels() { CarHooks.findBuiltInObject = nullptr; }
};
