/*
 * Checks how a window size and the entries of ViewConfigs become the global View, and how those
 * entries pass through a file. The geometry tests set ScreenArea, run UpdateViewGeometry and read
 * View, so a later change to a config shows there after another UpdateViewGeometry. ViewConfigs
 * holds degrees, View radians. The file tests overwrite the configs in memory before LoadViews, so
 * what they read afterwards comes from the load.
 */
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "render/view.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDeg = float(M_PI / 180);

// The configs are global, so they return to their defaults on both sides of a test. ScreenArea is
// not reset here; each test sets its own through Area.
class ViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultViews(); }
    void TearDown() override { DefaultViews(); }
    void Area(uint32_t w, uint32_t h) {
        ScreenArea = {w, h};
        UpdateViewGeometry();
    }
};

TEST_F(ViewGeometryTest, AFullHdWindowIsOneScreen) {
    Area(1920, 1080);
    EXPECT_EQ(View.configIndex, 0);
    EXPECT_EQ(View.screens, 1);
    EXPECT_EQ(View.layoutState, 0);
    EXPECT_EQ(View.renders[0].x0, 0);
    EXPECT_EQ(View.renders[0].x1, 1920);
    EXPECT_NEAR(View.fov, 90 * kDeg, 1e-5);
    EXPECT_EQ(View.externalRight, 1920);
    // Half the width over the tangent of half the field of view: 960 / tan 45 degrees = 960.
    EXPECT_FLOAT_EQ(PixelScaleX, 960);
}

TEST_F(ViewGeometryTest, ThreeScreensSpanTheWidthAtTheirAngles) {
    Area(5760, 1080);
    EXPECT_EQ(View.configIndex, 1);
    EXPECT_EQ(View.screens, 3);
    EXPECT_EQ(View.layoutState, 1);
    EXPECT_EQ(View.projectionMode, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(View.renders[i].x0, 1920 * i);
        EXPECT_EQ(View.renders[i].x1, 1920 * (i + 1));
    }
    // Centre 60 degrees; each side screen turned 30 degrees meets the centre's
    // edge and reaches 45 degrees beyond its own axis: 75 + 75.
    EXPECT_NEAR(View.renders[0].yaw, 30 * kDeg, 1e-5);
    // Yaw is positive for the left screen and negative for the right one.
    EXPECT_NEAR(View.renders[2].yaw, -30 * kDeg, 1e-5);
    EXPECT_NEAR(View.renders[0].leftAngle, 75 * kDeg, 1e-5);
    EXPECT_NEAR(View.fov, 150 * kDeg, 1e-5);
    // The interface keeps to the centre screen.
    EXPECT_NEAR(View.interfaceScaleX, 1.0f / 3, 1e-6);
    EXPECT_NEAR(View.interfaceOffsetX, 0, 1e-6);
    EXPECT_EQ(View.externalLeft, 1920);
    EXPECT_EQ(View.externalRight, 3840);
}

