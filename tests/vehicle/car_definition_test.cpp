/*
 * Tests how a definition stream becomes a car: what is read back, refused, converted from older
 * stream versions or changed by the read options. The usual path is MakeTestCar for a source car,
 * DefinitionBytes to write it as bytes and ReadCar to build a second car, whose values are then
 * compared. A null result means the definition was refused. The tests share global state: the use
 * counts in PlateSlots show whether cars gave their plates back, and CarHooks.findBuiltInObject
 * supplies body models, so it has to be set before a read that needs one.
 */
#include "car_fixture.h"

#include "core/base/start_mode.h"
#include "render/model/plate_slots.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Cars have to end through DestroyCar rather than a plain delete, because it also gives back the
// plate slot, which lives outside the car.
struct CarDeleter {
    void operator()(Car* car) const { DestroyCar(car); }
};
using CarPtr = std::unique_ptr<Car, CarDeleter>;

// Sums the use counts instead of counting occupied slots: two cars sharing one slot give 2, so a
// single missing release shows up.
int PlateSlotsInUse() {
    int n = 0;
    for (const PlateSlot& slot : PlateSlots) n += int(slot.useCount);
    return n;
}

// The engine and both 3D objects are initialised before FillTestCar puts its values in. The car is
// returned by value, so a test can spoil its copy without touching the next one.
Car MakeTestCar() {
    Car car;
    ConstructEngineModel(car.engine);
    InitObject3D(&car.wheelObject);
    InitObject3D(&car.bodyObject);
    FillTestCar(car);
    return car;
}

