/*
 * Checks that MakeDefaultLightMap builds one texture from the current camera's ambient colour,
 * that FreeLightMap drops it again, and that no map is made while graphics are off.
 */
#include "world/world.h"

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "render/lightmap.h"
#include "render/recording_fixture.h"
#include "render/texture.h"
#include "render/view.h"

#include <gtest/gtest.h>

std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

using WorldLightmapTest = RecordingFixture;

// The default light map holds the camera's ambient colour halved (at most
// 255), brightened unless 2x texture blending is allowed.
TEST_F(WorldLightmapTest, DefaultMapHoldsTheHalvedAmbientColour) {
    ViewCamera camera;
    camera.ambient[0] = 200;
    camera.ambient[1] = 100;
    camera.ambient[2] = 40;
    ViewCamera* saved = CurrentCamera;
    CurrentCamera = &camera;
    const int allow2x = Config.allow2xBlend;
    for (int allowed : {1, 0}) {
        Config.allow2xBlend = allowed;
        MakeDefaultLightMap();
        ASSERT_EQ(WorldLightmap.textureCount, 1);
        EXPECT_NE(WorldLightmap.textures[0], nullptr);
        EXPECT_EQ(WorldLightmap.brightened, allowed == 0);
        ASSERT_EQ(WorldLightmap.source.size(), 64u);
        // The last of the 64 texels: 200, 100 and 40 halve to 100, 50 and 20, packed with the
        // first channel in the lowest byte.
        EXPECT_EQ(WorldLightmap.source[63], 100u | 50u << 8 | 20u << 16);
        FreeLightMap();
        EXPECT_EQ(WorldLightmap.textureCount, 0);
    }
    StartMode.graphics = false;
    MakeDefaultLightMap();
    EXPECT_EQ(WorldLightmap.textureCount, 0);
    StartMode.graphics = true;
    Config.allow2xBlend = allow2x;
    // The camera is a local of this test, so the global pointer must not keep its address after
    // the return.
    CurrentCamera = saved;
}

} // namespace
