#include "screens/garage.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "race/race_record.h"
#include "screens/car_list.h"
#include "screens/setup_preview.h"
#include "support/fake_clock.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/default_car_data.h"
#include "vehicle/physics_track.h"
#include "vehicle/wheel.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

// Ten times the rounded fiftieth of the car's mass, 200 from 199 up.
TEST(Garage, VoluntaryAddedMassFollowsTheCarsMassUpTo200Kg) {
    struct Case {
        float mass;
        int limit;
    } cases[] = {
        {1200, 200}, {700, 140}, {930, 190}, {974, 190}, {975, 200}, {2500, 200}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VoluntaryMassLimit(c.mass), c.limit) << c.mass;
}

TEST(Garage, RowLabelsShowTheStoredValueInItsDisplayRange) {
    struct Case {
        const char* format;
        int stored, lo, hi;
        float shownLo, shownHi;
        const char* text;
    } cases[] = {
        {"TC Allowed Slip %.1f%%", 20, 20, 100, 2, 10, "TC Allowed Slip 2.0%"},
        {"TC Allowed Slip %.1f%%", 100, 20, 100, 2, 10, "TC Allowed Slip 10.0%"},
        {"Toe In %+.1f", 0, 0, 18, -0.9f, 0.9f, "Toe In -0.9"},
        {"Toe In %+.1f", 9, 0, 18, -0.9f, 0.9f, "Toe In +0.0"},
        {"Preload %.0f Nm", 80, 0, 80, 0, 800, "Preload 800 Nm"},
        {"Caster %.1f", 40, 40, 240, 4, 24, "Caster 4.0"},
    };
    for (const Case& c : cases) {
        char out[64];
        FormatByteRowLabel(out, sizeof out, c.format, c.stored, c.lo, c.hi, c.shownLo, c.shownHi);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Garage, TyreChangeAtZeroReadsAlways) {
    char out[64];
    FormatTyreChangeLabel(out, sizeof out, 0);
    EXPECT_STREQ(out, "Tyre change : always");
    FormatTyreChangeLabel(out, sizeof out, 30);
    EXPECT_STREQ(out, "Tyre change : if wear > 30%");
    FormatTyreChangeLabel(out, sizeof out, 90);
    EXPECT_STREQ(out, "Tyre change : if wear > 90%");
}

// Typed names become part of a file name: 15 characters at most (a longer
// one could be written but never chosen again) and a plain name.
TEST(Garage, TypedNamesArePlainFileNamesOfAtMost15Characters) {
    struct Case {
        std::string name;
        bool setup;
        const char* problem;
    } cases[] = {
        {"t1", true, nullptr},
        {std::string(15, 'a'), true, nullptr},
        {std::string(16, 'a'), true, "Name is too long"},
        {std::string(16, 'a'), false, "Name is too long"},
        {"", true, "Can't create unnamed setup"},
        {"", false, "Can't create unnamed colours"},
        {"..", false, "Name not usable for a file"},
        {"a\\b", true, "Name not usable for a file"},
        {"a/b", false, "Name not usable for a file"},
        {"c:x", false, "Name not usable for a file"},
        {"a\tb", true, "Name not usable for a file"},
    };
    for (const Case& c : cases) {
        const char* problem = TypedNameProblem(c.name.c_str(), c.setup);
        if (c.problem)
            EXPECT_STREQ(problem, c.problem) << c.name;
        else
            EXPECT_EQ(problem, nullptr) << c.name << ": " << problem;
    }
}

TEST(Garage, ListsShowTheNameAfterTheCarCode) {
    EXPECT_STREQ(PersonalName("KPN_t1"), "t1");
    EXPECT_STREQ(PersonalName("KPN_my_fast"), "my_fast");
    EXPECT_STREQ(PersonalName("plain"), "plain");
}

// The colours command reaches the garage only while it is open.
TEST(Garage, TheColoursCommandLeavesAClosedGarageAlone) {
    EXPECT_EQ(GarageScreen(), nullptr);
    EXPECT_EQ(GarageSelectColours("red"), 0);
}

// The race takes the setup chosen in the garage: a built-in one by its index,
// and a personal one whose file is missing falls back to the first built-in.
TEST(Garage, TheRaceTakesTheChosenSetup) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    const ConfigSettings kept = Config;
    std::strcpy(Config.selectedCar, "Karvel Pica");
    Car* car = CreateCarFromFile("KPN");
    ASSERT_NE(car, nullptr);
    ASSERT_GE(car->setups.size(), 2u);
    for (int index : {1, 0}) {
        Config.setupIndex = index;
        CarInfo info;
        ASSERT_TRUE(ApplyChosenCar(info));
        EXPECT_EQ(std::memcmp(&info.setup, &car->setups[size_t(index)].setup, sizeof info.setup), 0)
            << "built-in setup " << index;
    }
    Config.setupIndex = -1;
    std::strcpy(Config.setupName, "nosuchsetup");
    CarInfo info;
    ASSERT_TRUE(ApplyChosenCar(info));
    EXPECT_EQ(std::memcmp(&info.setup, &car->setups[0].setup, sizeof info.setup), 0);
    EXPECT_EQ(Config.setupIndex, 0);
    DestroyCar(car);
    Config = kept;
    data.Leave();
}

