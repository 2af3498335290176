#include "render/lightmap.h"

#include "recording_fixture.h"
#include "render/render_services.h"
#include "render/state_cache.h"
#include "render/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Row r of the source: red = r & 0xFF, green = r >> 8, blue = the column.
std::vector<uint32_t> RowNumbered(int rows, int width) {
    std::vector<uint32_t> s(size_t(rows) * size_t(width));
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x)
            s[size_t(r) * size_t(width) + size_t(x)] =
                uint32_t(r & 0xFF) | uint32_t(r >> 8) << 8 | uint32_t(x * 8) << 16 | 0xAB000000;
    return s;
}

TEST(LightmapTexels, PackingPlainAndBrightened) {
    struct Case {
        uint32_t pixel; // red in the low byte
        uint16_t plain, brightened;
    } cases[] = {
        {0x000080FF, 0x7E00, 0x7FE0},                     // (255, 128, 0)
        {0xFF000000, 0x0000, 0x0000},                     // the fourth byte is ignored
        {0x00FF0804, 1 << 5 | 31, 1 << 10 | 2 << 5 | 31}, // (4, 8, 255)
        {0x00070707, 0x0000, 1 << 10 | 1 << 5 | 1},       // below 8, above 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LightmapTexel(c.pixel, false), c.plain) << std::hex << c.pixel;
        EXPECT_EQ(LightmapTexel(c.pixel, true), c.brightened) << std::hex << c.pixel;
    }
}

TEST(LightmapStrips, TrackSizesGiveFiveStripsInOneTexture) {
    const int rows = 2000, width = 32;
    std::vector<uint32_t> source = RowNumbered(rows, width);
    LightmapSet set;
    ASSERT_TRUE(LightmapSetBuild(&set, false, width, rows, source.data(), source.size(), 512, 32));
    EXPECT_EQ(set.advance, 480);
    EXPECT_EQ(set.stripsPerTexture, 16);
    EXPECT_EQ(set.stripCount, 5);
    EXPECT_EQ(set.textureCount, 1);
    EXPECT_EQ(set.textures.size(), 1u); // none made without a device
    EXPECT_EQ(LightmapStripStart(set, 1), 480);

    std::vector<uint16_t> texels(512 * 512, 0xFFFF);
    LightmapFillTexture(set, 0, texels.data(), 512 * 2);
    auto at = [&](int strip, int x, int y) { return texels[size_t(y) * 512 + strip * 32 + x]; };
    auto row = [&](int r, int x) {
        return LightmapTexel(source[size_t(r) * width + size_t(x)], false);
    };
    for (int x : {0, 31}) {
        EXPECT_EQ(at(0, x, 0), row(0, x));
        EXPECT_EQ(at(1, x, 0), row(480, x));
        // Strip 1 repeats rows 480..511 of strip 0.
        for (int y = 0; y < 32; ++y) EXPECT_EQ(at(1, x, y), at(0, x, 480 + y));
        // The last strip wraps to row 0 after row 1999, and the strips past
        // the count are filled by the same rule.
        EXPECT_EQ(at(4, x, 2000 - 1920), row(0, x));
        EXPECT_EQ(at(5, x, 0), row(2400 % 2000, x));
    }
    LightmapSetFree(&set);
    EXPECT_EQ(set.textureCount, 0);
    EXPECT_TRUE(set.textures.empty());
}

