/*
 * Checks the stack of screen modes and the way a frame is begun and ended for the mode on top of
 * it. BeginFrameByMode looks at that mode and either clears and draws the background, clears to
 * the camera colour, or leaves the start to a later BeginFrame. Frame, ScreenModes, Config and
 * BackgroundPicture are globals, so the fixture sets them before a test and puts them back after
 * it.
 */
#include "recording_fixture.h"

#include "core/base/config.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "render/view.h"

#include <cstring>

namespace {

void ClearStack() {
    ScreenModes = ScreenModeStack{};
}

// Entry 0 lies below the first push, so the copy runs from entry 1 for as many entries as were
// pushed.
std::vector<int> Stack() {
    return {ScreenModes.entries + 1, ScreenModes.entries + 1 + ScreenModes.pushed};
}

TEST(ScreenModeStack, EmptyStackIsModeZero) {
    ClearStack();
    EXPECT_EQ(CurrentScreenMode(), 0);
    ScreenModePop();
    EXPECT_EQ(CurrentScreenMode(), 0);
}

TEST(ScreenModeStack, SixteenthPushIsIgnored) {
    ClearStack();
    for (int i = 1; i <= 16; ++i) ScreenModePush(i);
    EXPECT_EQ(ScreenModes.pushed, 15);
    EXPECT_EQ(CurrentScreenMode(), 15);
    // The ignored push is not remembered, so this pop removes mode 15 and not the refused 16.
    ScreenModePop();
    EXPECT_EQ(CurrentScreenMode(), 14);
    ClearStack();
}

TEST(ScreenModeStack, UnderOverlayKeepsTheOverlayOnTop) {
    ClearStack();
    ScreenModePush(0);
    ScreenModePush(1);
    // Mode 1 counts as an overlay, so 3 slides in beneath it and the matching pop takes 3 away
    // again. With no overlay on top, as in the second half, both act as a plain push and pop.
    ScreenModePushUnderOverlay(3);
    EXPECT_EQ(Stack(), (std::vector<int>{0, 3, 1}));
    ScreenModePopUnderOverlay();
    EXPECT_EQ(Stack(), (std::vector<int>{0, 1}));
    ScreenModePop();
    ScreenModePushUnderOverlay(2);
    EXPECT_EQ(Stack(), (std::vector<int>{0, 2}));
    ScreenModePopUnderOverlay();
    EXPECT_EQ(Stack(), (std::vector<int>{0}));
    ClearStack();
}

class FrameTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        ClearStack();
        Frame = FrameState{};
        // Keeps the render-ahead calls out of the log; the test that wants them turns this on
        // itself.
        Config.lagPrevent = 0;
        Config.mipFilter = 1;
    }
    void TearDown() override {
        ClearStack();
        // The picture is a local of a test, so the global pointer must not outlive it.
        BackgroundPicture = nullptr;
        Config.lagPrevent = 1;
        RecordingFixture::TearDown();
    }
};

struct BackgroundCase {
    float aspect, vTop, vBottom;
};

TEST_F(FrameTest, BackgroundKeepsItsAspect) {
    Material picture;
    BackgroundPicture = &picture;
    // An aspect of 1 shows the whole height, 1/2048 in from the edges. An aspect of 0.5 shows the
    // middle half: 0.5 - 0.25 to 0.5 + 0.25.
    const BackgroundCase cases[] = {{1, 1.0f / 2048, 2047.0f / 2048}, {0.5f, 0.25f, 0.75f}};
    for (const BackgroundCase& c : cases) {
        Frame = FrameState{};
        Frame.backgroundAspect = c.aspect;
        // One pixel in the -1 to 1 range. The picture reaches one pixel past the screen, hence x =
        // -1 and y = 601 below.
        Frame.pixelX = 2.0f / 800;
        Frame.pixelY = 2.0f / 600;
        rec->calls.clear();
        BeginFrameByMode();
        EXPECT_TRUE(rec->Has("Clear 3 0x00000000"));
        EXPECT_TRUE(rec->Has("DrawIndexed 4 0 4 0 2"));
        ScreenVertex v[4];
        std::memcpy(v, rec->BufferBytes(Batch2D.vertexBuffer->device).data(), sizeof v);
        EXPECT_FLOAT_EQ(v[0].v, c.vTop);
        EXPECT_FLOAT_EQ(v[2].v, c.vBottom);
        EXPECT_FLOAT_EQ(v[0].u, 1.0f / 2048);
        EXPECT_FLOAT_EQ(v[1].u, 2047.0f / 2048);
        EXPECT_NEAR(v[0].x, -1, 1e-3);
        EXPECT_NEAR(v[2].y, 601, 1e-3);
        EndFrame();
    }
    EXPECT_EQ(WantedRenderState(rs::kZWriteEnable), 1u);
}

