/*
 * Tests the rows that screens are built from, the interface colour file and the screen layout
 * options. Row functions append records to the global Buttons list, and the tests read those
 * records or click at a position and look at the bound variable. ButtonsResetInput empties the
 * list between two builds in one test. The file tests change the global colours, save or load them
 * in a temporary directory, and check both the colours and the packed values derived from them.
 */
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "render/view.h"
#include "support/temp_dir.h"
#include "ui/charset.h"
#include "ui_fixture.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class Rows : public UiTest {
protected:
    Screen screen;
    // Lists the record types in the order they were added, so one comparison checks which parts
    // exist and also their order.
    std::vector<int> Types() const {
        std::vector<int> t;
        for (int i = 0; i < Buttons.count; ++i) t.push_back(Buttons.records[i].type);
        return t;
    }
};

TEST_F(Rows, ScrollBarVariantsByHeight) {
    int first = 0;
    // At height 0.2 each arrow takes 0.04 at its end and the thumb gets the rest. At 0.1 the two
    // arrows share the height, 0.05 each, and at 0.07 only the down arrow is left.
    AddScrollBar(&screen, 0, 0.9f, 0, 1, 0.2f, &first, 5, 20);
    EXPECT_EQ(Types(), (std::vector<int>{ScrollUp, ScrollThumb, ScrollDown, WheelArea}));
    EXPECT_FLOAT_EQ(Buttons.records[0].bottom, 0.04f);
    EXPECT_FLOAT_EQ(Buttons.records[2].top, 0.16f);
    EXPECT_EQ(Buttons.records[0].codePage, kSymbolCodePage);
    EXPECT_EQ(Buttons.records[1].context, nullptr);

    ButtonsResetInput();
    AddScrollBar(&screen, 0, 0.9f, 0, 1, 0.1f, &first, 5, 20);
    EXPECT_EQ(Types(), (std::vector<int>{ScrollUp, ScrollDown, WheelArea})) << "no thumb";
    EXPECT_FLOAT_EQ(Buttons.records[0].bottom, 0.05f);
    EXPECT_FLOAT_EQ(Buttons.records[1].top, 0.05f);

    ButtonsResetInput();
    AddScrollBar(&screen, 0, 0.9f, 0, 1, 0.07f, &first, 5, 20);
    EXPECT_EQ(Types(), (std::vector<int>{ScrollDown, WheelArea})) << "a single down arrow";
    EXPECT_FLOAT_EQ(Buttons.records[0].top, 0.0f);
    EXPECT_EQ(Buttons.records[1].left, 0.0f) << "the wheel area starts at the wheel's left";
}

TEST_F(Rows, ScrollArrowsStopAtTheEndsOfTheList) {
    // With 5 of 20 entries visible the last valid first entry is 20 - 5 = 15, so one click moves
    // from 14 to 15 and the next changes nothing.
    int first = 14;
    AddScrollBar(&screen, 0, 0.9f, 0, 1, 0.2f, &first, 5, 20);
    // The down arrow covers 0.9 to 1 across and 0.16 to 0.2 down, so this point lies inside it.
    Click(&screen, 0.95f, 0.19f);
    EXPECT_EQ(first, 15);
    ButtonsResetInput();
    AddScrollBar(&screen, 0, 0.9f, 0, 1, 0.2f, &first, 5, 20);
    Click(&screen, 0.95f, 0.19f);
    EXPECT_EQ(first, 15);
}

TEST_F(Rows, AChoiceRowCutsTheValueSpanWithoutAGap) {
    static const UiTextId texts[3] = {TX_3a_capitlok, TX_3a_capitlgo, TX_3a_backbutt};
    int choice = 1;
    DrawScreenTitle("title", 5, false); // value span -0.25..0.25
    EXPECT_FLOAT_EQ(MessageAreaTop, -0.85f);
    // The title must come first because it sets the value span that the choice row divides. The
    // reset then drops the title's own records, so that record 0 is the row's label.
    ButtonsResetInput();
    AddChoiceRow(&screen, "label", 0, &choice, 3, texts, nullptr, nullptr, 0);
    ASSERT_EQ(Buttons.count, 4);
    for (int i = 0; i < 3; ++i) {
        const ButtonRecord& r = Buttons.records[1 + i];
        // The span of 0.5 is shared by three choices, 1/6 each.
        EXPECT_NEAR(r.right - r.left, 1.0f / 6, 1e-6);
        EXPECT_EQ(r.colour,
                  i == 1 ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected);
    }
    // Compared exactly: the last choice has to end on the edge of the span itself, without the
    // rounding error of three added widths.
    EXPECT_EQ(Buttons.records[3].right, 0.25f);

    ButtonsResetInput();
    AddChoiceRow(&screen, "label", 0, &choice, 3, texts, nullptr, nullptr, 1);
    EXPECT_EQ(Buttons.records[3].left, -0.25f) << "mode 1 puts the last choice leftmost";
}

