#include "world/draw/world_draw.h"
#include "world/world.h"

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "render/lightmap.h"
#include "render/recording_fixture.h"
#include "render/texture.h"
#include "render/view.h"
#include "world/track_path.h"
#include "world/track_world.h"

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

// The path's own light map for the current scheme is laid into 512-texel
// textures with 32 rows of overlap; a scheme whose map is 0 x 0 (or one the
// sets cannot lay out) gets the 8 x 8 default.
TEST_F(WorldLightmapTest, ThePathsMapForTheSchemeIsUsed) {
    TrackWorld* w = NewWorld();
    TrackPath path;
    path.lightMaps.resize(3);
    path.lightMaps[1].columns = 16;
    path.lightMaps[1].rows = 600;
    path.lightMaps[1].colours.assign(16 * 600, 0x00406080);
    path.lightMaps[2].columns = 1024; // wider than a texture
    path.lightMaps[2].rows = 4;
    path.lightMaps[2].colours.assign(1024 * 4, 0);
    w->pathWithNodes = &path;
    struct Case {
        int scheme, width, rows, textureSize;
    };
    for (Case c : {Case{1, 16, 600, 512}, Case{0, 8, 8, 8}, Case{2, 8, 8, 8}}) {
        w->scheme = c.scheme;
        MakeLightMap(w);
        EXPECT_EQ(WorldLightmap.width, c.width) << c.scheme;
        EXPECT_EQ(WorldLightmap.rows, c.rows) << c.scheme;
        EXPECT_EQ(WorldLightmap.textureSize, c.textureSize) << c.scheme;
        EXPECT_EQ(WorldLightmap.overlap, c.scheme == 1 ? 32 : 0);
        ASSERT_GE(WorldLightmap.textureCount, 1);
        EXPECT_NE(WorldLightmap.textures[0], nullptr);
    }
    FreeLightMap();
    w->pathWithNodes = nullptr;
    DeleteWorld(w);
}

} // namespace
