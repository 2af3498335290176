/*
 * Checks how settings text becomes the global Config and is written out again, using LoadConfig,
 * SaveConfig and the smaller card and update readers on real files. The fixture keeps cfg.txt in a
 * temporary directory, and its Load helper writes the text and loads it for a 1280 x 1024 desktop.
 * Config, SelectedTrack and LanguageName outlive a test, so the tests load first and look at them
 * afterwards. The last two tests do without the fixture.
 */
#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/text_config.h"
#include "core/base/ui_text.h"
#include "core/program/config_local.h"
#include "core/program/settings_files.h"
#include "net/net.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        FormatVersionText();
        // LC_ALL outranks LANG and the other locale variables, so the language a load picks does
        // not depend on the machine running the test.
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override { unsetenv("LC_ALL"); }
    void Load(const std::string& text) {
        dir.Write("cfg.txt", text);
        LoadConfig(1280, 1024);
    }
    TempDir dir;
};

TEST_F(ConfigFile, FreshStartWritesEveryKeyInOrderWithItsDefault) {
    LoadConfig(1280, 1024);
    SaveConfig();
    auto lines = Lines(dir.Read("cfg.txt"));
    // Fatal on a mismatch, because the last loop indexes ConfigKeys() by line number.
    ASSERT_EQ(lines.size(), 201u);
    // A sample of lines, in the order they must come.
    const char* expected[] = {
        "Version 0.5Z19",
        "Start Windowed 0",
        "Window 80 80 1104 848",
        "Thr Brk Rate 6.00",
        "Fuel Start 50",
        "Helmet Skins 1",
        "Skin Server skins.invalid",
        "Skin Port 80",
        "MIP_0 -1.0",
        "Screen Info 0 0 0 0",
        "Screen Flags 53760",
        "Sun Colour 255 255 255",
        "Button Look 45",
        "Map Name Harnwick",
        "Server Port 63392",
        "Language English",
        "Music Dir data\\ogg",
        "Message Size 0.040",
        "Min Frame Time 10",
        "MP Rules 1048575",
        "MP Filter 212",
        "FW_K 600",
    };
    // The cursor only moves forward, so a line that exists but comes too early counts as missing.
    size_t at = 0;
    for (const char* e : expected) {
        while (at < lines.size() && lines[at] != e) ++at;
        EXPECT_LT(at, lines.size()) << e;
    }
    EXPECT_EQ(lines.front(), "Version 0.5Z19");
    EXPECT_EQ(lines.back(), "FW_K 600");
    // Every key starts its line, in table order.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(ConfigKeys()[i].key, 0), 0u) << lines[i];
}

TEST_F(ConfigFile, SavedFileReadsBackUnchanged) {
    // "Modem Type" defaults to 0 below its range, so it reads back as 3.
    Load("Welcome Z 0\nModem Type 3\nMin Frame Time 33\nServer Name My ^1host\nSky High 1 2 3\n"
         "INFO_F10 1 60 800 600\nKB Limit Mul 1.1\nMap Name Elsewhere\n");
    // Two saves are compared, not a save with the text above, since the first save adds the
    // missing keys and puts all in table order.
    SaveConfig();
    std::string first = dir.Read("cfg.txt");
    LoadConfig(1280, 1024);
    SaveConfig();
    EXPECT_EQ(dir.Read("cfg.txt"), first);
    EXPECT_EQ(Config.minFrameTime, 33);
    EXPECT_EQ(Config.presetModes[1].width, 800);
    EXPECT_STREQ(Config.serverName, "My ^1host");
    EXPECT_EQ(Config.skyHigh.b, 3);
}

