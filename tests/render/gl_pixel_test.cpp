// Pixel tests of the OpenGL device: draw through the engine into a hidden
// window's back buffer and read it back. Without a display the tests skip;
// with one, a device that cannot be made is a failure.

#include "core/base/config.h"
#include "core/base/input.h"
#include "platform/files.h"
#include "platform/native_window.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_object.h"
#include "render/screenshot.h"
#include "render/shadow.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/vertex_shaders.h"
#include "render/view.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace fmt = platform::gpu_format;
constexpr uint32_t kBoth = platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth;

class GlPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::NativeWindowDesc desc;
        desc.width = 800;
        desc.height = 600;
        desc.hidden = true;
        desc.resizable = false;
        window_ = platform::CreateNativeWindow(desc);
        if (!window_) GTEST_SKIP() << "no display: " << platform::LastWindowError();
        DevSetFactory(platform::CreateGlGraphicsDevice);
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(window_, false, -1), 0);
        ASSERT_EQ(RenderDev.width, 800u);
        Set2DView(0, 0, 1, 1);
        DevBeginScene();
    }

    void TearDown() override {
        if (!window_) return;
        DevRelease();
        platform::DestroyNativeWindow(window_);
    }

    std::vector<uint32_t> Read(GpuHandle surface = 0) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(
            RenderDev.gpu->ReadPixels(surface ? surface : RenderDev.backBufferSurface, pixels));
        return pixels;
    }

    uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = 800) {
        return pixels.at(size_t(y) * width + x);
    }

    // The 20 x 10 pixel rectangle at (100, 50) holds `in` at its corners and
    // `out` just past its right, bottom and left edges.
    void ExpectRectangle(const std::vector<uint32_t>& pixels, uint32_t in, uint32_t out) {
        EXPECT_EQ(At(pixels, 100, 50), in);
        EXPECT_EQ(At(pixels, 119, 59), in);
        EXPECT_EQ(At(pixels, 120, 59), out);
        EXPECT_EQ(At(pixels, 100, 60), out);
        EXPECT_EQ(At(pixels, 99, 50), out);
    }

    // A screen-space quad of four pixel corners, untextured.
    void PixelQuadOf(float xa, float ya, float xb, float yb, float xc, float yc, float xd, float yd,
                     uint32_t colour) {
        Batch2DBegin(nullptr);
        uint32_t a = Batch2DVertexPx(xa, ya, 0, 0, colour);
        uint32_t b = Batch2DVertexPx(xb, yb, 1, 0, colour);
        uint32_t c = Batch2DVertexPx(xc, yc, 1, 1, colour);
        uint32_t d = Batch2DVertexPx(xd, yd, 0, 1, colour);
        Batch2DQuad(a, b, c, d);
        Batch2DFlush();
    }

    // A screen-space quad in pixel coordinates, untextured.
    void PixelQuad(float x0, float y0, float x1, float y1, uint32_t colour, Material* m = nullptr) {
        Batch2DBegin(m);
        uint32_t a = Batch2DVertexPx(x0, y0, 0, 0, colour);
        uint32_t b = Batch2DVertexPx(x1, y0, 1, 0, colour);
        uint32_t c = Batch2DVertexPx(x1, y1, 1, 1, colour);
        uint32_t d = Batch2DVertexPx(x0, y1, 0, 1, colour);
        Batch2DQuad(a, b, c, d);
        Batch2DFlush();
    }

    // A world-space quad from (x0, y0) to (x1, y1) at depth z, untextured,
    // corners in clockwise order on the screen.
    void WorldQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
        Batch3DBegin(nullptr, 0, 0);
        uint32_t a = Batch3DVertex(x0, y0, z, 0, 0, colour);
        uint32_t b = Batch3DVertex(x1, y0, z, 0, 0, colour);
        uint32_t c = Batch3DVertex(x1, y1, z, 0, 0, colour);
        uint32_t d = Batch3DVertex(x0, y1, z, 0, 0, colour);
        Batch3DQuad(a, b, c, d);
        Batch3DFlush();
    }

    // A texture of one level filled from rows of `rowBytes` bytes (rows of
    // blocks for compressed formats); released by DropTexture.
    Texture MakeTexture(uint32_t w, uint32_t h, uint32_t format, const void* bits, size_t rowBytes,
                        size_t rows) {
        Texture texture;
        texture.device = RenderDev.gpu->CreateTexture(w, h, 1, 0, format, 1);
        EXPECT_NE(texture.device, 0u);
        GpuHandle level = RenderDev.gpu->GetSurfaceLevel(texture.device, 0);
        platform::LockedRect lock = RenderDev.gpu->LockSurface(level, nullptr, 0);
        EXPECT_NE(lock.bits, nullptr);
        if (!lock.bits) return texture;
        for (size_t y = 0; y < rows; ++y) {
            std::memcpy(static_cast<uint8_t*>(lock.bits) + y * size_t(lock.pitch),
                        static_cast<const uint8_t*>(bits) + y * rowBytes, rowBytes);
        }
        RenderDev.gpu->UnlockSurface(level);
        RenderDev.gpu->ReleaseSurface(level);
        return texture;
    }

    void DropTexture(Texture& texture) {
        TexBind(0, nullptr);
        RenderDev.gpu->ReleaseTexture(texture.device);
    }

    platform::NativeWindow* window_ = nullptr;
};

TEST_F(GlPixelTest, ClearReadsBackExactly) {
    DevClear(0xFF336699, kBoth);
    std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), 800u * 600);
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF336699u);
    DevPresent();
}

TEST_F(GlPixelTest, ClearKeepsToTheViewport) {
    DevClear(0xFF000000, kBoth);
    DevSetViewportRect(100, 50, 20, 10);
    DevClear(0xFFFFFFFF, platform::gpu_flag::kClearTarget);
    std::vector<uint32_t> pixels = Read();
    ExpectRectangle(pixels, 0xFFFFFFFFu, 0xFF000000u);
}

TEST_F(GlPixelTest, ScreenQuadLandsOnItsPixels) {
    DevClear(0xFF000000, kBoth);
    Batch2DBegin(nullptr);
    // (-1, -1) is pixel (0, 0); ten pixels are 20/800 and 20/600 units.
    uint32_t a = Batch2DVertex(-1, -1, 0, 0, 0xFFFF0000);
    uint32_t b = Batch2DVertex(-1 + 20.0f / 800, -1, 0, 0, 0xFFFF0000);
    uint32_t c = Batch2DVertex(-1 + 20.0f / 800, -1 + 20.0f / 600, 0, 0, 0xFFFF0000);
    uint32_t d = Batch2DVertex(-1, -1 + 20.0f / 600, 0, 0, 0xFFFF0000);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 9, 9), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 10, 0), 0xFF000000u);
    EXPECT_EQ(At(pixels, 0, 10), 0xFF000000u);
}

