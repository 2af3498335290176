#include "sound/car/car_sound.h"

#include "sound/car_mixer.h"
#include "sound/mix_block.h"
#include "sound/sound.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A car standing at (x, y) metres, facing +y, solid and simulated.
std::unique_ptr<Car> CarAt(float x, float y) {
    auto car = std::make_unique<Car>();
    car->position = {int32_t(x * 65536), int32_t(y * 65536), 0};
    car->orientation = Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    car->solid = 1;
    car->awake = 1;
    car->mass = 1000;
    return car;
}

class CarSoundTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSoundListener(); }
    void TearDown() override {
        ResetSoundListener();
        ResetCarSoundStates();
        CurrentPhysicsScene = PhysicsScene{};
        for (SoundSample& s : SoundSamples) s = SoundSample{};
    }
};

TEST_F(CarSoundTest, ACarClosingAt30MetresASecondSoundsHigher) {
    struct Case {
        float towards; ///< m/s, the car's speed towards the listener
        float doppler;
    } cases[] = {
        {30, 1.1f}, {-30, 330.0f / 360}, {0, 1}, {250, 330.0f / 130}, {-250, 330.0f / 530}};
    auto car = CarAt(0, 50);
    for (const Case& c : cases) {
        car->velocity = {0, -c.towards, 0};
        EXPECT_NEAR(PlaceCarSound(*car, false, 1, false).doppler, c.doppler, 1e-5f) << c.towards;
    }
    // Inside the car, or type 3, there is no listener-relative processing.
    car->velocity = {0, -30, 0};
    EXPECT_EQ(PlaceCarSound(*car, true, 0, false).doppler, 1);
    EXPECT_EQ(PlaceCarSound(*car, false, 3, false).doppler, 1);
}

TEST_F(CarSoundTest, TheGainFallsWithDistanceBeyondTheNearReach) {
    struct Case {
        float distance;
        int type;
        float s;
    } cases[] = {{2, 1, 1}, {4.4f, 1, 0.5f}, {11, 1, 0.2f}, {4.4f, 2, 1}, {24, 2, 0.5f}};
    for (const Case& c : cases) {
        auto car = CarAt(c.distance, 0);
        CarPlacement p = PlaceCarSound(*car, false, c.type, false);
        EXPECT_NEAR(p.s, c.s, 1e-5f) << c.distance << " type " << c.type;
        // Fully to the right: the right gain is 0.25 s x 1.0, the left 0.25 s x 0.4.
        EXPECT_NEAR(p.gr, 0.25f * c.s, 1e-5f);
        EXPECT_NEAR(p.gl, 0.25f * c.s * 0.4f, 1e-5f);
    }
    auto car = CarAt(4.4f, 0);
    EXPECT_EQ(PlaceCarSound(*car, false, 1, true).s, 0);
}

// Of eight cars with drivers in the physics set, the nearest five are heard;
// a sounding horn shows which (each adds one active source).
TEST_F(CarSoundTest, OnlyTheNearestFiveOfEightCarsAreHeard) {
    SoundSamples[SampleHorn1].values = std::vector<int16_t>(1000, 1000);
    const float distance[8] = {40, 5, 80, 10, 70, 20, 60, 30}; // entry order
    std::vector<std::unique_ptr<Car>> cars;
    std::vector<PhysicsCar*> entries;
    for (float d : distance) {
        cars.push_back(CarAt(0, d));
        entries.push_back(cars.back().get());
    }
    CurrentPhysicsScene.cars = entries.data();
    CurrentPhysicsScene.carCount = 8;
    InitSoundDelayLines();
    SetSoundListener(ListenerView{});
    struct Case {
        float hornsUpTo, hornsFrom; ///< cars within this range of distances sound their horn
        int heard;
    } cases[] = {{0, 1000, 5}, {0, 40, 5}, {45, 1000, 0}, {25, 65, 2}};
    std::vector<int16_t> out(2 * MixFrames);
    for (const Case& c : cases) {
        for (auto& car : cars) {
            float d = float(car->position.y) / 65536;
            car->controls[CarWordHorn] = d >= c.hornsUpTo && d <= c.hornsFrom ? 1 : 0;
        }
        UpdateCarSounds(out.data());
        EXPECT_EQ(SoundMix.activeCount, c.heard) << c.hornsUpTo << ".." << c.hornsFrom;
    }
    // A paused game silences every car.
    ListenerView paused;
    paused.paused = true;
    SetSoundListener(paused);
    for (auto& car : cars) car->controls[CarWordHorn] = 1;
    UpdateCarSounds(out.data());
    EXPECT_EQ(SoundMix.activeCount, 0);
}

} // namespace
