// Layout objects in the world, the route they make, and layout files: round
// trip, refusals and the records a file may not bring in.
#include "world_fixture.h"

#include "support/temp_dir.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

constexpr double Pi = 3.14159265358979323846;

class LayoutObjectsTest : public ::testing::Test {
protected:
    // The circle list and the route are globals shared between tests, so each test starts by
    // emptying them.
    void SetUp() override {
        ResetUiTexts();
        LayoutClearCircles();
        LayoutRouteReset();
        w = NewWorld();
        CurrentWorld = w;
        // Entry 0 may not go into layouts; 1 and 2 may (2 has physics).
        for (int i = 0; i < 3; ++i) {
            Duplicator d;
            d.layoutUse = i > 0;
            d.physics = i == 2;
            w->duplicators.push_back(d);
        }
        // World edges at 500 m either way in 16.16 fixed point. The refusal cases at x = 600 and y
        // = -501 rely on them.
        w->grid.originX = w->grid.originY = -500 * 65536;
        w->grid.endX = w->grid.endY = 500 * 65536;
        w->checkpointCount = 2;
    }
    // The layout is cleared while its world is still current, and CurrentWorld is reset before
    // DeleteWorld so that it does not point at a deleted world.
    void TearDown() override {
        LayoutClearAll(w);
        CurrentWorld = nullptr;
        DeleteWorld(w);
    }
    LayoutAddResult Add(const LayoutObjectRecord& r) { return LayoutAddObject(w, r, true, true); }
    // Layout objects are the last layoutObjectCount entries of the object array, so with 5 objects
    // of which 2 belong to the layout the loop packs entries 3 and 4. The cast holds only while
    // that tail consists of PlacedObjects.
    std::vector<LayoutObjectRecord> Records() {
        std::vector<LayoutObjectRecord> out;
        for (int i = w->objectCount - w->layoutObjectCount; i < w->objectCount; ++i)
            out.push_back(LayoutObjectPack(*static_cast<PlacedObject*>(w->objects[i])));
        return out;
    }
    TrackWorld* w = nullptr;
};

// A turn is 256 steps with heading 0 at 128. pi/2 adds 64 and gives 192, while pi would give 256,
// which wraps to the same 0 as -pi.
TEST(LayoutRecord, HeadingBytesWrapAtPi) {
    struct Case {
        float heading;
        int byte;
    } cases[] = {{0, 128}, {float(-Pi), 0}, {float(Pi), 0}, {float(Pi / 2), 192}};
    for (const Case& c : cases) EXPECT_EQ(LayoutHeadingByte(c.heading), c.byte) << c.heading;
    EXPECT_FLOAT_EQ(LayoutByteHeading(128), 0);
    uint8_t bytes[LayoutRecordSize];
    LayoutObjectRecord r{-1000, 2000, -3, 0x8d, 0, 77};
    LayoutRecordToBytes(r, bytes);
    EXPECT_EQ(LayoutRecordFromBytes(bytes), r);
    EXPECT_EQ(bytes[0], 0x18);
    EXPECT_EQ(bytes[1], 0xfc);
}

// What a world refuses before anything is created, whoever sent the record.
TEST_F(LayoutObjectsTest, RecordsAreCheckedBeforeTheyApply) {
    // This finish line must go in first: the second one below, of half width 4, counts as a
    // duplicate only because of it.
    ASSERT_TRUE(Add(LayoutRouteRecord(2, 6, 0, 0, 0, 0)).added);
    struct Case {
        LayoutObjectRecord record;
        LayoutRefusal refusal;
    } cases[] = {
        {LayoutLibraryRecord(0, 10, 10, 0, 0), LayoutRefusal::UnknownType},
        {LayoutLibraryRecord(3, 10, 10, 0, 0), LayoutRefusal::UnknownType},
        {LayoutLibraryRecord(254, 10, 10, 0, 0), LayoutRefusal::UnknownType},
        {LayoutLibraryRecord(1, 600, 10, 0, 0), LayoutRefusal::Outside},
        {LayoutLibraryRecord(1, 10, -501, 0, 0), LayoutRefusal::Outside},
        {LayoutRouteRecord(2, 4, 50, 0, 0, 0), LayoutRefusal::Duplicate},
        {LayoutObjectRecord{0, 0, 0, 0x81, 0, 0}, LayoutRefusal::BadRouteFlags}, // start with k
        {LayoutObjectRecord{0, 0, 0, 0x84, 1, 0}, LayoutRefusal::BadRouteFlags}, // route with index
        {LayoutObjectRecord{0, 0, 0, 0x04, 1, 0}, LayoutRefusal::BadRouteFlags}, // no bit 7
    };
    for (const Case& c : cases) {
        LayoutAddResult a = Add(c.record);
        EXPECT_FALSE(a.added);
        EXPECT_EQ(a.refusal, c.refusal) << int(c.record.index) << " " << int(c.record.flags);
    }
    EXPECT_EQ(w->layoutObjectCount, 1);
    EXPECT_EQ(w->objectCount, 1);
}