// A slanted edge: without samples every pixel is in or out; with four samples
// the pixels it crosses take the share of the quad that covers them.
TEST_F(GlPixelTest, MultisamplingSoftensSlantedEdges) {
    auto edgeShades = [this] {
        DevClear(0xFF000000, kBoth);
        PixelQuadOf(100, 100, 300, 120, 300, 300, 100, 300, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = Read();
        int shades = 0;
        for (uint32_t x = 100; x < 300; ++x) {
            for (uint32_t y = 95; y < 125; ++y) {
                uint32_t red = At(pixels, x, y) >> 16 & 0xFF;
                if (red > 0 && red < 255) ++shades;
            }
        }
        return shades;
    };
    EXPECT_EQ(edgeShades(), 0);
    DevSetMode(800, 600, -1, true, 4);
    ASSERT_EQ(RenderDev.present.multisample, 4u);
    DevBeginScene();
    EXPECT_GT(edgeShades(), 100);
    DevPresent(); // presentation resolves the samples as the reads do
    DevSetMode(800, 600, -1, true, 0);
}

TEST_F(GlPixelTest, CounterClockwiseTrianglesAreCulled) {
    DevClear(0xFF000000, kBoth);
    Batch2DBegin(nullptr);
    uint32_t a = Batch2DVertexPx(0, 0, 0, 0, 0xFF00FF00);
    uint32_t b = Batch2DVertexPx(0, 100, 0, 0, 0xFF00FF00);
    uint32_t c = Batch2DVertexPx(100, 0, 0, 0, 0xFF00FF00);
    Batch2DTriangle(a, b, c); // counter-clockwise on the screen
    uint32_t d = Batch2DVertexPx(200, 0, 0, 0, 0xFF0000FF);
    uint32_t e = Batch2DVertexPx(300, 0, 0, 0, 0xFF0000FF);
    uint32_t f = Batch2DVertexPx(200, 100, 0, 0, 0xFF0000FF);
    Batch2DTriangle(d, e, f); // clockwise
    Batch2DFlush();
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 10, 10), 0xFF000000u);
    EXPECT_EQ(At(pixels, 210, 10), 0xFF0000FFu);
}

TEST_F(GlPixelTest, WorldQuadLandsOnItsPixels) {
    DevClear(0xFF000000, kBoth);
    float identity[16];
    MatIdentity(identity);
    RenderDev.gpu->SetTransform(platform::TransformKind::kProjection, identity);
    ResetViewTransform();
    // The top left quarter of the screen: y up in clip space.
    WorldQuad(-1, 1, 0, 0, 0.5f, 0xFF00FF00);
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 399, 299), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 401, 10), 0xFF000000u);
    EXPECT_EQ(At(pixels, 10, 301), 0xFF000000u);
}

// The same program drawn again after the world moves lands in the new place:
// a draw loads what changed since the program's last draw.
TEST_F(GlPixelTest, SecondDrawOfAProgramFollowsTheMovedWorld) {
    DevClear(0xFF000000, kBoth);
    float m[16];
    MatIdentity(m);
    RenderDev.gpu->SetTransform(platform::TransformKind::kProjection, m);
    ResetViewTransform();
    for (float shift : {0.0f, 1.0f}) {
        m[12] = shift;
        SetWorldTransform(m);
        WorldQuad(-1, 1, 0, 0, 0.5f, 0xFF00FF00);
    }
    ResetWorldTransform();
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 100, 100), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 600, 100), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 600, 400), 0xFF000000u);
}

// A scissor rectangle keeps draws inside it until it is taken away; clears
// take the whole viewport all the same.
TEST_F(GlPixelTest, ScissorKeepsDrawsInsideButNotClears) {
    DevClear(0xFF000000, kBoth);
    platform::Rect rect{100, 50, 120, 60};
    DevSetScissor(&rect);
    PixelQuad(0, 0, 800, 600, 0xFFFF0000);
    std::vector<uint32_t> pixels = Read();
    ExpectRectangle(pixels, 0xFFFF0000u, 0xFF000000u);
    DevClear(0xFFFFFFFF, kBoth);
    PixelQuad(0, 0, 800, 600, 0xFF00FF00);
    pixels = Read();
    EXPECT_EQ(At(pixels, 110, 55), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 799, 599), 0xFFFFFFFFu);
    DevSetScissor(nullptr);
    PixelQuad(0, 0, 800, 600, 0xFF0000FF);
    pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 799, 599), 0xFF0000FFu);
}

// A 2 m square 5 m ahead of a camera with a 90 degree view covers the middle
// fifth of the width, lit by a sun 45 degrees above the view axis behind the
// eye: light 255 x 0.7071 = 180 times the part colour, >> 8.
TEST_F(GlPixelTest, LitMeshObjectThroughTheViewCamera) {
    constexpr int32_t kOne = 65536;
    DevClear(0xFF000000, kBoth);
    int allow2x = Config.allow2xBlend;
    Config.allow2xBlend = 0;
    ViewCamera camera;
    InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {0, -kOne, kOne});
    UpdateCameraLighting();
    BuildViewMatrix();
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);

    const SurfaceColour orange{200, 100, 50, 0};
    MeshObject node;
    const FixedVector corners[4] = {
        {-kOne, 0, -kOne}, {kOne, 0, -kOne}, {kOne, 0, kOne}, {-kOne, 0, kOne}};
    for (const FixedVector& c : corners) {
        MeshVertex v;
        v.position = c;
        v.normal = {0, -kOne, 0};
        v.colour = &orange;
        node.vertices.push_back(v);
    }
    node.triangles = {{{0, 3, 2}}, {{0, 2, 1}}};
    node.groups = {{0, nullptr, 4, 2}};
    node.local.t = {0, 5 * kOne, 0};
    node.UpdateRadius();
    EXPECT_EQ(node.Draw(true, ViewTransform), 0);

    std::vector<uint32_t> pixels = Read();
    for (auto [x, y] : {std::pair{400, 300}, {323, 223}, {476, 376}}) {
        uint32_t p = At(pixels, uint32_t(x), uint32_t(y));
        EXPECT_NEAR(int(p >> 16 & 0xFF), 140, 1) << x << "," << y;
        EXPECT_NEAR(int(p >> 8 & 0xFF), 70, 1);
        EXPECT_NEAR(int(p & 0xFF), 35, 1);
    }
    for (auto [x, y] : {std::pair{316, 300}, {484, 300}, {400, 216}, {400, 384}})
        EXPECT_EQ(At(pixels, uint32_t(x), uint32_t(y)), 0xFF000000u) << x << "," << y;

    Config.allow2xBlend = allow2x;
    CurrentCamera = &TheViewCamera;
    Light = LightState{};
}

// A 2 x 2 texture drawn from -0.5 to 1.5 puts each texel centre on a pixel
// centre, so even bilinear filtering gives the texels' own colours, with row 0
// at the top.
TEST_F(GlPixelTest, TexelsMapToPixelsWithTheHalfPixelOffset) {
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Texture texture = MakeTexture(2, 2, fmt::kA8R8G8B8, texels, 8, 2);
    Material material;
    material.texture = &texture;
    DevClear(0xFF000000, kBoth);
    PixelQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF, &material);
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), texels[0]);
    EXPECT_EQ(At(pixels, 1, 0), texels[1]);
    EXPECT_EQ(At(pixels, 0, 1), texels[2]);
    EXPECT_EQ(At(pixels, 1, 1), texels[3]);
    EXPECT_EQ(At(pixels, 2, 0), 0xFF000000u);
    DropTexture(texture);
}

TEST_F(GlPixelTest, RenderToTextureKeepsRowZeroAtTheTop) {
    GraphicsCaps caps;
    ASSERT_TRUE(DevGraphicsCaps(caps));
    EXPECT_TRUE(caps.shadows);
    Texture* target = TexCreateRenderTarget(64, 64, fmt::kA8R8G8B8);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(DevSetRenderTexture(target, true));
    DevBeginScene();
    Set2DView(0, 0, 1, 1);
    DevClear(0xFF0000FF, kBoth);
    PixelQuad(0, 0, 64, 8, 0xFFFF0000);
    DevEndScene();
    std::vector<uint32_t> pixels = Read(RenderDev.renderSurface);
    ASSERT_EQ(pixels.size(), 64u * 64);
    EXPECT_EQ(At(pixels, 5, 0, 64), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 7, 64), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 8, 64), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 5, 63, 64), 0xFF0000FFu);
    DevRestoreBackBuffer();
    Set2DView(0, 0, 1, 1);

    // Drawn onto the back buffer, the texture's top stays on top.
    DevBeginScene();
    DevClear(0xFF000000, kBoth);
    Material material;
    material.texture = target;
    PixelQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF, &material);
    pixels = Read();
    EXPECT_EQ(At(pixels, 5, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 5, 63), 0xFF0000FFu);
    TexDelete(target);
}

