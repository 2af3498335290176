#include "render/shadow.h"

#include "core/base/config.h"
#include "recording_fixture.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

struct CellCase {
    const char* what;
    bool big;
    int s;
    std::vector<int> sizeClasses;
    // index, per row, size, column, row, entry per slot
    std::vector<std::array<int, 6>> cells;
};

TEST(ShadowCells, LayoutByModeAndSizeClass) {
    const CellCase cases[] = {
        {"ten main shadows while drawing: eight 128 cells, then index 32 on",
         false,
         128,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{0, 4, 128, 0, 0, -1},
          {1, 4, 128, 1, 0, -1},
          {2, 4, 128, 2, 0, -1},
          {3, 4, 128, 3, 0, -1},
          {4, 4, 128, 0, 1, -1},
          {5, 4, 128, 1, 1, -1},
          {6, 4, 128, 2, 1, -1},
          {7, 4, 128, 3, 1, -1},
          {32, 8, 64, 0, 4, -1},
          {33, 8, 64, 1, 4, -1}}},
        {"the same after shrinking: entries 8.. for 32, 32.. for 16",
         false,
         32,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {{0, 4, 32, 0, 0, 8},
          {1, 4, 32, 1, 0, 9},
          {2, 4, 32, 2, 0, 10},
          {3, 4, 32, 3, 0, 11},
          {4, 4, 32, 0, 1, 12},
          {5, 4, 32, 1, 1, 13},
          {6, 4, 32, 2, 1, 14},
          {7, 4, 32, 3, 1, 15},
          {32, 8, 16, 0, 4, 32},
          {33, 8, 16, 1, 4, 33}}},
        {"big: secondary shadows take small cells from 224, main ones large then medium",
         true,
         64,
         {1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         {{224, 16, 16, 0, 14, 32},
          {0, 4, 64, 0, 0, 0},
          {225, 16, 16, 1, 14, 33},
          {1, 4, 64, 1, 0, 1},
          {2, 4, 64, 2, 0, 2},
          {3, 4, 64, 3, 0, 3},
          {4, 4, 64, 0, 1, 4},
          {5, 4, 64, 1, 1, 5},
          {6, 4, 64, 2, 1, 6},
          {7, 4, 64, 3, 1, 7}}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShadowCellCounters counters;
        for (size_t i = 0; i < c.sizeClasses.size(); ++i) {
            ShadowCell cell = ShadowAtlasCell(counters, c.sizeClasses[i], c.s, c.big);
            std::array<int, 6> got{cell.index,  cell.perRow, cell.size,
                                   cell.column, cell.row,    cell.entry};
            std::array<int, 6> want = c.cells[i];
            // Only the cells of the shrunk atlas name table entries.
            if (c.s == 128) want[5] = got[5];
            EXPECT_EQ(got, want) << "slot " << i;
        }
    }
    // Big mode, ninth main shadow: a medium cell, entry counter + 7.
    ShadowCellCounters counters;
    for (int i = 0; i < 8; ++i) ShadowAtlasCell(counters, 0, 64, true);
    ShadowCell medium = ShadowAtlasCell(counters, 0, 64, true);
    EXPECT_EQ(medium.index, 32);
    EXPECT_EQ(medium.size, 32);
    EXPECT_EQ(medium.entry, 8);
}

TEST(ShadowSlots, CasterLimitAndTexturesBeyondTheFrame) {
    ShadowSlot slot;
    Mesh meshes[9];
    for (uint32_t i = 0; i < 9; ++i) ShadowAddCaster(slot, &meshes[i], i);
    EXPECT_EQ(slot.casterCount, 8);
    EXPECT_EQ(slot.casters[7].mesh, &meshes[7]);
    EXPECT_EQ(slot.casters[7].object, 7u);

    Texture t;
    ShadowSlots[0].texture = ShadowSlots[1].texture = &t;
    ShadowFrameSlotCount = 1;
    EXPECT_EQ(ShadowTexture(0), &t);
    EXPECT_EQ(ShadowTexture(1), nullptr);
    EXPECT_EQ(ShadowTexture(-1), nullptr);
    ShadowForgetTextures();
    EXPECT_EQ(ShadowTexture(0), nullptr);
    EXPECT_EQ(ShadowSlots[1].texture, nullptr);
}

// A box caster's mesh: the 8 corners of x, y in -1..1 and z in 1..2, then the
// positions of a triangle beyond the box (only the all-points fit sees it).
Mesh BoxMesh(float x, float y) {
    Mesh m;
    for (float cz : {1.0f, 2.0f})
        for (float cy : {-1.0f, 1.0f})
            for (float cx : {-1.0f, 1.0f})
                m.boundingPoints.insert(m.boundingPoints.end(), {cx, cy, cz});
    m.boundingPoints.insert(m.boundingPoints.end(), {0, 0, 1, 3, 0, 1, 0, 0, 1.5f});
    m.boundingPositionCount = 3;
    MatIdentity(m.matrix);
    m.matrix[12] = x;
    m.matrix[13] = y;
    return m;
}

void Project(const float m[16], const float p[3], float& u, float& v) {
    float r[4];
    TransformPoint(r, p, m);
    u = r[0] / r[3];
    v = r[1] / r[3];
}

// The box's points through the caster projection, as their min and max.
std::array<float, 4> ClipBox(const ShadowSlot& slot, const Mesh& mesh, size_t first, size_t end) {
    std::array<float, 4> box{1e9f, -1e9f, 1e9f, -1e9f};
    for (size_t i = first; i < end; ++i) {
        float world[4], u, v;
        TransformPoint(world, &mesh.boundingPoints[3 * i], mesh.matrix);
        Project(slot.casterProjection, world, u, v);
        box = {std::min(box[0], u), std::max(box[1], u), std::min(box[2], v), std::max(box[3], v)};
    }
    return box;
}

TEST(ShadowFit, CastersFillTheCellWithinTheMargin) {
    struct Case {
        const char* what;
        float light[3];
        float direction[2];
        uint8_t allPoints;
    } cases[] = {
        {"light above, frame along y", {3, 4, 10}, {0, 1}, 0},
        {"light to the side, direction scaled", {-6, 2, 8}, {3, 4}, 0},
        {"no direction", {3, 4, 10}, {0, 0}, 0},
        {"every point", {3, 4, 10}, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh = BoxMesh(3, 4);
        ShadowSlot slot;
        std::copy(c.light, c.light + 3, slot.light);
        slot.groundHeight = 0.5f;
        slot.direction[0] = c.direction[0];
        slot.direction[1] = c.direction[1];
        slot.allPoints = c.allPoints;
        ShadowAddCaster(slot, &mesh, 0);
        ShadowFitProjection(slot, 32); // a 128 cell: margin 1/16
        float len = std::hypot(slot.direction[0], slot.direction[1]);
        EXPECT_NEAR(len, 1, 1e-5);
        if (c.direction[0] == 0 && c.direction[1] == 0) {
            EXPECT_EQ(slot.direction[1], 1);
        }
        // With all points the fit is to the three positions after the box.
        std::array<float, 4> box =
            c.allPoints ? ClipBox(slot, mesh, 8, 11) : ClipBox(slot, mesh, 0, 8);
        const float edge = 1 - 1.0f / 16;
        // The box starts from the frame origin, the first caster's position:
        // each side reaches the margin or holds the origin inside.
        EXPECT_GE(box[0], -edge - 1e-4f);
        EXPECT_LE(box[1], edge + 1e-4f);
        EXPECT_GE(box[2], -edge - 1e-4f);
        EXPECT_LE(box[3], edge + 1e-4f);
        EXPECT_NEAR(std::max(-box[0], box[1]), edge, 1e-4);
        EXPECT_NEAR(std::max(-box[2], box[3]), edge, 1e-4);
    }
}

// The texture projection of a receiver point above the ground gives the
// texel that the caster projection gives its shadow on the ground: the point
// where the ray from the light through it meets the ground.
TEST(ShadowFit, TextureProjectionFollowsTheLightRayOffTheGround) {
    Mesh mesh = BoxMesh(0, 0);
    ShadowSlot slot;
    slot.light[0] = 1;
    slot.light[2] = 10;
    ShadowAddCaster(slot, &mesh, 0);
    ShadowFitProjection(slot, 32);
    const float above[3] = {0.5f, 0.25f, 4}, light[3] = {1, 0, 10};
    float t = light[2] / (light[2] - above[2]);
    const float ground[3] = {light[0] + (above[0] - light[0]) * t,
                             light[1] + (above[1] - light[1]) * t, 0};
    float cu, cv, au, av, gu, gv;
    Project(slot.casterProjection, ground, cu, cv);
    Project(slot.textureProjection, above, au, av);
    Project(slot.textureProjection, ground, gu, gv);
    EXPECT_NEAR(gu, 0.5f * cu + 0.5f, 1e-5);
    EXPECT_NEAR(gv, -0.5f * cv + 0.5f, 1e-5);
    EXPECT_NEAR(au, gu, 1e-4);
    EXPECT_NEAR(av, gv, 1e-4);
}

// A projected texture: points on the light's z axis land in the middle of
// the texture; the texture's edge lies where x / z = 1 / tan(angle).
TEST(ShadowFit, ProjectedTextureCoversTheCone) {
    ShadowSlot slot;
    slot.kind = 1;
    MatIdentity(slot.lightMatrix);
    slot.lightMatrix[12] = 5; // the light sits at x = 5 looking along +z
    slot.coneAngle = 0.5f;
    Texture owner;
    slot.ownerTexture = &owner;
    ShadowProjectTexture(slot);
    EXPECT_EQ(slot.texture, &owner);
    float u, v;
    for (float z : {1.0f, 7.0f}) {
        const float axis[3] = {5, 0, z};
        Project(slot.textureProjection, axis, u, v);
        EXPECT_NEAR(u, 0.5f, 1e-5);
        EXPECT_NEAR(v, 0.5f, 1e-5);
        const float edge[3] = {5 + z / std::tan(0.5f), 0, z};
        Project(slot.textureProjection, edge, u, v);
        EXPECT_NEAR(u, 1, 1e-4);
    }
}

class ShadowMaps : public RecordingFixture {
protected:
    void TearDown() override {
        Config.testShadows = 0;
        TexFreeShadowTextures();
        RecordingFixture::TearDown();
    }
    void CastSlots(int count) {
        for (int i = 0; i < count; ++i) {
            ShadowSlots[i] = ShadowSlot{};
            ShadowSlots[i].light[2] = 10;
        }
    }
};

TEST_F(ShadowMaps, AtlasThatCannotBeMadeStopsShadowsUntilTexturesAreFreed) {
    CastSlots(2);
    rec->failTextures = true;
    RenderShadowMaps(2, 32);
    EXPECT_EQ(ShadowFailureCode, 1);
    EXPECT_EQ(ShadowFrameSlotCount, 0);
    EXPECT_EQ(rec->Count("SetRenderTarget"), 0);
    rec->failTextures = false;
    RenderShadowMaps(2, 32);
    EXPECT_EQ(ShadowFrameSlotCount, 0);
    EXPECT_EQ(TexFind("0~SHTX512"), nullptr);
    TexFreeShadowTextures();
    EXPECT_EQ(ShadowFailureCode, 0);
    RenderShadowMaps(2, 32);
    EXPECT_EQ(ShadowFrameSlotCount, 2);
    EXPECT_NE(ShadowTexture(1), nullptr);
}

TEST_F(ShadowMaps, HalvingPassesAndCellCopies) {
    struct Case {
        int testShadows;
        int base;
        const char* last;   // the shrunk atlas
        const char* absent; // not made
    } cases[] = {{0, 32, "0~SHTX128", nullptr},
                 {1, 32, "0~SHTX256", "0~SHTX128"},
                 {0, 64, "0~SHTX256", "0~SHTX128"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        TexFreeShadowTextures();
        Config.testShadows = c.testShadows;
        CastSlots(2);
        ShadowSlots[1].kind = 1; // a projected texture between two cast shadows
        MatIdentity(ShadowSlots[1].lightMatrix);
        ShadowSlots[1].coneAngle = 0.5f;
        ShadowSlots[2].sizeClass = 1;
        rec->calls.clear();
        const platform::Viewport caller{10, 20, 300, 200};
        DevSetViewport(caller);
        RenderShadowMaps(3, c.base);
        EXPECT_EQ(ShadowFailureCode, 0);
        ASSERT_NE(TexFind(c.last), nullptr);
        if (c.absent) {
            EXPECT_EQ(TexFind(c.absent), nullptr);
        }
        EXPECT_EQ(ShadowFrameSlotCount, 3);
        EXPECT_EQ(ShadowTexture(1), nullptr); // the owner gave none
        ASSERT_NE(ShadowTexture(0), nullptr);
        ASSERT_NE(ShadowTexture(2), nullptr);
        const int large = c.base;
        EXPECT_EQ(ShadowTexture(0)->width, uint32_t(large));
        EXPECT_EQ(ShadowTexture(2)->width, uint32_t(c.base == 64 ? large / 4 : large / 2));
        if (!c.testShadows) {
            // Border addressing: whole cells to (0, 0). The second cast
            // shadow is secondary: medium (index 32) or, big, small (224).
            char first[64], second[64];
            std::snprintf(first, sizeof first, "CopyRect %%u 0 0 %d %d", large, large);
            int s2 = c.base == 64 ? large / 4 : large / 2;
            int y2 = c.base == 64 ? 14 * s2 : 4 * s2;
            std::snprintf(second, sizeof second, "CopyRect %%u 0 %d %d %d", y2, s2, y2 + s2);
            // The last halving draws only within its scissors, and each
            // copied cell lies inside one of them.
            std::vector<platform::Rect> pass, scissors;
            int copies = 0;
            for (const std::string& line : rec->calls) {
                platform::Rect s;
                if (std::sscanf(line.c_str(), "SetScissor %d %d %d %d", &s.left, &s.top, &s.right,
                                &s.bottom) == 4)
                    pass.push_back(s);
                if (line == "SetScissor off" && copies == 0) scissors = std::exchange(pass, {});
                if (line.rfind("CopyRect", 0) != 0) continue;
                unsigned handle;
                int a, b, cc, d;
                ASSERT_EQ(
                    std::sscanf(line.c_str(), "CopyRect %u %d %d %d %d", &handle, &a, &b, &cc, &d),
                    5);
                EXPECT_TRUE(std::any_of(scissors.begin(), scissors.end(), [&](const auto& s) {
                    return s.left <= a && s.top <= b && cc <= s.right && d <= s.bottom;
                })) << line;
                char want[64];
                std::snprintf(want, sizeof want, copies == 0 ? first : second, handle);
                EXPECT_EQ(line.substr(0, std::string(want).size()), want);
                ++copies;
            }
            EXPECT_EQ(copies, 2);
            int area = 0;
            for (const auto& s : scissors) area += (s.right - s.left) * (s.bottom - s.top);
            const int shrunk = 4 * large;
            EXPECT_LT(area, shrunk * shrunk / 2) << "only the used cells are halved";
        }
        // Back on the back buffer with the caller's viewport and a scene open.
        EXPECT_EQ(RenderDev.renderSurface, 0u);
        EXPECT_EQ(RenderDev.viewport.x, 10u);
        EXPECT_EQ(RenderDev.viewport.height, 200u);
        EXPECT_TRUE(RenderDev.inScene);
    }
}

} // namespace

namespace {

// The part of an object a projected light reaches, on a 200 x 200 viewport
// whose clip space is the object's x and y halved (screen x = 100 + 50 x,
// y = 100 - 50 y). The light's texture coordinates are the object's x and y
// over q = 1 (in front of the light) or q = -1 (behind it).
TEST(ShadowReach, RectangleOfThePartOnTheLightTexture) {
    struct Case {
        const char* what;
        std::array<float, 6> box;
        float q, margin;
        bool reached;
        std::array<int, 4> rect; // left, top, right, bottom
    };
    const Case cases[] = {
        {"the texture's square of a larger object",
         {-1, -1, 0.5f, 1, 1, 0.5f},
         1,
         0,
         true,
         {98, 48, 152, 102}},
        {"behind the light the coordinates change sign",
         {-1, -1, 0.5f, 1, 1, 0.5f},
         -1,
         0,
         true,
         {48, 98, 102, 152}},
        {"an object beside the texture", {-1, -1, 0, -0.5f, 1, 1}, 1, 0, false, {}},
        {"just past the edge without a margin", {1.05f, 0, 0, 2, 1, 0}, 1, 0, false, {}},
        {"just past the edge within the margin",
         {1.05f, 0, 0, 2, 1, 0},
         1,
         0.1f,
         true,
         {150, 48, 157, 102}},
        {"an object wholly on the texture",
         {0.2f, 0.2f, 0.5f, 0.6f, 0.8f, 0.5f},
         1,
         0,
         true,
         {108, 58, 132, 92}},
        {"an object partly behind the camera",
         {0, 0, -1, 0.5f, 0.5f, 1},
         1,
         0,
         true,
         {98, 73, 127, 102}},
        {"an object behind the camera", {-1, -1, -1, 1, 1, -0.5f}, 1, 0, false, {}},
        {"an object without vertices", {1, 1, 1, -1, -1, -1}, 1, 0, false, {}},
    };
    float toClip[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    platform::Viewport viewport{0, 0, 200, 200, 0, 1};
    for (const Case& c : cases) {
        float toTexture[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, c.q};
        platform::Rect r;
        ASSERT_EQ(LightReachRect(c.box.data(), toTexture, c.margin, toClip, viewport, r), c.reached)
            << c.what;
        if (!c.reached) continue;
        // Within a pixel: the edges are rounded outwards from float positions.
        EXPECT_NEAR(r.left, c.rect[0], 1) << c.what;
        EXPECT_NEAR(r.top, c.rect[1], 1) << c.what;
        EXPECT_NEAR(r.right, c.rect[2], 1) << c.what;
        EXPECT_NEAR(r.bottom, c.rect[3], 1) << c.what;
    }
}

} // namespace
