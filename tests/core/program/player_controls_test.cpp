#include "core/program/player_controls.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/player_input.h"
#include "core/base/player_profile.h"
#include "core/program/window.h"
#include "platform/events.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float Pi = 3.14159265f;

// Every function on its own key (virtual key 'A' + function), no buttons, no
// axes; keyboard driving with the built-in settings.
struct PlayerControlsTest : ::testing::Test {
    std::unique_ptr<Car> owned{new Car()};
    Car& car = *owned;
    PlayerInputState in{};
    ConfigSettings savedConfig = Config;
    ControllerConfig savedControls = Controls;
    AnalogueControlValues savedAnalogue = AnalogueControls;
    PlayerProfileData savedProfile = PlayerProfile;
    FrameTiming savedTiming = Timing;

    void SetUp() override {
        Config = ConfigSettings{};
        Timing.gameMs = 10; // one 10 ms step a frame
        for (int f = 0; f < ControlFunctionCount; ++f)
            Controls.functions[f] = {-1, int16_t(40 + f)};
        for (AxisAssignment& a : Controls.axes) a = {AxisNone, 0};
        ResetInputState();
        car.setup.steerLock = 35;
        car.gearCount = 9;
        car.gearboxType = 1;
        car.controls[0] = 0x8000;
        car.controls[14] = 255;
        in.keysLive = 1;
    }
    void TearDown() override {
        Config = savedConfig;
        Controls = savedControls;
        AnalogueControls = savedAnalogue;
        PlayerProfile = savedProfile;
        Timing = savedTiming;
        ResetInputState();
    }
    void Hold(int function, bool down) { Input.keys[40 + function] = down ? 1 : 0; }
    float Lock() const { return 35 * Pi / 180; }
};

TEST_F(PlayerControlsTest, AnalogueWordsMoveAnEqualShareEachStep) {
    uint16_t w = 0x8000;
    int expected[] = {40959, 49151, 57343, 65535};
    for (int left = 4; left >= 1; --left) {
        w = InterpolateWord(0xFFFF, w, left);
        EXPECT_EQ(w, expected[4 - left]);
    }
}

TEST_F(PlayerControlsTest, KeyboardSteeringRampsWithinReachOfTheWheels) {
    Config.steerKb = 1;
    Config.kbSteerRate = 0.4f;
    Hold(FnSteerLeft, true);
    uint16_t limit = uint16_t(std::lround(-(0.016f / Lock()) * 32767) + 0x8000);
    for (int step = 1; step <= 6; ++step) {
        uint16_t w = SteerWord(in, car, 1, car.controls[0]);
        EXPECT_NEAR(in.keyboardSteerAngle, 0.004f * step, 1e-6f);
        // The car's wheels stand straight: never more than 0.016 rad asked.
        EXPECT_GE(w, limit) << step;
        if (step >= 4) {
            EXPECT_EQ(w, limit);
        }
    }
    // The wheels follow: the word follows the ramp again.
    car.driver.steerAngle = 0.02f;
    uint16_t w = SteerWord(in, car, 1, car.controls[0]);
    EXPECT_EQ(w, uint16_t(std::lround(-(0.028f / Lock()) * 32767) + 0x8000));
    // Both keys: the angle holds still.
    Hold(FnSteerRight, true);
    float before = in.keyboardSteerAngle;
    SteerWord(in, car, 1, car.controls[0]);
    EXPECT_EQ(in.keyboardSteerAngle, before);
    // Neither: it returns at the return rate.
    Hold(FnSteerLeft, false);
    Hold(FnSteerRight, false);
    SteerWord(in, car, 1, car.controls[0]);
    EXPECT_NEAR(in.keyboardSteerAngle, before - Config.kbReturnRate * 0.01f, 1e-6f);
}

TEST_F(PlayerControlsTest, PedalAxesHaveDeadZones) {
    Config.controlType = 1;
    Controls.pedalMode = PedalsSeparate;
    struct Case {
        float value;
        uint16_t throttle, clutch;
    } cases[] = {{0.04f, 0, 0}, {0.5f, 32768, 49151}, {0.65f, 43690, 65535}, {0.95f, 65535, 65535}};
    for (const Case& c : cases) {
        AnalogueControls.throttle = AnalogueControls.clutch = c.value;
        EXPECT_EQ(ThrottleWord(in, 1, 0), c.throttle) << c.value;
        EXPECT_EQ(ClutchWord(in, 1, 0), c.clutch) << c.value;
    }
    in.controlsHeld = 1;
    EXPECT_EQ(ThrottleWord(in, 1, 0), 0);
    EXPECT_EQ(SteerWord(in, car, 1, 1000), 0x8000);
}

