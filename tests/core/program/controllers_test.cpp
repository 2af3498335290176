/*
 * Drives the controller code with virtual joysticks: a test attaches its sticks, starts the
 * controllers, moves axes, hats or buttons, polls, and then reads the shared tables. Attaching
 * comes before the start, which counts the devices and lays out their axis records and button
 * bytes. Axis positions arrive as 16-bit numbers and are stored on a scale of -1000 to 1000, then
 * read through a learned range as -1 to 1 or 0 to 1. These tables, the calibration lock and the
 * settings are globals, so the fixture resets state around each test.
 */
#include "core/base/controls.h"
#include "core/program/controllers.h"
#include "core/program/window.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/virtual_joystick.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Hat bits of the virtual joystick.
constexpr uint8_t HatUp = 1, HatRight = 2;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearAxisCalibration(0);
        CalibrationLock = 0;
        Controls = ControllerConfig{};
    }
    // Runs even when a failed ASSERT ends a test early. The sticks are locals of the test body, so
    // they are already destroyed by then.
    void TearDown() override { ReleaseControllers(); }
    TempDir dir;
};

TEST_F(ControllerTest, WithoutControllersOnlyTheMouseAxesRead) {
    EXPECT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerCount, 0);
    EXPECT_EQ(PollControllers(), 1);
    Input.mouseScreenX = 0.5f;
    Input.mouseScreenY = -0.8f;
    Controls.mouseYScale = 2.0f;
    EXPECT_FLOAT_EQ(GetAxisSigned(MouseAxisX), 0.5f);
    // The unsigned reading is the signed one moved to 0 to 1: (0.5 + 1) / 2 = 0.75.
    EXPECT_FLOAT_EQ(GetAxisUnsigned(MouseAxisX), 0.75f);
    // -0.8 times the scale of 2 is -1.6, which is held at -1.
    EXPECT_FLOAT_EQ(GetAxisSigned(MouseAxisY), -1.0f);
    EXPECT_FLOAT_EQ(GetAxisUnsigned(MouseAxisY), 0.0f);
    EXPECT_EQ(GetAxisSigned(0), 0.0f);
    EXPECT_EQ(SetSteerForce(0.5f), 0) << "no steer device";
}

TEST_F(ControllerTest, AllZeroReportsAreIgnoredUntilAnAxisMoves) {
    VirtualJoystick stick(2, 4, 0);
    ASSERT_TRUE(stick.Attached());
    ASSERT_EQ(InitControllers(), 0);
    ASSERT_EQ(ControllerCount, 1);
    EXPECT_EQ(ControllerState, ControllersWaiting);
    // A button alone does not end the waiting: with both axes at 0 the report still counts as
    // empty, and the poll returns 0.
    stick.SetButton(0, true);
    EXPECT_EQ(PollControllers(), 0);
    EXPECT_EQ(ControllerState, ControllersWaiting);
    EXPECT_EQ(ControllerButtons[0], 0) << "an ignored report changes nothing";

    // 16384 of 32767 is half of full scale, so 500. The button held since before is picked up by
    // this same poll.
    stick.SetAxis(1, 16384);
    EXPECT_EQ(PollControllers(), 1);
    EXPECT_EQ(ControllerState, ControllersReporting);
    EXPECT_EQ(ControllerAxes[1].value, 500);
    EXPECT_NE(ControllerButtons[0], 0);
}

TEST_F(ControllerTest, LearningCalibrationWidensTheRangeAndLockingHoldsIt) {
    VirtualJoystick stick(2, 0, 0);
    ASSERT_EQ(InitControllers(), 0);
    // Axis 1 moves only to end the waiting state, so that axis 0 can be read while its range is
    // still empty.
    stick.SetAxis(1, 16384);
    PollControllers();
    EXPECT_EQ(ControllerState, ControllersReporting);
    EXPECT_EQ(GetAxisSigned(0), 0.0f) << "span 0 reads 0 until it moves";
    stick.SetAxis(0, -32768);
    PollControllers();
    stick.SetAxis(0, 32767);
    PollControllers();
    EXPECT_EQ(ControllerAxes[0].minimum, -1000);
    EXPECT_EQ(ControllerAxes[0].maximum, 1000);
    stick.SetAxis(0, 0);
    PollControllers();
    EXPECT_FLOAT_EQ(GetAxisSigned(0), 0.0f);
    EXPECT_FLOAT_EQ(GetAxisUnsigned(0), 0.5f);

    // Locked to a narrower range: readings beyond it read full scale.
    ControllerAxes[0].minimum = -500;
    ControllerAxes[0].maximum = 500;
    CalibrationLock = 1;
    stick.SetAxis(0, 32767);
    PollControllers();
    // The stored value itself is held at the locked maximum: full scale would be 1000, but 500 is
    // kept.
    EXPECT_EQ(ControllerAxes[0].value, 500);
    EXPECT_FLOAT_EQ(GetAxisSigned(0), 1.0f);
    EXPECT_FLOAT_EQ(GetAxisUnsigned(0), 1.0f);
    EXPECT_EQ(ControllerAxes[0].maximum, 500);
}