// A preview car lives in real time on the flat ground: after two seconds of
// frames it stands on its wheels with a live camber, whatever track world and
// race track are loaded, which it neither touches nor loses.
TEST(Garage, APreviewCarSettlesOnItsWheelsInRealTime) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    Car* car = CreateCarFromFile("KPN");
    ASSERT_NE(car, nullptr);
    car->previewCar = 1;
    CarResetState(*car);
    TrackWorld* const world = CurrentWorld;
    PhysicsTrack* const track = CurrentPhysicsScene.track;
    // Stand-ins that must come back untouched.
    alignas(16) static unsigned char worldBytes[16], trackBytes[16];
    CurrentWorld = reinterpret_cast<TrackWorld*>(worldBytes);
    CurrentPhysicsScene.track = reinterpret_cast<PhysicsTrack*>(trackBytes);
    const uint32_t steps = car->stepCounter;
    for (int frame = 0; frame < 125; ++frame) CatchUpPreviewCar(*car, 16);
    EXPECT_EQ(CurrentWorld, reinterpret_cast<TrackWorld*>(worldBytes));
    EXPECT_EQ(CurrentPhysicsScene.track, reinterpret_cast<PhysicsTrack*>(trackBytes));
    CurrentWorld = world;
    CurrentPhysicsScene.track = track;
    EXPECT_EQ(car->stepCounter - steps, 200u);
    // No frame time, no step.
    CatchUpPreviewCar(*car, 0);
    EXPECT_EQ(car->stepCounter - steps, 200u);
    ASSERT_GE(car->wheelStates.size(), 4u);
    for (const CarWheel& w : car->wheelStates) {
        EXPECT_GT(w.compression, 0.0f);
        EXPECT_NE(w.contactCosine, 0.0f);
        EXPECT_TRUE(std::isfinite(w.contactCosine));
    }
    EXPECT_LT(std::fabs(car->velocity.z), 0.05f);
    // "Drop": thrown a metre up and sideways, the car is back where it
    // stood, at rest on its wheels, and settles again.
    const FixedVector stood = car->position;
    car->position.x += 65536;
    car->position.z += 65536;
    car->velocity = {3, 0, 2};
    DropPreviewCar(*car, stood);
    EXPECT_EQ(car->position.x, stood.x);
    EXPECT_EQ(car->position.y, stood.y);
    EXPECT_LT(std::abs(car->position.z - stood.z), 65536 / 4);
    EXPECT_EQ(car->velocity.x, 0.0f);
    EXPECT_EQ(car->velocity.z, 0.0f);
    EXPECT_EQ(CurrentWorld, world);
    for (int frame = 0; frame < 125; ++frame) CatchUpPreviewCar(*car, 16);
    EXPECT_LT(std::fabs(car->velocity.z), 0.05f);
    EXPECT_LT(std::abs(car->position.x - stood.x), 65536 / 20);
    DestroyCar(car);
    data.Leave();
}

// The car list's pictures load over its frames, one car's at least each
// frame and more while the frame's budget lasts, so that a slow load never
// holds one frame (online, the session steps between frames). A device reset
// loads them again the same way.
TEST(Garage, TheCarListLoadsItsPicturesOverItsFrames) {
    FakeClock clock;
    Screen* list = CreateCarListScreen(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CarListPicturesLoaded(), 0); // opening it loads nothing
    WorkBudget = {&clock, clock.now};      // spent from the start
    for (int frame = 1; frame <= 3; ++frame) {
        ScreenAnimating = false;
        list->frame(list);
        EXPECT_EQ(CarListPicturesLoaded(), frame);
        EXPECT_TRUE(ScreenAnimating); // the next frame comes even in a menu
    }
    WorkBudget = {&clock, clock.now + 50}; // a budget that lasts
    list->frame(list);
    EXPECT_EQ(CarListPicturesLoaded(), CarListSlots);
    ForgetCarListPictures();
    ReloadCarListPictures();
    EXPECT_EQ(CarListPicturesLoaded(), 0);
    WorkBudget = {}; // outside a frame: all at once
    list->frame(list);
    EXPECT_EQ(CarListPicturesLoaded(), CarListSlots);
    CloseScreen(list);
    EXPECT_EQ(list->frame(list), nullptr);
}