TEST_F(LayoutObjectsTest, ALayoutHoldsAtMost512Objects) {
    for (int i = 0; i < MaxLayoutObjects; ++i)
        ASSERT_TRUE(Add(LayoutLibraryRecord(1, i % 64, i / 64, 0, 0)).added) << i;
    EXPECT_EQ(Add(LayoutLibraryRecord(1, 100, 100, 0, 0)).refusal, LayoutRefusal::Full);
    EXPECT_EQ(w->layoutObjectCount, MaxLayoutObjects);
}

// Removal goes by the packed record without its height; the physics entry is
// reported as movable.
TEST_F(LayoutObjectsTest, AddedObjectsAreRemovedByTheirRecord) {
    LayoutObjectRecord cone = LayoutLibraryRecord(2, 12.5, -3, 0, 1.0f);
    EXPECT_TRUE(Add(cone).movable);
    EXPECT_TRUE(Add(LayoutLibraryRecord(1, 20, 0, 0, 0)).added);
    EXPECT_EQ(Records()[0], cone);
    LayoutObjectRecord other = cone;
    other.z = 9;
    EXPECT_EQ(LayoutRemoveObject(w, other), 1);
    // The previous removal took the cone despite its different height, so nothing matches now and
    // the returned count is 0.
    EXPECT_EQ(LayoutRemoveObject(w, cone), 0);
    ASSERT_EQ(w->layoutObjectCount, 1);
    EXPECT_EQ(Records()[0].index, 1);
    // Two objects of one record: a remove takes the newer one only.
    EXPECT_TRUE(Add(cone).added);
    EXPECT_TRUE(Add(cone).added);
    EXPECT_EQ(LayoutRemoveObject(w, cone), 1);
    ASSERT_EQ(w->layoutObjectCount, 2);
    EXPECT_EQ(Records()[0].index, 1);
    EXPECT_EQ(Records()[1], cone);
}

TEST_F(LayoutObjectsTest, TheRouteNeedsAFinishLineAndCheckpointsWithoutGaps) {
    MessageCapture messages;
    Add(LayoutRouteRecord(1, 0, 5, 5, 0, 0.5f));
    EXPECT_TRUE(LayoutHasStart(w));
    EXPECT_TRUE(LayoutRoute.startPresent);
    EXPECT_EQ(LayoutRoute.start.x, 5 * 65536);
    Add(LayoutRouteRecord(2, 6, 0, 0, 0, 0));
    Add(LayoutRouteRecord(3, 5, 100, 0, 0, float(Pi / 2)));
    Add(LayoutRouteRecord(5, 5, 0, 100, 0, 0));
    // Adding route objects updates the route with no further call. Types 3 and 5 stand for
    // checkpoints 1 and 3, so until type 4 arrives the whole route stays without lines, the finish
    // included.
    EXPECT_EQ(LayoutRoute.lineCount, 0);
    EXPECT_EQ(messages.lines().back(), "Checkpoint 2 not found");
    Add(LayoutRouteRecord(4, 5, 100, 100, 0, 0));
    EXPECT_EQ(LayoutRoute.lineCount, 4);
    EXPECT_EQ(messages.lines().back(), "Pellard : 3 checkpoints");
    const LayoutRouteLine& l = LayoutRoute.lines[1];
    EXPECT_EQ(l.halfWidth, 5 * 65536);
    EXPECT_EQ(l.normal[0], -65536); // heading pi/2: travel towards -x
    EXPECT_EQ(l.normal[1], 0);
    // A second finish line is refused and the first stays.
    EXPECT_EQ(Add(LayoutRouteRecord(2, 3, 40, 40, 0, 0)).refusal, LayoutRefusal::Duplicate);
    EXPECT_EQ(LayoutRoute.lines[0].halfWidth, 6 * 65536);
}