TEST(LightmapStrips, SizesThatCannotBeLaidOutBuildNothing) {
    std::vector<uint32_t> source(64 * 64, 0);
    struct Case {
        const char* what;
        int width, rows, size, overlap;
        size_t pixels;
    } cases[] = {
        {"strip wider than the texture", 600, 2, 512, 32, 1200},
        {"no columns", 0, 8, 512, 32, 64},
        {"no rows", 8, 0, 512, 32, 64},
        {"overlap as big as the texture", 8, 8, 512, 512, 64},
        {"negative overlap", 8, 8, 512, -1, 64},
        {"source shorter than rows x width", 8, 9, 512, 32, 64},
        {"texture size 0", 8, 8, 0, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightmapSet set;
        std::vector<uint32_t> s(std::max<size_t>(c.pixels, 1), 0);
        EXPECT_FALSE(
            LightmapSetBuild(&set, false, c.width, c.rows, s.data(), c.pixels, c.size, c.overlap));
        EXPECT_EQ(set.textureCount, 0);
        EXPECT_TRUE(set.textures.empty());
    }
}

TEST(LightmapStrips, CarRowWrapsBeforeTheLoopStart) {
    std::vector<uint32_t> source = RowNumbered(2000, 32);
    LightmapSet set;
    ASSERT_TRUE(LightmapSetBuild(&set, false, 32, 2000, source.data(), source.size(), 512, 32));
    // Along 0: a = 2000 - 16, in the last strip, 1984 - 1920 + 16 rows in.
    LightmapPoint p = LightmapPointOf(set, 0, 0.5f);
    EXPECT_EQ(p.strip, 4);
    EXPECT_EQ(p.texture, 0);
    EXPECT_EQ(p.column, 4);
    EXPECT_FLOAT_EQ(p.k, 80.0f / 512);
    EXPECT_FLOAT_EQ(p.g, 4.5f * 32 / 512);
    // Along past the end of the loop (or not a number) stays on the map.
    for (float along : {1.0f, 1.5f, -3.0f, std::nanf(""), 4e37f, INFINITY}) {
        LightmapPoint q = LightmapPointOf(set, along, 0.5f);
        EXPECT_GE(q.strip, 0);
        EXPECT_LT(q.strip, set.stripCount);
    }
    LightmapSetFree(&set);
    // Four rows, overlap 66: the car's row goes back 33 rows, eight turns.
    ASSERT_TRUE(LightmapSetBuild(&set, false, 32, 4, source.data(), source.size(), 512, 66));
    for (float along : {0.0f, 0.5f, 0.99f}) {
        LightmapPoint q = LightmapPointOf(set, along, 0.5f);
        EXPECT_EQ(q.strip, 0);
        EXPECT_GE(q.k, 33.0f / 512);
        EXPECT_LT(q.k, 37.0f / 512);
    }
    LightmapSetFree(&set);
}

using LightmapDevice = RecordingFixture;

// The last value the camera gave a constant register, as logged.
std::vector<float> LastConstant(const platform::RecordingDevice& rec, int reg) {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "SetVertexShaderConstant %d ", reg);
    for (auto it = rec.calls.rbegin(); it != rec.calls.rend(); ++it) {
        if (it->rfind(prefix, 0) != 0) continue;
        std::vector<float> v(4);
        std::sscanf(it->c_str() + std::strlen(prefix), "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
        return v;
    }
    return {};
}

TEST_F(LightmapDevice, CameraWithoutASetLeavesTheLightmapOpen) {
    LightmappedCamera camera;
    ResetWorldTransform();
    camera.Apply();
    EXPECT_EQ(camera.LightmapTile(), nullptr);
    const std::vector<std::vector<float>> want = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                                  {0, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(LastConstant(*rec, 12 + i), want[size_t(i)]) << 12 + i;
    EXPECT_EQ(LastConstant(*rec, 36), (std::vector<float>{0, 0, 0, 1}));
}

// The car's own position maps to its point on the strip, whatever its
// heading and slope, and the clamp keeps to the strip's columns.
TEST_F(LightmapDevice, CameraPutsTheCarOnItsStrip) {
    std::vector<uint32_t> source = RowNumbered(2000, 32);
    LightmapSet set;
    ASSERT_TRUE(LightmapSetBuild(&set, false, 32, 2000, source.data(), source.size(), 512, 32));
    LightmappedCamera camera;
    camera.set = &set;
    camera.along = 0.3f;
    camera.across = 0.25f;
    camera.metresPerTexelAcross = 0.5f;
    camera.metresPerTexelAlong = 2;
    camera.sine = 0.6f;
    camera.cosine = 0.8f;
    camera.gradient = 0.1f;
    float world[16];
    MatIdentity(world);
    world[0] = world[5] = 0;
    world[1] = 1; // turned a quarter
    world[4] = -1;
    world[12] = 100;
    world[13] = -40;
    world[14] = 7;
    SetWorldTransform(world);
    camera.Apply();
    LightmapPoint p = LightmapPointOf(set, 0.3f, 0.25f);
    EXPECT_EQ(camera.textureIndex, p.texture);
    // The origin of the car: the last column of the transposed matrix.
    EXPECT_NEAR(LastConstant(*rec, 12)[3], p.g, 1e-4);
    EXPECT_NEAR(LastConstant(*rec, 13)[3], p.k, 1e-4);
    EXPECT_NEAR(LastConstant(*rec, 15)[3], 1, 1e-5);
    EXPECT_NEAR(LastConstant(*rec, 16)[0], p.column / 16.0f + 0.5f / 512, 1e-5);
    EXPECT_NEAR(LastConstant(*rec, 17)[0], (p.column + 1) / 16.0f - 0.5f / 512, 1e-5);
    LightmapSetFree(&set);
    ResetWorldTransform();
}

// Textures are made on the device, filled, dropped with every texture and
// made again by the device listener.
TEST_F(LightmapDevice, TexturesSurviveTheEngineFreeingItsTextures) {
    std::vector<uint32_t> source = RowNumbered(8, 8);
    LightmapSet set;
    ASSERT_TRUE(LightmapSetBuild(&set, true, 8, 8, source.data(), source.size(), 8, 0));
    ASSERT_EQ(set.textureCount, 1);
    ASSERT_NE(set.textures[0], nullptr);
    EXPECT_EQ(TexFind("!!LMAP00"), set.textures[0]);
    EXPECT_EQ(set.textures[0]->format, platform::gpu_format::kA1R5G5B5);

    LightmapsForgetTextures();
    TexFreeAll(true);
    EXPECT_EQ(set.textures[0], nullptr);
    LightmapsRebuildTextures();
    ASSERT_NE(set.textures[0], nullptr);
    EXPECT_EQ(TexFind("!!LMAP00"), set.textures[0]);

    LightmappedCamera camera;
    camera.set = &set;
    camera.along = 0.25f;
    ResetWorldTransform();
    camera.Apply();
    EXPECT_EQ(camera.LightmapTile(), set.textures[0]);
    LightmapSetFree(&set);
    EXPECT_EQ(TexFind("!!LMAP00"), nullptr);
}

// Without any device listener of the program's, a device released and made
// again leaves no set holding a freed texture record, and the engine's
// listener step makes the textures again.
TEST_F(LightmapDevice, ASetOutlivesItsDevice) {
    std::vector<uint32_t> source = RowNumbered(8, 8);
    LightmapSet set;
    ASSERT_TRUE(LightmapSetBuild(&set, false, 8, 8, source.data(), source.size(), 8, 0));
    ASSERT_NE(set.textures[0], nullptr);
    ReleaseDevice();
    CreateDevice();
    const bool forgotten = set.textures[0] == nullptr;
    EXPECT_TRUE(forgotten);
    // A record freed with the old device must never be deleted again.
    if (!forgotten) set.textures[0] = nullptr;
    DevCreateListenerResources();
    ASSERT_NE(set.textures[0], nullptr);
    EXPECT_EQ(TexFind("!!LMAP00"), set.textures[0]);
    LightmapSetFree(&set);
    EXPECT_EQ(TexFind("!!LMAP00"), nullptr);
}

} // namespace
