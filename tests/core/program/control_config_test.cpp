/*
 * Exercises the global Controls: its default assignments, the rules for changing them, the binary
 * file they are kept in, and the way axis, button and key states become control values. The
 * fixture resets Controls and Config before each test. WriteControllerConfig output is checked at
 * fixed offsets, while the local ConfigFile helper builds files of chosen versions or with false
 * counts for ReadControllerConfig. Tests of the readings fill ControllerAxes, ControllerButtons
 * and Input directly, and two tests use a virtual joystick, which is attached before
 * InitControllers is called.
 */
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/tagged_stream.h"
#include "core/program/control_inputs.h"
#include "core/program/controllers.h"
#include "core/program/window.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/virtual_joystick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// A controller configuration file of any version with the given entries.
std::vector<uint8_t> ConfigFile(int version, float turn, const std::vector<ControlAssignment>& fns,
                                const std::vector<AxisAssignment>& axes,
                                std::optional<int> fnCount = {}) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNCON", version);
    // Version 0 has no wheel turn, so everything after it lies four bytes earlier.
    if (version >= 1) WriteFloat(s, turn);
    for (int v : {1, 1, 0}) WriteInt(s, v); // pedal, clutch and handbrake modes
    WriteByte(s, 5);
    WriteByte(s, 0);
    WriteShort(s, 0);
    for (int v : {0, 1, 0, 1}) WriteInt(s, v);
    // The count can be given apart from the entries, so a test can make a file whose count is
    // false.
    WriteInt(s, fnCount.value_or(int(fns.size())));
    for (const ControlAssignment& f : fns) {
        WriteShort(s, f.button);
        WriteShort(s, f.key);
    }
    WriteInt(s, int(axes.size()));
    for (const AxisAssignment& a : axes) {
        WriteShort(s, a.axis);
        WriteShort(s, a.invert);
    }
    CloseTagged(s);
    return out;
}

// Copies the bytes because b.data() + at need not be aligned for an int. The caller keeps at + 4
// within the vector.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class ControlConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the reset would wipe out the default assignments if it came second.
        Controls = ControllerConfig{};
        DefaultControlAssignments();
        Config = ConfigSettings{};
        ClearAxisCalibration(0);
    }
    // Runs after the test body has ended, also by a failed ASSERT, so a VirtualJoystick local to
    // the test is already destroyed when the controllers are released.
    void TearDown() override { ReleaseControllers(); }
};

TEST_F(ControlConfigTest, DefaultsGiveTheBuiltInKeysAndAxes) {
    EXPECT_EQ(Controls.functions[FnSteerLeft].key, 'J');
    EXPECT_EQ(Controls.functions[FnAccelerate].key, 1);
    EXPECT_EQ(Controls.functions[FnBrake].key, 2);
    EXPECT_EQ(Controls.functions[FnResetCar].key, 0x20);
    EXPECT_EQ(Controls.functions[FnZoomOut].key, '6');
    EXPECT_EQ(Controls.functions[FnSteerFast].key, -1);
    EXPECT_EQ(Controls.functions[FnAltF1 + 11].button, -1);
    // The combined axis starts on axis 1 as well, which the next test uses to take one axis from
    // two functions at once.
    EXPECT_EQ(Controls.axes[AxThrottle].axis, 1);
    EXPECT_EQ(Controls.axes[AxThrottle].invert, 1);
    EXPECT_EQ(Controls.axes[AxClutch].axis, 4);
    EXPECT_EQ(Controls.axes[AxHandbrake].axis, AxisNone);
    EXPECT_EQ(Controls.axes[AxHandbrake].invert, 1);
    EXPECT_EQ(Controls.axes[AxLookPitch].axis, AxisNone);
}