// In a window the back buffer follows the client area.
TEST_F(GlPixelTest, ModeChangeFollowsTheWindowAndKeepsDrawing) {
    DevSetMode(640, 480, -1, true, 0);
    EXPECT_EQ(RenderDev.width, 800u);
    EXPECT_EQ(RenderDev.height, 600u);
    DevBeginScene();
    DevClear(0xFF000000, kBoth);
    PixelQuad(790, 590, 800, 600, 0xFFFFFF00);
    std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), 800u * 600);
    EXPECT_EQ(At(pixels, 799, 599), 0xFFFFFF00u);
    EXPECT_EQ(At(pixels, 789, 599), 0xFF000000u);
    DevPresent();
}

} // namespace

namespace {

class GlFrameTest : public GlPixelTest {};

TEST_F(GlPixelTest, FogBlendsTowardsTheFogColourByMode) {
    struct Case {
        const char* what;
        uint32_t vertexMode, tableMode;
        float density;
        int red, blue; ///< red kept by the fog factor at depth 0.25, blue the fog's part
    };
    // Depth 0.25 in view space, fog from 0 to 1: linear keeps 3/4 of the colour,
    // exp(-2 x 0.25) = 0.61, exp(-(2 x 0.25)^2) = 0.78.
    const Case cases[] = {
        {"linear, each vertex", fogmode::kLinear, fogmode::kNone, 1, 191, 64},
        {"exponential, each vertex", fogmode::kExp, fogmode::kNone, 2, 155, 100},
        {"squared exponential, each pixel", fogmode::kNone, fogmode::kExp2, 2, 199, 56},
    };
    float identity[16];
    MatIdentity(identity);
    RenderDev.gpu->SetTransform(platform::TransformKind::kProjection, identity);
    ResetViewTransform();
    for (const Case& c : cases) {
        DevClear(0xFF000000, kBoth);
        SetFogRange(0xFF0000FF, 0.0f, 1.0f);
        EnableFog(true);
        SetFogMode(1);
        FlushStateCache();
        RenderDev.gpu->SetRenderState(rs::kFogVertexMode, c.vertexMode);
        RenderDev.gpu->SetRenderState(rs::kFogTableMode, c.tableMode);
        RenderDev.gpu->SetRenderState(rs::kFogDensity, FloatBits(c.density));
        WorldQuad(-1, 1, 1, -1, 0.25f, 0xFFFF0000);
        EnableFog(false);
        RenderDev.gpu->SetRenderState(rs::kFogTableMode, fogmode::kNone);
        uint32_t p = Read()[300 * 800 + 400];
        EXPECT_NEAR(int(p >> 16 & 0xFF), c.red, 2) << c.what;
        EXPECT_EQ(p >> 8 & 0xFF, 0u) << c.what;
        EXPECT_NEAR(int(p & 0xFF), c.blue, 2) << c.what;
    }
}

// Two quads at one depth with the depth test "less": the second shows only
// with a depth bias.
TEST_F(GlPixelTest, DepthBiasDrawsNearer) {
    float identity[16];
    MatIdentity(identity);
    RenderDev.gpu->SetTransform(platform::TransformKind::kProjection, identity);
    ResetViewTransform();
    SetRenderStateCached(rs::kZFunc, cmp::kLess);
    for (uint32_t bias : {0u, 1u}) {
        DevClear(0xFF000000, kBoth);
        for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
            SetRenderStateCached(rs::kZBias, colour == 0xFF00FF00u ? bias : 0);
            WorldQuad(-1, 1, 1, -1, 0.5f, colour);
        }
        EXPECT_EQ(At(Read(), 400, 300), bias ? 0xFF00FF00u : 0xFFFF0000u);
    }
    SetRenderStateCached(rs::kZBias, 0);
    SetRenderStateCached(rs::kZFunc, cmp::kLessEqual);
    FlushStateCache();
}

// The depth and blend states of the scene's passes: adding at equal depth,
// drawing over everything with and without a depth write, a blend that keeps
// the source and a blend by source alpha. Each case draws a red quad at depth
// 0.5, then the case's green quad at `z`, then a blue quad at depth 0.7 with
// the usual test, which shows the depth that the case's draw left.
TEST_F(GlPixelTest, DepthAndBlendStatesOfTheScenePasses) {
    float identity[16];
    MatIdentity(identity);
    RenderDev.gpu->SetTransform(platform::TransformKind::kProjection, identity);
    ResetViewTransform();
    struct Case {
        const char* name;
        uint32_t zFunc, zWrite, blendOn, source, destination;
        float z;
        uint32_t after; ///< the pixel after all three quads; a real blend to within rounding
    };
    const Case cases[] = {
        // Added at equal depth; the depth stays 0.5, so blue fails.
        {"equal depth, added", cmp::kEqual, 1, 1, blend::kOne, blend::kOne, 0.5f, 0xFFFFFF00u},
        // Always drawn, depth not written: 0.5 still stands against blue.
        {"always, no depth write", cmp::kAlways, 0, 0, blend::kOne, blend::kZero, 0.9f,
         0xFF00FF00u},
        // Always drawn and written: 0.9 lets blue through.
        {"always, depth written", cmp::kAlways, 1, 0, blend::kOne, blend::kZero, 0.9f, 0xFF0000FFu},
        // A blend that keeps the source; green written at 0.3 stops blue.
        {"blend of the source alone", cmp::kLessEqual, 1, 1, blend::kOne, blend::kZero, 0.3f,
         0xFF00FF00u},
        // A real blend still blends.
        {"blend by source alpha", cmp::kLessEqual, 1, 1, blend::kSrcAlpha, blend::kInvSrcAlpha,
         0.3f, 0xFF7F8000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevClear(0xFF000000, kBoth);
        SetRenderStateCached(rs::kZFunc, cmp::kLessEqual);
        WorldQuad(-1, 1, 1, -1, 0.5f, 0xFFFF0000);
        SetRenderStateCached(rs::kZFunc, c.zFunc);
        SetRenderStateCached(rs::kZWriteEnable, c.zWrite);
        SetRenderStateCached(rs::kAlphaBlendEnable, c.blendOn);
        SetRenderStateCached(rs::kSrcBlend, c.source);
        SetRenderStateCached(rs::kDestBlend, c.destination);
        WorldQuad(-1, 1, 1, -1, c.z,
                  c.blendOn && c.source == blend::kSrcAlpha ? 0x8000FF00u : 0xFF00FF00u);
        SetRenderStateCached(rs::kZFunc, cmp::kLess);
        SetRenderStateCached(rs::kZWriteEnable, 1);
        SetRenderStateCached(rs::kAlphaBlendEnable, 0);
        WorldQuad(-1, 1, 1, -1, 0.7f, 0xFF0000FF);
        uint32_t pixel = At(Read(), 400, 300);
        if (c.source == blend::kSrcAlpha) {
            // Half of green over red, to within the rounding of the blend.
            EXPECT_NEAR(int(pixel >> 16 & 0xFF), 0x7F, 1);
            EXPECT_NEAR(int(pixel >> 8 & 0xFF), 0x80, 1);
            EXPECT_EQ(pixel & 0xFF, 0u);
        } else {
            EXPECT_EQ(pixel, c.after);
        }
    }
    SetRenderStateCached(rs::kSrcBlend, blend::kSrcAlpha);
    SetRenderStateCached(rs::kDestBlend, blend::kInvSrcAlpha);
    SetRenderStateCached(rs::kZFunc, cmp::kLessEqual);
    FlushStateCache();
}

// A two-level texture, level 0 red and level 1 green, drawn texel for pixel:
// the maximum mip level 1 keeps the stage to level 1.
TEST_F(GlPixelTest, MaximumMipLevelSkipsTheLargerLevels) {
    platform::GraphicsDevice& g = *RenderDev.gpu;
    Texture texture;
    texture.device = g.CreateTexture(16, 16, 2, 0, fmt::kA8R8G8B8, 1);
    for (uint32_t level : {0u, 1u}) {
        GpuHandle surface = g.GetSurfaceLevel(texture.device, level);
        platform::LockedRect lock = g.LockSurface(surface, nullptr, 0);
        ASSERT_NE(lock.bits, nullptr);
        uint32_t side = 16 >> level;
        for (uint32_t y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.bits) +
                                                    y * uint32_t(lock.pitch));
            std::fill(row, row + side, level ? 0xFF00FF00u : 0xFFFF0000u);
        }
        g.UnlockSurface(surface);
        g.ReleaseSurface(surface);
    }
    Material m;
    MaterialInit(&m, &texture, 0, 0, 1, 0, nullptr);
    for (uint32_t maxLevel : {0u, 1u}) {
        DevClear(0xFF000000, kBoth);
        SetStageStateCached(0, tss::kMaxMipLevel, maxLevel);
        PixelQuad(0, 0, 16, 16, 0xFFFFFFFF, &m);
        EXPECT_EQ(At(Read(), 8, 8), maxLevel ? 0xFF00FF00u : 0xFFFF0000u);
    }
    SetStageStateCached(0, tss::kMaxMipLevel, 0);
    DropTexture(texture);
}

