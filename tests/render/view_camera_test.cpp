#include "recording_fixture.h"

#include "core/base/config.h"
#include "render/colour.h"
#include "render/state_cache.h"
#include "render/view.h"

#include <cmath>

namespace {

constexpr int32_t kOne = 65536;

// A camera at the origin looking along +y: view x is world x, view y world z,
// view z world y.
class ViewCameraTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        InitTrigTables();
        InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {0, 0, kOne});
        MapViewScale = 0;
        ScreenArea = {800, 600};
        View.externalLeft = 0;
        View.externalRight = 800;
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    }
    void TearDown() override {
        MapViewScale = 0;
        CurrentCamera = &TheViewCamera;
        RecordingFixture::TearDown();
    }
    ViewCamera camera;
};

TEST_F(ViewCameraTest, InitialisationSetsTheStartValues) {
    InitViewCamera(&camera, {1, 2, 3}, {0, kOne, 0}, 3 * kOne, {3 * kOne, 0, 4 * kOne});
    EXPECT_EQ(CurrentCamera, &camera);
    EXPECT_EQ(camera.heading, 0xE800);
    EXPECT_EQ(camera.pitch, 0x0C00);
    EXPECT_EQ(camera.viewWidth, 3 * kOne);
    EXPECT_EQ(camera.objectSunDirection, (FixedVector{39321, 0, 52428}));
    EXPECT_FLOAT_EQ(camera.reflectionScale, 1.0f);
    EXPECT_EQ(camera.sun[1], 255);
    // Too short a sun vector points straight up.
    InitViewCamera(&camera, {}, {0, kOne, 0}, kOne, {10, 0, 0});
    EXPECT_EQ(camera.objectSunDirection, (FixedVector{0, 0, kOne}));
}

TEST_F(ViewCameraTest, ViewTransformMovesWorldPointsIntoViewSpace) {
    camera.position = {kOne, 2 * kOne, 0};
    BuildViewMatrix();
    FixedVector v;
    ApplyTransform(ViewTransform, {kOne, 7 * kOne, kOne}, v);
    EXPECT_EQ(v, (FixedVector{0, kOne, 5 * kOne})); // 5 m ahead, 1 m up

    // The device's camera matrix does the same in floats.
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    float p[3] = {1, 7, 1}, out[4];
    TransformPoint(out, p, CameraMatrix);
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 1, 1e-5);
    EXPECT_NEAR(out[2], 5, 1e-5);

    // A quarter turn of roll turns view x into view y, about the eye.
    camera.roll = 0x4000;
    BuildViewMatrix();
    ApplyTransform(ViewTransform, {2 * kOne, 7 * kOne, 0}, v);
    EXPECT_EQ(v.z, 5 * kOne);
    EXPECT_EQ(std::abs(v.y), kOne);
    EXPECT_LE(std::abs(v.x), 1);
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    float q[3] = {2, 7, 0};
    TransformPoint(out, q, CameraMatrix);
    EXPECT_NEAR(out[0], float(v.x) / kOne, 1e-4);
    EXPECT_NEAR(out[1], float(v.y) / kOne, 1e-4);
    camera.roll = 0;

    // Looking straight down leaves the transform as it was.
    FixedTransform before = ViewTransform;
    camera.backDirection = {0, 0, kOne};
    BuildViewMatrix();
    EXPECT_EQ(ViewTransform.m, before.m);
}

// A side screen's view: the transform turned about the view's up axis around
// the eye, and the device's camera matrix built from it.
TEST_F(ViewCameraTest, ATurnedViewLooksToItsSideFromTheSameEye) {
    camera.position = {kOne, 2 * kOne, 0};
    BuildViewMatrix();
    TurnViewTransform(float(M_PI / 2)); // a quarter turn to the left: along -x
    FixedVector v;
    ApplyTransform(ViewTransform, {-4 * kOne, 2 * kOne, kOne}, v);
    EXPECT_NEAR(v.x, 0, 2);
    EXPECT_NEAR(v.y, kOne, 2);
    EXPECT_NEAR(v.z, 5 * kOne, 2);
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    float p[3] = {-4, 2, 1}, out[4];
    TransformPoint(out, p, CameraMatrix);
    EXPECT_NEAR(out[0], 0, 1e-4);
    EXPECT_NEAR(out[2], 5, 1e-4);

    // A sixth of a turn to the right and back again gives the view it began with.
    BuildViewMatrix();
    const FixedTransform before = ViewTransform;
    TurnViewTransform(-float(M_PI / 6));
    ApplyTransform(ViewTransform, {kOne + kOne / 2, 2 * kOne + 56756, 0}, v); // 30 degrees right
    EXPECT_NEAR(v.x, 0, 4);
    TurnViewTransform(float(M_PI / 6));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ViewTransform.m.m[r][k], before.m.m[r][k], 2);
}

