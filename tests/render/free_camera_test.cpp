#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "render/free_camera.h"
#include "render/motion_profile.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t kOne = 65536;

TEST(MotionProfileTest, TenMetresInTwoSecondsFromRest) {
    MotionProfile p;
    InitMotionProfile(p, 0, 0);
    SetMotionTarget(p, 10, 0, 2);
    EXPECT_FLOAT_EQ(p.c0, 30);
    EXPECT_FLOAT_EQ(p.c1, -60);
    EXPECT_FLOAT_EQ(p.c2, 45);
    StepMotionProfile(p, 1);
    EXPECT_NEAR(p.value, 6.875f, 1e-5f);
    EXPECT_NEAR(p.speed, 30 - 30 + 7.5f, 1e-5f); // U + c0 t + c1 t^2/2 + c2 t^3/6
    // The acceleration falls from its largest at the start to 0 at the end.
    EXPECT_FLOAT_EQ(p.c0 + p.c1 * 2 + p.c2 * 4 / 2, 0);
}

TEST(MotionProfileTest, AStepPastTheEndLandsOnTheTargetAtRestAndStays) {
    MotionProfile p;
    InitMotionProfile(p, 3, 1);
    SetMotionTarget(p, -2, 0, 0.5f);
    StepMotionProfile(p, 0.3f);
    EXPECT_NE(p.value, -2);
    StepMotionProfile(p, 0.3f);
    EXPECT_EQ(p.value, -2);
    EXPECT_EQ(p.speed, 0);
    EXPECT_EQ(p.elapsed, 0.5f);
    StepMotionProfile(p, 1);
    EXPECT_EQ(p.value, -2);
    EXPECT_EQ(p.speed, 0);
}

TEST(MotionProfileTest, AMovingValueSentToItselfGoesOutAndComesBackToRest) {
    MotionProfile p;
    InitMotionProfile(p, 5, 4);
    SetMotionTarget(p, 5, 0, 1);
    float furthest = 5;
    for (int i = 0; i < 99; ++i) {
        StepMotionProfile(p, 0.01f);
        furthest = std::max(furthest, p.value);
    }
    EXPECT_GT(furthest, 5.3f);
    EXPECT_NEAR(p.value, 5, 1e-3f);
    EXPECT_NEAR(p.speed, 0, 0.05f);
    StepMotionProfile(p, 0.02f);
    EXPECT_EQ(p.value, 5);
}

TEST(MotionProfileTest, APlanOfNoLengthArrivesAtOnce) {
    MotionProfile p;
    InitMotionProfile(p, 1, 2);
    SetMotionTarget(p, 4, 0, 0);
    StepMotionProfile(p, 0.01f);
    EXPECT_EQ(p.value, 4);
    EXPECT_EQ(p.speed, 0);
    EXPECT_TRUE(std::isfinite(p.c0) && std::isfinite(p.c1) && std::isfinite(p.c2));
}

// A camera 10 m above the origin over an 800 x 600 view.
class FreeCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        ResetInputState();
        saved = Config;
        FreeCamera = FreeCameraSettings{};
        InitViewCamera(&camera, {0, 0, 10 * kOne}, {0, -kOne, 0}, 2 * kOne, {0, 0, kOne});
        ScreenArea = {800, 600};
        View.externalLeft = 0;
        View.externalRight = 800;
        Config.editorViewScale = 2.0f;
    }
    void TearDown() override {
        Config = saved;
        FreeCamera = FreeCameraSettings{};
        ResetInputState();
        CurrentCamera = &TheViewCamera;
    }
    // Looking down at 45 degrees along +y.
    void LookDown() {
        camera.heading = 0x8000;
        camera.pitch = 0x2000;
        CameraDirectionFromAngles();
    }
    ViewCamera camera;
    ConfigSettings saved;
};

TEST_F(FreeCameraTest, MouseTurnsAndPitchStopsAtTheModesLimits) {
    struct Case {
        int mode, dy;
        int16_t pitch;
    } cases[] = {
        {FreeCameraWalking, 2000, 0},       {FreeCameraWalking, -2000, 15474}, {0, 2000, -15474},
        {FreeCameraOverhead, -2000, 15474}, {FreeCameraOverhead, 10, 0 - 180},
    };
    for (const Case& c : cases) {
        FreeCamera.mode = c.mode;
        camera.pitch = 0;
        camera.heading = 100;
        MouseEvent e;
        e.rightHeld = 1;
        e.dx = 5;
        e.dy = c.dy;
        FreeCameraMouse(e);
        EXPECT_EQ(camera.pitch, c.pitch) << c.mode << " " << c.dy;
        EXPECT_EQ(camera.heading, 100 + 5 * 36);
    }
    // Inverted mouse turns the other way; Ctrl holds the camera still.
    Config.screenFlags |= 0x10;
    camera.heading = 0;
    MouseEvent e;
    e.rightHeld = 1;
    e.dx = 1;
    FreeCameraMouse(e);
    EXPECT_EQ(camera.heading, uint16_t(-36));
    Input.ctrlHeld = true;
    FreeCameraMouse(e);
    EXPECT_EQ(camera.heading, uint16_t(-36));
}