TEST(CarDefinitionTest, ReadsBackWhatWasWritten) {
    TestModels models;
    Car source = MakeTestCar();
    CarPtr car(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(car);
    EXPECT_EQ(car->classId, ClassSaloon);
    // The reader may add CarFlagNotOldModel itself, so that bit is masked out and the rest must
    // match the source.
    EXPECT_EQ(car->flags & ~CarFlagNotOldModel, source.flags);
    EXPECT_EQ(car->flags2, 0u);
    EXPECT_STREQ(car->carCode, "TBC");
    ASSERT_EQ(car->setups.size(), 2u);
    EXPECT_STREQ(car->setups[1].name, "Sport");
    EXPECT_EQ(car->setups[1].setup.steerLock, 40);
    EXPECT_EQ(car->points.size(), 4u);
    EXPECT_EQ(car->rods.size(), 2u);
    ASSERT_EQ(car->wheels.size(), 4u);
    EXPECT_FLOAT_EQ(car->wheels[3].definition.x, 0.75f);
    EXPECT_FLOAT_EQ(car->axles[1].graphics.tyreStiffness, 245000);
    EXPECT_EQ(car->lights[0].rgba[0], 250) << "a current stream keeps its light colours";
    EXPECT_EQ(car->wheelObject.points.size(), 1u);
    EXPECT_FLOAT_EQ(car->aero[0].liftFactor, -1.0f);
    // No setup was chosen, so the first one applies.
    EXPECT_EQ(car->setupIndex, 0);
    EXPECT_FALSE(car->hull.points.empty()) << "the body model gives the car its hull";
    EXPECT_GT(car->massModel.mass, 300);
    EXPECT_FLOAT_EQ(car->shiftTimes[0], 0.2f);
}

TEST(CarDefinitionTest, BadDefinitionsAreRefusedAndTheCarDestroyed) {
    TestModels models;
    struct Case {
        const char* what;
        std::function<void(Car&)> spoil;
    };
    // Each entry spoils one thing in a car that otherwise reads back well, so a refusal points to
    // that change.
    const Case cases[] = {
        {"class 12", [](Car& c) { c.classId = 12; }},
        {"class -1", [](Car& c) { c.classId = -1; }},
        {"gearbox 0", [](Car& c) { c.gearboxType = 0; }},
        {"gearbox 6", [](Car& c) { c.gearboxType = 6; }},
        {"no setups", [](Car& c) { c.setups.clear(); }},
        {"no colours", [](Car& c) { c.colours.clear(); }},
        {"too many variants", [](Car& c) { c.variants.resize(CarMaxVariants + 1); }},
        {"dashboard of 145 bytes", [](Car& c) { c.dashLength = 145; }},
        {"rod past the points",
         [](Car& c) {
             // The first two numbers are point indices. The test car has four points, 0 to 3, so 4
             // is the first index past the end.
             c.rods.push_back({1, 4, 5, 0, 0, 0, 0});
         }},
        {"too many wheels", [](Car& c) { c.wheels.resize(CarMaxWheels + 1); }},
        {"wheel far away", [](Car& c) { c.wheels[0].definition.y = 1e6f; }},
        {"tyre without width", [](Car& c) { c.axles[1].graphics.tyreWidth = 0; }},
        {"unknown body model", [](Car& c) { std::memcpy(c.modelCode, "ZZ", 3); }},
        {"sub-part past the pairs",
         [](Car& c) {
             // The pair list of the test car holds eight floats, so 9 refers beyond it.
             c.parts.records = {9, 0, 0, 0};
         }},
        {"point 200 m out", [](Car& c) { c.points[0].position.x = 200 << 16; }},
        {"negative extra mass", [](Car& c) { c.extraMass = -5; }},
        // Finite but beyond any car: the wheel speed of a patch factor of
        // -2.1e20 runs away until its spin angle overflows.
        {"patch factor -2.1e20", [](Car& c) { c.axles[0].graphics.patchFactor = -2.1e20f; }},
        {"profile radius 1e9", [](Car& c) { c.axles[1].graphics.profileRadius = 1e9f; }},
        {"negative tyre damping", [](Car& c) { c.axles[1].graphics.contactDamping = -300; }},
        {"engine 50 m ahead", [](Car& c) { c.enginePos.y = 50; }},
        {"wing lift of 1e30", [](Car& c) { c.aero[0].liftFactor = 1e30f; }},
        {"negative body drag", [](Car& c) { c.aero[3].dragFactor = -0.4f; }},
        // Built-in setups beyond any vehicle: a spring of 1e30 sank the car
        // through the ground, a ride height of 1e30 made its state no number.
        {"setup spring 1e30", [](Car& c) { c.setups[1].setup.axles[0].spring = 1e30f; }},
        {"setup ride height 1e30", [](Car& c) { c.setups[0].setup.axles[1].rideHeight = 1e30f; }},
        {"setup ride height 5 m", [](Car& c) { c.setups[0].setup.axles[0].rideHeight = 5; }},
        {"setup ride height -5 m", [](Car& c) { c.setups[0].setup.axles[1].rideHeight = -5; }},
        {"setup brakes 1e9", [](Car& c) { c.setups[0].setup.brakeTorque = 1e9f; }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car source = MakeTestCar();
        c.spoil(source);
        std::vector<uint8_t> bytes = DefinitionBytes(source);
        EXPECT_EQ(ReadCar(bytes), nullptr);
        // The same bytes are also loaded by car code from a file, and that path must report the
        // refusal as null too.
        dir.Write("data/veh/TBC.veh", std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(CreateCarFromFile("TBC"), nullptr);
        // Checked after both attempts: a refused car never reaches the caller, so nobody else
        // could release what it had taken.
        EXPECT_EQ(PlateSlotsInUse(), 0) << "the refused car gave its plate back";
    }
    // A car refused for its setups says so.
    {
        MessageCapture messages;
        Car source = MakeTestCar();
        source.setups[0].setup.axles[0].spring = 1e30f;
        EXPECT_EQ(ReadCar(DefinitionBytes(source)), nullptr);
        EXPECT_TRUE(messages.Has("Car TBC refused")) << ::testing::PrintToString(messages.lines);
    }
    // A built-in setup of a later layout fails the whole definition.
    std::vector<uint8_t> bytes = DefinitionBytes(MakeTestCar());
    // The setup's name with its closing zero serves as a landmark in the stream. The byte 16
    // places after the start of the name is then changed to make the layout a later one.
    std::vector<uint8_t> marker = {'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', 0};
    auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    // Without a match the iterator is the end of the vector, and the write below would land
    // outside it.
    ASSERT_NE(at, bytes.end());
    at[16] = 3;
    EXPECT_EQ(ReadCar(bytes), nullptr);
}

TEST(CarDefinitionTest, EveryTruncationIsRefused) {
    TestModels models;
    std::vector<uint8_t> bytes = DefinitionBytes(MakeTestCar());
    // Samples the lengths 8, 21, 34, 47 and so on, always short of the full size. As 13 leaves 1
    // when divided by 4, successive cuts fall at different offsets within four-byte values.
    for (size_t size = 8; size < bytes.size(); size += 13) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_EQ(ReadCar(cut), nullptr) << size;
    }
}

TEST(CarDefinitionTest, OlderStreamsConvertTheirLights) {
    TestModels models;
    // These two versions lie on either side of the change: 251 has its light colours converted,
    // 252 keeps them.
    for (int version : {251, 252}) {
        SCOPED_TRACE(version);
        CarPtr car(ReadCar(DefinitionBytes(MakeTestCar(), version)));
        ASSERT_TRUE(car);
        const uint8_t* brake = car->lights[0].rgba;
        const uint8_t* tail = car->lights[2].rgba;
        const uint8_t* fog = car->lights[5].rgba;
        if (version == 251) {
            // Compared with the 250, 40, 40, 9 expected for version 252, the colours are at 0.72
            // with the fraction dropped: 250 gives 180, and 40 gives 28.8, so 28. The fourth value
            // becomes 0.
            EXPECT_EQ(std::vector<int>(brake, brake + 4), (std::vector<int>{180, 28, 28, 0}));
            EXPECT_EQ(std::vector<int>(tail, tail + 3), (std::vector<int>{120, 18, 18}));
            EXPECT_EQ(std::vector<int>(fog, fog + 3), (std::vector<int>{240, 40, 20}));
            EXPECT_EQ(car->lights[1].rgba[0], 250) << "the head light keeps its brightness";
            // The flag records that the conversion took place. A current stream reads back with
            // flags2 at 0.
            EXPECT_TRUE(car->flags2 & CarFlag2LightsConverted);
        } else {
            EXPECT_EQ(std::vector<int>(brake, brake + 4), (std::vector<int>{250, 40, 40, 9}));
        }
    }
}

TEST(CarDefinitionTest, OlderStreamsGetWheelDefaultsAndTheirPartPairsSwapped) {
    TestModels models;
    Car source = MakeTestCar();
    for (CarAxle& a : source.axles) {
        // Values for the reader to replace or judge by: style2 starts at 0 and must come back as 5
        // and 6, while the aspect and rim width lead to the narrow tyre style.
        a.graphics.style2[0] = 0;
        a.graphics.aspect = 0.3f;
        a.graphics.rimWidth = 0.2f;
    }
    source.wheelModel[0] = 40;
    CarPtr car(ReadCar(DefinitionBytes(source, 251)));
    ASSERT_TRUE(car);
    EXPECT_EQ(car->wheelModel[0], 2);
    for (const CarAxle& a : car->axles) {
        EXPECT_EQ(a.graphics.style2[0], 5);
        EXPECT_EQ(a.graphics.style2[1], 6);
        EXPECT_EQ(a.graphics.style1[1], 4) << "narrow tyres";
        EXPECT_EQ(a.graphics.style1[3], 1);
    }
    EXPECT_EQ(car->wheelObject.points[0].z, 1050) << "1000 x (0.1 + 0.005) / 0.1";
    // The halves of the list change places: the 1 that leads in a current stream comes fifth here,
    // behind 3 and 4. The records refer into this list, so their numbers are checked along with
    // it.
    EXPECT_EQ(car->parts.pairs, (std::vector<float>{3, 0, 4, 0, 1, 0, 2, 0}));
    EXPECT_EQ(car->parts.records[0], 2);
    EXPECT_EQ(car->parts.records[1], 3);

    // The same source written as a current stream keeps its wheel model 40 and its pair order, so
    // the changes above come from the version and not from the values.
    CarPtr current(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->wheelModel[0], 40);
    EXPECT_EQ(current->parts.pairs[0], 1);
}

TEST(CarDefinitionTest, ReaderChoices) {
    TestModels models;
    Car source = MakeTestCar();
    // Both ends are -1, meaning no point at all. Such a rod is dropped and the car still loads,
    // unlike a rod with an index past the points, which refuses the car.
    source.rods.push_back({-1, -1, 5, 0, 0, 0, 0});
    std::vector<uint8_t> bytes = DefinitionBytes(source);
    {
        MessageCapture messages;
        CarReadOptions o;
        // There are two setups, 0 and 1, so 2 is one past the last. The reader reports it and
        // falls back to setup 0, whose steering lock is 35, instead of refusing the car.
        o.setupChoice = 2;
        o.colourChoice = 1;
        o.options = 1;
        CarPtr car(ReadCar(bytes, o));
        ASSERT_TRUE(car);
        EXPECT_TRUE(messages.Has("Using default settings"));
        EXPECT_TRUE(messages.Has("Using default colour config"));
        EXPECT_EQ(car->setupIndex, 0);
        EXPECT_EQ(car->setup.steerLock, 35);
        EXPECT_EQ(car->rods.size(), 2u) << "a rod between no points is dropped";
        EXPECT_EQ(car->sideSwap, 1);
    }
    // With the seat this close to the middle, the same option that set sideSwap to 1 above must
    // leave it at 0. The valid choice of setup 1 still takes effect and gives the lock of 40.
    source.driverSeat.x = 0.1f;
    CarReadOptions swap;
    swap.options = 1;
    swap.setupChoice = 1;
    CarPtr centred(ReadCar(DefinitionBytes(source), swap));
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->sideSwap, 0) << "a driver in the middle cannot swap sides";
    EXPECT_EQ(centred->setup.steerLock, 40);

    CarReadOptions only;
    only.definitionOnly = 1;
    // Cleared after the reads that need a body model. A full read with an unknown model is
    // refused, so success here shows that definitionOnly does not ask for one.
    CarHooks.findBuiltInObject = nullptr;
    CarPtr values(ReadCar(bytes, only));
    ASSERT_TRUE(values) << "the definition values need no body model";
    EXPECT_STREQ(values->carCode, "TBC");
    // The wheels are not filled in when the definition is read alone.
    EXPECT_TRUE(values->wheels.empty());
}

// With graphics the reader keeps the plate text and takes a plate slot for
// it (shared by equal texts) that DestroyCar gives back; a definition read
// alone, or a reader without graphics, takes none.
TEST(CarDefinitionTest, TheNumberPlateTakesASlotUntilTheCarIsDestroyed) {
    TestModels models;
    std::vector<uint8_t> bytes = DefinitionBytes(MakeTestCar());
    ASSERT_EQ(PlateSlotsInUse(), 0);
    CarReadOptions plated;
    plated.numberPlate = "TVN 1234"; // all 8 bytes, no terminator needed
    CarPtr a(ReadCar(bytes, plated)), b(ReadCar(bytes, plated));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::string(a->numberPlate, 8), "TVN 1234");
    ASSERT_GE(a->plateSlot, 0);
    // Equal texts share a slot, so its count is 2 although one slot is occupied.
    EXPECT_EQ(b->plateSlot, a->plateSlot);
    EXPECT_EQ(PlateSlots[a->plateSlot].useCount, 2u);
    EXPECT_EQ(std::string(PlateSlots[a->plateSlot].text, 8), "TVN 1234");

    // Copied from plated, so the plate text is still requested and definitionOnly alone must keep
    // the slot from being taken.
    CarReadOptions only = plated;
    only.definitionOnly = 1;
    CarPtr values(ReadCar(bytes, only));
    ASSERT_TRUE(values);
    EXPECT_EQ(values->plateSlot, -1);
    // A global switch, off for this one read. It is restored before the ASSERT, which would leave
    // the test on failure and keep graphics off for those that follow.
    StartMode.graphics = false;
    CarPtr headless(ReadCar(bytes, plated));
    StartMode.graphics = true;
    ASSERT_TRUE(headless);
    EXPECT_EQ(headless->plateSlot, -1);
    EXPECT_EQ(std::string(headless->numberPlate, 8), "TVN 1234");
    // Two uses for a and b; the definition-only car and the one without graphics, both still
    // alive, added none.
    EXPECT_EQ(PlateSlotsInUse(), 2);

    a.reset();
    b.reset();
    EXPECT_EQ(PlateSlotsInUse(), 0);
}

