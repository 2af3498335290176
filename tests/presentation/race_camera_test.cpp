#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "presentation/race_camera.h"
#include "render/custom_view.h"
#include "render/free_camera.h"
#include "render/view.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kOne = 65536;
constexpr float kPi = 3.14159265f;

// A fake car at (100, 200, 5) m facing +y, its camera aimed 0.5 m above it.
class RaceCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        savedConfig = Config;
        savedView = CarCustomView;
        DefaultCustomView();
        ResetRaceCamera();
        HeadTrackerHooks = {};
        GameMode = GameLive;
        CurrentWorld = nullptr;
        RaceView.viewMode = ViewFollow;
        InitViewCamera(&camera, {100 * kOne, 150 * kOne, 5 * kOne}, {0, -kOne, 0}, 2 * kOne,
                       {0, 0, kOne});
        car.position = {100 * kOne, 200 * kOne, 5 * kOne};
        car.cameraTarget[0] = 100;
        car.cameraTarget[1] = 200;
        car.cameraTarget[2] = 5.5f;
        RaceCamera.viewedCar = &car;
        Config.fvDist = 6;
        Config.fvPitch = 30;
        Config.fvHeight = 0.5f;
        Config.fvDir = 1;
        Config.lspg = Config.fspg = Config.vspg = 0;
        Config.steerLook = 0;
        for (AxisAssignment& a : Controls.axes) a.axis = AxisNone;
    }
    void TearDown() override {
        Config = savedConfig;
        CarCustomView = savedView;
        ResetRaceCamera();
        HeadTrackerHooks = {};
        ResetGameState();
        CurrentCamera = &TheViewCamera;
    }
    // Metres from the camera target, horizontally and vertically.
    double GroundDistance() const {
        return std::hypot(camera.position.x / 65536.0 - car.cameraTarget[0],
                          camera.position.y / 65536.0 - car.cameraTarget[1]);
    }
    ViewCamera camera;
    CarViewState car;
    ConfigSettings savedConfig;
    CustomView savedView;
};

TEST_F(RaceCameraTest, ChaseViewsKeepTheirDistanceAndHeight) {
    const float turned = 0.5f; // the car heading off +y
    struct Case {
        int mode, fvDir;
        double distance, height; // metres from the camera target (height above it)
        bool behindTheCar;       // along the car's forward axis, not from where it was
    } cases[] = {
        {ViewHeli, 1, 10, 60.5, false},
        {ViewFollow, 1, 6, 0.5 + 3, true},
        {ViewFollow, 0, 6, 0.5 + 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.fvDir);
        Config.fvDir = c.fvDir;
        RaceView.viewMode = c.mode;
        camera.position = {100 * kOne, 150 * kOne, 5 * kOne};
        car.orientation = RotationMatrixZ(turned);
        PlaceRaceCamera(0.01f);
        EXPECT_NEAR(GroundDistance(), c.distance, 1e-3);
        EXPECT_NEAR(camera.position.z / 65536.0 - car.cameraTarget[2], c.height, 1e-3);
        const double dx = camera.position.x / 65536.0 - 100;
        const double dy = camera.position.y / 65536.0 - 200;
        if (c.behindTheCar) {
            EXPECT_NEAR(dx, std::sin(turned) * c.distance, 1e-3);
            EXPECT_NEAR(dy, -std::cos(turned) * c.distance, 1e-3);
        } else {
            EXPECT_NEAR(dx, 0, 1e-3);
            EXPECT_NEAR(dy, -c.distance, 1e-3);
        }
        // The camera looks at the target.
        // From the raised target T to the camera.
        const double v[3] = {dx, dy, c.height - Config.fvHeight};
        const double length = std::hypot(dx, dy, v[2]);
        const int32_t b[3] = {camera.backDirection.x, camera.backDirection.y,
                              camera.backDirection.z};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i] / 65536.0, v[i] / length, 1e-3);
    }
    // Heli view from straight above: the direction is too steep, nothing moves.
    RaceView.viewMode = ViewHeli;
    camera.position = {100 * kOne, 200 * kOne, 90 * kOne};
    PlaceRaceCamera(0.01f);
    EXPECT_EQ(camera.position.z, 90 * kOne);
}