// The tests write through dir and load by relative name, so dir must be the working directory
// meanwhile. As a member it exists before SetUp runs and goes after TearDown.
class LayoutFileTest : public LayoutObjectsTest {
protected:
    TempDir dir;
};

// Saving groups library objects by entry, then route objects, then circles;
// loading the file gives the same records back.
TEST_F(LayoutFileTest, ASavedLayoutLoadsBackTheSame) {
    Add(LayoutLibraryRecord(2, 1, 1, 0, 0));
    Add(LayoutRouteRecord(2, 6, 0, 0, 0, 0));
    Add(LayoutLibraryRecord(1, 2, 2, 0, 1));
    Add(LayoutLibraryRecord(2, 3, 3, 0, 2));
    uint8_t circle[LayoutRecordSize];
    LayoutMakeCircle(circle, 30, 30, 4, true, 0);
    // A circle record takes the same way in but lands in LayoutCircles, not among the world's
    // objects, so Records still has four entries.
    Add(LayoutRecordFromBytes(circle));
    ASSERT_TRUE(LayoutSave(w, "saved.lyt", 7));
    // Taken before the clear, while the records are in order of adding. Entry 1 comes first, then
    // the two of entry 2 in the order they were added, then the finish line.
    std::vector<LayoutObjectRecord> expected = {Records()[2], Records()[0], Records()[3],
                                                Records()[1]};
    LayoutClearAll(w);
    int length = 0;
    ASSERT_TRUE(LayoutLoad(w, "saved.lyt", &length));
    EXPECT_EQ(length, 7);
    EXPECT_EQ(Records(), expected);
    ASSERT_EQ(LayoutCircles.count, 1);
    EXPECT_EQ(LayoutRecordFromBytes(LayoutCircles.circles[0].record),
              LayoutRecordFromBytes(circle));
}

TEST_F(LayoutFileTest, AnEmptyLayoutIsTwelveBytes) {
    ASSERT_TRUE(platform::MakeDirectory("data") && platform::MakeDirectory("data/layout"));
    ASSERT_TRUE(LayoutWriteDefault("DM", 2, 1));
    std::string bytes = dir.Read("data/layout/DM2R_.lyt");
    // Eight bytes of header, then a body with count 0 and two bytes of 1. The explicit length 12
    // is needed because the text contains zero bytes.
    EXPECT_EQ(bytes, std::string("TVNLYT\x00\xfb\x00\x00\x01\x01", 12));
}