TEST_F(Rows, InModeTwoClickingTheSelectedChoiceClearsIt) {
    static const UiTextId texts[2] = {TX_3a_capitlok, TX_3a_capitlgo};
    int choice = 0;
    DrawScreenTitle("title", 5, false);
    AddChoiceRow(&screen, "label", 0, &choice, 2, texts, nullptr, nullptr, 2);
    // Two choices split the span at 0, so -0.2 hits the first and 0.2 the second. The first is
    // already selected, and clicking it leaves -1, no choice.
    Click(&screen, -0.2f, 0.03f);
    EXPECT_EQ(choice, -1);
    ButtonsResetInput();
    AddChoiceRow(&screen, "label", 0, &choice, 2, texts, nullptr, nullptr, 2);
    Click(&screen, 0.2f, 0.03f);
    EXPECT_EQ(choice, 1);
}

TEST_F(Rows, StandardBottomButtons) {
    // Both buttons are given no text here and fall back to "back" and "GO".
    AddStandardButton(&screen, 0, nullptr, nullptr);
    AddRightButton(&screen, 0, nullptr, nullptr, 0.1f);
    EXPECT_EQ(BottomAreaFlag, 1);
    EXPECT_STREQ(Buttons.records[0].text.Text(), "back");
    EXPECT_EQ(Buttons.records[0].right, -0.75f);
    EXPECT_STREQ(Buttons.records[1].text.Text(), "GO");
    // The last argument moves the left edge further left: 0.75 - 0.1 = 0.65.
    EXPECT_FLOAT_EQ(Buttons.records[1].left, 0.65f);
    EXPECT_EQ(Buttons.records[1].colour, &InterfaceColours.buttonGreen);
}

class InterfaceFile : public UiTest {
protected:
    // Built before each test body, so the relative file names used by save and load refer to a
    // fresh directory.
    TempDir dir;
};

TEST_F(InterfaceFile, RoundTrip) {
    InterfaceColours.bigOpacity = 0.55f;
    InterfaceColours.ownCar = {1, 2, 3, 0};
    SaveInterfaceConfig();
    std::string text = dir.Read("interface_cfg.txt");
    // Fixes the key order and number format at the start of the file: two whole lines of 17 and 14
    // characters and five letters of the third.
    EXPECT_EQ(text.substr(0, 36), "Big Opacity 0.55\nBig Col 5 0 0\nButto");
    // Back to the defaults, so that the values checked below can only have come from the file.
    InterfaceColours = InterfaceColourSet{};
    LoadInterfaceConfig();
    EXPECT_FLOAT_EQ(InterfaceColours.bigOpacity, 0.55f);
    EXPECT_EQ(InterfaceColours.ownCar, (UiColour{1, 2, 3, 0}));
    // 0.55 x 255 = 140.25, cut to 140 and kept in the top byte, ready to be combined with a
    // colour.
    EXPECT_EQ(BigAlpha, 140u << 24);
    EXPECT_EQ(MapColours[5], 0xFF010203u);
}

TEST_F(InterfaceFile, OneKeyChangesOneColourAndValuesAreClamped) {
    // The key is found even after other text on its line, and lines may end with or without a
    // carriage return.
    dir.Write("interface_cfg.txt",
              "junk Button Col 0 0 255\r\nButton Opacity 1.5\r\nAI Ahead 300 1 2\n");
    LoadInterfaceConfig();
    EXPECT_EQ(InterfaceColours.buttonCol, (UiColour{0, 0, 255, 0}));
    EXPECT_FLOAT_EQ(InterfaceColours.buttonOpacity, 1.0f);
    EXPECT_EQ(ButtonAlpha, 0xFF000000u);
    // 300 - 256 = 44: colour bytes wrap, whereas the opacity of 1.5 is clamped to 1.
    EXPECT_EQ(InterfaceColours.aiAhead, (UiColour{44, 1, 2, 0})) << "bytes modulo 256";
    EXPECT_EQ(InterfaceColours.bigCol, (UiColour{5, 0, 0, 0}));
    EXPECT_FLOAT_EQ(InterfaceColours.bigOpacity, 0.30f);
}