TEST_F(RaceCameraTest, TracksideWithoutACameraFollowsWithoutTheHeightRaise) {
    RaceView.viewMode = ViewTrackside;
    RaceCamera.tracksideZoom = 3;
    RaceCamera.cameraObject = 7;
    PlaceRaceCamera(0.01f);
    EXPECT_EQ(RaceCamera.tracksideZoom, 1.0f);
    EXPECT_EQ(RaceCamera.cameraObject, -1);
    EXPECT_NEAR(GroundDistance(), 6, 1e-3);
    EXPECT_NEAR(camera.position.z / 65536.0 - car.cameraTarget[2], 3, 1e-3);
}

// A camera area over the car and a camera object 30 m behind it, picked by a
// camera triangle under the car.
TEST_F(RaceCameraTest, TracksidePrefersTheAreasPointThenTheCameraObject) {
    TrackWorld* world = NewWorld();
    CurrentWorld = world;
    auto* area = new AreaObject(100 * kOne, 200 * kOne);
    auto* object = new CameraObject(100 * kOne, 170 * kOne);
    object->height = 8;
    object->zoom = 2;
    world->objects[world->objectCount++] = area;
    world->objects[world->objectCount++] = object;
    world->cameraAreas[world->cameraAreaCount++] = area;
    const int32_t points[3][2] = {
        {90 * kOne, 190 * kOne}, {130 * kOne, 190 * kOne}, {90 * kOne, 230 * kOne}};
    std::memcpy(world->groundPoints, points, sizeof points);
    world->groundPointCount = 3;
    world->cameraTriangles[0] = {{0, 1, 2}, 1, 0.0f};
    world->cameraTriangleCount = 1;
    RaceView.viewMode = ViewTrackside;
    const FixedVector T{100 * kOne, 200 * kOne, int32_t(5.5 * kOne)};

    area->cameraPoint = {120 * kOne, 200 * kOne, 10 * kOne};
    PlaceRaceCamera(0.01f);
    EXPECT_EQ(RaceCamera.cameraArea, area);
    EXPECT_EQ(camera.position.x, 120 * kOne);
    const double length = std::hypot(20.0, 4.5);
    EXPECT_NEAR(camera.backDirection.x / 65536.0, 20 / length, 1e-4);
    EXPECT_NEAR(camera.backDirection.z / 65536.0, 4.5 / length, 1e-4);

    // 200 units from the target is too near: the camera object takes over.
    area->cameraPoint = {T.x + 200, T.y, T.z};
    PlaceRaceCamera(0.01f);
    EXPECT_EQ(RaceCamera.cameraArea, nullptr);
    EXPECT_EQ(RaceCamera.cameraObject, 1);
    EXPECT_EQ(camera.position.y, 170 * kOne);
    EXPECT_EQ(camera.position.z, 8 * kOne);
    EXPECT_LT(camera.backDirection.y, -65000); // looking north at the car
    EXPECT_NEAR(RaceCamera.tracksideZoom, 15 * 2 / std::hypot(30.0, 2.5), 1e-3);

    // Neither: the camera follows from where it is.
    world->cameraTriangleCount = 0;
    PlaceRaceCamera(0.01f);
    EXPECT_EQ(RaceCamera.cameraObject, -1);
    EXPECT_EQ(RaceCamera.tracksideZoom, 1.0f);
    EXPECT_NEAR(GroundDistance(), 6, 1e-3);
    CurrentWorld = nullptr;
    DeleteWorld(world);
}

// The in-car view with the head tracker's values.
class HeadTrackerView : public RaceCameraTest {
protected:
    void SetUp() override {
        RaceCameraTest::SetUp();
        RaceView.viewMode = ViewInCar;
        reading = {};
        reads = unloads = 0;
        readFails = false;
        HeadTrackerHooks.running = [] { return true; };
        HeadTrackerHooks.read = [](HeadTrackerReading& out) {
            ++reads;
            out = reading;
            return readFails ? -1 : 0;
        };
        HeadTrackerHooks.unload = [] { ++unloads; };
    }
    // The view's depth axis in world space.
    Vec3 Depth() const {
        const FixedMatrix& R = ViewTransform.m;
        return {R.m[2][0] / 65536.0f, R.m[2][1] / 65536.0f, R.m[2][2] / 65536.0f};
    }
    static inline HeadTrackerReading reading;
    static inline int reads, unloads;
    static inline bool readFails;
};

