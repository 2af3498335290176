// The garage's fixed drawings of its car on a recording device: both are
// drawn, and the orthographic size, the engine-mesh flag, the level factor,
// the world and the camera are as they were after them (left set, every
// later view would be orthographic or drawn without its track).
#include "presentation/car_fixed_views.h"

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "presentation/car_draw.h"
#include "render/recording_fixture.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/default_car_data.h"
#include "world/world.h"

#include <gtest/gtest.h>

std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

class CarFixedViewsTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        ASSERT_TRUE(data.Enter());
        // The drawing builds the car's graphics; the car frees them with it.
        CarHooks.freeGraphics = FreeCarGraphics;
        graphics = StartMode.graphics;
        StartMode.graphics = true;
        savedArea = ScreenArea;
        savedPreview = Preview;
        ScreenArea.width = 800;
        ScreenArea.height = 600;
        Preview = PreviewArea{};
        savedCamera = CurrentCamera;
    }
    void TearDown() override {
        CurrentCamera = savedCamera;
        Preview = savedPreview;
        ScreenArea = savedArea;
        StartMode.graphics = graphics;
        CarHooks.freeGraphics = nullptr;
        data.Leave();
        RecordingFixture::TearDown();
    }
    DefaultCarData data;
    bool graphics = false;
    ViewCamera* savedCamera = nullptr;
    ScreenGeometry savedArea{};
    PreviewArea savedPreview{};
};

TEST_F(CarFixedViewsTest, BothDrawingsAreMadeAndTheViewRestored) {
    Car* car = CreateCarFromFile("KPN");
    ASSERT_NE(car, nullptr);
    CarResetState(*car);
    ViewCamera camera;
    CurrentCamera = &camera;
    alignas(16) static unsigned char worldBytes[16];
    TrackWorld* const world = CurrentWorld;
    CurrentWorld = reinterpret_cast<TrackWorld*>(worldBytes);
    const float lod = Config.lodFactor;
    rec->calls.clear();
    DrawCarFixedViews(*car);
    EXPECT_GE(rec->Count("DrawIndexed"), 2);
    EXPECT_GE(rec->Count("SetViewport"), 3) << "two drawings and the full screen after";
    EXPECT_EQ(CurrentWorld, reinterpret_cast<TrackWorld*>(worldBytes));
    EXPECT_EQ(CurrentCamera, &camera);
    EXPECT_EQ(MapViewScale, 0);
    EXPECT_EQ(CarEngineMeshes, 1);
    EXPECT_EQ(Config.lodFactor, lod);
    CurrentWorld = world;
    DestroyCar(car);
}

} // namespace
