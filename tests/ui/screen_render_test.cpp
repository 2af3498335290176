// Draws a test screen (title, panel, buttons, a slider and message lines)
// through DrawButtonsAndMessages into a hidden window's back buffer and checks
// where its pieces land. Without a display the test skips. With TVN_SCREEN_SHOT
// set to a path, the frame is also written there as a binary PPM image.
#include "core/base/config.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/view.h"
#include "render_window.h"
#include "support/ppm.h"
#include "ui/charset.h"
#include "ui/text.h"
#include "ui_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

class ScreenRender : public UiTest {
protected:
    RenderWindow gpu;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        UiTest::SetUp();
        Config = ConfigSettings{};
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        gpu.Open(kWidth, kHeight);
        if (IsSkipped() || HasFatalFailure()) return;
        UpdateViewGeometry();
        UpdateScreenGeometry(kWidth, kHeight);
    }
    void TearDown() override {
        gpu.Close();
        FreeCharacterSet();
    }
    void Draw() {
        DevBeginScene();
        DevClear(0xFF404040, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
        DrawButtonsAndMessages();
        FlushAllBatches();
        ASSERT_TRUE(RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels));
        if (const char* shot = std::getenv("TVN_SCREEN_SHOT"))
            WritePpm(shot, kWidth, kHeight, pixels);
        DevEndScene();
    }
    uint32_t At(float x, float y) const {
        int px = int((x + 1) * kWidth / 2), py = int((y + 1) * kHeight / 2);
        return pixels[size_t(py * kWidth + px)] & 0xFFFFFF;
    }
    // Pixels of a colour inside a rectangle in interface units.
    int Count(float l, float t, float r, float b, uint32_t rgb) const {
        int n = 0;
        for (int y = int((t + 1) * kHeight / 2); y < int((b + 1) * kHeight / 2); ++y)
            for (int x = int((l + 1) * kWidth / 2); x < int((r + 1) * kWidth / 2); ++x)
                n += (pixels[size_t(y * kWidth + x)] & 0xFFFFFF) == rgb;
        return n;
    }
};

TEST_F(ScreenRender, ATestScreenLandsWhereItsButtonsSay) {
    Screen screen;
    float slider = 0.5f;
    DrawScreenTitle("Test screen", 5, false);
    ButtonAdd(nullptr, -0.5f, -0.4f, 0.5f, 0.3f, 0, "Panel", 0, 2, PanelLabelCentre,
              &InterfaceColours.bigText, nullptr);
    AddStandardButton(&screen, 0, nullptr, UiTexts[TX_3a_exit_btn]);
    AddRightButton(&screen, 0, nullptr, nullptr, 0);
    AddSliderRow(&screen, "Value %.2f", 0.5f, &slider, 0, 1, nullptr);
    MessageAdd("^3A message line", 18);
    Draw();

    // The exit button: opaque "Button Red " (210, 98, 32) in the bottom-left
    // corner, its text black; "GO" in "Button Green " at the bottom right.
    EXPECT_EQ(At(-0.98f, 0.87f), 0xD26220u);
    EXPECT_GT(Count(-1, 0.85f, -0.75f, 1, 0x000000), 20) << "the button's text";
    EXPECT_EQ(At(0.98f, 0.87f), 0x75B34Du);
    // The title tab is black in the top-left corner, its text "Title Grey ".
    EXPECT_EQ(At(-0.99f, -0.99f), 0x000000u);
    EXPECT_GT(Count(-1, -1, -0.3f, -0.85f, 0xDAFF57), 20);
    EXPECT_EQ(At(0.9f, -0.95f), 0x404040u) << "right of the title tab";
    // The slider's knob at the middle of its track, in "Big Text ".
    EXPECT_EQ(At(0, 0.53f), 0xBAC8CCu);
    // The message line under the title, in yellow on its dark background.
    EXPECT_GT(Count(-1, -0.85f, -0.3f, -0.81f, 0xFFFF00), 10);
    // The panel is translucent dark: darker than the background.
    EXPECT_LT(At(-0.45f, -0.35f) & 0xFF, 0x40u);
}

// A flag bar (button type 52) of code -6 alternates its stripes between the
// flat colours of codes -5 and -6.
TEST_F(ScreenRender, AFlagBarAlternatesItsStripes) {
    ButtonAdd(nullptr, 0.5f, -0.2f, 0.9f, -0.1f, 0, 0, -6, 0, FlagBar, nullptr, nullptr);
    Draw();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(At(0.5f + 0.02f * (float(i) + 0.5f), -0.15f), i % 2 ? 0x504040u : 0x705050u)
            << "stripe " << i;
}

} // namespace
