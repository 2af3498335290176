#include "race/race_settings.h"

#include "race/race.h"
#include "race/race_record.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceSettings, ButtonStepsStayWithinTheirRanges) {
    struct Case {
        int (*step)(int, bool, bool);
        int from;
        bool up, big;
        int to;
    } cases[] = {
        {StepQualifyMinutes, 0, true, true, 10},   {StepQualifyMinutes, 55, true, true, 60},
        {StepQualifyMinutes, 60, true, false, 60}, {StepQualifyMinutes, 5, false, true, 0},
        {StepQualifyMinutes, 50, true, false, 51}, {StepRaceLength, 3, true, true, 13},
        {StepRaceLength, 13, false, false, 12},    {StepRaceLength, 5, false, true, 0},
        {StepRaceLength, 235, true, true, 238},    {StepRaceLength, 0, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step(c.from, c.up, c.big), c.to) << c.from << (c.up ? " up" : " down");
    // The wind has three strengths; the last "+" leaves it at the strongest.
    int wind = 0;
    for (int i = 0; i < 4; ++i) wind = StepRaceWind(wind, true);
    EXPECT_EQ(wind, MaxRaceWind);
    EXPECT_EQ(StepRaceWind(0, false), 0);
}

class SettingsPackets : public ::testing::Test {
protected:
    void SetUp() override { InitRace(); }
    void TearDown() override {
        FreeRace(CurrentRace);
        SetQualifyingMinutes(0);
        SetRaceLengthCode(0);
        SetRaceWind(0);
    }
};

TEST_F(SettingsPackets, EveryPeerTakesTheValueIntoTheRaceAndTheSettings) {
    const uint8_t qualify[4] = {27, 55, 0, 0}, length[4] = {28, 0, 12, 0}, wind[4] = {29, 2, 0, 0};
    OnQualifyLengthPacket(qualify, 4, 0);
    OnRaceLengthPacket(length, 4, 0);
    OnRaceWindPacket(wind, 4, 0);
    EXPECT_EQ(CurrentRace->qualifyingMinutes, 55);
    EXPECT_EQ(CurrentRace->lengthCode, 12);
    EXPECT_EQ(CurrentRace->wind, 2);
    EXPECT_EQ(QualifyingMinutes(), 55);
    EXPECT_EQ(RaceLengthCode(), 12);
    EXPECT_EQ(RaceWind(), 2);
}

TEST_F(SettingsPackets, OutOfRangeValuesAreClampedAndShortPacketsIgnored) {
    const uint8_t qualify[4] = {27, 200, 0, 0}, length[4] = {28, 0, 0xff, 0xff},
                  wind[4] = {29, 3, 0, 0};
    OnQualifyLengthPacket(qualify, 4, 0);
    OnRaceLengthPacket(length, 4, 0);
    OnRaceWindPacket(wind, 4, 0);
    EXPECT_EQ(CurrentRace->qualifyingMinutes, MaxQualifyMinutes);
    EXPECT_EQ(CurrentRace->lengthCode, MaxLengthCode);
    EXPECT_EQ(CurrentRace->wind, MaxRaceWind);
    const uint8_t shortWind[2] = {29, 0};
    OnRaceWindPacket(shortWind, 2, 0);
    EXPECT_EQ(CurrentRace->wind, MaxRaceWind);
}

} // namespace
