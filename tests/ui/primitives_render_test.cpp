// The 2D primitives drawn into a hidden window's back buffer: a disc with the
// aspect flag, rotated sprites of the solid cell and the coloured quad queue
// with its limit. Without a display the test skips.
#include "platform/render_states.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/state_cache.h"
#include "render_window.h"
#include "ui/charset.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "ui/text_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

class PrimitivesRender : public ::testing::Test {
protected:
    RenderWindow gpu;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        gpu.Open(kWidth, kHeight);
        if (IsSkipped() || HasFatalFailure()) return;
        Set2DView(0, 0, 1, 1);
        Frame.aspect = float(kWidth) / float(kHeight);
        DevBeginScene();
        DevClear(0xFF000000, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
    }
    void TearDown() override {
        if (gpu.window) DevEndScene();
        gpu.Close();
        FreeCharacterSet();
        Frame = FrameState{};
    }
    void Read() {
        FlushAllBatches();
        ASSERT_TRUE(RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels));
    }
    // The pixel at interface coordinates plus a pixel offset.
    uint32_t At(float x, float y, int dx, int dy) const {
        int px = int(std::lround((x + 1) * kWidth / 2)) + dx;
        int py = int(std::lround((y + 1) * kHeight / 2)) + dy;
        return pixels[size_t(py * kWidth + px)] & 0xFFFFFF;
    }
};

TEST_F(PrimitivesRender, DiscIsRoundWithTheAspectFlag) {
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    Batch2DBegin(nullptr);
    DrawCircle2D(48, -0.5f, -0.5f, 0.2f, 0xFFFFFFFF, true); // 80 pixels each way
    DrawCircle2D(3, 0.5f, -0.5f, 0.2f, 0xFFFF0000, false);
    Batch2DFlush();
    Read();
    for (auto [dx, dy] : {std::pair{0, 0}, {76, 0}, {-76, 0}, {0, 76}, {0, -76}, {52, 52}})
        EXPECT_EQ(At(-0.5f, -0.5f, dx, dy), 0xFFFFFFu) << dx << "," << dy;
    for (auto [dx, dy] : {std::pair{84, 0}, {0, 84}, {0, -84}, {60, 60}})
        EXPECT_EQ(At(-0.5f, -0.5f, dx, dy), 0u) << dx << "," << dy;
    // Three segments: a triangle with a vertical left side at x - r / 2.
    EXPECT_EQ(At(0.5f, -0.5f, 76, 0), 0xFF0000u);
    EXPECT_EQ(At(0.5f, -0.5f, -36, 0), 0xFF0000u);
    EXPECT_EQ(At(0.5f, -0.5f, -44, 0), 0u);
    EXPECT_EQ(At(0.5f, -0.5f, 40, 45), 0u);
}

// The corners sit at phi = angle - pi/4 from the axes: angle 0 gives a square
// along the axes, pi/4 one standing on a corner.
TEST_F(PrimitivesRender, RotatedSpritesOfTheSolidCell) {
    BeginSpriteBatch(kShapeSolid, true);
    DrawRotatedSprite(kShapeSolid, -0.5f, 0.3f, 0.2f, 0xFF00FF00, 0.0f, true);
    DrawRotatedSprite(kShapeSolid, 0.5f, 0.3f, 0.2f, 0xFF00FF00, float(M_PI / 4), true);
    EndSpriteBatch(true);
    Read();
    // Half side 0.2 x sqrt(1/2) = 56.6 pixels both ways.
    // The cell's edge is filtered: inside means mostly green.
    auto green = [](uint32_t p) { return (p >> 8 & 0xFF) >= 0x80 && (p & 0xFF00FF) == 0; };
    for (auto [dx, dy] : {std::pair{0, 0}, {48, 48}, {-48, 48}, {48, -48}, {-48, -48}})
        EXPECT_TRUE(green(At(-0.5f, 0.3f, dx, dy))) << dx << "," << dy;
    for (auto [dx, dy] : {std::pair{62, 0}, {0, 62}, {-62, -62}})
        EXPECT_EQ(At(-0.5f, 0.3f, dx, dy), 0u) << dx << "," << dy;
    for (auto [dx, dy] : {std::pair{0, 0}, {60, 0}, {-60, 0}, {0, 60}, {0, -60}})
        EXPECT_TRUE(green(At(0.5f, 0.3f, dx, dy))) << dx << "," << dy;
    for (auto [dx, dy] : {std::pair{50, 50}, {-50, -50}, {84, 0}})
        EXPECT_EQ(At(0.5f, 0.3f, dx, dy), 0u) << dx << "," << dy;
}

// The map marker is an arrowhead: at angle 0 it points to the top of the
// screen, at pi/2 to the left (anticlockwise), with a notch at its base.
TEST_F(PrimitivesRender, TheMapMarkerPointsWhereItIsTurned) {
    BeginSpriteBatch(kShapeMapMarker, true);
    DrawRotatedSprite(kShapeMapMarker, -0.5f, 0.3f, 0.2f, 0xFF00FF00, 0.0f, true);
    DrawRotatedSprite(kShapeMapMarker, 0.5f, 0.3f, 0.2f, 0xFF00FF00, float(M_PI / 2), true);
    EndSpriteBatch(true);
    Read();
    auto green = [](uint32_t p) { return (p >> 8 & 0xFF) >= 0x80 && (p & 0xFF00FF) == 0; };
    // The cell is a square of 56.6 pixels each way from the centre.
    struct Probe {
        int dx, dy;
        bool filled;
    } probes[] = {
        {0, -30, true},    {0, 10, true},    {-30, 35, true}, {30, 35, true}, // head and wings
        {-40, -45, false}, {40, -45, false}, {0, 45, false},                  // corners and notch
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(green(At(-0.5f, 0.3f, p.dx, p.dy)), p.filled) << p.dx << "," << p.dy;
        // The same probe a quarter turn anticlockwise on the screen.
        EXPECT_EQ(green(At(0.5f, 0.3f, p.dy, -p.dx)), p.filled) << p.dy << "," << -p.dx;
    }
}

TEST_F(PrimitivesRender, TheQuadQueueKeeps256AFrame) {
    SelectTextQueue(0);
    for (int i = 0; i < 256; ++i)
        QueueQuad2D(-0.9f, -0.9f, -0.8f, -0.9f, -0.9f, -0.8f, -0.8f, -0.8f, 0xFF0000FF);
    QueueQuad2D(0.8f, 0.8f, 0.9f, 0.8f, 0.8f, 0.9f, 0.9f, 0.9f, 0xFFFF0000); // the 257th
    for (int i = 0; i < 257; ++i) QueueRect2D(0, 0, 0.1f, 0.1f, 0xFFFFFFFF);
    EXPECT_EQ(CurrentTextQueue().quadCount, 256);
    EXPECT_EQ(CurrentTextQueue().rectCount, 256);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    MarkTextQueue();
    FlushGlyphsFirstPass();
    FlushGlyphsSecondPass();
    Read();
    EXPECT_EQ(At(-0.85f, -0.85f, 0, 0), 0x0000FFu);
    EXPECT_EQ(At(0.85f, 0.85f, 0, 0), 0u);
    EXPECT_EQ(CurrentTextQueue().quadCount, 0);
    EXPECT_EQ(CurrentTextQueue().rectCount, 0);
}

} // namespace