TEST_F(ControllerTest, AxisRecordsFollowTheDevicesObjects) {
    VirtualJoystick wheel(3, 0, 0);
    VirtualJoystick pedals(8, 0, 0); // six axes and two sliders
    ASSERT_EQ(InitControllers(), 0);
    ASSERT_EQ(ControllerCount, 2);
    EXPECT_EQ(Controllers[1].firstAxis, 3);
    // Each slider object takes two records, of kinds 6 and 7.
    EXPECT_EQ(ControllerAxisCount, 3 + 6 + 4);
    const int kinds[] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 6, 7};
    for (int i = 0; i < ControllerAxisCount; ++i) EXPECT_EQ(ControllerAxes[i].kind, kinds[i]) << i;

    // The poll fills one record per kind present, in kind order.
    pedals.SetAxis(6, 32767);
    pedals.SetAxis(7, -32768);
    PollControllers();
    // Record 3 + 6 is the first slider's kind 6 and 3 + 7 its kind 7. The second slider's pair
    // starts at 3 + 8 and stays 0, although the device has two sliders.
    EXPECT_EQ(ControllerAxes[3 + 6].value, 1000);
    EXPECT_EQ(ControllerAxes[3 + 7].value, -1000);
    EXPECT_EQ(ControllerAxes[3 + 8].value, 0);
}

TEST_F(ControllerTest, ButtonsAndHatsFillTheButtonTable) {
    VirtualJoystick first(1, 2, 2);
    VirtualJoystick second(1, 2, 0);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(Controllers[0].buttonOffset, 0);
    // The first stick takes 32 button bytes plus four for each of its two hats, so the second
    // starts at 40.
    EXPECT_EQ(Controllers[1].buttonOffset, 32 + 8);
    // Only the first stick's axis leaves 0, yet the second's button is expected below: one moved
    // axis ends the waiting for both.
    first.SetAxis(0, 100);
    first.SetHat(0, HatUp | HatRight); // a diagonal sets no byte
    first.SetHat(1, HatRight);
    second.SetButton(1, true);
    PollControllers();
    const uint8_t hat0[4] = {0, 0, 0, 0}, hat1[4] = {0, 0xFF, 0, 0};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(ControllerButtons[32 + d], hat0[d]);
        EXPECT_EQ(ControllerButtons[36 + d], hat1[d]);
    }
    EXPECT_NE(ControllerButtons[40 + 1], 0);
}

TEST_F(ControllerTest, TablesStayWithinTheirBounds) {
    std::vector<std::unique_ptr<VirtualJoystick>> sticks;
    // One stick more than the table holds, each with 32 buttons and four hats, which makes 32 + 4
    // x 4 = 48 button bytes per controller.
    for (int i = 0; i < MaxControllers + 1; ++i)
        sticks.push_back(std::make_unique<VirtualJoystick>(8, 32, 4));
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerCount, MaxControllers);
    EXPECT_EQ(ControllerAxisCount, MaxAxisRecords);
    for (auto& s : sticks) s->SetAxis(7, 32767);
    EXPECT_EQ(PollControllers(), 1);
    EXPECT_EQ(Controllers[7].buttonOffset + 48, ButtonTableSize);
}

TEST_F(ControllerTest, CalibrationIsSavedAndLoaded) {
    ASSERT_TRUE(platform::MakeDirectory("data") && platform::MakeDirectory("data\\misc"));
    ControllerAxes[0].minimum = -900;
    ControllerAxes[63].maximum = 777;
    CalibrationLock = 1;
    SaveCalibration();
    ClearAxisCalibration(1);
    CalibrationLock = 0;
    LoadCalibration();
    EXPECT_EQ(ControllerAxes[0].minimum, -900);
    EXPECT_EQ(ControllerAxes[63].maximum, 777);
    EXPECT_EQ(CalibrationLock, 1);

    // A later version is refused and leaves the calibration as it is.
    std::string file = dir.Read("data\\misc\\cfg.clb");
    ASSERT_EQ(file.size(), 268u);
    file[7] = char(247);
    dir.Write("data\\misc\\cfg.clb", file);
    // The 0 expected below comes from this clearing; had the refused file been applied, -900 would
    // be back.
    ClearAxisCalibration(1);
    LoadCalibration();
    EXPECT_EQ(ControllerAxes[0].minimum, 0);
}

// "C" on the Controls page: the learned range becomes symmetric about the
// reading, so the axis reads centred where it stands.
TEST_F(ControllerTest, CentringAnAxisNarrowsItsRangeAboutTheReading) {
    // The nearer end of the range sets the new half width. For -1000, 200, 1000 the distances are
    // 1200 and 800, so 800 on both sides gives -600 to 1000.
    struct Case {
        int16_t minimum, value, maximum;
        int16_t newMinimum, newMaximum;
    } cases[] = {
        {-1000, 200, 1000, -600, 1000},
        {-1000, -300, 900, -1000, 400},
        {-500, 0, 500, -500, 500},
    };
    for (const Case& c : cases) {
        ControllerAxes[2].minimum = c.minimum;
        ControllerAxes[2].value = c.value;
        ControllerAxes[2].maximum = c.maximum;
        CentreAxisRange(2);
        EXPECT_EQ(ControllerAxes[2].minimum, c.newMinimum) << c.value;
        EXPECT_EQ(ControllerAxes[2].maximum, c.newMaximum) << c.value;
    }
    // Indexes just outside the table at both ends; the calls only have to return.
    CentreAxisRange(-1);
    CentreAxisRange(MaxAxisRecords);
}

} // namespace
