// Track changes through the session: the host's checks of a request against
// the track table and its tracks file, and the change as every peer applies
// it.
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/track_change.h"
#include "race/race.h"
#include "race/race_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(TrackRequests, TheTrackTableAndTheTracksFileDecide) {
    const char* file[] = {"HY1", "ME2", "ME3R"};
    struct Case {
        const char* site;
        int configuration;
        bool reversed, withFile;
        const char* error; // null: accepted as the next two
        int takenConfiguration;
        bool takenReversed;
    } cases[] = {
        {"Harnwick", 2, false, false, nullptr, 2, false}, // no file: the table alone
        {"harnwick", 2, true, false, nullptr, 2, true},
        {"Harnwick", 3, true, false, "Harnwick is not enabled on this host", 0,
         false}, // not reversible
        {"Harnwick", 4, false, false, "Harnwick is not enabled on this host", 0, false},
        {"Nowhere", 1, false, false, "Nowhere is not enabled on this host", 0, false},
        {"Harnwick", 1, false, true, nullptr, 1, false}, // listed
        {"Harnwick", 2, false, true, "HY2 is not enabled on this host", 0,
         false}, // the current site
        {"Velmont", 3, true, true, nullptr, 3, true},
        // Another site: its first listed configuration instead, forwards as
        // listed even when the request was reversed.
        {"Velmont", 3, false, true, nullptr, 2, false},
        {"Velmont", 2, true, true, nullptr, 2, false},
        {"Corvane", 1, false, true, "Corvane is not enabled on this host", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + char('0' + c.configuration) + (c.reversed ? "R" : ""));
        TrackChangeCheck got = CheckTrackRequest(c.site, c.configuration, c.reversed, "Harnwick",
                                                 c.withFile ? file : nullptr, c.withFile ? 3 : 0);
        EXPECT_EQ(got.accepted, c.error == nullptr);
        if (c.error) {
            EXPECT_STREQ(got.error, c.error);
            continue;
        }
        EXPECT_EQ(got.configuration, c.takenConfiguration);
        EXPECT_EQ(got.reversed, c.takenReversed);
    }
}

class TrackChange : public ::testing::Test {
protected:
    void SetUp() override {
        Timing = FrameTiming{};
        GameMode = GameNone;
        InstallSessionHandlers();
        NetSessionReset();
        ResetTrackSelection();
        race = InitRace();
        Lines().clear();
        Applied() = 0;
        Ui.message = [](const char* text, int) { Lines().push_back(text); };
        NetApplyTrackChoice = [] { ++Applied(); };
    }
    void TearDown() override {
        FreeRace(race);
        Ui.message = nullptr;
        NetApplyTrackChoice = nullptr;
        NetSessionReset();
        ResetTrackSelection();
        SetRaceLengthCode(5);
        // The handlers go with the test: later tests expect none.
        std::fill(std::begin(FramePacketHandlers), std::end(FramePacketHandlers), nullptr);
        std::fill(std::begin(ImmediatePacketHandlers), std::end(ImmediatePacketHandlers), nullptr);
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static int& Applied() {
        static int applied;
        return applied;
    }
    void Ask(const char* site, int configuration) {
        uint8_t p[36] = {ImmediateTrackChange, uint8_t(configuration)};
        std::snprintf(reinterpret_cast<char*>(p + 4), 32, "%s", site);
        HandleOwnImmediatePacket(p, 36);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            Timing.clock += 10;
            NetSessionLobbyFrame();
        }
    }
    RaceRecord* race = nullptr;
};

// The host's own request goes out as the frame packet: the site is selected
// and loaded at the next net frame, and until the track ready packet ends
// the change another request is told "Changing track". Leaving the long
// oval puts the race length back to its usual code.
TEST_F(TrackChange, TheChangeRunsFromTheRequestToTheTrackReadyPacket) {
    std::snprintf(SelectedTrack.mapName, sizeof SelectedTrack.mapName, "Pellard");
    SetRaceLengthCode(150);
    race->lengthCode = 150;
    Ask("Velmont", 4);
    EXPECT_EQ(Applied(), 0);
    Steps(2);
    EXPECT_STREQ(SelectedTrack.mapName, "Velmont");
    EXPECT_EQ(SelectedTrack.config, 4);
    EXPECT_EQ(Applied(), 1);
    EXPECT_TRUE(TrackChangeInProgress());
    EXPECT_EQ(race->lengthCode, 5);
    EXPECT_EQ(RaceLengthCode(), 5);
    Ask("Harnwick", 1);
    Steps(2);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Changing track"});
    EXPECT_STREQ(SelectedTrack.mapName, "Velmont");
    // No track has loaded here: the host may not end the change yet.
    EXPECT_FALSE(TrackChangeMayFinish());
    const uint8_t ready[4] = {FrameTrackReady, 0, 0, 0};
    QueueGamePacket(Session, ready, 4);
    Steps(2);
    EXPECT_FALSE(TrackChangeInProgress());
    Ask("Nowhere", 1);
    Steps(2);
    EXPECT_EQ(Lines().back(), "Nowhere is not enabled on this host");
    EXPECT_EQ(Applied(), 1);
}

} // namespace