TEST_F(GlPixelTest, AlphaBlendingAndAlphaTest) {
    DevClear(0xFF0000FF, kBoth);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    PixelQuad(0, 0, 10, 10, 0x80FF0000);
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);

    const uint32_t white = 0xFFFFFFFF;
    Texture texture = MakeTexture(1, 1, fmt::kA8R8G8B8, &white, 4, 1);
    texture.alphaRef = 128;
    Material material;
    material.texture = &texture;
    PixelQuad(20, 0, 30, 10, 0x7FFFFFFF, &material); // alpha 127 < 128: discarded
    PixelQuad(40, 0, 50, 10, 0x80FFFFFF, &material);
    std::vector<uint32_t> pixels = Read();
    uint32_t blended = At(pixels, 5, 5);
    EXPECT_NEAR(int(blended >> 16 & 0xFF), 128, 2);
    EXPECT_NEAR(int(blended & 0xFF), 127, 2);
    EXPECT_EQ(At(pixels, 25, 5), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 45, 5), 0xFFFFFFFFu);
    DropTexture(texture);
}

// A frame of more draws than a software rasteriser is handed at once: every
// draw reaches the target once and in order, with the blend state it was
// issued with, across the points where the device sends them on.
TEST_F(GlPixelTest, LongFramesKeepEveryDrawAndItsOrder) {
    DevClear(0xFF000000, kBoth);
    SetRenderStateCached(rs::kSrcBlend, blend::kOne);
    SetRenderStateCached(rs::kDestBlend, blend::kOne);
    constexpr uint32_t kDraws = 250;
    for (uint32_t i = 1; i <= kDraws; ++i) {
        SetRenderStateCached(rs::kAlphaBlendEnable, 1);
        PixelQuad(0, 0, 10, 10, 0xFF010101); // adds one to each channel
        SetRenderStateCached(rs::kAlphaBlendEnable, 0);
        PixelQuad(20, 0, 30, 10, 0xFF000000 | i); // replaces: the last one stays
    }
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 5, 5), 0xFF000000u | kDraws * 0x010101u);
    EXPECT_EQ(At(pixels, 25, 5), 0xFF000000u | kDraws);
    EXPECT_EQ(At(pixels, 15, 5), 0xFF000000u);
}

// Draws that differ in one thing the generated program depends on get their
// own program, and the draw after them finds the first program again: each
// variant sits between two plain quads of one frame.
TEST_F(GlPixelTest, EachProgramStateGetsItsOwnProgramWithinAFrame) {
    const uint32_t texel = 0x8000FF00;
    Texture texture = MakeTexture(1, 1, fmt::kA8R8G8B8, &texel, 4, 1);
    struct Case {
        const char* what;
        void (*change)(Material&, Texture&);
        uint32_t rgb;
    };
    const Case cases[] = {
        {"doubled modulation", [](Material& m, Texture&) { m.doubledModulation = true; }, 0x00FF00},
        {"no texture", [](Material& m, Texture&) { m.texture = nullptr; }, 0x808080},
        {"alpha test", [](Material&, Texture& t) { t.alphaRef = 0xC0; }, 0x0000FF},
    };
    for (const Case& c : cases) {
        DevClear(0xFF0000FF, kBoth);
        for (int i = 0; i < 3; ++i) {
            Material m;
            MaterialInit(&m, &texture, 0, 0, 1, 0, nullptr);
            texture.alphaRef = 0;
            if (i == 1) c.change(m, texture);
            float x = float(20 * i);
            PixelQuad(x, 0, x + 10, 10, 0xFF808080, &m);
        }
        texture.alphaRef = 0;
        std::vector<uint32_t> pixels = Read();
        EXPECT_EQ(At(pixels, 5, 5) & 0xFFFFFF, 0x008000u) << c.what;
        EXPECT_EQ(At(pixels, 25, 5) & 0xFFFFFF, c.rgb) << c.what;
        EXPECT_EQ(At(pixels, 45, 5) & 0xFFFFFF, 0x008000u) << c.what;
    }
    DropTexture(texture);
}

// Sampler states set between draws take effect at the next draw, whether or
// not a draw in between changed only stage states that are not the
// sampler's; a state set and set back before a draw leaves the sampler as it
// was.
TEST_F(GlPixelTest, SamplerStatesFollowTheStagesFromDrawToDraw) {
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00}; // red, green
    Texture texture = MakeTexture(2, 1, fmt::kA8R8G8B8, texels, 8, 1);
    SetStageStateCached(0, tss::kMagFilter, texf::kPoint);
    SetStageStateCached(0, tss::kMinFilter, texf::kPoint);
    SetStageStateCached(0, tss::kMipFilter, texf::kNone);
    // A quad 40 pixels wide with u from 0 to 2; x = 25 reads u 1.29, x = 35
    // reads u 1.79.
    auto draw = [&](bool doubled) {
        Material m;
        MaterialInit(&m, &texture, 0, 0, 1, 0, nullptr);
        m.doubledModulation = doubled;
        Batch2DBegin(&m);
        uint32_t colour = doubled ? 0xFF808080 : 0xFFFFFFFF;
        uint32_t a = Batch2DVertexPx(0, 0, 0, 0, colour);
        uint32_t b = Batch2DVertexPx(40, 0, 2, 0, colour);
        uint32_t c = Batch2DVertexPx(40, 10, 2, 1, colour);
        uint32_t d = Batch2DVertexPx(0, 10, 0, 1, colour);
        Batch2DQuad(a, b, c, d);
        Batch2DFlush();
    };
    struct Step {
        const char* what;
        uint32_t address, passing; ///< an address mode set and set back before the draw
        uint32_t at25, at35;
    };
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00;
    const Step steps[] = {
        {"wrap", taddress::kWrap, taddress::kClamp, red, green},
        {"clamp", taddress::kClamp, taddress::kWrap, green, green},
        {"mirror", taddress::kMirror, taddress::kClamp, green, red},
        {"wrap again", taddress::kWrap, taddress::kMirror, red, green},
    };
    for (const Step& s : steps) {
        SetStageStateCached(0, tss::kAddressU, s.passing);
        SetStageStateCached(0, tss::kAddressU, s.address);
        for (bool doubled : {false, true}) {
            DevClear(0xFF000000, kBoth);
            draw(doubled);
            std::vector<uint32_t> pixels = Read();
            EXPECT_EQ(At(pixels, 25, 5), s.at25) << s.what << (doubled ? ", doubled" : "");
            EXPECT_EQ(At(pixels, 35, 5), s.at35) << s.what << (doubled ? ", doubled" : "");
        }
    }
    SetStageStateCached(0, tss::kAddressU, taddress::kWrap);
    SetStageStateCached(0, tss::kMagFilter, texf::kLinear);
    SetStageStateCached(0, tss::kMinFilter, texf::kLinear);
    SetStageStateCached(0, tss::kMipFilter, texf::kPoint);
    DropTexture(texture);
}

