// The radio editor driven through its buttons as a click would, and drawn
// into a hidden window's back buffer (skipped without a display; with
// TVN_SCREEN_SHOT set to a path the frame is written there as a PPM image).
#include "screens/sound_editors.h"

#include "core/base/config.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/view.h"
#include "sound/radio.h"
#include "support/ppm.h"
#include "support/temp_dir.h"
#include "ui/charset.h"
#include "ui/render_window.h"
#include "ui/ui_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class RadioEditor : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResetRadio();
        std::filesystem::create_directories("data/ogg");
        Config = ConfigSettings{};
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        editor = CreateRadioEditorScreen(&parent);
        parent.child = editor;
    }
    void TearDown() override {
        CloseScreen(editor);
        Frame();
        ResetRadio();
    }
    void Frame() {
        ButtonsResetInput();
        editor->frame(editor);
    }
    // The buttons of this frame with the text (and the value, unless -1).
    std::vector<const ButtonRecord*> Find(const char* text, intptr_t value = -1) {
        std::vector<const ButtonRecord*> found;
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.callback && r.text.p && std::strcmp(r.text.Text(), text) == 0 &&
                (value == -1 || r.value.i == value))
                found.push_back(&r);
        }
        return found;
    }
    // Clicks the n-th such button (from 0; -1 the last), as the mouse would.
    void Click(const char* text, int n = 0, intptr_t value = -1) {
        Frame();
        std::vector<const ButtonRecord*> found = Find(text, value);
        if (n < 0) n = int(found.size()) - 1;
        if (n < 0 || n >= int(found.size())) {
            ADD_FAILURE() << "no button " << text;
            return;
        }
        found[size_t(n)]->callback(found[size_t(n)]->context, 0, found[size_t(n)]->value.i);
    }
    // The text of the box the editor opened, closing it; empty for none.
    std::string TakeBox() {
        if (!editor->child) return "";
        std::string text = MessageDialog.line1;
        CloseScreen(editor->child);
        RunScreenChild(editor);
        return text;
    }
    TempDir dir;
    Screen parent;
    Screen* editor = nullptr;
};

// New channels stop at eight and tracks at 64; weights stay within 0..3;
// deleting a middle channel moves the last one into its place; the tables
// save whole and say so.
TEST_F(RadioEditor, EditsStayInBoundsAndSave) {
    Radio.channelCount = 1;
    std::strcpy(Radio.channels[0].name, "Setup");
    for (int i = 0; i < 9; ++i) Click("new", 0);
    EXPECT_EQ(Radio.channelCount, 8);
    EXPECT_STREQ(Radio.channels[7].name, "Channel 8");
    for (int i = 0; i < 65; ++i) Click("new", 1);
    EXPECT_EQ(Radio.trackCount, 64);
    EXPECT_STREQ(Radio.tracks[63].name, "Track 64");

    // Track 64 is selected and shown on the third page; channel 8 too.
    for (int i = 0; i < 4; ++i) Click("\x9B", 0, 63);
    EXPECT_EQ(Radio.tracks[63].weights[7], 3);
    for (int i = 0; i < 4; ++i) Click("\x8B", 0, 63);
    EXPECT_EQ(Radio.tracks[63].weights[7], 0);
    Radio.tracks[0].weights[7] = 2;

    Click("Channel 3");
    Click("delete", 0);
    ASSERT_NE(editor->child, nullptr); // the question
    RemoveRadioChannel(2);             // its "yes"
    EXPECT_EQ(Radio.channelCount, 7);
    EXPECT_STREQ(Radio.channels[2].name, "Channel 8");
    EXPECT_EQ(Radio.tracks[0].weights[2], 2);
    TakeBox();

    Click("save");
    EXPECT_EQ(TakeBox(), "Saved radio.rad");
    ResetRadio();
    ASSERT_TRUE(LoadRadioFile());
    EXPECT_EQ(Radio.channelCount, 7);
    EXPECT_EQ(Radio.trackCount, 64);
}

// Paging back from the first page stays there; the setup channel cannot be
// renamed or deleted.
TEST_F(RadioEditor, TheSetupChannelStaysAndPagingStopsAtTheEnds) {
    Radio.channelCount = 2;
    std::strcpy(Radio.channels[0].name, "Setup");
    std::strcpy(Radio.channels[1].name, "Race");
    Radio.trackCount = 30;
    Click("delete", 0);
    EXPECT_EQ(TakeBox(), "Can't delete the setup channel");
    Click("name", 0);
    EXPECT_EQ(TakeBox(), "Can't rename the setup channel");
    EXPECT_EQ(Radio.channelCount, 2);
    // The weight cells carry track x 8 + channel; the page arrows come last.
    Click("\x8B", -1);
    Frame();
    EXPECT_EQ(Find("-", 0).size(), 1u) << "still the first page";
    Click("\x9B", -1);
    Click("\x9B", -1);
    Frame();
    EXPECT_EQ(Find("-", 0).size(), 0u);
    EXPECT_EQ(Find("-", 25 * 8).size(), 1u) << "track 26 on the second page";
}

// The editor as drawn: its channel column on the left, the track table with
// one weight column per channel on the right.
TEST_F(RadioEditor, Draws) {
    ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
    RenderWindow gpu;
    gpu.Open(800, 600);
    if (IsSkipped() || HasFatalFailure()) {
        FreeCharacterSet();
        return;
    }
    UpdateViewGeometry();
    UpdateScreenGeometry(800, 600);
    Radio.channelCount = 3;
    std::strcpy(Radio.channels[0].name, "Setup");
    std::strcpy(Radio.channels[1].name, "Racing");
    std::strcpy(Radio.channels[2].name, "Replays");
    Radio.trackCount = 3;
    const char* names[] = {"entry", "night_drive", "pit_lane"};
    for (int t = 0; t < 3; ++t) {
        std::strcpy(Radio.tracks[t].name, names[t]);
        for (int c = 0; c < 3; ++c) Radio.tracks[t].weights[c] = uint8_t((t + c) % 4);
    }
    Frame();
    std::vector<uint32_t> pixels;
    DevBeginScene();
    DevClear(0xFF404040, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
    DrawButtonsAndMessages();
    FlushAllBatches();
    ASSERT_TRUE(RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels));
    if (const char* shot = std::getenv("TVN_SCREEN_SHOT")) WritePpm(shot, 800, 600, pixels);
    DevEndScene();
    FreeCharacterSet();
    gpu.Close();
    // Something was drawn where the channel list and the track table are.
    auto lit = [&](float l, float t, float r, float b) {
        int n = 0;
        for (int y = int((t + 1) * 300); y < int((b + 1) * 300); ++y)
            for (int x = int((l + 1) * 400); x < int((r + 1) * 400); ++x)
                n += (pixels[size_t(y * 800 + x)] & 0xFFFFFF) != 0x404040;
        return n;
    };
    EXPECT_GT(lit(-0.65f, -0.69f, -0.35f, -0.51f), 100);
    EXPECT_GT(lit(0.0f, -0.89f, 0.9f, -0.71f), 100);
}

} // namespace
