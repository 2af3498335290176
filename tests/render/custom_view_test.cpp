// Custom view files: the round trip, switching cars, older versions and the
// ranges a file is kept to.
#include "core/base/game_state.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "render/custom_view.h"
#include "render/view.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

class CustomViewTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        platform::MakeDirectory("data");
        platform::MakeDirectory("data/views");
        CarCustomView = CustomView{};
        DefaultViews();
    }
    void TearDown() override {
        CarCustomView = CustomView{};
        RaceView = RaceViewFlags{};
    }
    // A file of the version with the given body bytes.
    static void WriteFile(const char* code, int version, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> data = {'T', 'V', 'N', 'C', 'V', 'W', 0, uint8_t(version)};
        data.insert(data.end(), body.begin(), body.end());
        std::string path = std::string("data/views/") + code + ".cvw";
        ASSERT_TRUE(platform::WriteWholeFile(path, data.data(), data.size()));
    }
    static void Float(std::vector<uint8_t>& out, float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
};

TEST_F(CustomViewTest, ChangedSetIsSavedAndLoadedBack) {
    SelectViewCar("XRT");
    EXPECT_TRUE(HasViewCarCode());
    CustomView& v = CarCustomView;
    v.drawMode = 0;
    v.lookFunction = 3;
    v.fovSingle = 75;
    v.customOffset[0] = -1.5f;
    v.driverOffset[1] = 0.15f;
    v.driverMirror[1] = 0.05f;
    v.changed = true;
    EXPECT_EQ(SaveCustomView(), 1);
    EXPECT_FALSE(v.changed);
    EXPECT_EQ(SaveCustomView(), 0); // nothing changed since
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile("data/views/XRT.cvw", file));
    EXPECT_EQ(file.size(), 8u + 76u);

    LoadCustomView();
    EXPECT_EQ(v.drawMode, 0);
    EXPECT_EQ(v.lookFunction, 3);
    EXPECT_FLOAT_EQ(v.fovSingle, 75);
    EXPECT_FLOAT_EQ(v.customOffset[0], -1.5f);
    EXPECT_FLOAT_EQ(v.driverOffset[1], 0.15f);
    EXPECT_FLOAT_EQ(v.driverMirror[1], 0.05f);
    // Without a car nothing is written.
    CarCustomView = CustomView{};
    v.changed = true;
    EXPECT_EQ(SaveCustomView(), 0);
}

TEST_F(CustomViewTest, SwitchingCarsSavesTheChangedSet) {
    SelectViewCar("UF1");
    CarCustomView.fovSingle = 60;
    CarCustomView.changed = true;
    SelectViewCar("UF1"); // the same car: no save, no load
    EXPECT_FALSE(platform::FileExists("data/views/UF1.cvw"));
    EXPECT_FLOAT_EQ(CarCustomView.fovSingle, 60);

    SelectViewCar("XF"); // too short: saves the set and keeps it
    EXPECT_TRUE(platform::FileExists("data/views/UF1.cvw"));
    EXPECT_STREQ(CarCustomView.carCode, "UF1");
    EXPECT_FLOAT_EQ(CarCustomView.fovSingle, 60);

    SelectViewCar("FBMW"); // the first three characters
    EXPECT_STREQ(CarCustomView.carCode, "FBM");
    EXPECT_FLOAT_EQ(CarCustomView.fovSingle, 90);
    SelectViewCar("UF1");
    EXPECT_FLOAT_EQ(CarCustomView.fovSingle, 60);
}

