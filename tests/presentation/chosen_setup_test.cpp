/*
 * Checks that the car setup and colour files named by the global Config load, and that a choice
 * which cannot be loaded falls back to the default. The test writes one file of each kind, then
 * takes a table of choices through both loaders. Each row puts its choice in Config, fills the
 * output with junk, loads, and compares the return value, the data and what remains in Config. The
 * loaders modify Config, so the fixture saves and restores it around each test.
 */
#include "core/base/config.h"
#include "presentation/chosen_setup.h"
#include "render/model/colour_config.h"
#include "support/temp_dir.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

class ChosenSetupTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Config; }
    void TearDown() override { Config = saved; }
    void Choose(int setup, const char* setupName, int colours, const char* coloursName) {
        Config.setupIndex = setup;
        std::strcpy(Config.setupName, setupName);
        Config.coloursIndex = colours;
        std::strcpy(Config.coloursName, coloursName);
    }
    ConfigSettings saved;
    TempDir dir;
};

// A named file that exists is read; one that is gone resets the choice to
// the default; a built-in choice and a missing car code never touch the disk.
TEST_F(ChosenSetupTest, SetupAndColourFilesFallBackToTheDefault) {
    std::filesystem::create_directories("data/setups");
    std::filesystem::create_directories("data/colours");
    CarSetup written{};
    written.massPosition = 40;
    written.flags = SetupNewStyle;
    // The file name joins car code and choice: code KPN with choice Fast must lead to
    // KPN_Fast.set.
    ASSERT_EQ(SaveCarSetup(written, "data\\setups\\KPN_Fast.set"), 1);
    ColourConfig colours{};
    std::strcpy(colours.name, "Blue");
    colours.colours[0] = {20, 30, 150, 0};
    ASSERT_TRUE(SaveColourConfig(colours, "data\\colours\\KPN_Blue.col"));

    struct Case {
        const char* what;
        int selection;
        const char* name;
        const char* code;
        int result;
        bool fromFile;
        int selectionAfter;
        const char* nameAfter;
    } cases[] = {
        {"named file", -1, "Fast", "KPN", 0, true, -1, "Fast"},
        {"file deleted", -1, "Gone", "KPN", 1, false, 0, ""},
        {"built-in choice", 1, "Fast", "KPN", 0, false, 1, ""},
        {"no car code", -1, "Fast", "", 0, false, 0, ""},
        {"unsafe name", -1, "..", "KPN", 1, false, 0, ""},
    };
    for (const Case& c : cases) {
        Choose(c.selection, c.name, c.selection, c.name);
        // The table has one name for both loaders, but the colour file on disk is KPN_Blue.col, so
        // rows naming Fast choose Blue for the colours.
        if (!std::strcmp(c.name, "Fast")) std::strcpy(Config.coloursName, "Blue");
        CarSetup setup;
        // With this fill, a massPosition of 0 afterwards proves that the loader wrote the default
        // and did not leave the output untouched.
        std::memset(&setup, 0xEE, sizeof setup);
        EXPECT_EQ(LoadCarSetupFile(setup, c.code), c.result) << c.what;
        EXPECT_EQ(setup.massPosition, c.fromFile ? 40 : 0) << c.what;
        EXPECT_EQ(Config.setupIndex, c.selectionAfter) << c.what;
        EXPECT_STREQ(Config.setupName, c.nameAfter) << c.what;

        ColourConfig loaded;
        loaded.colours[0] = {1, 1, 1, 1};
        EXPECT_EQ(LoadCarColoursFile(loaded, c.code), c.result) << c.what;
        EXPECT_EQ(loaded.colours[0].blue, c.fromFile ? 150 : 0) << c.what;
        EXPECT_EQ(Config.coloursIndex, c.selectionAfter) << c.what;
    }
    // The choice reset by a deleted file does not try the file again.
    Choose(-1, "Gone", -1, "Gone");
    CarSetup setup;
    // The first call returns 1 and sets the index to 0, so the second finds a built-in choice and
    // returns 0.
    EXPECT_EQ(LoadCarSetupFile(setup, "KPN"), 1);
    EXPECT_EQ(LoadCarSetupFile(setup, "KPN"), 0);
}

} // namespace