TEST_F(FreeCameraTest, WheelZoomKeepsTheGroundPointAheadAndNeedsALookDown) {
    FreeCamera.mode = FreeCameraOverhead;
    LookDown();
    const FixedVector b = camera.backDirection;
    // Where the view line meets the ground.
    auto ground = [&] {
        double t = double(camera.position.z) / b.z;
        return std::pair{camera.position.x - t * b.x, camera.position.y - t * b.y};
    };
    const auto before = ground();
    MouseEvent e;
    e.wheel = 1;
    FreeCameraMouse(e);
    EXPECT_NEAR(camera.position.z, 10 * kOne * 61680.0 / 65536, 64);
    EXPECT_NEAR(ground().first, before.first, 64);
    EXPECT_NEAR(ground().second, before.second, 64);
    e.wheel = 2;
    FreeCameraMouse(e);
    EXPECT_NEAR(camera.position.z, 10 * kOne, 128);

    // Looking level: no zoom. Outside overhead mode the wheel does nothing.
    camera.pitch = 0;
    CameraDirectionFromAngles();
    const FixedVector level = camera.position;
    FreeCameraMouse(e);
    EXPECT_EQ(camera.position.z, level.z);
    LookDown();
    FreeCamera.mode = 0;
    FreeCameraMouse(e);
    EXPECT_EQ(camera.position.z, level.z);
}

TEST_F(FreeCameraTest, PanMovesTheGroundUnderThePointerWithIt) {
    FreeCamera.mode = FreeCameraOverhead;
    LookDown();
    Input.mouseX = 500;
    Input.mouseY = 400;
    FixedVector before;
    ASSERT_EQ(PickGround(before, 0), 1);
    EXPECT_EQ(before.z, 0);
    // Below the centre of the view, straight ahead and nearer than 10 m.
    EXPECT_GT(before.y, 0);
    EXPECT_LT(before.y, 10 * kOne);
    EXPECT_GT(before.x, 0);

    // The pointer moved from (480, 380) to (500, 400): the point that was
    // under (480, 380) is now under the pointer.
    FixedVector grabbed;
    Input.mouseX = 480;
    Input.mouseY = 380;
    ASSERT_EQ(PickGround(grabbed, 0), 1);
    Input.mouseX = 500;
    Input.mouseY = 400;
    MouseEvent e;
    e.leftHeld = 1;
    e.dx = 20;
    e.dy = 20;
    FreeCameraMouse(e);
    FixedVector after;
    ASSERT_EQ(PickGround(after, 0), 1);
    EXPECT_NEAR(after.x, grabbed.x, 8);
    EXPECT_NEAR(after.y, grabbed.y, 8);

    // Over the sky, or outside the 3D view, nothing is picked and nothing moves.
    camera.pitch = 0x0400; // nearly level: the top of the view shows sky
    CameraDirectionFromAngles();
    const FixedVector place = camera.position;
    Input.mouseY = 0;
    EXPECT_EQ(PickGround(after, 0), 0);
    FreeCameraMouse(e);
    EXPECT_EQ(camera.position.x, place.x);
    EXPECT_EQ(camera.position.y, place.y);
    View.externalLeft = 600;
    Input.mouseY = 400;
    EXPECT_EQ(PickGround(after, 0), 0);
}

TEST_F(FreeCameraTest, ArrowKeysMoveAlongTheGroundAndCtrlChangesTheOverheadHeight) {
    FreeCamera.mode = FreeCameraOverhead; // moves from the camera's own place
    LookDown();
    Timing.realMs = 500;
    Input.upHeld = true;
    FreeCameraKeyMove(4 * kOne);
    // 4 m/s x 0.5 s, faster by twice the height of 10 m.
    EXPECT_NEAR(camera.position.y, 2 * 20 * kOne, 16);
    EXPECT_NEAR(camera.position.x, 0, 16);
    EXPECT_EQ(camera.position.z, 10 * kOne);

    Input.ctrlHeld = true;
    FreeCameraKeyMove(4 * kOne);
    EXPECT_EQ(camera.position.z, 20 * kOne); // 4^0.5
    Input.upHeld = false;
    Input.downHeld = true;
    FreeCameraKeyMove(4 * kOne);
    EXPECT_EQ(camera.position.z, 10 * kOne);
    FreeCamera.mode = 0;
    FreeCameraKeyMove(4 * kOne);
    EXPECT_EQ(camera.position.z, 10 * kOne);
}

TEST_F(FreeCameraTest, MotionGlidesToTheNewPlaceInTheSoftTime) {
    camera.heading = 0;
    camera.pitch = 0;
    InitCameraMotion();
    Config.editorSoft = 0.5f;
    camera.position = {20 * kOne, 0, 10 * kOne};
    RetargetCameraMotion();
    // Until it steps the camera stays where it was; the free camera's place
    // is where it is heading.
    EXPECT_EQ(camera.position.x, 0);
    FixedVector heading;
    GetCameraPosition(heading, nullptr);
    EXPECT_EQ(heading.x, 20 * kOne);
    StepCameraMotion(0.25f);
    ApplyCameraMotion();
    // The plan covers 0.6875 of the way by half its time.
    EXPECT_NEAR(camera.position.x, 13.75 * kOne, 64);
    float speed[3];
    GetCameraMotionSpeed(speed);
    EXPECT_GT(speed[0], 20);
    StepCameraMotion(0.25f);
    ApplyCameraMotion();
    EXPECT_EQ(camera.position.x, 20 * kOne);
    EXPECT_EQ(camera.backDirection.y, kOne);
}

} // namespace