// Files the loader refuses leave the layout as it was; a short body yields
// the records it holds; records the world refuses are dropped one by one.
TEST_F(LayoutFileTest, BadFilesChangeNothingAndBadRecordsAreDropped) {
    Add(LayoutLibraryRecord(1, 9, 9, 0, 0));
    // The count goes in low byte first and is independent of the records passed, so a body can
    // claim more than it holds.
    auto body = [](int count, std::vector<LayoutObjectRecord> records) {
        std::string s = {char(count), char(count >> 8), 1, 1};
        for (const LayoutObjectRecord& r : records) {
            uint8_t b[LayoutRecordSize];
            LayoutRecordToBytes(r, b);
            s.append(reinterpret_cast<char*>(b), sizeof b);
        }
        return s;
    };
    std::string header = std::string("TVNLYT\x00\xfb", 8);
    dir.Write("magic.lyt", std::string("TVNLYX\x00\xfb", 8) + body(0, {}));
    dir.Write("later.lyt", std::string("TVNLYT\x00\xfc", 8) + body(0, {}));
    int length = 0;
    for (const char* name : {"magic.lyt", "later.lyt", "missing.lyt"}) {
        EXPECT_FALSE(LayoutLoad(w, name, &length)) << name;
        EXPECT_EQ(w->layoutObjectCount, 1) << name;
    }
    LayoutObjectRecord good = LayoutLibraryRecord(2, 4, 4, 0, 0);
    // Claims 60000 records and holds four. Entry 0 and the one at x = 900 are refused, the two
    // good ones stay, and the object at (9, 9) is gone because a successful load replaces the
    // layout.
    dir.Write("mixed.lyt", header + body(60000, {LayoutLibraryRecord(0, 1, 1, 0, 0), good,
                                                 LayoutLibraryRecord(1, 900, 0, 0, 0), good}));
    ASSERT_TRUE(LayoutLoad(w, "mixed.lyt", &length));
    EXPECT_EQ(Records(), (std::vector<LayoutObjectRecord>{good, good}));
}

// A file of the site whose scale changed, written before the change.
TEST_F(LayoutFileTest, OldScaleFilesOfThatSiteAreRescaled) {
    std::memcpy(w->siteCode, "hy", 3);
    LayoutObjectRecord r = LayoutLibraryRecord(1, 62.5, 0, 0, 0);
    // A unit is 1/16 m, so 62.5 m gives 1000.
    ASSERT_EQ(r.x, 1000);
    uint8_t b[LayoutRecordSize];
    LayoutRecordToBytes(r, b);
    std::string record(reinterpret_cast<char*>(b), sizeof b);
    // flags is the fourth body byte. With 0 the x of 1000 is rescaled to 927; with 1, as in a
    // newly written default layout, it stays.
    for (int flags : {0, 1}) {
        dir.Write("old.lyt", std::string("TVNLYT\x00\xfb\x01\x00\x01", 11) + char(flags) + record);
        ASSERT_TRUE(LayoutLoad(w, "old.lyt", nullptr));
        ASSERT_EQ(Records().size(), 1u);
        EXPECT_EQ(Records()[0].x, flags ? 1000 : 927);
    }
}

// A race uses the newest layout file of its configuration and direction;
// the unnamed one counts too, and other tracks' files never do.
TEST_F(LayoutFileTest, TheNewestLayoutOfTheTrackIsTheOneItsRacesUse) {
    ASSERT_TRUE(platform::MakeDirectory("data") && platform::MakeDirectory("data/layout"));
    // Times are set by hand from a day ago, so the order doesn't depend on how fast the files are
    // written and even hour 7 lies in the past.
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    auto write = [&](const char* name, int hour) {
        const std::string path = std::string("data/layout/") + name + ".lyt";
        dir.Write(path, "TVNLYT");
        std::filesystem::last_write_time(dir.Path() + "/" + path, base + std::chrono::hours(hour));
    };
    write("HY1_", 1);
    write("HY1_fast", 3);
    write("HY1_slow", 2);
    write("HY1R_back", 4);
    write("HY10_other", 5);
    write("DM1_other", 6);
    std::memcpy(w->siteCode, "HY", 3);
    struct Case {
        int config, reversed;
        const char* newest;
    } cases[] = {{1, 0, "HY1_fast"}, {1, 1, "HY1R_back"}, {2, 0, ""}};
    char name[40];
    // For HY1 forward, fast at hour 3 wins although the HY1R, HY10 and DM1 files are newer, as the
    // name must match up to the underscore. Configuration 2 has no file and yields an empty name.
    for (const Case& c : cases) {
        w->config = c.config;
        w->reversed = c.reversed;
        LayoutNewestName(name, sizeof name, w);
        EXPECT_STREQ(name, c.newest) << c.config << " " << c.reversed;
    }
    w->config = 1;
    w->reversed = 0;
    write("HY1_", 7);
    LayoutNewestName(name, sizeof name, w);
    EXPECT_STREQ(name, "HY1_");
}

} // namespace
