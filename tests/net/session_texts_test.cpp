/*
 * Checks the short texts and packed bytes that describe a session: race length, qualifying, wind,
 * times, track codes and the refusals shown while the net is busy. Most tests walk a table of
 * inputs and expected results, formatting into a local buffer. The race length test also sets the
 * session's own code and reads it back, and the refusal test drives state in NetLinks and
 * Transport that the checks look at.
 */
#include "net/net.h"
#include "net_fixture.h"
#include "race/race.h"

#include <array>

namespace {

using SessionTexts = NetTest;

TEST_F(SessionTexts, RaceLengthCodes) {
    struct Case {
        int code, laps, hours;
        const char* text;
    };
    // The rows sit on both sides of each change of scale. Codes 1 to 100 are laps as they stand,
    // then steps of ten follow: 101 gives 100 + 1 * 10 = 110 and 190 gives 1000. From 191 to 238
    // the code less 190 is hours, so 238 is 48.
    const Case cases[] = {
        {0, 0, 0, "practice"},
        {1, 1, 0, "race 1 lap"},
        {100, 100, 0, "race 100 laps"},
        {101, 110, 0, "race 110 laps"},
        {190, 1000, 0, "race 1000 laps"},
        {191, 0, 1, "race 1 hour"},
        {238, 0, 48, "race 48 hours"},
        {239, 0, 0, "practice"},
        {255, 0, 0, "practice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaceLengthToLaps(c.code), c.laps) << c.code;
        EXPECT_EQ(RaceLengthToHours(c.code), c.hours) << c.code;
        char text[32];
        FormatRaceLength(text, sizeof text, c.code);
        EXPECT_STREQ(text, c.text);
        SetRaceLengthCode(c.code);
        EXPECT_EQ(RaceLapCount(), c.laps);
        EXPECT_EQ(RaceHourCount(), c.hours);
    }
    // The code set in the loop outlasts the test, so it goes back to 0, practice.
    SetRaceLengthCode(0);
}

TEST_F(SessionTexts, QualifyingAndWindTexts) {
    const std::pair<int, const char*> qualify[] = {
        {0, "no qualify"}, {1, "qual 1 min"}, {20, "qual 20 mins"}};
    const std::pair<int, const char*> wind[] = {
        {0, "no wind"}, {1, "low wind"}, {2, "high wind"}, {7, "high wind"}};
    char text[32];
    for (const auto& [minutes, expected] : qualify) {
        FormatQualifyLength(text, sizeof text, minutes);
        EXPECT_STREQ(text, expected);
    }
    for (const auto& [value, expected] : wind) {
        FormatWind(text, sizeof text, value);
        EXPECT_STREQ(text, expected);
    }
}

TEST_F(SessionTexts, PackedTimes) {
    struct Case {
        uint32_t hundredths;
        std::array<uint8_t, 4> packed;
        std::array<uint8_t, 5> longPacked;
    };
    // 12345 hundredths are 123.45 s, so 2 min 3 s 45. 1470607 are 14706.07 s: 4 h, 5 min, 6 s and
    // 7 hundredths.
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {12345, {2, 3, 45, 0}, {0, 2, 3, 45, 0}},
        {400000, {60, 0, 0, 0}, {1, 6, 40, 0, 0}}, // the short form stops at an hour
        {1470607, {60, 0, 0, 0}, {4, 5, 6, 7, 0}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> packed;
        std::array<uint8_t, 5> longPacked;
        PackTimeMinSec(packed.data(), c.hundredths);
        PackTimeHourMinSec(longPacked.data(), c.hundredths);
        EXPECT_EQ(packed, c.packed) << c.hundredths;
        EXPECT_EQ(longPacked, c.longPacked) << c.hundredths;
    }
}

TEST_F(SessionTexts, TrackCodes) {
    char code[kTrackCodeSize];
    FormatTrackCode(code, "HY", 2, true);
    EXPECT_STREQ(code, "HY2R");
    FormatTrackCode(code, "ME", 12, false);
    EXPECT_STREQ(code, "ME12");

    const std::pair<const char*, const char*> packets[] = {
        {"harnwick", "HY3R"}, {"Kelby", "IM3R"}, {"unknown", "UN3R"}, {"x", "XX3R"}, {"", "XX3R"}};
    for (const auto& [name, expected] : packets) {
        // Byte 1 is the configuration and byte 2 the reversed flag, hence the "3R" in each
        // expected code. The zeroed rest ends the name, which is copied without its terminator.
        uint8_t packet[36] = {10, 3, 1};
        std::memcpy(packet + 4, name, std::strlen(name));
        ShortTrackCode(code, packet);
        EXPECT_STREQ(code, expected);
    }
    // The name fills its 32 bytes up to the packet's end, so no zero stops a reader.
    uint8_t unterminated[36] = {10, 1, 0};
    std::memset(unterminated + 4, 'q', 32);
    ShortTrackCode(code, unterminated);
    EXPECT_STREQ(code, "QQ1");
}

TEST_F(SessionTexts, RefusalsWhileAGuestConnectsOrTheTrackChanges) {
    EXPECT_EQ(CheckBusyJoining("join"), 0);
    NetLinks.trackChangeBusy = [] { return true; };
    EXPECT_EQ(CheckBusyJoining("join"), 1);
    EXPECT_TRUE(HasMessage("Can't join - changing track"));
    Transport.guestConnecting = 1;
    EXPECT_EQ(CheckBusyJoining("spectate"), 1);
    EXPECT_TRUE(HasMessage("Can't spectate - a guest is connecting"));
    EXPECT_EQ(CheckBusyChangingTrack("pit"), 1);
    EXPECT_TRUE(HasMessage("Can't pit - changing track"));
    NetLinks.trackChangeBusy = nullptr;
    // A guest is still connecting here: this check looks at the track change alone, and a null
    // hook counts as none.
    EXPECT_EQ(CheckBusyChangingTrack("pit"), 0);
    ShowCantWhileCarOnTrack("change info");
    EXPECT_TRUE(HasMessage("Can't change info - car is on the track"));
}

} // namespace
