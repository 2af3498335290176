/*
 * Checks the race settings in two ways: the step functions behind the plus and minus buttons are
 * called directly, and the packet handlers are fed hand-built four-byte packets. Each setting is
 * held twice, in CurrentRace and in a separate settings value with its own getter, and the
 * handlers must keep the two in agreement. The packet tests therefore need a race made by InitRace
 * first, and the length reset also reads the route of CurrentWorld.
 */
#include "race/race_settings.h"

#include "core/base/packet_types.h"
#include "race/race.h"
#include "race/race_record.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

namespace {

// A big step is 10 and a small one 1, and a step that would pass an end stops on it: 55 + 10 gives
// 60 minutes, 235 + 10 gives length code 238, and 5 - 10 gives 0.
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
        // The settings live outside the race record, so freeing the race does not clear them;
        // without these resets one test's values would reach the next.
        FreeRace(CurrentRace);
        SetQualifyingMinutes(0);
        SetRaceLengthCode(0);
        SetRaceWind(0);
    }
};

TEST_F(SettingsPackets, EveryPeerTakesTheValueIntoTheRaceAndTheSettings) {
    // Byte 0 is the packet type. Minutes and wind follow in byte 1, but the length code starts at
    // byte 2.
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
    // The wind is still at its maximum here, so a handler that read this packet's 0 would show up
    // as a change.
    const uint8_t shortWind[2] = {29, 0};
    OnRaceWindPacket(shortWind, 2, 0);
    EXPECT_EQ(CurrentRace->wind, MaxRaceWind);
}

// A length reset from the layout editor: qualifying off, the code at most
// 190 (one lap on a route whose lap has no finish line), the results gone;
// a packet with anything in its spare bytes is not one.
TEST_F(SettingsPackets, ALengthResetStartsTheEventAgain) {
    struct Case {
        const char* what;
        uint8_t code, spare;
        bool noFinish;
        int length;
    } cases[] = {
        {"twelve laps", 12, 0, false, 12},
        {"beyond 190", 230, 0, false, 190},
        {"a lap without a finish line", 12, 0, true, 1},
        {"a spare byte set", 12, 1, false, 7},
    };
    for (const Case& c : cases) {
        TrackWorld* w = NewWorld();
        TrackPath route;
        route.finishNode = -1;
        if (c.noFinish) w->routeInfo = &route;
        CurrentWorld = w;
        // Starting values differ from what an accepted packet leaves, so the spare-byte case
        // proves rejection by keeping 7 and 20.
        SetRaceLengthCode(7);
        CurrentRace->lengthCode = 7;
        SetQualifyingMinutes(20);
        CurrentRace->qualifyingMinutes = 20;
        const uint8_t packet[4] = {FrameRaceLengthReset, c.code, c.spare, 0};
        OnRaceLengthResetPacket(packet, 4, 0);
        EXPECT_EQ(RaceLengthCode(), c.length) << c.what;
        EXPECT_EQ(CurrentRace->lengthCode, c.length) << c.what;
        EXPECT_EQ(CurrentRace->qualifyingMinutes, c.spare ? 20 : 0) << c.what;
        EXPECT_EQ(QualifyingMinutes(), c.spare ? 20 : 0) << c.what;
        // Cleared before the delete so that the global never points at a freed world.
        CurrentWorld = nullptr;
        DeleteWorld(w);
    }
}

} // namespace