TEST_F(InterfaceFile, AMissingFileLeavesTheDefaults) {
    // Spoiled on purpose: loading must set the defaults itself even when there is no file to read.
    InterfaceColours.bigText = {0, 0, 0, 0};
    LoadInterfaceConfig();
    EXPECT_EQ(InterfaceColours.bigText, (UiColour{186, 200, 204, 0}));
    // The default opacity gives 102, which is 0.4 of 255.
    EXPECT_EQ(ButtonAlpha, 102u << 24);
}

} // namespace

namespace {

class ViewRows : public Rows {
protected:
    // The title sets the spans that the option rows use, and the reset removes its records so that
    // Shows searches only the options.
    void SetUp() override {
        Rows::SetUp();
        DefaultViews();
        DrawScreenTitle("View", 6, false);
        ButtonsResetInput();
    }
    bool Shows(const std::string& text) const {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            // Looks at left-aligned labels only and compares the whole text. A record may have no
            // text, so the pointer is tested before Text() is called.
            if (r.type == LabelLeft && r.text.p && text == r.text.Text()) return true;
        }
        return false;
    }
};

TEST_F(ViewRows, OneScreenShowsItsFieldOfViewAndOneRender) {
    ScreenArea = {1920, 1080};
    UpdateViewGeometry();
    DrawScreenLayoutOptions(&screen, -0.7f, true);
    EXPECT_TRUE(Shows("Resulting field of view : 90.0\xB0"));
    EXPECT_TRUE(Shows("Driving views will use a single render"));
    EXPECT_TRUE(Shows("External views will use full width"));
    EXPECT_FALSE(Shows("Screen widths :"));
}

TEST_F(ViewRows, ANarrowSpanSaysSoAndAssumesThreeScreens) {
    ViewConfigs[1].leftScreens = 2;
    // Four screens would get 1000 pixels each, less than the height of 1080, while three get 1333.
    ScreenArea = {4000, 1080};
    UpdateViewGeometry();
    DrawScreenLayoutOptions(&screen, -0.7f, false);
    EXPECT_TRUE(Shows("Driving views will use 4 renders"));
    EXPECT_TRUE(Shows("Not wide enough for true 4-screen setup"));
    EXPECT_TRUE(Shows("Assuming 3-screen setup for external views"));
    EXPECT_TRUE(Shows("Full width external views :"));
    EXPECT_TRUE(Shows("Screen widths :"));
}

// A save that cannot be finished (here: the file size limit is reached) keeps
// the old file whole, leaves no temporary file and says so on a message line.
TEST_F(InterfaceFile, ASaveThatFailsKeepsTheOldFileAndSaysSo) {
    platform::MakeDirectory("data");
    platform::MakeDirectory("data\\misc");
    // Routes save errors to the message lines, where the test can read them.
    Ui.messageError = [](const char* text) { MessageError(text); };
    struct Case {
        const char* path;
        void (*change)();
        void (*save)();
    };
    const Case cases[] = {
        {"interface_cfg.txt", [] { InterfaceColours.bigOpacity = 0.9f; },
         [] { SaveInterfaceConfig(); }},
        {"data\\misc\\views.bin", [] { ViewConfigs[0].fov = 75; }, [] { SaveViews(); }},
    };
    for (const Case& c : cases) {
        c.save();
        const std::string old = dir.Read(c.path);
        // The file must be longer than the 64-byte limit set below, or the second save would fit
        // and not fail.
        ASSERT_GT(old.size(), 64u) << c.path;
        c.change();
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 64;
        // By default this signal ends the process when a write passes the limit; ignored, it lets
        // the write fail with an error that the save can handle. It is set before the limit takes
        // effect.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        c.save();
        // Restored before the checks, since the limit holds for every file the process writes,
        // test output included.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(dir.Read(c.path), old) << c.path;
        EXPECT_FALSE(platform::FileExists(std::string(c.path) + ".tmp")) << c.path;
        ASSERT_GT(Messages.count, 0) << c.path;
        std::string line = Messages.current[Messages.count - 1].text;
        EXPECT_NE(line.find("Could not save file"), std::string::npos) << line;
        EXPECT_NE(line.find(c.path), std::string::npos) << line;
        // Otherwise the first case's message could satisfy the count check of the second.
        MessagesReset();
    }
    Ui.messageError = nullptr;
    // The second case changed a field of view in the global view settings, which later tests would
    // see.
    DefaultViews();
}

} // namespace
