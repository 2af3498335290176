#include "core/program/head_tracker.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HeadTracker : public ::testing::Test {
protected:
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
    HeadTrackerUnload();
    EXPECT_EQ(HeadTrackerState, HeadTrackerNotLoaded);
}

TEST_F(HeadTracker, RefusedRegistrationLeavesItNotLoaded) {
    setenv("TVN_NPCLIENT_LOCATION", FAKE_NPCLIENT_DIR, 1);
    setenv("FAKE_NPCLIENT_REFUSE", "1", 1);
    RetryHeadTracker();
    EXPECT_EQ(HeadTrackerState, HeadTrackerNotLoaded);
    EXPECT_NE(dir.Read("deb.log").find("TrackIR not initialised"), std::string::npos);
}

} // namespace
