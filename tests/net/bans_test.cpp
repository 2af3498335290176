// The ban list: its file round trip, expiry, the 400-entry limit, renewal,
// names compared without regard to case, and a corrupt file.

#include "net/bans.h"
#include "platform/time.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ban times count in 100 ns steps: 36,000,000,000 of them make 3600 s.
constexpr uint64_t kHour = 36000000000ull;

// Bans is a global list, so it is emptied before and after each test.
class BansTest : public ::testing::Test {
protected:
    TempDir dir;
    MessageCapture messages;
    void SetUp() override { ClearBans(); }
    void TearDown() override { ClearBans(); }
};

TEST_F(BansTest, BansSurviveTheFileAndNamesMatchWithoutCase) {
    uint64_t now = platform::FileTimeNow();
    AddBan("Speedy", 0, now);
    AddBan("Other", 2, now);
    // Clearing empties the list in memory but not the file, so the matches that follow come from
    // entries read back.
    ClearBans();
    EXPECT_TRUE(IsBanned("speedy"));
    EXPECT_TRUE(IsBanned("OTHER"));
    EXPECT_FALSE(IsBanned("Nobody"));
    ASSERT_EQ(Bans.count, 2);
    // The second argument of AddBan picks the length: 0 gives 12 hours, 2 gives 48 and 3 gives 72.
    EXPECT_EQ(Bans.entries[0].hours, 12u);
    EXPECT_EQ(Bans.entries[1].hours, 48u);
    EXPECT_EQ(Bans.entries[1].time, now);

    AddBan("SPEEDY", 3, now + 5); // renewed, not added
    ClearBans();
    LoadBans();
    ASSERT_EQ(Bans.count, 2);
    EXPECT_EQ(Bans.entries[0].hours, 72u);
    EXPECT_EQ(Bans.entries[0].time, now + 5);

    UnbanUser("speedy");
    EXPECT_FALSE(IsBanned("Speedy"));
    EXPECT_TRUE(IsBanned("Other"));
}

TEST_F(BansTest, ABanExpiresOnlyOnceMoreThanItsLengthHasPassed) {
    // The clock is an argument of AddBan and DropExpiredBans, so the test moves it by hand instead
    // of waiting.
    const uint64_t start = 1000 * kHour;
    AddBan("Short", 0, start);
    AddBan("Long", 2, start);
    DropExpiredBans(start + 12 * kHour);
    EXPECT_EQ(Bans.count, 2);
    // One step past 12 hours drops the short ban; at exactly 12 hours it was still kept.
    DropExpiredBans(start + 12 * kHour + 1);
    ASSERT_EQ(Bans.count, 1);
    EXPECT_STREQ(Bans.entries[0].userName, "Long");
    DropExpiredBans(start + 48 * kHour + 1);
    EXPECT_EQ(Bans.count, 0);
}

TEST_F(BansTest, TheFourHundredAndFirstBanDropsTheOldest) {
    uint64_t now = platform::FileTimeNow();
    // The entries are filled in directly, without AddBan; user0 is the oldest by position, since
    // all share one time.
    for (int i = 0; i < kMaxBans; ++i) {
        std::string name = "user" + std::to_string(i);
        Bans.entries[i] = BanEntry{};
        std::snprintf(Bans.entries[i].userName, 24, "%s", name.c_str());
        Bans.entries[i].time = now;
        Bans.entries[i].hours = 24;
    }
    Bans.count = kMaxBans;
    // This 401st name pushes out user0 and is itself cut to 23 characters, leaving the field's
    // last byte for the ending null.
    AddBan("a_name_longer_than_the_field_holds", 1, now);
    ClearBans();
    LoadBans();
    ASSERT_EQ(Bans.count, kMaxBans);
    EXPECT_STREQ(Bans.entries[0].userName, "user1");
    EXPECT_STREQ(Bans.entries[kMaxBans - 1].userName, "a_name_longer_than_the_");
}

TEST_F(BansTest, ACorruptFileEmptiesTheList) {
    AddBan("Kept", 1, platform::FileTimeNow());
    std::string file = dir.Read("data\\misc\\bans.ban");
    ASSERT_GE(file.size(), 16u);
    file[8] = 60; // the block count
    dir.Write("data\\misc\\bans.ban", file);
    LoadBans();
    EXPECT_EQ(Bans.count, 0);
    EXPECT_TRUE(messages.Has("File is corrupted :"));

    // A file cut inside an entry keeps the whole entries before the cut.
    AddBan("First", 1, platform::FileTimeNow());
    AddBan("Second", 1, platform::FileTimeNow());
    std::string whole = dir.Read("data\\misc\\bans.ban");
    // Ten bytes off the end fall inside the second entry, so only "First" is still whole.
    dir.Write("data\\misc\\bans.ban", whole.substr(0, whole.size() - 10));
    LoadBans();
    ASSERT_EQ(Bans.count, 1);
    EXPECT_STREQ(Bans.entries[0].userName, "First");
}

} // namespace
