#include "world_fixture.h"

#include "core/base/frame_timing.h"
#include "platform/files.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "world/path_follower.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class WorldLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ASSERT_TRUE(MakeWorldDataFolders());
        world = NewWorld();
    }
    void TearDown() override {
        DeleteWorld(world);
        WorkBudget = SlicedWorkBudget{};
    }
    // Writes a world built by build as "data\wld\Dunmere.wld".
    void WriteWorld(void (*build)(TrackWorld*)) {
        TrackWorld* made = NewWorld();
        build(made);
        ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Dunmere.wld"));
        DeleteWorld(made);
    }
    std::string FileBytes() { return dir.Read("data\\wld\\Dunmere.wld"); }
    void SetFileBytes(const std::string& bytes) { dir.Write("data\\wld\\Dunmere.wld", bytes); }
    int Open(int config = 1, int reversed = 0, int scheme = 0) {
        return OpenTrackWorld(world, "Dunmere", "UO", 0, 0, config, reversed, scheme);
    }

    TempDir dir;
    TrackWorld* world = nullptr;
};

// Offset of the configuration count: header (8) and twelve ignored words.
constexpr size_t CountOffset = 8 + 48;

TEST_F(WorldLoaderTest, GeneratedDunmereLoadsThroughEveryStage) {
    WriteWorld(BuildDunmere);
    MessageCapture messages;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(CurrentWorld, world);
    std::vector<std::string> seen;
    for (int step = 0; step < 10000; ++step) {
        if (seen.empty() || seen.back() != world->label) seen.push_back(world->label);
        EXPECT_EQ(IsWorldLoading(world), world->stage >= 1 && world->stage <= 15);
        if (LoadTrackWorldStep(world)) break;
    }
    seen.push_back(world->label);
    const std::vector<std::string> expected = {"Paths",
                                               "Colours",
                                               "Duplicators",
                                               "Light schemes",
                                               "Reading objects",
                                               "Lighting info",
                                               "Bump textures",
                                               "Initialising colours",
                                               "Check points",
                                               "Extra data",
                                               "Start objects",
                                               "Map squares",
                                               "Path initialisation",
                                               "Loading textures 0%",
                                               "Path adjustment",
                                               "FINISHED"};
    std::vector<std::string> stages;
    for (const std::string& s : seen)
        if (s.rfind("Loading textures", 0) != 0 || s == "Loading textures 0%") stages.push_back(s);
    EXPECT_EQ(stages, expected);
    EXPECT_TRUE(messages.lines().empty());
    EXPECT_EQ(world->stage, 0);
    EXPECT_FALSE(world->failed);
    EXPECT_EQ(IsWorldLoading(world), 0);
    ASSERT_EQ(world->configs.size(), 1u);
    EXPECT_STREQ(TrackConfigName(world), "International");
    ASSERT_NE(world->routeInfo, nullptr);
    ASSERT_NE(world->statePath, nullptr);
    const TrackPath& path = *world->currentPath;
    float lap = path.nodes[0].distance;
    EXPECT_GT(lap, 2500.0f);
    EXPECT_LT(lap, 5000.0f);
    EXPECT_EQ(world->checkpointCount, 3);
    EXPECT_NE(world->startGrid, nullptr);
    EXPECT_EQ(world->pitBoxCount, 12);
    EXPECT_EQ(StartPositionCount(world), 20);
    EXPECT_EQ(world->speedAreaCount, 1);
    EXPECT_EQ(world->schemes.size(), 3u);
    EXPECT_GT(world->extent, 500 * 65536);
    // The loop climbs and falls; the run-off lies below the road.
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (const PathNode& n : path.nodes) {
        low = std::min(low, n.position.z);
        high = std::max(high, n.position.z);
    }
    EXPECT_GT(high - low, 5 * 65536);
    bool gravel = false;
    for (const TrackMaterial& m : world->materials.list) gravel |= m.surfaceType == 8;
    EXPECT_TRUE(gravel);
    // The grid spans the loop (over 600 m each way), every surface is
    // listed in the squares it touches, and so are the upright cylinders of
    // the barriers' ends; the lights idle and every node's centre point can
    // be followed.
    EXPECT_GT(world->grid.sizeX, 40 << 16);
    EXPECT_GT(world->grid.sizeY, 40 << 16);
    size_t listed = 0, obstacles = 0;
    for (const MapSquare& sq : world->grid.squares) {
        listed += sq.boundsCount;
        obstacles += sq.obstacleCount;
    }
    EXPECT_GE(listed, size_t(world->objectCount / 2));
    EXPECT_GT(obstacles, 0u);
    EXPECT_EQ(listed + obstacles, world->grid.entries.size());
    EXPECT_EQ(world->startLightState, 4);
    EXPECT_EQ(world->windStrength, 0);
    auto follower = std::make_unique<PathFollower>();
    for (size_t i = 0; i < path.nodes.size(); i += 17) {
        const PathNode& n = path.nodes[i];
        FixedVector p = n.position;
        p.x += int32_t(n.direction[0] * 65536);
        p.y += int32_t(n.direction[1] * 65536);
        EXPECT_EQ(PathFollowerFindPosition(*follower, p, true), int(i));
    }
}