TEST_F(HeadTrackerView, YawAndPitchTurnTheViewWithinTheirLimits) {
    struct Case {
        float lookAngle, yaw, pitch;
        float heading, pitchOut; // radians
    } cases[] = {
        {0, 16383, 0, kPi, 0},           // a full yaw looks straight back
        {1.0f, 16383, 0, kPi, 0},        // larger sums stay at pi
        {0, -8191.5f, 0, -kPi / 2, 0},   // half the range looks to the right
        {0, 0, -16383, 0, 0.5f * kPi},   // upwards stops at half pi
        {0, 0, 16383, 0, -0.133f * kPi}, // downwards at 0.133 pi
        {0.3f, 0, 0, 0.3f, 0},           // no yaw keeps the look angle
    };
    uint16_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw + c.pitch + c.lookAngle);
        RaceCamera.smoothedLookAngle = c.lookAngle;
        reading.yaw = c.yaw;
        reading.pitch = c.pitch;
        reading.frameSignature = ++frame;
        DriverViewOrientation(false, 0.01f);
        EXPECT_NEAR(RaceCamera.heading, c.heading, 1e-4);
        EXPECT_NEAR(RaceCamera.pitch, c.pitchOut, 1e-4);
    }
    // Looking straight back: the view's depth is the car's backward axis.
    reading.yaw = 16383;
    reading.pitch = 0;
    reading.frameSignature = ++frame;
    RaceCamera.smoothedLookAngle = 0;
    CurrentCamera->backDirection = {65536, 0, 0}; // where an earlier view left it
    DriverViewOrientation(false, 0.01f);
    const Vec3 d = Depth();
    EXPECT_NEAR(d.x, 0, 1e-4);
    EXPECT_NEAR(d.y, -1, 1e-4);
    EXPECT_NEAR(d.z, 0, 1e-4);
    // The camera's back direction is the view's, so a view that takes the
    // camera over looks the same way.
    EXPECT_NEAR(CurrentCamera->backDirection.x / 65536.0, 0, 1e-4);
    EXPECT_NEAR(CurrentCamera->backDirection.y / 65536.0, 1, 1e-4);
    EXPECT_NEAR(CurrentCamera->backDirection.z / 65536.0, 0, 1e-4);
}

TEST_F(HeadTrackerView, AStaleOrFailingTrackerLeavesTheLookAngle) {
    RaceCamera.smoothedLookAngle = 0.25f;
    reading.yaw = 8191.5f;
    reading.frameSignature = 5;
    // The same tracker frame 30 times more: the tracker's angles stop.
    for (int i = 0; i < 30; ++i) {
        DriverViewOrientation(false, 0.01f);
        EXPECT_NEAR(RaceCamera.heading, 0.25f + kPi / 2, 1e-4) << i;
    }
    DriverViewOrientation(false, 0.01f);
    EXPECT_NEAR(RaceCamera.heading, 0.25f, 1e-5);
    reading.frameSignature = 6;
    DriverViewOrientation(false, 0.01f);
    EXPECT_NEAR(RaceCamera.heading, 0.25f + kPi / 2, 1e-4);
    // A bad status stops it at once.
    reading.status = 1;
    reading.frameSignature = 7;
    DriverViewOrientation(false, 0.01f);
    EXPECT_NEAR(RaceCamera.heading, 0.25f, 1e-5);

    reading.status = 0;
    readFails = true;
    DriverViewOrientation(false, 0.01f);
    EXPECT_EQ(unloads, 1);
    EXPECT_NEAR(RaceCamera.heading, 0.25f, 1e-5);
}