TEST_F(ControlConfigTest, AssigningTakesTheButtonKeyOrAxisFromEveryOtherFunction) {
    AssignButtonFunction(FnFlash, 5);
    AssignButtonFunction(FnHorn, 5);
    EXPECT_EQ(Controls.functions[FnHorn].button, 5);
    EXPECT_EQ(Controls.functions[FnFlash].button, -1);

    AssignKeyFunction(FnHorn, 'J');
    EXPECT_EQ(Controls.functions[FnHorn].key, 'J');
    EXPECT_EQ(Controls.functions[FnSteerLeft].key, -1);

    AssignAxisFunction(AxLookRoll, 1); // held by the combined and throttle axes
    EXPECT_EQ(Controls.axes[AxLookRoll].axis, 1);
    EXPECT_EQ(Controls.axes[AxCombined].axis, AxisNone);
    EXPECT_EQ(Controls.axes[AxThrottle].axis, AxisNone);
    EXPECT_EQ(Controls.axes[AxThrottle].invert, 1) << "the invert flag stays";

    // The counts themselves are the first values out of range. Comparing the whole struct also
    // catches a call that clears the old holder before it checks its arguments.
    ControllerConfig before = Controls;
    AssignButtonFunction(ControlFunctionCount, 1);
    AssignButtonFunction(FnHorn, AssignableButtonCount);
    AssignKeyFunction(-1, 'K');
    AssignAxisFunction(AxisFunctionCount, 2);
    AssignAxisFunction(AxSteer, AxisRecordCount);
    EXPECT_EQ(std::memcmp(&before, &Controls, sizeof Controls), 0) << "out of range: no change";
}

// Keyboard steering moves the built-in steering and pedal keys (the pedals
// on the mouse buttons) to the arrows, and mouse steering moves them back;
// keys a player chose stay where they are.
TEST_F(ControlConfigTest, KeyboardSteeringPutsSteeringAndPedalsOnTheArrows) {
    const int fns[4] = {FnSteerLeft, FnSteerRight, FnAccelerate, FnBrake};
    const auto keys = [&] {
        std::vector<int> k;
        for (int f : fns) k.push_back(Controls.functions[f].key);
        return k;
    };
    const std::vector<int> builtIn = {'J', 'K', 1, 2}, arrows = {259, 258, 256, 257};
    // The result is true only when keys were moved, so repeating the same call gives false.
    EXPECT_TRUE(FitKeysToSteering(true));
    EXPECT_EQ(keys(), arrows);
    EXPECT_FALSE(FitKeysToSteering(true));
    EXPECT_EQ(keys(), arrows);
    EXPECT_TRUE(FitKeysToSteering(false));
    EXPECT_EQ(keys(), builtIn);
    EXPECT_FALSE(FitKeysToSteering(false));

    // The four keys move as a group: with one of them changed to A, the built-in J, K and 2 stay
    // as well.
    AssignKeyFunction(FnAccelerate, 'A');
    EXPECT_FALSE(FitKeysToSteering(true));
    EXPECT_EQ(keys(), (std::vector<int>{'J', 'K', 'A', 2}));
}

// With keyboard steering chosen, the loaded controls drive from the arrows.
TEST_F(ControlConfigTest, LoadingWithKeyboardSteeringGivesTheArrows) {
    TempDir dir;
    // Set before the load, which fits the keys itself; the new TempDir holds no controller file.
    Config.steerKb = 1;
    LoadControllerConfig();
    EXPECT_EQ(Controls.functions[FnAccelerate].key, 256);
    EXPECT_EQ(Controls.functions[FnSteerLeft].key, 259);
}