TEST_F(ConfigFile, ValuesAreClampedMaskedOrIgnored) {
    // Each load starts again from the defaults, here 10, 0, 1 and 0. Editor Options 34 is 32 + 2
    // and keeps 2, without setting Options, whose key it contains. Options 12 is 8 + 4 and gives
    // 9: 4 is dropped and 1 set. Keys are case-sensitive but may stand anywhere in a line, and a
    // value may follow on the next line.
    struct Case {
        const char* text;
        int minFrameTime, editorOptions, options, startWindowed;
    } cases[] = {
        {"Min Frame Time 500\n", 100, 0, 1, 0},
        {"Min Frame Time -5\n", 10, 0, 1, 0},
        {"Min Frame Time x\n", 10, 0, 1, 0},
        {"Editor Options 34\n", 10, 2, 1, 0},
        {"Options 12\n", 10, 0, 9, 0},
        {"min frame time 50\nSTART WINDOWED 1\n", 10, 0, 1, 0},
        {"Start Windowed \r\n1\r\n", 10, 0, 1, 1},
        {"junk Start Windowed 1 Min Frame Time 20", 20, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Load(c.text);
        EXPECT_EQ(Config.minFrameTime, c.minFrameTime) << c.text;
        EXPECT_EQ(Config.editorOptions, c.editorOptions) << c.text;
        EXPECT_EQ(Config.options, c.options) << c.text;
        EXPECT_EQ(Config.startWindowed, c.startWindowed) << c.text;
        EXPECT_EQ(Config.mainLod, 0.8f) << c.text;
    }
}

TEST_F(ConfigFile, FixUpsAfterLoading) {
    Load("Mip Filter 3\nMP Filter 0\n");
    EXPECT_EQ(Config.mipFilter, 0);
    EXPECT_EQ(Config.mpFilter, 0);
    Load("Mip Filter 16\nAuto Get Skins 2\nScreen Flags 65535\n");
    EXPECT_EQ(Config.helmetSkins, 2);
    // 65535 is 0xFFFF; the mask leaves 0xF7FC, dropping bits 0, 1 and 11.
    EXPECT_EQ(Config.screenFlags, 65535 & 0x6F7FC);
    GraphicsCaps caps;
    caps.maxAnisotropy = 8;
    caps.maxTextureSize = 2048;
    // The probe changes settings already loaded, so it has to follow Load: the filter of 16 is
    // lowered to the 8 in caps.
    EXPECT_FALSE(ProbeGraphicsCaps(caps));
    EXPECT_EQ(Config.mipFilter, 8);
    EXPECT_EQ(Config.textureSizeLimit, 2048);
    EXPECT_EQ(Config.shadowMode, 0);
    EXPECT_EQ(Config.halfTexRes, 1);

    dir.Write("cfg.txt", "");
    LoadConfig(1024, 768);
    // On this smaller desktop the default window ends 80 short of the far edges: 1024 - 80 = 944
    // and 768 - 80 = 688.
    EXPECT_EQ(Config.window[2], 944);
    EXPECT_EQ(Config.window[3], 688);
}

// The stored window is kept within the 1280 x 1024 desktop; an empty one is
// the default window.
TEST_F(ConfigFile, TheWindowIsKeptWithinTheDesktop) {
    // The numbers are left, top, right and bottom. A window that would fit is moved, not cut: 1200
    // to 1400 is 200 wide and becomes 1080 to 1280. A larger one is reduced to the desktop. In the
    // rows with the 32-bit limits, right minus left does not fit in an int.
    struct Case {
        const char* line;
        int window[4];
    } cases[] = {
        {"Window 80 80 1104 848", {80, 80, 1104, 848}},
        {"Window 0 0 20000 20000", {0, 0, 1280, 1024}},
        {"Window 1200 1000 1400 1100", {1080, 924, 1280, 1024}},
        {"Window -500 -20 300 200", {0, 0, 800, 220}},
        {"Window -2147483648 0 2147483647 100", {0, 0, 1280, 100}},
        {"Window 2147483647 2147483647 -2147483648 -2147483648", {80, 80, 1104, 848}},
        {"Window 5 5 5 5", {80, 80, 1104, 848}},
    };
    for (const Case& c : cases) {
        Load(std::string(c.line) + "\n");
        EXPECT_EQ(std::vector<int>(Config.window, Config.window + 4),
                  std::vector<int>(c.window, c.window + 4))
            << c.line;
    }
    EXPECT_FALSE(UseDefaultWindow(1280, 1024)) << "already the default";
    Load("Window 0 0 640 480\n");
    EXPECT_TRUE(UseDefaultWindow(1280, 1024));
    EXPECT_EQ(Config.window[2], 1104);
}

TEST_F(ConfigFile, APercentInTheMusicFolderStaysACharacter) {
    Load("Music Dir music\\%s%n\n");
    // The result is a printf-style format with one %s left for the name, so each percent in the
    // folder is doubled.
    EXPECT_STREQ(Config.musicFileTemplate, "music\\%%s%%n\\%s.ogg");
    // Doubled, the 79 percents need 158 characters. However many are kept, their number must be
    // even, since an odd one would start a conversion with the backslash after it.
    Load(std::string("Music Dir ") + std::string(79, '%') + "\n");
    std::string made = Config.musicFileTemplate;
    EXPECT_EQ(made.substr(made.size() - 7), "\\%s.ogg") << "the name's place is never cut";
    EXPECT_EQ(made.find_first_not_of('%'), made.size() - 7);
    EXPECT_EQ((made.size() - 7) % 2, 0u);
}

TEST_F(ConfigFile, AnOversizedOrSpecialCfgFileIsNotRead) {
    Load("Show FPS 2\n" + std::string(300 * 1024, ' '));
    EXPECT_EQ(Config.showFps, ConfigSettings{}.showFps);
    Load("Show FPS 2\n" + std::string(1000, ' '));
    EXPECT_EQ(Config.showFps, 2);
    ASSERT_EQ(remove("cfg.txt"), 0);
    // A plain read-only open of a FIFO without a writer blocks, so a loader that did not guard
    // against special files would hang here.
    ASSERT_EQ(mkfifo("cfg.txt", 0600), 0);
    LoadConfig(1280, 1024); // returns at once with the defaults
    EXPECT_EQ(Config.showFps, ConfigSettings{}.showFps);
}

TEST_F(ConfigFile, NamesAreKeptOnlyAfterTheWelcomeScreens) {
    Load("Welcome Z 1\nMap Name Elsewhere\nSetup Name mine\n");
    EXPECT_STREQ(SelectedTrack.mapName, "Harnwick");
    EXPECT_STREQ(Config.setupName, "");
    Load("Welcome Z 0\nMap Name Elsewhere\nSetup Name a:b/c\nSelected Car \n");
    EXPECT_STREQ(SelectedTrack.mapName, "Elsewhere");
    EXPECT_STREQ(Config.setupName, "abc");
    EXPECT_STRNE(Config.selectedCar, "");

    // "Welcome Z" counts wherever it stands in the file.
    Load("Welcome Z 0\nSelected Car XRT\nMap Name Elsewhere\nWelcome Z 1\n");
    // The last Welcome Z decides, also for names that stand before it, so they cannot be settled
    // line by line.
    EXPECT_STRNE(Config.selectedCar, "XRT");
    EXPECT_STREQ(SelectedTrack.mapName, "Harnwick");
    Load("Welcome Z 1\nSelected Car XRT\nMap Name Elsewhere\nWelcome Z 0\n");
    EXPECT_STREQ(Config.selectedCar, "XRT");
    EXPECT_STREQ(SelectedTrack.mapName, "Elsewhere");
}

// Deutsch in the older file gives way to the locale, while Italiano stays. In a file of the
// current version the locale fills in a missing language. English is held as an empty
// LanguageName.
TEST_F(ConfigFile, LanguageFollowsTheLocaleAfterAnOldVersion) {
    setenv("LC_ALL", "es_ES.UTF-8", 1);
    Load("Version 0.5Z18\nLanguage Deutsch\n");
    EXPECT_STREQ(LanguageName, "Castellano");
    setenv("LC_ALL", "es_MX.UTF-8", 1);
    Load("Version 0.5Z18\nLanguage Deutsch\n");
    EXPECT_STREQ(LanguageName, "Latino");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Load("Version 0.5Z18\nLanguage Italiano\n");
    EXPECT_STREQ(LanguageName, "Italiano");
    Load("Version 0.5Z19\n");
    EXPECT_STREQ(LanguageName, "Deutsch");
    // English chosen by the user stays English.
    Load("Version 0.5Z19\nLanguage english\n");
    EXPECT_STREQ(LanguageName, "");
}

TEST_F(ConfigFile, SavedFileHoldsPasswordsOwnerOnly) {
    Load("Welcome Z 0\nGame Pass secret\nMotrex Mode 2\n");
    Config.motrexMode = 3;
    SaveConfig();
    struct stat st;
    ASSERT_EQ(stat("cfg.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = dir.Read("cfg.txt");
    EXPECT_NE(text.find("Game Pass secret\n"), std::string::npos);
    EXPECT_NE(text.find("Motrex Mode 0\n"), std::string::npos);
}

TEST(SmallConfigFiles, CardAndUpdateSettings) {
    TempDir dir;
    FormatVersionText();
    dir.Write("card_cfg.txt", "Adapter Select 12\nAdapter Name Other Card\nZBD Select -4\n");
    CardConfigRead();
    EXPECT_EQ(Config.adapterSelect, 7);
    EXPECT_EQ(Config.zbdSelect, -1);
    CardConfigWrite("Software Renderer");
    EXPECT_EQ(dir.Read("card_cfg.txt"),
              "Adapter Select 7\nAdapter Name Software Renderer\nZBD Select -1\nSimple Track 0\n");

    dir.Write("update_cfg.txt", "Version 0.5Z19\nUpdate 0\n");
    ReadUpdateConfig();
    EXPECT_EQ(Config.updateSetting, 0);
    // Config still holds 0 from the read before, so the 1 shows that an older version line makes
    // this read set it.
    dir.Write("update_cfg.txt", "Version 0.5Z18\nUpdate 0\n");
    ReadUpdateConfig();
    EXPECT_EQ(Config.updateSetting, 1);
}

TEST(TextConfigReaders, LinesAndKeys) {
    TextConfigFile file("abcdefgh\nnext");
    // Room for three characters and the terminator. The plain reader skips the rest of an overlong
    // line, while the filtered one leaves out the slash and colon and stops when full, with the
    // asterisk still unread.
    char buf[4];
    ReadTextLine(file, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(file.Get(), 'n');

    TextConfigFile names("a/b:c*defgh\n");
    ReadTextLineFiltered(names, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(names.Get(), '*');

    const char* keys[] = {"Editor Options ", "Options "};
    KeyWindow window;
    for (char c : std::string("Editor Options ")) window.Push(c);
    // Both keys end the window here, and the longer one at index 0 must win. A result equal to the
    // key count, 2, means no match.
    EXPECT_EQ(MatchKeyAtEnd(window, keys, 2), 0);
    window.Push('x');
    EXPECT_EQ(MatchKeyAtEnd(window, keys, 2), 2);
}

} // namespace