TEST_F(FrameTest, ModeTwoBeginsNothingUntilTheFrameFunctionDoes) {
    ScreenModePush(2);
    BeginFrameByMode();
    EXPECT_FALSE(Frame.begun);
    EXPECT_EQ(rec->Count("Clear"), 0);
    BeginFrame();
    EXPECT_TRUE(Frame.begun);
    EXPECT_EQ(rec->Count("BeginScene"), 1);
    EXPECT_EQ(rec->Count("Clear 3 0x00000000"), 1);
    // The frame is already begun, so a second call must not clear away what has been drawn.
    BeginFrame();
    EXPECT_EQ(rec->Count("Clear"), 1);
    EndFrame();
}

TEST_F(FrameTest, ThreeDFrameClearsToTheCameraColour) {
    ScreenModePush(3);
    ViewCameraColour[0] = 0x11;
    ViewCameraColour[1] = 0x22;
    ViewCameraColour[2] = 0x33;
    BeginFrameByMode();
    // The three bytes go in as red, green and blue under a full alpha.
    EXPECT_TRUE(rec->Has("Clear 3 0xFF112233"));
    EndFrame();
    std::memset(ViewCameraColour, 0, 3);
}

TEST_F(FrameTest, LostDeviceSkipsTheFrame) {
    rec->status = platform::DeviceStatus::kOther;
    BeginFrameByMode();
    EXPECT_TRUE(Frame.skip);
    EXPECT_EQ(rec->Count("Clear"), 0);
    EXPECT_EQ(rec->Count("BeginScene"), 0);
}

TEST_F(FrameTest, RenderAheadClearsOneBlockSurfaceAndLocksTheOther) {
    Config.lagPrevent = 1;
    BeginFrame();
    EXPECT_TRUE(rec->Has("Clear 1 0xFFFF0000"));
    EXPECT_EQ(rec->Count("LockSurface"), 1);
    EXPECT_EQ(rec->Count("UnlockSurface"), 1);
    // The render target has to change before the clear, or the red would land in the back buffer.
    EXPECT_NE(rec->calls[0].find("SetRenderTarget"), std::string::npos);
    EndFrame();
}

TEST_F(FrameTest, FilteringAfterAResetIsBilinearOnce) {
    Config.mipFilter = 8;
    // A reset makes the next filtering call use plain bilinear with no blending between mip
    // levels. The call after that applies the configured 8 times anisotropy.
    DevReset();
    SetTextureFiltering();
    EXPECT_EQ(rec->GetStageState(0, tss::kMipFilter), texf::kPoint);
    EXPECT_EQ(rec->GetStageState(0, tss::kMaxAnisotropy), 1u);
    SetTextureFiltering();
    EXPECT_EQ(rec->GetStageState(0, tss::kMinFilter), texf::kAnisotropic);
    EXPECT_EQ(rec->GetStageState(0, tss::kMaxAnisotropy), 8u);
    Config.mipFilter = 1;
    SetTextureFiltering();
    EXPECT_EQ(rec->GetStageState(0, tss::kMipFilter), texf::kLinear);
    EXPECT_EQ(rec->GetStageState(0, tss::kMaxAnisotropy), 1u);
}

} // namespace
