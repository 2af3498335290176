/*
 * Runs the skin conversion and lookup functions on real files in a temporary folder and checks
 * what they return, write and report. Paths are relative, so a test that touches the disk creates
 * its TempDir before it writes or looks up anything. Painted skins are JPEGs under data\skins and
 * their converted copies are DDS files of the same name under data\skins_dds; the name is a code,
 * an underscore and the skin. The last two tests change the global Config and put it back at the
 * end, so the tests after them are not affected.
 */
#include "image_helpers.h"

#include "core/base/config.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/render_device.h"
#include "render/image.h"
#include "render/skin_files.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Sets a file's write time, minutes from now.
void Age(const std::string& path, int minutes) {
    auto when = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(minutes);
    std::filesystem::last_write_time(path, when);
}

TEST(SkinFilesTest, PaintedSkinBecomesADxt1CopyWithEveryMipLevel) {
    ResetUiTexts();
    TempDir dir;
    dir.Write("data\\skins\\KPN_Red.jpg", Bytes(GradientJpeg(64, 32)));
    EXPECT_TRUE(SkinNeedsConverting("KPN_Red"));
    ASSERT_EQ(ConvertSkin("KPN_Red"), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile("data\\skins_dds\\KPN_Red.dds", bytes, 1 << 20));
    LevelImage dds;
    ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), dds));
    EXPECT_EQ(dds.format, platform::gpu_format::kDxt1);
    EXPECT_EQ(dds.width, 64u);
    EXPECT_EQ(dds.height, 32u);
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1. The shorter side reaches 1 first and
    // stays there.
    EXPECT_EQ(dds.levels.size(), 7u); // 64 x 32 down to 1 x 1
    EXPECT_FALSE(SkinNeedsConverting("KPN_Red"));
}

// A copy older than its JPEG is made again; one at least as new is kept; a
// skin without a JPEG needs nothing.
TEST(SkinFilesTest, CopiesFollowTheirJpegs) {
    TempDir dir;
    dir.Write("data\\skins\\KPN_Red.jpg", Bytes(GradientJpeg(8, 8)));
    dir.Write("data\\skins_dds\\KPN_Red.dds", "x");
    // This path goes straight to std::filesystem, which takes a backslash as a separator only on
    // Windows, hence the forward slashes.
    Age("data/skins_dds/KPN_Red.dds", -5);
    EXPECT_TRUE(SkinNeedsConverting("KPN_Red"));
    Age("data/skins_dds/KPN_Red.dds", 5);
    EXPECT_FALSE(SkinNeedsConverting("KPN_Red"));
    dir.Write("data\\skins_dds\\KPN_Old.dds", "x");
    // There is a copy but no JPEG to make it from, so nothing is out of date.
    EXPECT_FALSE(SkinNeedsConverting("KPN_Old"));
    EXPECT_FALSE(SkinNeedsConverting("..\\KPN_Red"));
}

// A file that is no JPEG and a file that is absent end the same way: the result is 0 and the
// message names the JPEG's path.
TEST(SkinFilesTest, UnreadableSkinIsReportedAndWritesNothing) {
    ResetUiTexts();
    TempDir dir;
    dir.Write("data\\skins\\KPN_Bad.jpg", "not a picture");
    MessageCapture messages;
    EXPECT_EQ(ConvertSkin("KPN_Bad"), 0);
    EXPECT_EQ(ConvertSkin("KPN_Missing"), 0);
    EXPECT_TRUE(messages.Has("Could not load file : ^Ldata\\skins\\KPN_Bad.jpg"));
    EXPECT_TRUE(messages.Has("Could not load file : ^Ldata\\skins\\KPN_Missing.jpg"));
    EXPECT_FALSE(platform::FileExists("data\\skins_dds\\KPN_Bad.dds"));
}