TEST_F(ControlConfigTest, TheFileLayoutRoundTrips) {
    Controls.wheelTurn = 540;
    Controls.pedalMode = PedalsSeparate;
    Controls.mouseXScale = 2.5f;
    Controls.mouseYScale = 1.0f;
    Controls.ffShiftDeviceIndex = 1;
    AssignButtonFunction(FnIgnition, 7);
    Controls.axes[AxShifterY] = {AxisMouseX, 1};
    std::vector<uint8_t> file;
    WriteControllerConfig(Controls, file);

    // The parts in order: header, wheel turn, three modes, two scale bytes with a short, four
    // ints, function count, 53 button and key pairs, axis count, 11 axis and invert pairs. That is
    // 308 bytes.
    ASSERT_EQ(file.size(), 8u + 4 + 12 + 4 + 16 + 4 + 53 * 4 + 4 + 11 * 4);
    EXPECT_EQ(std::memcmp(file.data(), "TVNCON\0\2", 8), 0);
    float turn;
    std::memcpy(&turn, file.data() + 8, 4);
    EXPECT_EQ(turn, 540.0f);
    EXPECT_EQ(IntAt(file, 12), 1);
    // Each step is 0.1 above 1.0: (2.5 - 1.0) / 0.1 = 15.
    EXPECT_EQ(file[24], 15) << "mouse scale 2.5 is step 15";
    EXPECT_EQ(file[25], 0) << "mouse scale 1.0 is step 0";
    EXPECT_EQ(IntAt(file, 36), 1);
    EXPECT_EQ(IntAt(file, 44), 53);
    // Entries are four bytes, button first. FnIgnition is 18, so its button is at 48 + 72 = 120,
    // and the low byte, which holds the 7, comes first.
    EXPECT_EQ(file[48 + 4 * FnIgnition], 7);
    EXPECT_EQ(IntAt(file, 48 + 53 * 4), 11);

    ControllerConfig back{};
    ASSERT_TRUE(ReadControllerConfig(file.data(), file.size(), back));
    EXPECT_EQ(back.wheelTurn, 540.0f);
    EXPECT_EQ(back.pedalMode, PedalsSeparate);
    EXPECT_FLOAT_EQ(back.mouseXScale, 2.5f);
    EXPECT_EQ(back.ffShiftDeviceIndex, 1);
    for (int f = 0; f < ControlFunctionCount; ++f) {
        EXPECT_EQ(back.functions[f].button, Controls.functions[f].button) << f;
        EXPECT_EQ(back.functions[f].key, Controls.functions[f].key) << f;
    }
    EXPECT_EQ(back.axes[AxShifterY].axis, AxisMouseX);
    EXPECT_EQ(back.axes[AxShifterY].invert, 1);
}

TEST_F(ControlConfigTest, OlderFilesFillTheirFunctions) {
    // A version-1 file has no ignition entry: its 52 entries are functions
    // 0..17 and 19..52; ignition keeps its assignment.
    std::vector<ControlAssignment> fns;
    // Button i and key 100 + i tell the entries apart, so a shift by one shows.
    for (int i = 0; i < 52; ++i) fns.push_back({int16_t(i), int16_t(100 + i)});
    AssignButtonFunction(FnIgnition, 300);
    std::vector<uint8_t> v1 = ConfigFile(1, 900, fns, {{3, 1}});
    ASSERT_TRUE(ReadControllerConfig(v1.data(), v1.size(), Controls));
    for (int f = 0; f < 18; ++f) EXPECT_EQ(Controls.functions[f].button, f);
    EXPECT_EQ(Controls.functions[FnIgnition].button, 300);
    EXPECT_EQ(Controls.functions[FnIgnition].key, 'I');
    // Entry 18 belongs to function 19, hence one less than the function number from there on.
    for (int f = 19; f < 53; ++f) EXPECT_EQ(Controls.functions[f].button, f - 1);
    EXPECT_EQ(Controls.wheelTurn, 900.0f);
    EXPECT_EQ(Controls.axes[AxSteer].axis, 3);
    EXPECT_EQ(Controls.axes[AxCombined].axis, AxisNone) << "axes beyond the file's count";

    // Version 0 keeps the wheel turn; version 2 reads ignition; missing
    // functions become unassigned; out-of-range indices are not trusted.
    std::vector<uint8_t> v0 = ConfigFile(0, 0, {{1, 2}}, {});
    ASSERT_TRUE(ReadControllerConfig(v0.data(), v0.size(), Controls));
    // The 900 is still from the version 1 file, as the reads in this test go into the same
    // Controls.
    EXPECT_EQ(Controls.wheelTurn, 900.0f);
    EXPECT_EQ(Controls.functions[FnSteerLeft].button, 1);
    EXPECT_EQ(Controls.functions[FnSteerRight].button, -1);
    EXPECT_EQ(Controls.functions[FnIgnition].button, 300);

    // Seven entries more than there are functions. The reader has to pass over them to find the
    // axis records, and axis 63 below shows that it did.
    fns.assign(60, {-1, -1});
    fns[18] = {9, 9};
    fns[1] = {int16_t(AssignableButtonCount), int16_t(AssignableKeyCount)};
    std::vector<uint8_t> v2 = ConfigFile(2, 90, fns, {{-4, 0}, {63, 1}});
    ASSERT_TRUE(ReadControllerConfig(v2.data(), v2.size(), Controls));
    EXPECT_EQ(Controls.functions[FnIgnition].button, 9);
    EXPECT_EQ(Controls.functions[FnSteerRight].button, -1);
    EXPECT_EQ(Controls.functions[FnSteerRight].key, -1);
    EXPECT_EQ(Controls.axes[0].axis, AxisNone);
    EXPECT_EQ(Controls.axes[1].axis, 63);
}