// The scene meshes' shaders read world x view x projection from constants
// 0..3: each view set up in a scene loads its own, also without a new scene.
TEST_F(ViewCameraTest, EveryViewLoadsItsWorldViewProjectionForTheShaders) {
    DevBeginScene();
    camera.backDirection = {kOne, 0, 0}; // now looking along -x
    camera.position = {0, 0, 2 * kOne};
    BuildViewMatrix();
    SetupCameraView(0, 0, 400, 300, 0, 0, 1.5f, 1.0f);
    float expected[16];
    MatMultiply(CameraMatrix, expected, Xform.projection);
    MatTranspose(expected);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(Xform.worldViewProjection[i], expected[i]) << i;
    // Row 3 of the loaded constants is the view's depth: a point 4 m along
    // -x at eye height is 4 m deep.
    const float point[4] = {-4, 0, 2, 1};
    float w = 0;
    for (int k = 0; k < 4; ++k) w += Xform.worldViewProjection[12 + k] * point[k];
    EXPECT_NEAR(w, 4, 1e-5);
    DevEndScene();
}

TEST_F(ViewCameraTest, AZeroWidthViewportGivesWidthTwoAndFortyFiveDegreePlanes) {
    SetupCameraView(100, 100, 100, 100, 0, 0, 1.5f, 1.0f);
    EXPECT_EQ(camera.viewWidth, 0x20000);
    EXPECT_EQ(camera.viewHeight, 0x20000);
    EXPECT_EQ(CameraPlanes.left, (FixedVector{46340, 0, 46340}));
    EXPECT_EQ(CameraPlanes.right, (FixedVector{-46340, 0, 46340}));
    EXPECT_EQ(CameraPlanes.top, (FixedVector{0, -46340, 46340}));
    EXPECT_EQ(CameraPlanes.bottom, (FixedVector{0, 46340, 46340}));
}

TEST_F(ViewCameraTest, ViewportFixesCentreScaleAndPlanes) {
    SetupCameraView(0, 0, 800, 600, 0.5f, 0, 2.0f, 1.0f);
    EXPECT_EQ(camera.centreX, 600);
    EXPECT_EQ(camera.centreY, 300);
    EXPECT_EQ(camera.viewWidth, 2 * kOne);
    EXPECT_EQ(camera.viewHeight, 2 * kOne * 600 / 800);
    EXPECT_EQ(camera.pixelsPerUnit, 400);
    EXPECT_FLOAT_EQ(camera.halfViewWidth, 1.0f);
    EXPECT_TRUE(rec->Has("SetViewport 0 0 800 600"));
    // The left plane leans by the 600 pixels left of the centre: z/x = 1.5.
    EXPECT_NEAR(double(CameraPlanes.left.z) / CameraPlanes.left.x, 1.5, 1e-4);
    EXPECT_NEAR(double(CameraPlanes.right.z) / -CameraPlanes.right.x, 0.5, 1e-4);
}

TEST_F(ViewCameraTest, ProjectionNearDistanceFollowsZoomButCullingDoesNot) {
    EXPECT_FLOAT_EQ(Xform.nearDistance, 0.25f);
    EXPECT_FLOAT_EQ(Xform.farDistance, 4160.0f);
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 2.0f);
    EXPECT_FLOAT_EQ(Xform.nearDistance, 0.125f);
    EXPECT_EQ(SphereInView({0, 0, 16383}, 0), kOutsideView);
    EXPECT_NE(SphereInView({0, 0, 16384}, 0), kOutsideView);
}