// The longest name accepted has 15 characters; the sixteenth makes it invalid. Separators, dots,
// colons and spaces are refused, so a name cannot lead out of the skin folder.
TEST(SkinFilesTest, SkinNamesThatMayBecomePaths) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"Red", true},
        {"KPN", true},
        {"my_skin-2", true},
        {"ABCDEFGHIJKLMNO", true},
        {"ABCDEFGHIJKLMNOP", false},
        {"", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a.b", false},
        {"c:x", false},
        {"sp ace", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SkinNameValid(c.name), c.valid) << c.name;
}

// With "Local Skins DDS" a painted skin counts only once it has its copy;
// "DEFAULT" and names that cannot be paths never look at the disk.
TEST(SkinFilesTest, CarSkinExists) {
    TempDir dir;
    // The checks below are EXPECT, not ASSERT, so a failure still reaches the line that restores
    // this setting.
    int saved = Config.localSkinsDds;
    dir.Write("data\\skins\\KPN_Red.jpg", "x");
    dir.Write("data\\skins_dds\\KPN_Blue.dds", "x");
    dir.Write("data\\skins_dds\\KPN_DEFAULT.dds", "x");
    Config.localSkinsDds = 1;
    EXPECT_FALSE(CarSkinExists("KPN", "Red"));
    EXPECT_TRUE(CarSkinExists("KPN", "Blue"));
    // The file KPN_DEFAULT.dds does exist here, so the false comes from the name.
    EXPECT_FALSE(CarSkinExists("KPN", "DEFAULT"));
    EXPECT_FALSE(CarSkinExists("KPN", "../KPN_Blue"));
    EXPECT_FALSE(CarSkinExists("..", "Blue"));
    Config.localSkinsDds = 0;
    EXPECT_TRUE(CarSkinExists("KPN", "Red"));
    Config.localSkinsDds = saved;
}

// The texture rule: the local skin, else the download folder the kind's
// setting names when the skin is there, else the built-in paint.
TEST(SkinFilesTest, ASkinComesFromTheLocalSkinsTheDownloadsOrTheBuiltInPaint) {
    TempDir dir;
    const ConfigSettings saved = Config;
    dir.Write("data\\skins_dds\\KPN_Red.dds", "x");
    dir.Write("data\\skins_x\\KPN_Low.dds", "x");
    dir.Write("data\\skins_y\\KPN_High.dds", "x");
    dir.Write("data\\skins_x\\HEL_Star.dds", "x");
    // Kind 1 covers both the local skin and the built-in paint, and only the skin name tells them
    // apart. Kind 2 is skins_x, searched when the setting is 1; kind 3 is skins_y, searched when
    // it is 2. The code HEL follows helmetSkins and KPN follows autoGetSkins: Star with settings 2
    // and 1 is found in skins_x, but with 1 and 2 it is looked for in skins_y and falls back to
    // DEFAULT.
    struct Case {
        const char* code;
        const char* skin;
        int carSetting, helmetSetting;
        int kind;
        const char* chosen;
    } cases[] = {
        {"KPN", "Red", 1, 1, 1, "Red"},
        {"KPN", "Low", 1, 1, 2, "Low"},
        {"KPN", "Low", 2, 1, 1, "DEFAULT"},
        {"KPN", "High", 2, 1, 3, "High"},
        {"KPN", "High", 1, 2, 1, "DEFAULT"},
        {"HEL", "Star", 2, 1, 2, "Star"},
        {"HEL", "Star", 1, 2, 1, "DEFAULT"},
        {"KPN", "Gone", 1, 1, 1, "DEFAULT"},
        {"KPN", "../KPN_Low", 1, 1, 1, "DEFAULT"},
    };
    for (const Case& c : cases) {
        Config.autoGetSkins = c.carSetting;
        Config.helmetSkins = c.helmetSetting;
        SkinSource source = ChooseSkinSource(c.code, c.skin);
        EXPECT_EQ(source.kind, c.kind) << c.code << " " << c.skin;
        EXPECT_STREQ(source.skin, c.chosen) << c.code << " " << c.skin;
    }
    Config = saved;
}

} // namespace