// The glyph caches' texture format: white with a full byte of alpha, so text
// edges keep their 256 levels (a 4-bit alpha would round 0x37 to 0x33).
TEST_F(GlPixelTest, AlphaOnlyTexturesAreWhiteWithAByteOfAlpha) {
    const uint8_t alpha[2] = {0x37, 0xC8};
    Texture texture = MakeTexture(2, 1, fmt::kA8, alpha, 2, 1);
    Material material;
    material.texture = &texture;
    DevClear(0xFF000000, kBoth);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    PixelQuad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF, &material);
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    std::vector<uint32_t> pixels = Read();
    for (int x = 0; x < 2; ++x) {
        uint32_t p = At(pixels, x, 0);
        EXPECT_NEAR(int(p >> 16 & 0xFF), alpha[x], 1) << x;
        EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF) << x; // grey: the colour is white
    }
    DropTexture(texture);
}

// Mesa hands released names out again only when asked to; other drivers do
// so on their own.
class GlNameReuseTest : public GlPixelTest {
protected:
    void SetUp() override {
        setenv("force_gl_names_reuse", "true", 1);
        GlPixelTest::SetUp();
    }
    void TearDown() override {
        GlPixelTest::TearDown();
        unsetenv("force_gl_names_reuse");
    }
};

// A texture made after the one a stage last drew with was released, under
// the released texture's name, draws its own texels.
TEST_F(GlNameReuseTest, TextureMadeAfterAReleaseDrawsItsOwnTexels) {
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    DevClear(0xFF000000, kBoth);
    for (int i = 0; i < 2; ++i) {
        Texture texture = MakeTexture(1, 1, fmt::kA8R8G8B8, &texels[i], 4, 1);
        Material material;
        material.texture = &texture;
        const float x = float(20 * i);
        PixelQuad(x, 0, x + 10, 10, 0xFFFFFFFF, &material);
        DropTexture(texture);
    }
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 5, 5), texels[0]);
    EXPECT_EQ(At(pixels, 25, 5), texels[1]);
}

// One 4 x 4 block of solid red in the first format, drawn 4 x 4 pixels large.
// Before its context exists the device claims no compressed textures and
// no render targets; made, it says what the context offers, and the two
// tests below show that it holds.
TEST(GlDeviceCaps, NothingIsClaimedBeforeTheContextExists) {
    std::unique_ptr<platform::GraphicsDevice> gpu = platform::CreateGlGraphicsDevice();
    const platform::DeviceCaps caps = gpu->Caps(0);
    EXPECT_FALSE(caps.compressedTextures);
    EXPECT_FALSE(caps.renderTargetTextures);
}

TEST_F(GlPixelTest, CompressedTextureDraws) {
    GraphicsCaps caps;
    ASSERT_TRUE(DevGraphicsCaps(caps));
    EXPECT_TRUE(caps.compressedTextures);
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    Texture texture = MakeTexture(4, 4, fmt::kDxt1, block, 8, 1);
    GpuHandle level = RenderDev.gpu->GetSurfaceLevel(texture.device, 0);
    platform::Rect misaligned{1, 0, 4, 4};
    EXPECT_EQ(RenderDev.gpu->LockSurface(level, &misaligned, 0).bits, nullptr);
    EXPECT_EQ(RenderDev.gpu->LockSurface(level, nullptr, platform::gpu_flag::kLockReadOnly).pitch,
              8);
    RenderDev.gpu->UnlockSurface(level);
    RenderDev.gpu->ReleaseSurface(level);
    Material material;
    material.texture = &texture;
    DevClear(0xFF000000, kBoth);
    PixelQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF, &material);
    std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 3, 3), 0xFFFF0000u);
    DropTexture(texture);
}

// Every colour a block can give, drawn texel for texel and read back from the
// texture, whatever the device keeps the texture as (the colours between the
// two of a block may round either way); and a lock reads back the blocks
// that were written, also those of a second rectangle written beside the
// first.
TEST_F(GlPixelTest, CompressedBlocksGiveTheirColoursAndReadBack) {
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> block;
        uint32_t row0[4]; // ARGB of texels 0..3 of the first row; the other rows are texel 0's
    };
    // Red (0xF800) and blue (0x001F), first row codes 0, 1, 2, 3.
    const Case cases[] = {
        {"four colours: the two and two thirds between",
         fmt::kDxt1,
         {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
        {"three colours and clear",
         fmt::kDxt1,
         {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}},
        {"explicit alpha",
         fmt::kDxt3,
         {0xF0, 0x0F, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0x00FF0000u, 0xFF0000FFu, 0xFFAA0055u, 0x005500AAu}},
    };
    // Each channel within one of the wanted; withAlpha false: colour only.
    auto near = [](uint32_t got, uint32_t want, bool withAlpha) {
        for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
            const int a = int(got >> shift & 0xFF), b = int(want >> shift & 0xFF);
            if (std::abs(a - b) > 1) return false;
        }
        return true;
    };
    auto hex = [](uint32_t v) {
        char text[12];
        std::snprintf(text, sizeof text, "%08X", v);
        return std::string(text);
    };
    for (const Case& c : cases) {
        const size_t bytes = c.block.size();
        // Two blocks across, written by two locks of one block each.
        Texture texture;
        texture.device = RenderDev.gpu->CreateTexture(8, 4, 1, 0, c.format, 1);
        ASSERT_NE(texture.device, 0u) << c.what;
        GpuHandle level = RenderDev.gpu->GetSurfaceLevel(texture.device, 0);
        const platform::Rect halves[2] = {{0, 0, 4, 4}, {4, 0, 8, 4}};
        for (const platform::Rect& half : halves) {
            platform::LockedRect lock =
                RenderDev.gpu->LockSurface(level, &half, platform::gpu_flag::kLockDiscard);
            ASSERT_NE(lock.bits, nullptr) << c.what;
            std::memcpy(lock.bits, c.block.data(), bytes);
            RenderDev.gpu->UnlockSurface(level);
        }
        platform::LockedRect back =
            RenderDev.gpu->LockSurface(level, nullptr, platform::gpu_flag::kLockReadOnly);
        ASSERT_NE(back.bits, nullptr) << c.what;
        const uint8_t* read = static_cast<const uint8_t*>(back.bits);
        EXPECT_TRUE(std::equal(c.block.begin(), c.block.end(), read)) << c.what;
        EXPECT_TRUE(std::equal(c.block.begin(), c.block.end(), read + bytes)) << c.what;
        RenderDev.gpu->UnlockSurface(level);
        const std::vector<uint32_t> texels = Read(level);
        RenderDev.gpu->ReleaseSurface(level);

        Material material;
        material.texture = &texture;
        DevClear(0x00000000, kBoth);
        PixelQuad(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFFFFFF, &material);
        const std::vector<uint32_t> pixels = Read();
        for (uint32_t x = 0; x < 8; ++x) {
            for (uint32_t y : {0u, 3u}) {
                const uint32_t want = y == 0 ? c.row0[x % 4] : c.row0[0];
                EXPECT_PRED3(near, At(texels, x, y, 8), want, true)
                    << c.what << " texel " << x << ", " << y << ": " << hex(At(texels, x, y, 8));
                EXPECT_PRED3(near, At(pixels, x, y), want, false)
                    << c.what << " pixel " << x << ", " << y << ": " << hex(At(pixels, x, y));
            }
        }
        DropTexture(texture);
    }
    // The small levels of a mip chain are parts of one block each.
    Texture chain;
    chain.device = RenderDev.gpu->CreateTexture(4, 4, 3, 0, fmt::kDxt1, 1);
    ASSERT_NE(chain.device, 0u);
    const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    for (uint32_t l = 0; l < 3; ++l) {
        GpuHandle level = RenderDev.gpu->GetSurfaceLevel(chain.device, l);
        platform::LockedRect lock = RenderDev.gpu->LockSurface(level, nullptr, 0);
        ASSERT_NE(lock.bits, nullptr) << "level " << l;
        std::memcpy(lock.bits, blue, sizeof blue);
        RenderDev.gpu->UnlockSurface(level);
        const std::vector<uint32_t> texels = Read(level);
        ASSERT_EQ(texels.size(), size_t(16 >> (2 * l))) << "level " << l;
        for (uint32_t t : texels) EXPECT_EQ(hex(t), hex(0xFF0000FFu)) << "level " << l;
        RenderDev.gpu->ReleaseSurface(level);
    }
    DropTexture(chain);
}