TEST_F(ViewCameraTest, PointsProjectFromAQuarterMetreAhead) {
    float x = 9, y = 9;
    EXPECT_EQ(ProjectToScreen({0, 16384, 0}, x, y), 1);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(ProjectToScreen({0, 16383, 0}, x, y), 0);
    // 10 m ahead, 5 m right: half way to the right edge of a view 2 wide.
    EXPECT_EQ(ProjectToScreen({5 * kOne, 10 * kOne, 0}, x, y), 1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    // 2 m up is y = -0.2 x 800 / 600 (upward is negative).
    EXPECT_EQ(ProjectToScreen({0, 10 * kOne, 2 * kOne}, x, y), 1);
    EXPECT_NEAR(y, -0.2f * 800 / 600, 1e-6);
    EXPECT_EQ(ProjectToScreen({11 * kOne, 10 * kOne, 0}, x, y), 0);
    EXPECT_EQ(ProjectToScreen({0, 10 * kOne, 8 * kOne}, x, y), 0);
}

TEST_F(ViewCameraTest, MapViewLoadsAnOrthographicProjection) {
    MapViewScale = 10 * kOne;
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(Xform.projection[11], 0.0f);
    EXPECT_FLOAT_EQ(Xform.projection[15], 1.0f);
    EXPECT_FLOAT_EQ(Xform.projection[0], 2.0f / 20.0f); // width 2 x 10 m
    EXPECT_FLOAT_EQ(Xform.projection[5], 2.0f / 15.0f);
    // The eye moves 128 m back along the view.
    float p[3] = {0, 0, 0}, out[4];
    TransformPoint(out, p, CameraMatrix);
    EXPECT_NEAR(out[2], 128, 1e-4);
}

TEST_F(ViewCameraTest, LightingFollowsTheCameraColours) {
    Config.sunColour = {200, 100, 50};
    camera.ambient[0] = 200;
    camera.ambient[1] = 100;
    camera.ambient[2] = 101;
    camera.sky[0] = 200;
    camera.sky[1] = 200;
    camera.sky[2] = 100;
    UpdateCameraLighting();
    EXPECT_EQ(Light.ambientLow[0], 255);
    EXPECT_EQ(Light.ambientLow[1], 127);
    EXPECT_EQ(Light.ambientDifference[0], 0);
    EXPECT_EQ(Light.ambientDifference[1], 127);
    EXPECT_EQ(Light.ambientDifference[2], -1); // truncated towards zero
    EXPECT_EQ(Light.sunColour[0], 200);
    EXPECT_EQ(Light.secondColour[2], 100);
    Config.sunColour = {255, 255, 255};

    // The sun straight up in the world is straight up in the view too.
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
    EXPECT_EQ(Light.sunDirection, (FixedVector{0, kOne, 0}));
    EXPECT_EQ(Light.ambientAxis, (FixedVector{0, kOne, 0}));
}

// Planes of a zero-width view: 45 degrees each side. Near 0.25 m, far 8192 m.
TEST_F(ViewCameraTest, SphereInViewEdgeCases) {
    SetupCameraView(0, 0, 0, 0, 0, 0, 2.0f, 1.0f);
    struct Case {
        FixedVector centre;
        int32_t radius;
        int result;
    } cases[] = {
        {{0, 0, 10000}, 6383, kOutsideView}, // wholly in front of the near plane
        {{0, 0, 10000}, 6384, kClipNear},    // touches it exactly
        {{0, 0, 26385}, 10000, 0},           // the near edge just beyond it
        {{0, 0, kViewFar + 1}, 0x10000000, kOutsideView},
        {{0, 0, kViewFar}, 0x100000, 0},  // near edge beyond the far distance, centre not
        {{-kOne, 0, kOne}, 0, kClipLeft}, // exactly on the left plane
        {{-kOne - 1, 0, kOne}, 0, kOutsideView},
        {{kOne, 0, kOne}, 0, kClipRight},
        {{0, kOne, kOne}, 0, kClipTop},
        {{0, -kOne, kOne}, 0, kClipBottom},
        {{0, 0, 20 * kOne}, 30 * kOne, kClipNear | kClipLeft | kClipRight | kClipTop | kClipBottom},
        {{-40 * kOne, 0, 10 * kOne}, 5 * kOne, kOutsideView},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SphereInView(c.centre, c.radius), c.result)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
    }
}

} // namespace