TEST_F(RaceCameraTest, DriverEyeFollowsTheSeatTheLookAndTheView) {
    RaceView.viewMode = ViewInCar;
    car.seatOffset = {0.4f, -0.2f, 0.6f};
    car.defaultEye = {0, 0.2f, 0.8f}; // no driver animation: the eye over the seat
    car.animatedHead = {0.1f, 0.3f, 0.7f};
    Config.disableAnimView = 0;
    CarCustomView.driverOffset[1] = 0.1f;
    CarCustomView.customOffset[0] = 0.5f;
    CarCustomView.customOffset[1] = 1.0f;
    struct Case {
        int mode, lookState;
        bool mirror, mirroredSeat, animated;
        float x, y, z; // eye, car-local metres
    } cases[] = {
        {ViewInCar, LookNone, false, false, false, 0.4f, 0.1f, 1.4f},
        {ViewInCar, LookNone, false, true, false, -0.4f, 0.1f, 1.4f},
        {ViewInCar, LookRear, false, false, false, 0, 0, 1.4f},        // from the centre line
        {ViewInCar, LookNone, true, false, false, 0, 0.6f, 1.4f},      // the mirror: 0.6 m ahead
        {ViewCustom, LookNone, false, false, false, 0.5f, 1.0f, 1.4f}, // the seat's x is dropped
        {ViewInCar, LookNone, false, false, true, 0.5f, 0.2f, 1.3f},   // the animated head
        {ViewCustom, LookNone, false, false, true, 0.5f, 1.0f, 1.4f},  // keeps the default eye
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        RaceView.viewMode = c.mode;
        RaceCamera.lookState = c.lookState;
        car.mirroredSeat = c.mirroredSeat;
        car.driverAnimationLoaded = c.animated;
        DriverViewOrientation(c.mirror, 0.01f);
        EXPECT_NEAR(camera.position.x / 65536.0, 100 + c.x, 1e-4);
        EXPECT_NEAR(camera.position.y / 65536.0, 200 + c.y, 1e-4);
        EXPECT_NEAR(camera.position.z / 65536.0, 5 + c.z, 1e-4);
        // The rear and mirror views look backwards.
        const bool back = c.mirror || c.lookState == LookRear;
        EXPECT_EQ(ViewTransform.m.m[2][1], back ? -kOne : kOne);
    }
}

// The driver figure's head turns with the driver view's look: the viewed
// car keeps the look the view was turned by, and the rear view keeps the
// last one.
TEST_F(RaceCameraTest, TheDriverViewLeavesItsLookOnTheViewedCar) {
    RaceView.viewMode = ViewInCar;
    Config.steerLook = 1;
    RaceCamera.smoothedLook = false;
    RaceCamera.smoothedLookAngle = 0.6f;
    RaceCamera.lookState = LookNone;
    CarCustomView.driverPitch = -10;
    DriverViewOrientation(false, 0.01f);
    EXPECT_FLOAT_EQ(car.lookYaw, 0.6f);
    EXPECT_NEAR(car.lookPitch, -10 * 3.14159265f / 180, 1e-5);
    RaceCamera.smoothedLookAngle = -0.3f;
    RaceCamera.lookState = LookRear;
    DriverViewOrientation(false, 0.01f);
    DriverViewOrientation(true, 0.01f);
    EXPECT_FLOAT_EQ(car.lookYaw, 0.6f);
}

TEST_F(RaceCameraTest, CustomViewDrawsByWhetherTheEyeIsInsideTheBody) {
    RaceView.viewMode = ViewCustom;
    CarCustomView.drawMode = 2;
    car.halfWidth = 1;
    car.frontLimit = 2;
    car.rearLimit = -2;
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{0.5f, 0, true}, {0.9f, 0, false}, {0, 1.9f, false}, {0, -1.7f, true}};
    for (const Case& c : cases) {
        CarCustomView.customOffset[0] = c.x;
        CarCustomView.customOffset[1] = c.y;
        DriverViewOrientation(false, 0.01f);
        EXPECT_EQ(RaceCamera.insideCar, c.inside) << c.x << " " << c.y;
        EXPECT_EQ(RaceCamera.customDrawMode, c.inside ? 4 : 3);
    }
}

TEST_F(RaceCameraTest, ForbiddenViewsFallBackToTheInCarView) {
    CarViewState other;
    RaceCamera.ownCar = &car;
    RaceCamera.viewedCar = nullptr;
    HostRules.flags |= HostFlagForceCockpit;
    struct Case {
        int mode;
        bool own;
        int result;
    } cases[] = {
        {ViewFollow, true, ViewInCar},   {ViewCustom, true, ViewInCar},
        {ViewHeli, true, ViewHeli},      {ViewTrackside, true, ViewTrackside},
        {ViewFollow, false, ViewFollow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 2 + c.own);
        RaceCamera.viewedCar = nullptr;
        RaceView.viewMode = c.mode;
        SetViewedCar(c.own ? &car : &other);
        EXPECT_EQ(RaceView.viewMode, c.result);
        RaceView.viewMode = ViewTrackside;
        SelectViewMode(c.mode);
        EXPECT_EQ(RaceView.viewMode, c.result);
    }
    // Without the host's flag every view is open to the own car.
    HostRules.flags &= ~HostFlagForceCockpit;
    SetViewedCar(&car);
    SelectViewMode(ViewFollow);
    EXPECT_EQ(RaceView.viewMode, ViewFollow);
}

