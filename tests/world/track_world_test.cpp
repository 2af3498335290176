/*
 * Checks the track world's lookup tables, defaults, naming helpers and state queries against
 * literal expected values. Each test gets a new world from SetUp, which TearDown deletes, so a
 * test can change fields without restoring them. The later tests write world fields directly, then
 * call the function that reads them.
 */
#include "world_fixture.h"

#include <cstring>

namespace {

class TrackWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        w = NewWorld();
    }
    void TearDown() override { DeleteWorld(w); }
    TrackWorld* w = nullptr;
};

TEST_F(TrackWorldTest, SiteTableFindsSitesWithoutCase) {
    // Starts non-zero so that the failed lookup has to write 0 itself.
    uint8_t report = 9;
    EXPECT_EQ(FindTrackSite("nowhere", &report), -1);
    EXPECT_EQ(report, 0);
    EXPECT_EQ(FindTrackSite("pellard", &report), 3);
    EXPECT_EQ(report, 0);
    EXPECT_EQ(FindTrackSite("DUNMERE", &report), 5);
    EXPECT_EQ(report, 1);
    EXPECT_STREQ(SiteConfigName(0, 1), "GP Track");
    EXPECT_STREQ(SiteConfigName(3, 1), "Pellard");
    EXPECT_STREQ(SiteConfigName(6, 7), "North");
    // Configuration numbers start at 1 while site indexes start at 0.
    for (const TrackSiteRow& row : TrackSites)
        for (int c = 1; c <= row.configCount; ++c)
            EXPECT_STRNE(SiteConfigName(int(&row - TrackSites), c), "") << row.longName << c;
}

TEST_F(TrackWorldTest, NewWorldDefaults) {
    EXPECT_EQ(w->startLightState, 4);
    EXPECT_FLOAT_EQ(w->gravity, -9.81f);
    EXPECT_EQ(w->config, 1);
    EXPECT_FLOAT_EQ(w->crowdFill, 0.5f);
    EXPECT_EQ(w->startLights[0].onColour[0], 255);
    EXPECT_EQ(w->startLights[3].onColour[1], 255);
    EXPECT_EQ(w->bumpSeed, 30168);
    EXPECT_FLOAT_EQ(w->startOrientation[2][2], 1.0f);
}

TEST_F(TrackWorldTest, NamesOfSchemesAndConfigurations) {
    w->schemes.resize(3);
    w->schemes[1].timeOfDay = 3;
    w->schemes[1].sky = 0;
    char name[32];
    LightSchemeName(w, name, 1);
    EXPECT_STREQ(name, "Clear Day");
    // Index 3 is one past the last of three schemes. The filler proves that all 32 bytes get
    // cleared, not just the first.
    memset(name, 'x', sizeof name);
    LightSchemeName(w, name, 3);
    EXPECT_EQ(std::string(name, 32), std::string(32, '\0'));

    BoundedCopy(w->longName, "Elsewhere", sizeof w->longName);
    w->configs.clear();
    EXPECT_STREQ(TrackConfigName(w), "unknown");
    // The configuration number is still the default 1, which selects configs[0].
    w->configs.resize(1);
    BoundedCopy(w->configs[0].name, "Loop", sizeof w->configs[0].name);
    EXPECT_STREQ(TrackConfigName(w), "Loop");
}

TEST_F(TrackWorldTest, MeshGenerationIsNotLoading) {
    EXPECT_EQ(IsWorldLoading(nullptr), 0);
    // Both edges of the loading range 1 to 15, with the nearest stage outside each.
    for (int stage : {0, 1, 15, 16}) {
        w->stage = stage;
        EXPECT_EQ(IsWorldLoading(w), stage >= 1 && stage <= 15) << stage;
    }
}

TEST_F(TrackWorldTest, ObjectsExistInTheirConfigurations) {
    AreaObject o(0, 0);
    // Bits 0, 2 and 16 are set. Bit 1 is clear, matching the inactive result for configuration 1.
    o.configMask = 0x00010005; // configuration 2 driven normally
    struct Case {
        int config, reversed;
        bool active;
    } cases[] = {{0, 0, true}, {2, 0, true}, {2, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        w->config = c.config;
        w->reversed = c.reversed;
        EXPECT_EQ(ObjectActive(w, &o), c.active) << c.config << c.reversed;
    }
}

} // namespace