TEST_F(ControlConfigTest, BadFilesAreRefusedWholeAndChangeNothing) {
    std::vector<ControlAssignment> fns(53, ControlAssignment{3, 3});
    std::vector<uint8_t> good = ConfigFile(2, 90, fns, {});
    std::vector<uint8_t> later = ConfigFile(3, 90, fns, {});
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    // The cut takes the axis count and a byte of the last function entry, so the error shows only
    // after nearly everything has been read. Controls may therefore be changed only once the whole
    // file has been accepted.
    std::vector<uint8_t> shortBody(good.begin(), good.end() - 5);
    std::vector<uint8_t> negative = ConfigFile(2, 90, fns, {}, -1000);
    std::vector<uint8_t> huge = ConfigFile(2, 90, fns, {}, 0x7FFFFFFF);
    for (const auto* file : {&later, &wrongMagic, &shortBody, &negative, &huge}) {
        ControllerConfig before = Controls;
        EXPECT_FALSE(ReadControllerConfig(file->data(), file->size(), Controls));
        EXPECT_EQ(std::memcmp(&before, &Controls, sizeof Controls), 0);
    }
    EXPECT_TRUE(ReadControllerConfig(good.data(), good.size(), Controls));
}

TEST_F(ControlConfigTest, FileNamesFollowTheProductName) {
    char name[64];
    // Spaces become underscores and brackets vanish, while the path and wildcard characters below
    // become one underscore each. The size counts the terminator, so 4 leaves three letters.
    ControllerFileName("Wheel (USB) [v2]", name, sizeof name);
    EXPECT_STREQ(name, "Wheel_USB_v2");
    ControllerFileName("a/b\\c:d*e?f\"g<h>i|j", name, sizeof name);
    EXPECT_STREQ(name, "a_b_c_d_e_f_g_h_i_j");
    ControllerFileName("abcdef", name, 4);
    EXPECT_STREQ(name, "abc");
}