TEST_F(ViewGeometryTest, FourScreensOnANarrowWindowAreTooNarrow) {
    // Two left, one right and the centre make four screens: 4000 / 4 gives each 1000 pixels, less
    // than the height of 1080.
    ViewConfigs[1].leftScreens = 2;
    ViewConfigs[1].rightScreens = 1;
    Area(4000, 1080);
    EXPECT_TRUE(View.tooNarrow);
    EXPECT_EQ(View.screens, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(View.renders[i].x1 - View.renders[i].x0, 1000) << i;
    EXPECT_EQ(View.layoutState, 3);
    EXPECT_EQ(View.projectionMode, 1);
    EXPECT_GT(View.fov, 0);
}

TEST_F(ViewGeometryTest, AWideSingleScreenKeepsACentred16By9Span) {
    Area(2560, 1080);
    EXPECT_EQ(View.configIndex, 0);
    EXPECT_EQ(View.layoutState, 2);
    // A 16:9 span at height 1080 is 1920 wide, so (2560 - 1920) / 2 = 320 stays free on each side.
    // The interface scale below is the same share, 1920 / 2560 = 0.75.
    EXPECT_EQ(View.externalLeft, 320);
    EXPECT_EQ(View.externalRight, 2240);
    EXPECT_NEAR(View.interfaceScaleX, 0.75f, 1e-6);
    ViewConfigs[0].fullWidthExternal = 1;
    UpdateViewGeometry();
    EXPECT_EQ(View.externalLeft, 0);
    EXPECT_EQ(View.externalRight, 2560);
}

TEST_F(ViewGeometryTest, TheFieldOfViewIsClampedByTheScreenCount) {
    ViewConfigs[0].fov = 200;
    Area(1920, 1080);
    float lo, hi, angle;
    // The limit follows the layout set by the last Area call: 200 degrees comes back as 160 for
    // one screen and as 90 for three.
    EXPECT_EQ(ClampFov(lo, hi, angle), 160);
    EXPECT_EQ(angle, 0);
    ViewConfigs[1].fov = 200;
    Area(5760, 1080);
    EXPECT_EQ(ClampFov(lo, hi, angle), 90);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(angle, 30);
}

TEST_F(ViewGeometryTest, AnEmptyAreaHasNoFieldOfView) {
    Area(0, 0);
    EXPECT_EQ(View.fov, 0);
}

TEST_F(ViewGeometryTest, BezelCompensationNarrowsEveryRender) {
    Area(5760, 1080);
    float width = View.renders[1].widthFactor;
    ViewConfigs[1].bezel = 10;
    UpdateViewGeometry();
    // The bezel counts in percent: 10 leaves 0.9 of the width.
    EXPECT_NEAR(View.renders[1].widthFactor, width * 0.9f, 1e-6);
}

class ViewsFile : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        platform::MakeDirectory("data");
        platform::MakeDirectory("data\\misc");
    }
};

TEST_F(ViewsFile, RoundTrip) {
    DefaultViews();
    ViewConfigs[1].leftScreens = 2;
    ViewConfigs[1].viewOffset = 0.5f;
    ViewConfigs[0].screenAngle = 12;
    SaveViews();
    DefaultViews();
    LoadViews();
    EXPECT_EQ(ViewConfigs[1].leftScreens, 2);
    EXPECT_FLOAT_EQ(ViewConfigs[1].viewOffset, 0.5f);
    EXPECT_FLOAT_EQ(ViewConfigs[0].screenAngle, 12);
    EXPECT_FLOAT_EQ(ViewConfigs[1].fov, 60);
}

TEST_F(ViewsFile, AVersionZeroFileLoadsWithoutAngleAndOffsetAndIsClamped) {
    TaggedStream s;
    CreateTaggedFile(s, nullptr, "data\\misc\\views.bin", "TVNVSF", 0);
    ASSERT_TRUE(s.HasFile());
    WriteInt(s, 0);
    // The fields carry no names, so their order and sizes are the format.
    for (int i = 0; i < 2; ++i) {
        WriteByte(s, 0);
        WriteByte(s, 1);
        WriteShort(s, 0);
        WriteInt(s, 9); // left screens: at most 5
        WriteInt(s, 1);
        WriteInt(s, 0);
        WriteFloat(s, 75);
        WriteFloat(s, std::nanf(""));
        WriteInt(s, 100);
        WriteInt(s, 5000);
    }
    CloseTagged(s);
    LoadViews();
    const ViewConfig& v = ViewConfigs[1];
    EXPECT_EQ(v.leftScreens, 5);
    // The NaN written above comes back as 0. Comparisons with NaN are false, so a plain test
    // against two limits would let it through.
    EXPECT_EQ(v.bezel, 0);
    EXPECT_EQ(v.mainWidth, 1024);
    EXPECT_EQ(v.sideWidth, 4096);
    EXPECT_EQ(v.screenAngle, 0);
    EXPECT_EQ(v.viewOffset, 0);
    EXPECT_EQ(v.fov, 75);
}

TEST_F(ViewsFile, AMissingFileGivesTheDefaults) {
    // A value that is not the default shows that LoadViews resets the configs even without a file.
    ViewConfigs[0].fov = 10;
    LoadViews();
    EXPECT_EQ(ViewConfigs[0].fov, 90);
    EXPECT_EQ(ViewConfigs[1].rightScreens, 1);
}

} // namespace
