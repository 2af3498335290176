/*
 * Tests the credits' scrolling, the lookup of help topics, the queueing of replays and the intro's
 * replay file and sound fade. The credits and the fade are plain calculations on their arguments.
 * The other tests work on globals such as LanguageName, Config, StartMode and the screens, so they
 * set these up before creating a screen or loading a topic. Screens are driven by calling their
 * frame function, which returns the screen to go on with, or nullptr to end.
 */
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/net.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(Credits, ScrollAtTheirSpeedPauseWithCtrlAndWrapAtTheTableEnd) {
    // The first frame stands rows 0 and 1 on the two bottom lines.
    float p = AdvanceCreditsScroll(3, true, 500, false, false);
    EXPECT_EQ(p, -20);
    EXPECT_EQ(CreditsRowOnLine(p, 19), -1);
    EXPECT_EQ(CreditsRowOnLine(p, 20), 0);
    EXPECT_EQ(CreditsRowOnLine(p, 21), 1);
    // 20 rows at 0.0015 rows a millisecond: row 0 on the top line after 13.3 s.
    for (int frame = 0; frame < 1333; ++frame) p = AdvanceCreditsScroll(p, false, 10, false, false);
    // 1333 frames of 10 ms move 19.995 rows, just short of the top; one more frame brings row 0
    // there.
    EXPECT_NEAR(p, -0.005f, 1e-3f);
    p = AdvanceCreditsScroll(p, false, 10, false, false);
    EXPECT_EQ(CreditsRowOnLine(p, 0), 0);
    // Ctrl holds the position; Shift moves six times as fast.
    EXPECT_EQ(AdvanceCreditsScroll(p, false, 1000, true, false), p);
    // 1000 ms * 0.0015 * 6 = 9 rows.
    EXPECT_NEAR(AdvanceCreditsScroll(0, false, 1000, false, true), 9, 1e-4f);
    // After row 54 comes row 0.
    p = AdvanceCreditsScroll(54.5f, false, 1000, false, false);
    // 54.5 + 1.5 = 56, and the table's 55 rows are taken off again, which leaves 1.
    EXPECT_NEAR(p, 1, 1e-4f);
    EXPECT_EQ(CreditsRowOnLine(54.5f, 0), 54);
    EXPECT_EQ(CreditsRowOnLine(54.5f, 1), 0);
}

class HelpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        // An empty name stands for no language. Both are global, so TearDown clears them again for
        // later tests.
        LanguageName[0] = FallbackLanguageName[0] = 0;
    }
    void TearDown() override { LanguageName[0] = FallbackLanguageName[0] = 0; }
    TempDir dir;
};

// The language's file first, its partner's next, help.txt last.
TEST_F(HelpFiles, ATopicIsTakenFromTheLanguageThePartnerOrHelpTxt) {
    dir.Write("data\\language\\help_Regional.txt", "\\own\nfrom the language\n\\other\nx\n");
    dir.Write("data\\language\\help_Parent.txt", "\\shared\nfrom the partner\n");
    dir.Write("data\\language\\help.txt",
              "\\own\nenglish own\n\\shared\nenglish shared\n\\agreement\nthe terms\n"
              "second line\n\\next\nnot this\n");
    BoundedCopy(LanguageName, "Regional", sizeof LanguageName);
    BoundedCopy(FallbackLanguageName, "Parent", sizeof FallbackLanguageName);
    struct Case {
        const char* topic;
        // The source is 1 for the language's file, 2 for the partner's, 0 for help.txt and -1 when
        // none has the topic.
        int source;
        const char* first;
    } cases[] = {
        {"own", 1, "from the language"},
        {"shared", 2, "from the partner"},
        {"agreement", 0, "the terms"},
        {"missing", -1, ""},
    };
    TextPage page;
    for (const Case& c : cases) {
        EXPECT_EQ(LoadHelpTopic(page, c.topic), c.source) << c.topic;
        // The page is reused from case to case, so the empty line for "missing" also shows that
        // the text of "agreement" was cleared.
        EXPECT_STREQ(page.lines[0], c.first) << c.topic;
    }
    // A topic's page ends at the next topic.
    LoadHelpTopic(page, "agreement");
    EXPECT_STREQ(page.lines[1], "second line");
    // The line naming the next topic ends the page and is not counted.
    EXPECT_EQ(TextPageLineCount(page), 2);
    // Without a language of its own, help.txt serves.
    LanguageName[0] = FallbackLanguageName[0] = 0;
    EXPECT_EQ(LoadHelpTopic(page, "own"), 0);
    EXPECT_STREQ(page.lines[0], "english own");
}