TEST_F(ControlConfigTest, TheCombinedAxisAcceleratesTowardsItsNegativeEnd) {
    ControllerAxes[1].minimum = -1000;
    ControllerAxes[1].maximum = 1000;
    // The range of -1000 to 1000 turns -400 into 0.4 of throttle. The nonLinear value blends the
    // plain reading with its cube: at 1 it gives 0.4 cubed = 0.064, at 0.5 it gives 0.5 * 0.4 +
    // 0.5 * 0.064 = 0.232.
    struct Case {
        int reading, invert;
        float nonLinear, throttle, brake;
    } cases[] = {
        {-400, 0, 0, 0.4f, 0},   {400, 0, 0, 0, 0.4f},   {400, 1, 0, 0.4f, 0},
        {-400, 0, 1, 0.064f, 0}, {400, 0, 1, 0, 0.064f}, {-400, 0, 0.5f, 0.232f, 0},
    };
    for (const Case& c : cases) {
        ControllerAxes[1].value = int16_t(c.reading);
        Controls.axes[AxCombined] = {1, int16_t(c.invert)};
        Config.combinedNonLinear = c.nonLinear;
        AnalogueControlValues v;
        ReadAnalogueControls(v);
        EXPECT_NEAR(v.throttle, c.throttle, 1e-5f) << c.reading << " " << c.nonLinear;
        EXPECT_NEAR(v.brake, c.brake, 1e-5f) << c.reading << " " << c.nonLinear;
    }
    Controls.axes[AxCombined].axis = AxisNone;
    AnalogueControlValues v;
    // 0.7 is a marker, so a pedal set to 0 can be told from one left untouched.
    v.throttle = v.brake = 0.7f;
    ReadAnalogueControls(v);
    EXPECT_EQ(v.throttle, 0.0f) << "no combined axis: no pedals";

    Controls.pedalMode = PedalsButtons;
    v.throttle = v.brake = 0.7f;
    ReadAnalogueControls(v);
    EXPECT_EQ(v.throttle, 0.7f) << "button pedals are left alone";
}

TEST_F(ControlConfigTest, AxesReadWithTheirInvertRule) {
    for (int i = 0; i < 3; ++i) {
        ControllerAxes[i].minimum = -1000;
        ControllerAxes[i].maximum = 1000;
        ControllerAxes[i].value = 500;
    }
    Controls.pedalMode = PedalsSeparate;
    // Written directly because AssignAxisFunction would take axis 0 from steering when the shifter
    // gets it.
    Controls.axes[AxSteer] = {0, 1};
    Controls.axes[AxThrottle] = {1, 1};
    Controls.axes[AxBrake] = {2, 0};
    Controls.axes[AxShifterX] = {0, 1};
    Controls.axes[AxClutch].axis = AxisNone;
    AnalogueControlValues v;
    ReadAnalogueControls(v);
    // The three axes read 500. Steering runs from -1 to 1 and inverts by sign, 0.5 to -0.5. Pedals
    // run from 0 to 1, (500 + 1000) / 2000 = 0.75, and invert to 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(v.steer, -0.5f);
    EXPECT_FLOAT_EQ(v.throttle, 0.25f);
    EXPECT_FLOAT_EQ(v.brake, 0.75f);
    EXPECT_FLOAT_EQ(v.shifterX, 0.5f) << "the shifter's invert is 1 - v";
    EXPECT_EQ(v.clutch, 0.0f);
}

TEST_F(ControlConfigTest, PressedTakesTheButtonAndOnlyWhenAllowedTheKey) {
    std::memset(ControllerButtons, 0, sizeof ControllerButtons);
    std::memset(Input.keys, 0, sizeof Input.keys);
    AssignButtonFunction(FnHorn, 5);
    EXPECT_EQ(ControlPressed(FnHorn, 1), 0);
    ControllerButtons[5] = 0x80;
    EXPECT_EQ(ControlPressed(FnHorn, 0), 1);
    ControllerButtons[5] = 0;
    Input.keys['B'] = 1;
    EXPECT_EQ(ControlPressed(FnHorn, 0), 0);
    EXPECT_EQ(ControlPressed(FnHorn, 1), 1);
    EXPECT_EQ(ControlPressed(FnSteerFast, 1), 0) << "-1 never counts";
    EXPECT_EQ(ControlPressed(ControlFunctionCount, 1), 0);
    // Input is global and the fixture does not reset it, so the key must not stay down for later
    // tests.
    Input.keys['B'] = 0;
}