TEST_F(PlayerControlsTest, ButtonThrottleRampsAtItsRate) {
    Config.thrBrkRate = 6;
    Hold(FnAccelerate, true);
    for (int step = 1; step <= 16; ++step) EXPECT_LT(ThrottleWord(in, 1, 0), 65535) << step;
    EXPECT_EQ(ThrottleWord(in, 1, 0), 65535);
    Hold(FnAccelerate, false);
    EXPECT_EQ(ThrottleWord(in, 1, 0), uint16_t(std::lround(0.94f * 65535)));
    // The clutch button is down at once and comes up at the same rate.
    Hold(FnClutch, true);
    EXPECT_EQ(ClutchWord(in, 1, 0), 65535);
    Hold(FnClutch, false);
    EXPECT_EQ(ClutchWord(in, 1, 65535), uint16_t(std::lround(0.94f * 65535)));
}

TEST_F(PlayerControlsTest, ShiftPressesAreDebouncedAndEdgesFireOnce) {
    Config.debounce = 100;
    Hold(FnShiftUp, true);
    UpdatePlayerControls(in, car, 1);
    Hold(FnShiftUp, false);
    int ones = 1;
    for (int i = 0; i < 20; ++i) {
        UpdatePlayerControls(in, car, 1);
        ones += car.controls[3];
    }
    EXPECT_EQ(ones, 10); // 100 ms of 10 ms steps
    Hold(FnSpeedLimiter, true);
    UpdatePlayerControls(in, car, 1);
    EXPECT_EQ(car.controls[16], 1);
    UpdatePlayerControls(in, car, 1);
    EXPECT_EQ(car.controls[16], 0);
    // Keys do not count while they are not live.
    Hold(FnSpeedLimiter, false);
    UpdatePlayerControls(in, car, 1);
    in.keysLive = 0;
    Hold(FnSpeedLimiter, true);
    UpdatePlayerControls(in, car, 1);
    EXPECT_EQ(car.controls[16], 0);
}

// A key that goes down and up again between two race steps, as the window
// passes it on.
void Tap(int vk) {
    platform::Event e;
    e.type = platform::EventType::KeyDown;
    e.key = vk;
    MainWindowProc(e);
    e.type = platform::EventType::KeyUp;
    MainWindowProc(e);
}

TEST_F(PlayerControlsTest, ATapBetweenTwoStepsReachesTheCar) {
    Config.debounce = 40;
    Controls.functions[FnShiftUp] = {-1, 'S'};
    Controls.functions[FnIgnition] = {-1, 'I'};
    // A tap before the session's first step is not the session's.
    Tap('S');
    UpdatePlayerControls(in, car, 1);
    EXPECT_EQ(car.controls[3], 0);
    // One pulse of "Debounce" and one ignition edge.
    Tap('S');
    Tap('I');
    int ones = 0;
    for (int step = 0; step < 8; ++step) {
        UpdatePlayerControls(in, car, 1);
        ones += car.controls[3];
        EXPECT_EQ(car.controls[5], step == 0 ? 1 : 0) << step;
    }
    EXPECT_EQ(ones, 4);
    // The pulse counts the frames' game time: frames of 30 ms end it after two.
    Timing.gameMs = 30;
    Tap('S');
    for (int expected : {1, 1, 0}) {
        UpdatePlayerControls(in, car, 1);
        EXPECT_EQ(car.controls[3], expected);
    }
    // Typed into a text entry, the key drives nothing.
    TypingMode = 1;
    Tap('S');
    TypingMode = 0;
    UpdatePlayerControls(in, car, 1);
    EXPECT_EQ(car.controls[3], 0);
}

TEST_F(PlayerControlsTest, ShifterGearOnAnHPatternBox) {
    EXPECT_EQ(ShifterGear(car), 255); // keyboard control: no shifter
    Config.controlType = 1;
    PlayerProfile.gearShiftMode = GearShiftShifter;
    car.gearCount = 6;
    EXPECT_EQ(ShifterGear(car), 1); // nothing engaged: neutral
    Hold(FnFirst, true);
    EXPECT_EQ(ShifterGear(car), 2);
    Hold(FnFirst, false);
    Hold(FnSeventh, true);
    EXPECT_EQ(ShifterGear(car), 5);
    Hold(FnReverse, true);
    EXPECT_EQ(ShifterGear(car), 0);
    car.gearboxType = 3;
    EXPECT_EQ(ShifterGear(car), 255);
}

TEST_F(PlayerControlsTest, LookDirectionBySectors) {
    in.viewingOwnCar = 1;
    struct Case {
        float angle;
        uint16_t word;
    } cases[] = {{0, 0}, {Pi / 8, 0}, {-Pi / 8, 0}, {0.5f, 4}, {1.3f, 5}, {-0.5f, 6}, {-1.3f, 7}};
    for (const Case& c : cases) {
        in.lookTargetAngle = c.angle;
        EXPECT_EQ(LookDirection(in), c.word) << c.angle;
    }
    in.viewingOwnCar = 0;
    EXPECT_EQ(LookDirection(in), 0);
}

} // namespace
