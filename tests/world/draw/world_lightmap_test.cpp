#include "world/draw/world_draw.h"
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

// The default light map holds the camera's sun light halved (255 from 510
// up), brightened unless 2x texture blending is allowed.
TEST_F(WorldLightmapTest, DefaultMapHoldsTheHalvedSunLight) {
    ViewCamera camera;
    camera.sunLight[0] = 600;
    camera.sunLight[1] = 400;
    camera.sunLight[2] = 40;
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
        EXPECT_EQ(WorldLightmap.source[63], 255u | 200u << 8 | 20u << 16);
        FreeLightMap();
        EXPECT_EQ(WorldLightmap.textureCount, 0);
    }
    StartMode.graphics = false;
    MakeDefaultLightMap();
    EXPECT_EQ(WorldLightmap.textureCount, 0);
    StartMode.graphics = true;
    Config.allow2xBlend = allow2x;
    CurrentCamera = saved;
}

} // namespace