// A forward gear count far beyond any gearbox is held within the class's
// gear counts, however large (it once overflowed on the way).
TEST(CarDefinitionTest, AHugeForwardGearCountIsHeldToTheClass) {
    TestModels models;
    Car source = MakeTestCar();
    // One below the largest 32-bit int, so adding 2 would already overflow. The value must end at
    // the class's maximum.
    source.forwardGears = 0x7ffffffe;
    CarPtr car(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(car);
    EXPECT_EQ(car->gearCount, CarClassRecordOf(ClassSaloon).maxGears);
    // The mirror case, one above the smallest int, must end at the class's minimum.
    source.forwardGears = -0x7fffffff;
    car.reset(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(car);
    EXPECT_EQ(car->gearCount, CarClassRecordOf(ClassSaloon).minGears);
}

// A model whose cockpit part (a sub-object of kind 10) has two levels of
// detail and the two texture spans the newer models correct.
const Object3D* CockpitModel(const char*) {
    // Built on the first call and kept for the program's lifetime, so the returned pointer stays
    // valid and the test can look at the same object again later. The code passed in is ignored:
    // every car gets this model, whatever its model code.
    static Object3D model;
    static bool built = false;
    if (!built) {
        model = *TestBodyModel("TB");
        Object3D cockpit;
        InitObject3D(&cockpit);
        cockpit.kind = 10;
        cockpit.levelCount = 2;
        cockpit.farDistance[0] = 20 << 16;
        cockpit.farDistance[1] = 60 << 16;
        Object3DMapping m;
        m.uStart = 8700, m.uEnd = 60749;
        m.vStart = 16641, m.vEnd = 70125;
        // Two equal mappings, of which the second then has its uStart moved by one. This shows
        // that a near match is left alone.
        cockpit.mappings = {m, m};
        cockpit.mappings[1].uStart = 8701; // not the span that is corrected
        model.subObjects.push_back(cockpit);
        built = true;
    }
    return &model;
}

TEST(CarDefinitionTest, NewerModelsCorrectTheirCockpitParts) {
    // Set before the first read, so that both cars below get their body from CockpitModel.
    CarHooks.findBuiltInObject = CockpitModel;
    Car source = MakeTestCar();
    CarPtr car(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(car);
    const Object3D& cockpit = car->bodyObject.subObjects.back();
    ASSERT_EQ(cockpit.kind, 10);
    // Both levels of detail must now reach 1280 units in 16.16 fixed point, up from 20 and 60.
    EXPECT_EQ(cockpit.farDistance[0], 1280 << 16);
    EXPECT_EQ(cockpit.farDistance[1], 1280 << 16);
    EXPECT_EQ(cockpit.mappings[0].uStart, 11780);
    EXPECT_EQ(cockpit.mappings[0].uEnd, 60740);
    EXPECT_EQ(cockpit.mappings[0].vStart, 25000);
    EXPECT_EQ(cockpit.mappings[0].vEnd, 70000);
    EXPECT_EQ(cockpit.mappings[1].uStart, 8701);
    EXPECT_EQ(cockpit.mappings[1].uEnd, 60749);
    // The model itself is untouched, and the older models keep their parts.
    EXPECT_EQ(CockpitModel("TB")->subObjects.back().farDistance[0], 20 << 16);
    // Three bytes include the terminator. The hook returns the same model as before, so the
    // difference in the result comes from the car's model code.
    std::memcpy(source.modelCode, "YK", 3);
    CarPtr older(ReadCar(DefinitionBytes(source)));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->bodyObject.subObjects.back().farDistance[0], 20 << 16);
    EXPECT_EQ(older->bodyObject.subObjects.back().mappings[0].uStart, 8700);
    // The hook is global, so it is cleared to keep this model out of later tests.
    CarHooks.findBuiltInObject = nullptr;
}

} // namespace