TEST(EntryScreen, QueuesOnlyPlainReplayNames) {
    ResetScreens();
    Input = InputState{};
    StartMode = StartModeState{};
    StartMode.graphics = false;
    Config = ConfigSettings{};
    Screen* entry = CreateEntryScreen(nullptr);
    EXPECT_EQ(Config.welcomeZ, 0);
    // Names with a separator, a drive colon or nothing in them queue no replay, so race setup
    // stays open. The plain name below does queue one, and that blocks it.
    for (const char* name : {"..\\escape", "../escape", "sub\\name", "sub/name", "c:name", ""}) {
        QueueReplayFile(entry, name, 0);
        EXPECT_TRUE(CanEnterRaceSetup()) << name;
    }
    QueueReplayFile(entry, "plain name", 0);
    EXPECT_FALSE(CanEnterRaceSetup());
    ResetScreens();
}

// Without a replay of the chosen site in data\spr the intro writes the
// built-in one as data\spr\temp.spr when the site is Harnwick, and nothing
// for another site; a replay that cannot be written ends the program after
// the error box "File creation problem".
TEST(Intro, WritesTheBuiltInReplayOrEndsWhenItCannot) {
    // Headless boxes need no click, and their text can be read from stderr below.
    platform::SetMessageBoxesHeadless(true);
    struct Case {
        const char* site;
        bool sprIsAFile; ///< data\spr cannot hold files
        bool written;
        bool ends;
    } cases[] = {
        {"Harnwick", false, true, false},
        {"Other Site", false, false, false},
        {"Harnwick", true, false, true},
    };
    for (const Case& c : cases) {
        // Each case gets a directory of its own, so a temp.spr written by one cannot satisfy the
        // next.
        TempDir dir;
        if (c.sprIsAFile)
            dir.Write("data\\spr", "not a folder");
        else
            std::filesystem::create_directories("data/spr");
        ResetScreens();
        Input = InputState{};
        StartMode = StartModeState{};
        StartMode.graphics = false;
        Config = ConfigSettings{};
        ResetTrackSelection();
        BoundedCopy(SelectedTrack.mapName, c.site, sizeof SelectedTrack.mapName);
        // Capturing starts before the screen is created, so an error from its creation is caught
        // as well as one from its frames.
        testing::internal::CaptureStderr();
        Screen* screen = IntroScreen();
        for (int frame = 0; frame < 3 && screen; ++frame) screen = screen->frame(screen);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(screen == nullptr, c.ends) << c.site;
        EXPECT_EQ(errors.find("File creation problem") != std::string::npos, c.ends) << c.site;
        std::ifstream in("data/spr/temp.spr", std::ios::binary);
        // A file that does not exist reads as an empty string, which is what the cases that write
        // nothing expect.
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The size is passed because the replay is binary and may contain zero bytes.
        std::string built(reinterpret_cast<const char*>(BuiltinReplay), BuiltinReplaySize);
        EXPECT_TRUE(written == (c.written ? built : ""))
            << c.site << ": " << written.size() << " bytes";
        ResetScreens();
    }
    ResetTrackSelection();
    StartMode = StartModeState{};
    Config = ConfigSettings{};
    platform::SetMessageBoxesHeadless(false);
}

// The factor falls in a straight line from 1 at 36000 to 0 at 36500 and stays 0 after that: at
// 36499 it is 1 / 500 = 0.002.
TEST(Intro, TheCarSoundFadesOverTheDemonstrationsLastSecond) {
    const struct {
        int elapsed;
        float factor;
    } cases[] = {{0, 1},          {35999, 1}, {36000, 1}, {36250, 0.5f},
                 {36499, 0.002f}, {36500, 0}, {37000, 0}, {40000, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(IntroCarSoundFactor(c.elapsed), c.factor, 1e-5f) << c.elapsed;
}