// Start-up's graphics start on the main window, then one interface frame.
TEST_F(GlFrameTest, GraphicsStartShowsAClearedFrame) {
    DevRelease();
    MainWindow = window_;
    ScreenArea = {800, 600};
    Config.startWindowed = 1;
    ASSERT_EQ(DevInit(true, -1, 0), 0);
    ASSERT_EQ(InitGraphics(), 1);
    Frame = FrameState{};
    BeginFrameByMode();
    EXPECT_TRUE(Frame.begun);
    EXPECT_FALSE(Frame.skip);
    std::vector<uint32_t> pixels = Read();
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF000000u);
    EndFrame();
    DevPresent();

    MainWindow = nullptr;
}

} // namespace

namespace {

TEST_F(GlPixelTest, RawTextureFromTheDdsCacheDraws) {
    TempDir dir;
    std::string red;
    for (int i = 0; i < 8 * 8; ++i) red += {'\xFF', '\0', '\0'};
    dir.Write("data\\pic\\Red.raw", red);
    TexLoad = TextureLoadSettings{};
    for (int pass = 0; pass < 2; ++pass) { // the first writes the cache, the second reads it
        Material* m = MaterialGet("Red", 0, 0, 1, 0, 0, nullptr);
        ASSERT_NE(m->texture->device, 0u);
        EXPECT_EQ(m->texture->format, fmt::kDxt1);
        DevClear(0xFF000000, kBoth);
        PixelQuad(10, 10, 50, 50, 0xFFFFFFFF, m);
        EXPECT_EQ(At(Read(), 30, 30), 0xFFFF0000u) << "pass " << pass;
        MaterialFreeAll(true);
        TexFreeAll(true);
    }
}

TEST_F(GlPixelTest, ScreenshotHoldsTheFrameTopRowLast) {
    TempDir dir;
    DevClear(0xFF336699, kBoth);
    DevSetViewportRect(0, 0, 1, 1);
    DevClear(0xFFFFFFFF, platform::gpu_flag::kClearTarget);
    DevEndScene();
    ASSERT_EQ(SaveBackBuffer("data\\shots\\frame.bmp"), 0);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::ReadWholeFile("data\\shots\\frame.bmp", bmp));
    const size_t rowBytes = 800 * 3;
    ASSERT_EQ(bmp.size(), 54 + rowBytes * 600);
    EXPECT_EQ(bmp[54], 0x99); // bottom-left: blue, green, red
    EXPECT_EQ(bmp[55], 0x66);
    EXPECT_EQ(bmp[56], 0x33);
    EXPECT_EQ(bmp[54 + rowBytes * 599], 0xFF); // top-left, written last
    DevBeginScene();
}

} // namespace

namespace {

TEST_F(GlPixelTest, EveryGeneratedVertexShaderTranslatesAndLinks) {
    for (int fog = 0; fog < 2; ++fog) {
        for (int type = 0; type <= 16; ++type) {
            for (int variant = 0; variant < 4; ++variant) {
                uint32_t vertexType = VertexTypeForShader(type, variant);
                platform::ShaderError error = platform::ShaderError::kNone;
                GpuHandle h = RenderDev.gpu->CreateVertexShader(
                    GenerateVertexShaderText(type, variant, fog != 0),
                    ShaderDeclaration(VertexShaderOfType(vertexType)), error);
                EXPECT_NE(h, 0u) << "type " << type << " variant " << variant << " fog " << fog;
                EXPECT_EQ(error, platform::ShaderError::kNone);
                RenderDev.gpu->DeleteVertexShader(h);
            }
        }
    }
}

// A quad in clip space (constants 0..3 identity) with vertex type 4: position,
// normal, diffuse, one texture set.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};

// Vertex type 10 (pre-lit): position, whole colour, sun colour, one texture set.
struct PreLitVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

class GlSceneShaderTest : public GlPixelTest {
protected:
    void DrawQuad(uint32_t shader, uint32_t diffuse) {
        const LitVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1, diffuse, 0, 0},
                                   {1, -1, 0.5f, 0, 0, -1, diffuse, 1, 0},
                                   {1, 1, 0.5f, 0, 0, -1, diffuse, 1, 1},
                                   {-1, 1, 0.5f, 0, 0, -1, diffuse, 0, 1}};
        DrawVertices(shader, quad, sizeof quad, 4);
    }

    // The mesh's light passes with light 0 on, in the identity world under the
    // given view constants (transposed): the sun's 0.5 over an ambient 0.25,
    // culling off.
    void DrawLightPassOfLightZero(Mesh* mesh, const float view[16]) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SetWorldTransform(identity);
        SetShaderConstants(0, view, 4);
        const float sun[4] = {0.5f, 0.5f, 0.5f, 0}, hemisphere[4] = {0, 1, 0, 0};
        const float base[4] = {0.25f, 0.25f, 0.25f, 0}, slope[4] = {0, 0, 0, 0};
        const float direction[4] = {0, 0, -1, 0};
        SetShaderConstants(6, sun, 1);
        SetShaderConstants(7, hemisphere, 1);
        SetShaderConstants(8, base, 1);
        SetShaderConstants(9, slope, 1);
        SetShaderConstants(10, direction, 1);
        SetRenderStateCached(rs::kCullMode, cull::kNone);
        MeshSetObjectLights(mesh, 0, 1);
        MeshDrawLightPasses(mesh, 1);
    }

    void DrawPreLitQuad(uint32_t shader, uint32_t diffuse) {
        const PreLitVertex quad[4] = {{-1, -1, 0.5f, diffuse, 0, 0, 0},
                                      {1, -1, 0.5f, diffuse, 0, 1, 0},
                                      {1, 1, 0.5f, diffuse, 0, 1, 1},
                                      {-1, 1, 0.5f, diffuse, 0, 0, 1}};
        DrawVertices(shader, quad, sizeof quad, 10);
    }

    void DrawVertices(uint32_t shader, const void* quad, uint32_t bytes, uint32_t vertexType) {
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        platform::GraphicsDevice& g = *RenderDev.gpu;
        GpuHandle vb = g.CreateVertexBuffer(bytes, 0, VertexShaderOfType(vertexType), 1);
        GpuHandle ib = g.CreateIndexBuffer(sizeof indices, 0, fmt::kIndex16, 1);
        std::memcpy(g.LockBuffer(vb, 0, 0, 0), quad, bytes);
        g.UnlockBuffer(vb);
        std::memcpy(g.LockBuffer(ib, 0, 0, 0), indices, sizeof indices);
        g.UnlockBuffer(ib);
        SetRenderStateCached(rs::kCullMode, cull::kNone);
        FlushStateCache();
        SetVertexShaderCached(shader);
        g.SetStreamSource(vb, VertexStride(vertexType));
        g.SetIndices(ib, 0);
        g.DrawIndexed(platform::PrimitiveType::kTriangleList, 0, 4, 0, 2);
        g.ReleaseBuffer(vb);
        g.ReleaseBuffer(ib);
    }

    static void ExpectNear(uint32_t pixel, int r, int g, int b) {
        EXPECT_NEAR(int(pixel >> 16 & 0xFF), r, 1) << std::hex << pixel;
        EXPECT_NEAR(int(pixel >> 8 & 0xFF), g, 1) << std::hex << pixel;
        EXPECT_NEAR(int(pixel & 0xFF), b, 1) << std::hex << pixel;
    }
};

