/*
 * Checks loading, registering, starting and reading a head tracker client, using a fake client
 * library found through an environment variable. HeadTrackerState records how far loading got,
 * while reading data succeeds only between a start and a stop. The state, the environment and
 * CurrentGame belong to the whole process, so each test has to leave them as it found them.
 */
#include "core/base/game_state.h"
#include "core/program/head_tracker.h"
#include "core/program/services.h"
#include "race/game_session.h"
#include "race/race.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HeadTracker : public ::testing::Test {
protected:
    // Both variables steer later loads, so they are removed before the tracker is reset. TearDown
    // calls this again to keep the fake client out of later tests.
    void SetUp() override {
        unsetenv("TVN_NPCLIENT_LOCATION");
        unsetenv("FAKE_NPCLIENT_REFUSE");
        HeadTrackerUnload();
        HeadTrackerState = HeadTrackerNotLoaded;
    }
    void TearDown() override {
        HeadTrackerUnload();
        SetUp();
    }
    TempDir dir;
};

TEST_F(HeadTracker, WithoutTheClientNothingChanges) {
    RetryHeadTracker();
    EXPECT_EQ(HeadTrackerState, HeadTrackerNotInstalled);
    EXPECT_EQ(dir.Read("deb.log"), "") << "a missing client is not logged";
    HeadTrackerData data;
    EXPECT_NE(HeadTrackerGetData(&data), 0);
    EXPECT_NE(HeadTrackerStart(), 0);

    setenv("TVN_NPCLIENT_LOCATION", "/nonexistent/", 1);
    EXPECT_EQ(HeadTrackerLoad(), 1);
    // A location of 300 characters must give the same result as a missing folder.
    setenv("TVN_NPCLIENT_LOCATION", std::string(300, 'x').c_str(), 1);
    EXPECT_EQ(HeadTrackerLoad(), 1);
}

TEST_F(HeadTracker, ClientIsLoadedRegisteredAndRead) {
    setenv("TVN_NPCLIENT_LOCATION", FAKE_NPCLIENT_DIR, 1);
    RetryHeadTracker();
    ASSERT_EQ(HeadTrackerState, HeadTrackerLoaded);
    EXPECT_NE(dir.Read("deb.log").find("TrackIR initialised"), std::string::npos);
    HeadTrackerData data;
    ASSERT_EQ(HeadTrackerStart(), 0);
    ASSERT_EQ(HeadTrackerGetData(&data), 0);
    EXPECT_EQ(data.status, 0);
    EXPECT_EQ(data.frameSignature, 1);
    EXPECT_FLOAT_EQ(data.yaw, 8191.5f);
    EXPECT_EQ(HeadTrackerStop(), 0);
    // Unloading also takes the state back to not loaded, so a later retry begins afresh.
    HeadTrackerUnload();
    EXPECT_EQ(HeadTrackerState, HeadTrackerNotLoaded);
}

// A game starts the tracker's data and its end stops it; with no game there
// is nothing to start, and a tracker loaded during a game starts at once.
TEST_F(HeadTracker, AGameStartsAndStopsTheTrackersData) {
    InstallServices();
    HeadTrackerData data;
    GameSession game;
    CurrentGame = &game;
    StartTrackIR(); // no tracker yet
    setenv("TVN_NPCLIENT_LOCATION", FAKE_NPCLIENT_DIR, 1);
    // CurrentGame is already set, so this one call both loads the client and starts its data. The
    // StartTrackIR above had no client to start.
    RetryHeadTracker();
    ASSERT_EQ(HeadTrackerState, HeadTrackerLoaded);
    EXPECT_EQ(HeadTrackerGetData(&data), 0) << "started when it loaded during the game";
    StopTrackIR();
    EXPECT_NE(HeadTrackerGetData(&data), 0);
    CurrentGame = nullptr;
    StartTrackIR();
    EXPECT_NE(HeadTrackerGetData(&data), 0) << "started without a game";
    CurrentGame = &game;
    StartTrackIR();
    EXPECT_EQ(HeadTrackerGetData(&data), 0);
    StopTrackIR();
    // game is a local, so the global pointer is cleared before the object goes out of scope.
    CurrentGame = nullptr;
    // Stopping the data does not unload the client, which is why the second StartTrackIR needed no
    // retry.
    EXPECT_EQ(HeadTrackerState, HeadTrackerLoaded);
}

TEST_F(HeadTracker, RefusedRegistrationLeavesItNotLoaded) {
    setenv("TVN_NPCLIENT_LOCATION", FAKE_NPCLIENT_DIR, 1);
    // The client is found this time but turns the registration down, which is logged, unlike a
    // client that is not installed.
    setenv("FAKE_NPCLIENT_REFUSE", "1", 1);
    RetryHeadTracker();
    EXPECT_EQ(HeadTrackerState, HeadTrackerNotLoaded);
    EXPECT_NE(dir.Read("deb.log").find("TrackIR not initialised"), std::string::npos);
}

} // namespace