TEST_F(ControlConfigTest, AHeldButtonPressesItsFunctionKeyCombinationOnce) {
    TempDir dir;
    VirtualJoystick stick(2, 4, 1);
    ASSERT_TRUE(stick.Attached());
    ASSERT_EQ(InitControllers(), 0);
    stick.SetAxis(0, 1000);
    AssignButtonFunction(FnCtrlF1 + 2, 1);     // Ctrl + F3: message slot 10
    AssignButtonFunction(FnAltF1 + 3, 32 + 1); // the hat's right: Alt + F4, slot 23
    TypingMode = 1;
    // A press counts in the frame where it begins, and holding it gives 0. In the last step both
    // begin together and the hat's slot 23 wins, giving 24.
    struct Step {
        bool button;
        uint8_t hat;
        int typed; ///< slot + 1 of the key pressed in this frame, 0 none
    } steps[] = {{true, 0, 11}, {true, 0, 0},  {false, 0, 0}, {false, 2, 24},
                 {false, 2, 0}, {false, 0, 0}, {true, 2, 24}};
    for (const Step& s : steps) {
        stick.SetButton(1, s.button);
        stick.SetHat(0, s.hat);
        // Cleared before each poll so that a key typed in an earlier frame is not seen again.
        Input.typedFunctionKey = 0;
        PollControllerInputs();
        EXPECT_EQ(Input.typedFunctionKey, s.typed);
    }
    TypingMode = 0;
}

TEST_F(ControlConfigTest, TheFileFollowsTheAttachedControllerAndIsSavedWhole) {
    TempDir dir;
    platform::MakeDirectory("data");
    platform::MakeDirectory("data/misc");
    SaveControllerConfig();
    EXPECT_TRUE(platform::ListFiles("data/misc/*").empty()) << "nothing before a load";

    // No controller: the shared file, and no first-controller defaults.
    ASSERT_EQ(InitControllers(), 0);
    LoadControllerConfig();
    EXPECT_STREQ(Controls.path, "data\\misc\\DEFAULT.con");
    EXPECT_EQ(Controls.wheelTurn, 90.0f);
    // The 777 goes into the shared file; the controller attached later has no file of its own and
    // gets 90 again.
    Controls.wheelTurn = 777;
    AssignButtonFunction(FnHorn, 12);
    SaveControllerConfig();
    EXPECT_TRUE(platform::FileExists("data/misc/DEFAULT.con"));
    EXPECT_FALSE(platform::FileExists("data/misc/DEFAULT.con.tmp"));

    // One controller without a file gets its kind's defaults; its own file
    // then keeps what was saved.
    VirtualJoystick stick(2, 4, 0);
    ASSERT_TRUE(stick.Attached());
    ASSERT_EQ(InitControllers(), 0);
    char model[64];
    ControllerFileName(Controllers[0].name, model, sizeof model);
    Controls.pedalMode = PedalsSeparate;
    LoadControllerConfig();
    EXPECT_EQ(std::string(Controls.path), std::string("data\\misc\\") + model + ".con");
    EXPECT_EQ(Controls.pedalMode, PedalsCombined) << "a gamepad gets combined pedals";
    EXPECT_EQ(Controls.wheelTurn, 90.0f);
    Controls.wheelTurn = 123;
    SaveControllerConfig();
    // Overwritten in memory, so the 123 can only come back from the file.
    Controls.wheelTurn = 1;
    LoadControllerConfig();
    EXPECT_EQ(Controls.wheelTurn, 123.0f);
    // The horn button was set before the controller was attached: the defaults for its kind leave
    // it alone, and the save carried it into the new file.
    EXPECT_EQ(Controls.functions[FnHorn].button, 12);
}

TEST_F(ControlConfigTest, AFirstWheelGetsItsButtonsAndSeparatePedals) {
    ApplyFirstControllerDefaults(2);
    EXPECT_EQ(Controls.pedalMode, PedalsSeparate);
    EXPECT_EQ(Controls.wheelTurn, 270.0f);
    // Here 0 is a real button; having none is -1, as for FnSeventh.
    EXPECT_EQ(Controls.functions[FnHandbrake].button, 0);
    EXPECT_EQ(Controls.functions[FnLeftView].button, 7);
    EXPECT_EQ(Controls.functions[FnFirst + 5].button, 13);
    EXPECT_EQ(Controls.functions[FnReverse].button, 14);
    EXPECT_EQ(Controls.functions[FnSeventh].button, -1);
}

} // namespace