TEST_F(WorldLoaderTest, OpenRefusesUnknownMissingAndObsoleteTracks) {
    WriteWorld(BuildSmallWorld);
    std::string good = FileBytes();
    struct Case {
        const char* name;
        int version; ///< stored version; 0 keeps the file away
        const char* message;
    } cases[] = {
        {"Nowhere", 251, "Unknown track"},
        {"Dunmere", 0, "Track not found"},
        {"Dunmere", 249, "Obsolete track"},
        {"Dunmere", 252, "Track not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version));
        std::string bytes = good;
        bytes[6] = char(c.version >> 8);
        bytes[7] = char(c.version & 0xFF);
        if (c.version)
            SetFileBytes(bytes);
        else
            platform::RemoveFile("data\\wld\\Dunmere.wld");
        MessageCapture messages;
        EXPECT_EQ(OpenTrackWorld(world, c.name, "UO", 0, 0, 1, 0, 0), 0);
        EXPECT_EQ(world->stage, 0);
        ASSERT_EQ(messages.lines().size(), 1u);
        EXPECT_EQ(messages.lines()[0], c.message);
    }
}

TEST_F(WorldLoaderTest, DamagedFilesEndTheLoadAndFreeWhatWasRead) {
    WriteWorld(BuildSmallWorld);
    const std::string good = FileBytes();
    size_t objectsAt = good.size();
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"configuration count 16", CountOffset, "\x10", "Corrupted file : Dunmere"},
        {"flags 0x02", CountOffset + 1, "\x02", "Corrupted file : Dunmere"},
        {"side file byte 2", CountOffset + 2, "\x02", "Corrupted file : Dunmere"},
        {"reserved byte", CountOffset + 3, "\x01", "Corrupted file : Dunmere"},
        {"missing side file", CountOffset + 2, "\x01", "WLD : MISSING FILE"},
        {"node count beyond the data", CountOffset + 4 + 32 + 8, std::string("\xFF\xFF", 2),
         "Corrupted file : Dunmere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        SetFileBytes(bytes);
        MessageCapture messages;
        ASSERT_EQ(Open(), 1);
        RunLoad(world);
        EXPECT_EQ(world->stage, 0);
        EXPECT_TRUE(world->failed);
        EXPECT_TRUE(world->configs.empty());
        EXPECT_EQ(world->objectCount, 0);
        ASSERT_EQ(messages.lines().size(), 1u);
        EXPECT_EQ(messages.lines()[0], c.message);
    }
    // Every truncation of the file fails cleanly: nothing is read past the end.
    for (size_t length = 8; length < objectsAt; length += 37) {
        SCOPED_TRACE(length);
        SetFileBytes(good.substr(0, length));
        ASSERT_EQ(Open(), 1);
        RunLoad(world);
        EXPECT_TRUE(world->failed);
        EXPECT_EQ(world->objectCount, 0);
    }
}