TEST_F(GlSceneShaderTest, LitQuadTakesSunAndAmbientLight) {
    DevClear(0xFF000000, kBoth);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetShaderConstants(0, identity, 4);
    // Sun straight on (0.5, 0.25, 0); ambient 0.1, 0.2, 0.3 from its base
    // plus a slope along y that the normal does not see.
    const float sun[4] = {0.5f, 0.25f, 0, 0}, hemisphere[4] = {0, 1, 0, 0};
    const float base[4] = {0.1f, 0.2f, 0.3f, 0}, slope[4] = {0.4f, 0.4f, 0.4f, 0};
    const float direction[4] = {0, 0, -1, 0};
    SetShaderConstants(6, sun, 1);
    SetShaderConstants(7, hemisphere, 1);
    SetShaderConstants(8, base, 1);
    SetShaderConstants(9, slope, 1);
    SetShaderConstants(10, direction, 1);
    TexBind(0, nullptr);
    SelectVertexShader(0, false, false);
    ASSERT_NE(VertexShaderCache[0][0] & platform::kVertexShaderHandleBit, 0u);
    DrawQuad(VertexShaderCache[0][0], 0xFFFFFFFF);
    std::vector<uint32_t> lit = Read();
    // Half of the diffuse colour: (0.6, 0.45, 0.3) x (1, 0.5, 0.5).
    DrawQuad(VertexShaderCache[0][0], 0xFFFF8080);
    std::vector<uint32_t> tinted = Read();
    for (auto [x, y] : {std::pair{0u, 0u}, {400u, 300u}, {799u, 599u}}) {
        ExpectNear(At(lit, x, y), 153, 115, 77);
        ExpectNear(At(tinted, x, y), 153, 58, 39);
    }
    // Pre-lit, the vertex colour passes as the fixed-function path gives it.
    SelectVertexShader(0, true, false);
    DrawPreLitQuad(VertexShaderCache[0][1], 0xFF204060);
    std::vector<uint32_t> preLit = Read();
    DevClear(0xFF000000, kBoth);
    DrawPreLitQuad(VertexShaderOfType(10), 0xFF204060);
    std::vector<uint32_t> fixed = Read();
    ExpectNear(At(preLit, 400, 300), 0x20, 0x40, 0x60);
    EXPECT_EQ(At(preLit, 400, 300), At(fixed, 400, 300));
}