TEST_F(CustomViewTest, OlderVersionsAndRanges) {
    // Version 3: no look function or fields of view; the driver pitch and
    // rotation, then the custom mirror offsets, follow the custom rotation.
    std::vector<uint8_t> v3 = {7, 0, 1, 0, 1, 1, 3, 0};
    for (float f : {5.0f, -9.0f, 0.1f, 10.0f, 20.0f, 30.0f, 40.0f, 0.3f, 0.05f}) Float(v3, f);
    WriteFile("OLD", 3, v3);
    SelectViewCar("OLD");
    const CustomView& v = CarCustomView;
    EXPECT_EQ(v.drawMode, 2);
    EXPECT_EQ(v.clocksMode, 1);
    EXPECT_EQ(v.mirrorMode, 3);
    EXPECT_EQ(v.accelerationShift, 0);
    EXPECT_EQ(v.lookFunction, 0);
    EXPECT_FLOAT_EQ(v.fovSingle, 90);
    EXPECT_FLOAT_EQ(v.fovMulti, 120);
    EXPECT_FLOAT_EQ(v.customOffset[0], 2);
    EXPECT_FLOAT_EQ(v.customOffset[1], -3);
    EXPECT_FLOAT_EQ(v.customPitch, 10);
    EXPECT_FLOAT_EQ(v.driverPitch, 30);
    EXPECT_FLOAT_EQ(v.customMirror[0], 0.3f);
    EXPECT_FLOAT_EQ(v.driverMirror[0], 0);

    // Values out of their ranges or not numbers, in a version 4 and a version
    // 5 file: kept to the ranges of the view pages, or left at the default.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> v5 = {1, 0, 1, 0, 2, 0, 2, 1, 0, 0, 0, 0};
    for (float f :
         {nan, 1e30f, 0.0f, 0.0f, 0.0f, -1e9f, 400.0f, nan, 90.0f, 7.0f, -7.0f, nan, 1e30f})
        Float(v5, f);
    WriteFile("FIV", 5, v5);
    SelectViewCar("FIV");
    EXPECT_FLOAT_EQ(v.fovSingle, 90);
    EXPECT_FLOAT_EQ(v.fovMulti, 160);
    EXPECT_FLOAT_EQ(v.customPitch, -45);
    EXPECT_FLOAT_EQ(v.customRotation, 180);
    EXPECT_FLOAT_EQ(v.driverPitch, 0);
    EXPECT_FLOAT_EQ(v.driverRotation, 45);
    EXPECT_FLOAT_EQ(v.customMirror[0], 0.4f);
    EXPECT_FLOAT_EQ(v.customMirror[1], -0.02f);
    EXPECT_FLOAT_EQ(v.driverMirror[0], 0);
    EXPECT_FLOAT_EQ(v.driverMirror[1], 0.1f);
    std::vector<uint8_t> v4 = {1, 0, 1, 0, 2, 0, 2, 1};
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nan, 1e20f, -5.0f, nan}) Float(v4, f);
    WriteFile("FOU", 4, v4);
    SelectViewCar("FOU");
    EXPECT_FLOAT_EQ(v.customMirror[0], 0);
    EXPECT_FLOAT_EQ(v.customMirror[1], 0.1f);
    EXPECT_FLOAT_EQ(v.driverMirror[0], 0);
    EXPECT_FLOAT_EQ(v.driverMirror[1], 0);

    // A short file and a later version keep the defaults.
    WriteFile("CUT", 6, {1, 0, 1, 0, 2});
    SelectViewCar("CUT");
    EXPECT_EQ(CarCustomView.drawMode, 1);
    WriteFile("NEW", 7, std::vector<uint8_t>(76, 0));
    SelectViewCar("NEW");
    EXPECT_EQ(CarCustomView.drawMode, 1);
}

TEST_F(CustomViewTest, TheCustomViewGivesTheFieldOfView) {
    SelectViewCar("RB4");
    CarCustomView.fovSingle = 70;
    float lo, hi, angle;
    RaceView.viewMode = 3;
    float driver = ClampFov(lo, hi, angle);
    RaceView.viewMode = 4;
    EXPECT_TRUE(CustomFovInUse());
    EXPECT_FLOAT_EQ(ClampFov(lo, hi, angle), 70);
    EXPECT_EQ(&FovInUse(), &CarCustomView.fovSingle);
    RaceView.viewMode = 3;
    EXPECT_FLOAT_EQ(ClampFov(lo, hi, angle), driver);
}

} // namespace
