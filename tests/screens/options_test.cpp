#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/small_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The arrows run round the nine pages; over a replay they pass over the
// Driver (6) and Controls (7) pages both ways.
TEST(OptionsMenu, ArrowsStepRoundThePagesAndPassOverDriverAndControlsInAReplay) {
    struct Case {
        int page;
        bool next, replay;
        int result;
    } cases[] = {
        {5, true, false, 6}, {9, true, false, 1},   {1, false, false, 9}, {8, false, false, 7},
        {5, true, true, 8},  {8, false, true, 5},   {9, true, true, 1},   {1, false, true, 9},
        {0, true, false, 0}, {10, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionsStep(c.page, c.next, c.replay), c.result)
            << c.page << (c.next ? " next" : " previous") << (c.replay ? " replay" : "");
}

// More frames a second lowers the frame time, fewer raises it: to the nearest
// table entry in that direction above the 1 ms steps, never past 10..100. A
// time between two entries moves to its neighbour on the asked side.
TEST(OptionsMenu, FrameRateStepsToTheNearestEntryInTheAskedDirection) {
    struct Case {
        int ms;
        bool more;
        int result;
    } cases[] = {
        {20, false, 22}, {19, false, 20},   {22, true, 20},  {11, true, 10},
        {10, true, 10},  {100, false, 100}, {100, true, 83}, {45, true, 40},
        {45, false, 50}, {21, true, 20},    {24, false, 25}, {24, true, 22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepFrameTime(c.ms, c.more), c.result) << c.ms << (c.more ? " more" : " fewer");
    EXPECT_EQ(1000 / StepFrameTime(20, false), 45);
}

TEST(OptionsMenu, PlacementValuesAreRoundedToHundredthsOrRefusedOutsideTheirRange) {
    struct Case {
        float entered, low, high;
        bool taken;
        float stored;
    } cases[] = {
        {0.123f, -0.5f, 0.5f, true, 0.12f}, {-0.126f, -0.5f, 0.5f, true, -0.13f},
        {0.6f, -0.5f, 0.5f, false, 7},      {0.3f, 0.5f, 1.0f, false, 7},
        {1.0f, 0.5f, 1.0f, true, 1.0f},     {0.5f, 0.5f, 1.0f, true, 0.5f},
    };
    for (const Case& c : cases) {
        float stored = 7;
        EXPECT_EQ(RoundPlacementValue(c.entered, c.low, c.high, &stored), c.taken) << c.entered;
        EXPECT_NEAR(stored, c.stored, 1e-6f) << c.entered;
    }
}

// A computer driver's plate keeps the first 8 characters of what was typed;
// a shorter one leaves no rest of the old plate behind.
TEST(OptionsMenu, AnAIPlateKeepsItsFirstEightCharacters) {
    AINameEntry rows[AINameCount];
    DefaultAINames();
    std::memcpy(rows, AINames, sizeof rows);
    StoreAIPlate(rows[0], "ABCDEFGHI");
    std::vector<uint8_t> file;
    WriteAINames(rows, file);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[36]), 8), "ABCDEFGH");
    StoreAIPlate(rows[0], "XY");
    EXPECT_EQ(std::string(rows[0].plate, 8), std::string("XY\0\0\0\0\0\0", 8));
}

TEST(OptionsMenu, OnlyTheMouseSpaceDigitsLettersAndArrowAndPageKeysCanBeAssigned) {
    for (int code : {0, 5, int(' '), int('0'), int('9'), int('A'), int('Z'), 256, 261})
        EXPECT_EQ(IsAssignableKey(code), 1) << code;
    for (int code : {6, 13, 27, int('a'), int('/'), 0xBC, 262, -1})
        EXPECT_EQ(IsAssignableKey(code), 0) << code;
}