// The TV camera's keys over a frame of 0.5 s with "Camera Delay" 1: each
// step moves the asked value, the profile reaches it a delay later.
TEST_F(RaceCameraTest, TvCameraZoomsAndPansWithinItsLimits) {
    Config.cameraDelay = 1;
    const struct {
        TvCameraKeys keys;
        bool active;
        int frames;
        float zoom, pan;
    } steps[] = {
        {{false, true, false, false}, true, 2, 2, 0},     // zoom out one unit a second
        {{false, true, false, false}, true, 8, 3, 0},     // up to 3
        {{true, true, false, false}, true, 1, 1, 0},      // both keys: back to 1
        {{false, false, true, false}, true, 4, 1, 0.5f},  // pan left to the limit
        {{false, false, false, true}, false, 4, 1, 0.5f}, // keys not active: nothing
        {{false, false, false, true}, true, 1, 1, 0},     // half a second right
        {{false, false, false, true}, true, 9, 1, -0.5f}, // to the other limit
        {{false, false, true, true}, true, 1, 1, 0},      // both: straight again
    };
    for (const auto& s : steps) {
        for (int i = 0; i < s.frames; ++i) TvCameraZoom(s.keys, s.active, 0.5f);
        EXPECT_FLOAT_EQ(RaceCamera.zoom[0], s.zoom);
        EXPECT_FLOAT_EQ(RaceCamera.zoom[1], s.pan);
    }
    // Nothing held for a delay: the profiles arrive; no camera gives base 2.
    for (int i = 0; i < 3; ++i) TvCameraZoom({false, true, false, false}, true, 0.5f);
    for (int i = 0; i < 3; ++i) TvCameraZoom({}, true, 0.5f);
    EXPECT_FLOAT_EQ(RaceCamera.zoomProfile[0].value, 2.5f);
    EXPECT_FLOAT_EQ(TvCameraZoom({}, true, 0.5f), 5.0f);
    RaceCamera.cameraObject = 3;
    RaceCamera.tracksideZoom = 0.4f;
    EXPECT_FLOAT_EQ(TvCameraZoom({}, true, 0.5f), 1.0f);

    // A pan turns the camera about the vertical, to the left for a positive
    // pan; a view mode switch resets both.
    for (int i = 0; i < 6; ++i) TvCameraZoom({false, false, true, false}, true, 0.5f);
    camera.backDirection = {0, -kOne, 0};
    TvCameraZoom({}, true, 0.5f);
    EXPECT_NEAR(camera.backDirection.x / 65536.0, std::sin(0.5), 1e-4);
    EXPECT_NEAR(camera.backDirection.y / 65536.0, -std::cos(0.5), 1e-4);
    SetViewMode(ViewTrackside);
    EXPECT_EQ(RaceCamera.zoom[1], 0.0f);
    EXPECT_EQ(RaceCamera.zoomProfile[1].value, 0.0f);
}

TEST_F(RaceCameraTest, ViewModeSwitchResetsZoomAndReportsTheOwnCarsView) {
    RaceCamera.ownCar = &car;
    RaceCamera.zoom[0] = 2.5f;
    SetViewMode(ViewHeli);
    EXPECT_EQ(RaceCamera.zoom[0], 1.0f);
    EXPECT_EQ(RaceCamera.zoomProfile[0].value, 1.0f);
    EXPECT_EQ(car.viewByte, ViewHeli);
    EXPECT_EQ(car.viewResendCountdown, 250);
    car.viewResendCountdown = 0;
    SetViewMode(ViewHeli); // unchanged: nothing to resend
    EXPECT_EQ(car.viewResendCountdown, 0);
    CarViewState other;
    SetViewedCar(&other);
    EXPECT_EQ(car.viewByte, 255);
    EXPECT_EQ(car.viewResendCountdown, 250);

    // The follow view starts 1 m behind the newly viewed car.
    RaceView.viewMode = ViewFollow;
    SetViewedCar(&car);
    EXPECT_EQ(camera.position.y, 199 * kOne);
    GameMode = GameNone;
    EXPECT_EQ(ViewedCar(), nullptr);
}

} // namespace