// Replaces the type code of the first object (the first point strip) and
// loads; the object records start right after the object count.
TEST_F(WorldLoaderTest, UnknownTypeCodesAndTooManyObjectsFailTheLoad) {
    TrackWorld* made = NewWorld();
    BuildSmallWorld(made);
    ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Dunmere.wld"));
    const std::string good = FileBytes();
    // The object count (12) is written just before the first object's header
    // (a point strip without a mask).
    size_t at = good.find(std::string("\x0C\x00\x00\x00\x08\x00\x00\x00", 8));
    DeleteWorld(made);
    ASSERT_NE(at, std::string::npos);
    size_t typeAt = at + 4;
    for (int type : {12, 16, 3, 255}) {
        SCOPED_TRACE(type);
        std::string bytes = good;
        bytes[typeAt] = char(type);
        SetFileBytes(bytes);
        ASSERT_EQ(Open(), 1);
        RunLoad(world);
        EXPECT_TRUE(world->failed);
        EXPECT_EQ(world->objectCount, 0);
    }
    std::string bytes = good;
    bytes.replace(at, 4, std::string("\x01\x40\x00\x00", 4)); // 16385
    SetFileBytes(bytes);
    ASSERT_EQ(Open(), 1);
    RunLoad(world);
    EXPECT_TRUE(world->failed);
}

TEST_F(WorldLoaderTest, RequestedConfigurationAndSchemeAreClamped) {
    WriteWorld(BuildSmallWorld);
    struct Case {
        int config, reversed, scheme;
        int wantConfig, wantReversed, wantScheme;
    } cases[] = {
        {0, 0, 7, 1, 0, 1},
        {5, 1, -1, 1, 1, 0},
        {1, 0, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.config, c.reversed, c.scheme), 1);
        RunLoad(world);
        EXPECT_EQ(world->config, c.wantConfig);
        EXPECT_EQ(world->reversed, c.wantReversed);
        EXPECT_EQ(world->scheme, c.wantScheme);
    }
    SelectLightScheme(world, 7);
    EXPECT_EQ(world->scheme, 1);
    SelectLightScheme(world, -1);
    EXPECT_EQ(world->scheme, 0);
    // A path without the reversible flag loads forwards.
    TrackWorld* made = NewWorld();
    BuildSmallWorld(made);
    made->configs[0].path.flags &= ~PathReversible;
    ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Dunmere.wld"));
    DeleteWorld(made);
    ASSERT_EQ(Open(1, 1, 0), 1);
    RunLoad(world);
    EXPECT_EQ(world->reversed, 0);
}

// The loop's budget slices the object stage; without a frame it runs whole.
TEST_F(WorldLoaderTest, ObjectsAreReadInTimeSlices) {
    WriteWorld(BuildSmallWorld);
    FakeClock clock;
    for (bool spent : {true, false}) {
        SCOPED_TRACE(spent);
        WorkBudget = {&clock, clock.now + (spent ? 0 : 1000)};
        ASSERT_EQ(Open(), 1);
        std::vector<std::string> labels = RunLoad(world);
        int objectSteps = int(std::count(labels.begin(), labels.end(), "Reading objects"));
        // At least one object per step however small the budget.
        EXPECT_EQ(objectSteps, spent ? world->objectCount : 1);
        EXPECT_EQ(world->objectCount, 12);
    }
    WorkBudget = SlicedWorkBudget{};
    ASSERT_EQ(Open(), 1);
    std::vector<std::string> labels = RunLoad(world);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Reading objects"), 1);
}

TEST_F(WorldLoaderTest, SelectingAConfigurationReversesAndRestores) {
    WriteWorld(BuildSmallWorld);
    ASSERT_EQ(Open(), 1);
    RunLoad(world);
    TrackPath& path = world->configs[0].path;
    std::vector<float> before;
    for (const PathNode& n : path.nodes) before.push_back(n.direction[1]);
    uint8_t bits = path.lists[0].entries[0].bits;
    SelectTrackConfig(world, 1, 1);
    EXPECT_EQ(world->reversed, 1);
    EXPECT_FLOAT_EQ(path.nodes[0].direction[1], -before.back());
    EXPECT_EQ(path.lists[0].entries[0].bits, 0xF0);
    SelectTrackConfig(world, 1, 0);
    EXPECT_EQ(world->reversed, 0);
    EXPECT_EQ(path.lists[0].entries[0].bits, bits);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(path.nodes[i].direction[1], before[i]);
}

