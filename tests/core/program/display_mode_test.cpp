// Switching between full screen and a window while the program runs, on the
// recording device and on the GL device under a virtual display.
#include "core/base/config.h"
#include "core/base/input.h"
#include "core/program/display_mode.h"
#include "platform/native_window.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/recording_fixture.h"
#include "render/view.h"

#include <gtest/gtest.h>

std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

class DisplaySwitchTest : public RecordingFixture {};

TEST_F(DisplaySwitchTest, FullScreenAndBackToAWindow) {
    TextureRefreshRequest = 0;
    ASSERT_EQ(GoFullScreen(4), 1);
    EXPECT_EQ(TextureRefreshRequest, 2) << "a display change also frees the shadow textures";
    TextureRefreshRequest = 0;
    EXPECT_EQ(Config.startWindowed, 0);
    EXPECT_EQ(Config.fullScreenModeIndex, 4);
    EXPECT_EQ(Config.screenInfo.width, 1024);
    EXPECT_TRUE(rec->Has("Reset 1024x768 windowed 0 ms 0"));
    EXPECT_FALSE(RenderDev.windowed);
    EXPECT_EQ(ScreenArea.width, 1024u);
    EXPECT_EQ(WindowWidth, 1024) << "the mouse is taken within the mode's size";
    EXPECT_EQ(WindowHeight, 768);
    EXPECT_FALSE(ModeChangeGuard);
    rec->calls.clear();
    // Without a main window the client size is 0 x 0: the device goes to a
    // window at the smallest back buffer.
    ASSERT_EQ(GoToWindow(), 1);
    EXPECT_EQ(Config.startWindowed, 1);
    EXPECT_TRUE(RenderDev.windowed);
    EXPECT_TRUE(rec->Has("Reset 8x8 windowed 1 ms 0"));
    EXPECT_EQ(TextureRefreshRequest, 2);
    TextureRefreshRequest = 0;
    Config.fullScreenModeIndex = -1;
    WindowWidth = WindowHeight = 0;
}

TEST_F(DisplaySwitchTest, WindowedModeIsRefusedOnASecondaryAdapter) {
    AdapterInUse().ordinal = 1;
    EXPECT_EQ(GoToWindow(), 0);
    EXPECT_EQ(rec->Count("Reset"), 0);
    AdapterInUse().ordinal = 0;
    AdapterInUse().canRenderWindowed = 0;
    EXPECT_EQ(CheckWindowedMode(), 1);
}

TEST_F(DisplaySwitchTest, ResizeToAnEmptyClientAreaChangesNothing) {
    EXPECT_EQ(OnWindowResize(), 0);
    EXPECT_EQ(rec->Count("Reset"), 0);
    EXPECT_EQ(RenderDev.width, 800u);
}

// Start-up's graphics on a hidden window, then full screen in the last mode and
// back to the window.
TEST(DisplaySwitchGl, FullScreenAndBackOnTheGlDevice) {
    platform::NativeWindowDesc desc;
    desc.width = 800;
    desc.height = 600;
    desc.hidden = true;
    desc.resizable = false;
    platform::NativeWindow* window = platform::CreateNativeWindow(desc);
    if (!window) GTEST_SKIP() << "no display: " << platform::LastWindowError();
    DevSetFactory(platform::CreateGlGraphicsDevice);
    MainWindow = window;
    ScreenArea = {800, 600};
    Config.startWindowed = 1;
    ASSERT_EQ(DevInit(true, -1, 0), 0);
    ASSERT_EQ(InitGraphics(), 1);
    auto Read = [] {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels));
        return pixels;
    };
    platform::NativeWindow* window_ = window;

    int last = int(AdapterInUse().modes.size()) - 1;
    ASSERT_EQ(GoFullScreen(last), 1);
    const DisplayMode& mode = AdapterInUse().modes[size_t(last)];
    EXPECT_FALSE(RenderDev.windowed);
    EXPECT_EQ(RenderDev.width, mode.width);
    EXPECT_EQ(RenderDev.height, mode.height);
    Frame = FrameState{};
    BeginFrameByMode();
    EXPECT_EQ(Read().size(), size_t(mode.width) * mode.height);
    EndFrame();
    DevPresent();

    ASSERT_EQ(GoToWindow(), 1);
    int w = 0, h = 0;
    platform::GetWindowClientSize(window_, w, h);
    EXPECT_TRUE(RenderDev.windowed);
    EXPECT_EQ(RenderDev.width, uint32_t(w));
    EXPECT_EQ(RenderDev.height, uint32_t(h));
    // The window the program works with is the one it got, whatever size
    // was asked for: the mouse is taken within it.
    EXPECT_EQ(WindowWidth, w);
    EXPECT_EQ(WindowHeight, h);

    // A user's resize: drawing and mouse follow the new client area.
    platform::PlaceWindow(window_, true, {0, 0, 640, 480});
    platform::GetWindowClientSize(window_, w, h);
    ASSERT_EQ(OnWindowResize(), 0);
    EXPECT_EQ(RenderDev.width, uint32_t(w));
    EXPECT_EQ(WindowWidth, w);
    EXPECT_EQ(WindowHeight, h);
    MainWindow = nullptr;
    DevRelease();
    platform::DestroyNativeWindow(window);
    Config.startWindowed = 0;
    Config.fullScreenModeIndex = -1;
    WindowWidth = WindowHeight = 0;
}

} // namespace