// One object of a single-group mesh: a square of side 2 x half at height z,
// centred on the origin.
Mesh* SquareMesh(const char* name, float half, float z) {
    Mesh* mesh = MeshCreate(name);
    MeshInitGroups(mesh, 1, 1);
    MeshSetGroupMaterial(mesh, 0, MaterialCreate(nullptr, 0, 0, 0, 0, nullptr), 14);
    MeshBeginObject(mesh);
    MeshGroup* g = &mesh->groups[0];
    for (auto [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
        GroupAddVertex(g, {x, y, z, 0, 0, -1, 0, 0, 0xFFFFFFFF, 0});
    GroupAddTriangle(g, 0, 1, 2);
    GroupAddTriangle(g, 0, 2, 3);
    MeshEndObject(mesh);
    MeshFinish(mesh, true);
    MatIdentity(mesh->matrix);
    return mesh;
}

// A light whose texture is black on its left half, projected over a lit
// untextured quad in clip space with a last coordinate of 2: the left half
// keeps only the ambient light 0.25, the right half adds the sun's 0.5.
TEST_F(GlSceneShaderTest, LightPassMultipliesTheProjectedLightIntoTheSun) {
    DevClear(0xFF000000, kBoth);
    uint32_t texels[16];
    for (int i = 0; i < 16; ++i) texels[i] = i < 8 ? 0xFF000000 : 0xFFFFFFFF;
    Texture light = MakeTexture(16, 1, fmt::kA8R8G8B8, texels, 64, 1);
    ShadowSlot& slot = ShadowSlots[0];
    const float projection[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2};
    std::memcpy(slot.textureProjection, projection, sizeof projection);
    slot.texture = &light;
    ShadowFrameSlotCount = 1;

    Mesh* mesh = SquareMesh("LIT", 1, 0.5f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DrawLightPassOfLightZero(mesh, identity);
    std::vector<uint32_t> pixels = Read();
    ExpectNear(At(pixels, 350, 300), 64, 64, 64);
    ExpectNear(At(pixels, 700, 300), 191, 191, 191);

    ShadowFrameSlotCount = 0;
    slot.texture = nullptr;
    MeshDestroy(mesh);
    DropTexture(light);
}

// A 2 m square 1 m above the ground casts a black shadow from a light 10 m up
// onto a 20 m ground square seen from above (x, y -10..10 over the screen):
// under the square the ground keeps only its ambient light 0.25, beside it
// the sun's 0.5 is added. Both halving paths.
TEST_F(GlSceneShaderTest, ShadowCasterDarkensTheReceiverUnderIt) {
    Mesh* caster = SquareMesh("CASTER", 1, 1);
    Mesh* ground = SquareMesh("GROUND", 10, 0);
    for (int testShadows : {0, 1}) {
        SCOPED_TRACE(testShadows);
        Config.testShadows = testShadows;
        TexFreeShadowTextures();
        DevClear(0xFF000000, kBoth);
        ShadowSlot& slot = ShadowSlots[0];
        slot = ShadowSlot{};
        slot.light[2] = 10;
        ShadowAddCaster(slot, caster, 0);
        RenderShadowMaps(1, 32);
        ASSERT_EQ(ShadowFailureCode, 0);
        ASSERT_NE(ShadowTexture(0), nullptr);

        // Transposed: x / 10, y / 10, depth 0.5.
        const float topDown[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1};
        DrawLightPassOfLightZero(ground, topDown);
        std::vector<uint32_t> pixels = Read();
        // The shadow spans x, y within 10/9 m: 44 by 33 pixels about the middle.
        for (auto [x, y] : {std::pair{400u, 300u}, {380u, 290u}, {425u, 315u}})
            ExpectNear(At(pixels, x, y), 64, 64, 64);
        for (auto [x, y] : {std::pair{600u, 300u}, {400u, 100u}, {460u, 300u}, {100u, 500u}})
            ExpectNear(At(pixels, x, y), 191, 191, 191);
        SetRenderStateCached(rs::kCullMode, cull::kCcw);
    }
    Config.testShadows = 0;
    ShadowFrameSlotCount = 0;
    MeshDestroy(caster);
    MeshDestroy(ground);
}

// Two vertex shaders read the placement registers c80-c81 and a colour
// register each (A c84, B c90). A register changed while the other program
// was in use must still reach a program at its next draw.
TEST_F(GlSceneShaderTest, ConstantRegistersReachEveryProgramThatReadsThem) {
    DevClear(0xFF000000, kBoth);
    const auto declaration = ShaderDeclaration(VertexShaderOfType(4));
    const uint32_t a =
        CreateVertexShaderFromText("vs.1.1\nm4x4 oPos,v0,c80\nmov oD0,c84\n", declaration, 4);
    const uint32_t b =
        CreateVertexShaderFromText("vs.1.1\nm4x4 oPos,v0,c80\nmov oD0,c90\n", declaration, 4);
    ASSERT_NE(a & platform::kVertexShaderHandleBit, 0u);
    ASSERT_NE(b & platform::kVertexShaderHandleBit, 0u);
    const float depth[8] = {0, 0, 0, 0.5f, 0, 0, 0, 1};
    SetShaderConstants(82, depth, 2);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    // A quarter-size quad about clip point (x, y).
    auto place = [](float x, float y) {
        const float rows[8] = {0.25f, 0, 0, x, 0, 0.25f, 0, y};
        SetShaderConstants(80, rows, 2);
    };
    TexBind(0, nullptr);
    SetShaderConstants(84, red, 1);
    SetShaderConstants(90, blue, 1);
    place(-0.5f, 0.5f);
    DrawQuad(a, 0xFFFFFFFF);
    place(0.5f, 0.5f);
    DrawQuad(b, 0xFFFFFFFF);
    SetShaderConstants(84, green, 1);
    place(0.5f, -0.5f);
    DrawQuad(b, 0xFFFFFFFF);
    place(-0.5f, -0.5f);
    DrawQuad(a, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = Read();
    // Clip y up: +0.5 is row 150.
    ExpectNear(At(pixels, 200, 150), 255, 0, 0);
    ExpectNear(At(pixels, 600, 150), 0, 0, 255);
    ExpectNear(At(pixels, 600, 450), 0, 0, 255);
    ExpectNear(At(pixels, 200, 450), 0, 255, 0);
    ExpectNear(At(pixels, 400, 300), 0, 0, 0);
    SetVertexShaderCached(VertexShaderOfType(4));
    RenderDev.gpu->DeleteVertexShader(a);
    RenderDev.gpu->DeleteVertexShader(b);
}

// Buffers written under discard locks, drawn a part at a time: each draw
// must find its own vertices and indices, whichever part came first, and a
// later lock of either kind must reach the next draw.
TEST_F(GlPixelTest, DiscardLockedBuffersDrawWhatEachDrawReads) {
    DevClear(0xFF000000, kBoth);
    platform::GraphicsDevice& g = *RenderDev.gpu;
    constexpr uint32_t kStride = sizeof(ScreenVertex);
    GpuHandle vb = g.CreateVertexBuffer(12 * kStride, platform::gpu_flag::kUsageDynamic,
                                        VertexShaderOfType(12), 0);
    GpuHandle ib = g.CreateIndexBuffer(18 * 2, platform::gpu_flag::kUsageDynamic, fmt::kIndex16, 0);
    ASSERT_NE(vb, 0u);
    ASSERT_NE(ib, 0u);
    // The quad of 40 x 40 pixels at column `slot` of the top row.
    auto quad = [](ScreenVertex* v, int slot, uint32_t colour) {
        const float x0 = 20.0f + 100.0f * float(slot), x1 = x0 + 40;
        v[0] = {x0, 20, 0, 1, colour, 0, 0};
        v[1] = {x1, 20, 0, 1, colour, 0, 0};
        v[2] = {x1, 60, 0, 1, colour, 0, 0};
        v[3] = {x0, 60, 0, 1, colour, 0, 0};
    };
    auto* v = static_cast<ScreenVertex*>(g.LockBuffer(vb, 0, 0, platform::gpu_flag::kLockDiscard));
    ASSERT_NE(v, nullptr);
    quad(v, 0, 0xFFFF0000);
    quad(v + 4, 1, 0xFF00FF00);
    quad(v + 8, 2, 0xFF0000FF);
    g.UnlockBuffer(vb);
    auto* i = static_cast<uint16_t*>(g.LockBuffer(ib, 0, 0, platform::gpu_flag::kLockDiscard));
    ASSERT_NE(i, nullptr);
    for (uint16_t q = 0; q < 3; ++q) {
        const uint16_t k = uint16_t(4 * q);
        const uint16_t six[6] = {k, uint16_t(k + 1), uint16_t(k + 2),
                                 k, uint16_t(k + 2), uint16_t(k + 3)};
        std::memcpy(i + 6 * q, six, sizeof six);
    }
    g.UnlockBuffer(ib);
    TexBind(0, nullptr);
    SetRenderStateCached(rs::kCullMode, cull::kNone);
    FlushStateCache();
    SetVertexShaderCached(VertexShaderOfType(12));
    g.SetStreamSource(vb, kStride);
    g.SetIndices(ib, 0);
    auto draw = [&](uint32_t q) {
        g.DrawIndexed(platform::PrimitiveType::kTriangleList, 4 * q, 4, 6 * q, 2);
    };
    // The middle part first, then the ends.
    for (uint32_t q : {1u, 0u, 2u}) draw(q);
    // A smaller discard lock, and a plain lock of what the discard left.
    v = static_cast<ScreenVertex*>(
        g.LockBuffer(vb, 0, 4 * kStride, platform::gpu_flag::kLockDiscard));
    quad(v, 3, 0xFFFFFFFF);
    g.UnlockBuffer(vb);
    draw(0);
    v = static_cast<ScreenVertex*>(g.LockBuffer(vb, 4 * kStride, 4 * kStride, 0));
    quad(v, 4, 0xFFFFFF00);
    g.UnlockBuffer(vb);
    draw(1);
    std::vector<uint32_t> pixels = Read();
    const uint32_t expected[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                  0xFFFFFFFF, 0xFFFFFF00, 0xFF000000};
    for (uint32_t slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(At(pixels, 40 + 100 * slot, 40), expected[slot]) << "quad " << slot;
        EXPECT_EQ(At(pixels, 40 + 100 * slot, 70), 0xFF000000u) << "below quad " << slot;
    }
    g.SetStreamSource(0, 0);
    g.SetIndices(0, 0);
    g.ReleaseBuffer(vb);
    g.ReleaseBuffer(ib);
}

TEST_F(GlSceneShaderTest, TextThatFailsStillDraws) {
    DevClear(0xFF000000, kBoth);
    TempDir dir;
    uint32_t h = CreateVertexShaderFromText("vs.1.1\nlit r0,v0\n",
                                            ShaderDeclaration(VertexShaderOfType(4)), 4);
    EXPECT_EQ(h, VertexShaderOfType(4));
    EXPECT_NE(dir.Read("deb.log").find("Could not compile vertex shader"), std::string::npos);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetWorldTransform(identity);
    TexBind(0, nullptr);
    DrawQuad(h, 0xFF00FF00);
    std::vector<uint32_t> pixels = Read();
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(),
                            [](uint32_t p) { return (p & 0xFFFFFF) == 0x00FF00; }));
}

} // namespace