// What the front end does to start a track: a new record, OpenTrackWorld, one
// loader step per frame, and the record freed at the end. How long a step
// takes is a figure of the world benchmark, not of this test.
TEST(DefaultDataTest, DunmereLoadsFromTheDefaultDataFolderInSteps) {
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    MessageCapture messages;
    platform::Clock& clock = platform::SystemClock();
    TrackWorld* w = NewWorld();
    ASSERT_EQ(OpenTrackWorld(w, "Dunmere", "UO", 1, 0, 1, 0, 0), 1);
    int steps = 0;
    while (steps < 10000) {
        WorkBudget = {&clock, clock.Now() + kSlicedWorkMs}; // as the main loop gives a frame
        int done = LoadTrackWorldStep(w);
        WorkBudget = SlicedWorkBudget{};
        if (done) break;
        ++steps;
    }
    EXPECT_STREQ(w->label, "FINISHED");
    EXPECT_FALSE(w->failed);
    EXPECT_GT(w->objectCount, 200);
    EXPECT_TRUE(messages.lines().empty());
    FreeWorld(w);
    EXPECT_EQ(CurrentWorld, nullptr);
    delete w;
    ASSERT_TRUE(platform::ChangeWorkingFolder(previous));
}

// Every point of the drivable width of every generated route has its road,
// kerb or run-off under it: probes at every path node (where cross-sections
// share their edge lines), across the whole width, hit a surface of the
// route, never the ground below or nothing. A probe o metres across reaches
// o x tan 30 degrees further up and down, where a banked route may lie.
class EveryRouteTest : public ::testing::TestWithParam<int> {};

TEST_P(EveryRouteTest, EveryProbeInsideTheDrivableAreaHitsTheRoute) {
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    const TrackSiteRow& site = TrackSites[GetParam()];
    for (int config = 1; config <= site.configCount; ++config) {
        TrackWorld* w = NewWorld();
        ASSERT_EQ(OpenTrackWorld(w, site.longName, site.code, 0, 0, config, 0, 0), 1);
        while (!LoadTrackWorldStep(w)) {
        }
        ASSERT_FALSE(w->failed) << site.longName;
        const TrackPath& path = *w->currentPath;
        int probes = 0, misses = 0;
        std::string first;
        size_t n = path.nodes.size();
        size_t spans = (path.flags & PathClosed) ? n : n - 1;
        for (size_t i = 0; i < spans; ++i) {
            const PathNode& a = path.nodes[i];
            double x = a.position.x, y = a.position.y, z = a.position.z;
            // Every half metre across, the outermost 5 cm from each edge.
            double right = a.drivableRight - 0.05;
            for (double o = a.drivableLeft + 0.05; o < right + 0.5; o += 0.5) {
                o = std::min(o, right);
                const double bank = std::fabs(o) * 0.5774 * 65536;
                FixedVector p{int32_t(std::lround(x + o * a.direction[1] * 65536)),
                              int32_t(std::lround(y - o * a.direction[0] * 65536)),
                              int32_t(std::lround(z - bank)) - 5 * 65536}; // 3 m above to 5 m below
                SurfaceHit hit;
                const int32_t reach = -8 * 65536 - int32_t(std::lround(2 * bank));
                bool route = WorldRayTest(p, {0, 0, reach}, hit) && hit.material &&
                             std::strcmp(hit.material->name, "ground") != 0;
                ++probes;
                if (!route && misses++ == 0)
                    first = "node " + std::to_string(i) + " offset " + std::to_string(o);
            }
        }
        EXPECT_EQ(misses, 0) << site.longName << " " << config << ": " << misses << " of " << probes
                             << ", first at " << first;
        FreeWorld(w);
        delete w;
    }
    ASSERT_TRUE(platform::ChangeWorkingFolder(previous));
}
INSTANTIATE_TEST_SUITE_P(Sites, EveryRouteTest, ::testing::Range(0, TrackSiteCount));

} // namespace
