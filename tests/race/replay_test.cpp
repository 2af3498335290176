// Single-player replays, the replay check mode and car data recordings: a
// scripted race on the skid pad is recorded through the game session and
// played back from the file it left.
#include "race/race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "core/base/race_random.h"
#include "core/base/start_mode.h"
#include "race/lessons.h"
#include "race/missing_skins.h"
#include "race/race_grid.h"
#include "race/race_rules.h"
#include "race/race_settings.h"
#include "race/race_start.h"
#include "race/raf_recording.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/car_step.h"
#include "vehicle/physics_track.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The scripted drive's laps with a flying start: the first from the grid,
// the second valid (the best, about 24 s), the third timed but not valid.
// The default data seen through a folder of this test's own, so the replays
// and recordings it writes meet no other test's.
class Replay : public RaceSession {
protected:
    void SetUp() override {
        RaceSession::SetUp();
        std::string data = fs::current_path().string() + "/data";
        folder = std::make_unique<TempDir>();
        folder->LinkDataExcept(data, {"spr", "raf", "grids", "layout"});
        fs::create_directory("data/layout");
        Config.sprAutoSave = 1;
        LoadSkidPad();
        script = SkidPadDriver;
        exitCodes.clear();
        GameServices.exitWithCode = [](int code) { exitCodes.push_back(code); };
    }
    void TearDown() override {
        StartMode.mode = kStartNormal;
        EndAndClose();
        CloseSprFile();
        CancelSprRecording();
        ResetRafRecording();
        RaceSession::TearDown();
        folder.reset();
    }

    struct Live {
        uint64_t hash;  ///< every car's state at the last step
        uint32_t steps; ///< race steps run
        HotLapRecord hot;
        uint16_t seed;
        uint16_t raceRandom; ///< the race's generator at the last step
    };

    // The scripted skid pad drive until step `steps`, recorded; hot laps with
    // a flying start when asked.
    Live RecordRace(uint32_t steps, bool hotLap, int frameMs = 20, int players = 1) {
        RaceRecord& race = NewRace("Karvel Pica", hotLap ? 0 : 3, players);
        race.flyingStart = hotLap ? 1 : 0;
        EXPECT_NE(Start(), nullptr);
        RunUntil(steps, frameMs);
        Live live{RaceCarStateHash(race), race.step, race.hotLap, race.seed, RaceRandomState};
        EndAndClose();
        FreeRace(&race);
        return live;
    }

    // The replay from the file, in the game session as the program plays it,
    // with frames of frameMs until it ends; the state hash at its end.
    uint64_t PlayBack(const char* name, int frameMs, uint32_t* endStep = nullptr) {
        EXPECT_EQ(OpenSprFile(name), 0);
        RaceRecord& race = *InitRace();
        EXPECT_EQ(LoadSprPlayers(race, StartPositionCount(world)), 0)
            << (messages.empty() ? "" : messages.back());
        GameMode = GameReplay;
        GameSession* game = StartGame(nullptr, 2, 0);
        EXPECT_NE(game, nullptr);
        for (int i = 0; i < 200000 && CurrentGame && !game->replayEnded && exitCodes.empty(); ++i)
            RunFrames(1, frameMs);
        if (endStep) *endStep = CurrentRace ? CurrentRace->step : 0;
        return CurrentRace ? RaceCarStateHash(*CurrentRace) : 0;
    }

    // Plays the file at frameMs and checks it ends where the live race did,
    // with the same car states and, when asked, the same race generator.
    void ExpectPlaysBackLikeTheRace(const Live& live, int frameMs, bool generator) {
        uint32_t end = 0;
        uint64_t hash = PlayBack("temp_spr", frameMs, &end);
        EXPECT_EQ(SprPlaybackFault(), 0) << frameMs << " ms frames";
        EXPECT_EQ(end, live.steps) << frameMs << " ms frames";
        EXPECT_EQ(hash, live.hash) << frameMs << " ms frames";
        if (generator) {
            EXPECT_EQ(RaceRandomState, live.raceRandom) << frameMs << " ms frames";
        }
    }

    // The replay playing from the file in the game session, at its start.
    GameSession* StartPlayback(const char* name) {
        EXPECT_EQ(OpenSprFile(name), 0);
        RaceRecord& race = *InitRace();
        EXPECT_EQ(LoadSprPlayers(race, StartPositionCount(world)), 0);
        GameMode = GameReplay;
        return StartGame(nullptr, 2, 0);
    }

    // The replay check of a file: the exit codes it gave.
    std::vector<int> Check(const char* name) {
        StartMode.mode = kStartReplayCheck;
        exitCodes.clear();
        int code = OpenSprFile(name);
        if (code) return {code};
        RaceRecord& race = *InitRace();
        code = LoadSprPlayers(race, StartPositionCount(world));
        if (code) return {code};
        GameMode = GameReplay;
        GameSession* game = StartGame(nullptr, 2, 0);
        for (int i = 0; i < 2000 && CurrentGame && exitCodes.empty(); ++i) RunFrames(1, 1000);
        (void)game;
        EndAndClose();
        CloseSprFile();
        StartMode.mode = kStartNormal;
        return exitCodes;
    }

    std::unique_ptr<TempDir> folder;
    static std::vector<int> exitCodes;
};
std::vector<int> Replay::exitCodes;

constexpr const char* TempSpr = "data/spr/temp_spr.spr";

TEST_F(Replay, PlaybackEqualsTheLiveRunBitForBitAtAnyFrameRate) {
    Live live = RecordRace(3000, false);
    std::vector<uint8_t> file = ReadFile(TempSpr);
    ASSERT_GT(file.size(), 1200u);
    for (int frameMs : {10, 37, 1000}) {
        ExpectPlaysBackLikeTheRace(live, frameMs, false);
        EndAndClose();
        CloseSprFile();
    }
}

// Two computer drivers race away from the grid beside the scripted car: the
// replay plays their recorded control words, and the race's generator draws
// in playback exactly what it drew in the race.
TEST_F(Replay, ComputerDriversPlayBackFromTheirRecordedControls) {
    Live live = RecordRace(2000, false, 20, 3);
    for (int frameMs : {10, 1000}) {
        ExpectPlaysBackLikeTheRace(live, frameMs, true);
        ASSERT_NE(CurrentRace, nullptr);
        for (int i = 1; i < 3; ++i) {
            const Car* car = CurrentRace->slots[i].car;
            ASSERT_NE(car, nullptr);
            EXPECT_GT(CarSpeed(*car), 5.0f) << "slot " << i;
        }
        EndAndClose();
        CloseSprFile();
    }
}

// Computer drivers who join once the recording runs, one on the grid during
// the countdown and one from the pits after the green light: the replay
// keeps the head of the race as it began, plays their joins at the steps
// they came and their control words after, and ends where the race did.
// The second takes the player's colours and setup, by the settings of the
// race; the replay gives him the same car info after the settings changed.
TEST_F(Replay, ComputerDriversWhoJoinDuringTheRecordingPlayBack) {
    struct Restore {
        int setup = Config.aiUsePlySetup, colours = Config.aiUsePlyColours;
        ~Restore() {
            Config.aiUsePlySetup = setup;
            Config.aiUsePlyColours = colours;
        }
    } restore;
    RaceRecord& race = NewRace("Karvel Pica", 3, 1);
    ASSERT_NE(Start(), nullptr);
    RunUntil(300);
    int slot = -1;
    EXPECT_EQ(AddComputerDriver("Alder", &slot), nullptr);
    EXPECT_EQ(slot, 1);
    RunUntil(1200);
    // The player's car info as the garage would leave it for his next car
    // (his own car keeps what it was loaded with, as does the replay's head).
    const CarInfo player = race.slots[0].carInfo;
    race.slots[0].carInfo.colour[20] ^= 0x5a;
    race.slots[0].carInfo.setup.brakeBalance = uint8_t(player.setup.brakeBalance + 3);
    Config.aiUsePlySetup = Config.aiUsePlyColours = 1;
    EXPECT_EQ(AddComputerDriver("Birch", &slot), nullptr);
    EXPECT_EQ(slot, 2);
    const CarInfo birch = race.slots[2].carInfo;
    EXPECT_EQ(std::memcmp(&birch.setup, &race.slots[0].carInfo.setup, sizeof birch.setup), 0);
    race.slots[0].carInfo = player;
    Config.aiUsePlySetup = Config.aiUsePlyColours = 0;
    RunUntil(2500);
    ASSERT_EQ(race.playerCount, 3);
    Live live{RaceCarStateHash(race), race.step, race.hotLap, race.seed, RaceRandomState};
    EndAndClose();
    FreeRace(&race);
    ASSERT_TRUE(fs::exists(TempSpr)) << (messages.empty() ? "" : messages.back());
    std::vector<uint8_t> file = ReadFile(TempSpr);
    ASSERT_GT(file.size(), 1200u);
    EXPECT_EQ(file[131], 1) << "players in the head";
    for (int frameMs : {10, 1000}) {
        ExpectPlaysBackLikeTheRace(live, frameMs, true);
        ASSERT_NE(CurrentRace, nullptr);
        ASSERT_EQ(CurrentRace->playerCount, 3) << frameMs << " ms frames";
        EXPECT_STREQ(CurrentRace->slots[2].info.name, "Birch");
        EXPECT_EQ(std::memcmp(&CurrentRace->slots[2].carInfo, &birch, sizeof birch), 0);
        EndAndClose();
        CloseSprFile();
    }
}

// The replay keeps the race's layout: a restricted circle round the grid
// that the car starts inside. Playback takes the replay's layout in place of
// whatever the track has by then (here nothing), and plays in step.
TEST_F(Replay, ThePlaybackRunsWithTheRacesLayout) {
    FixedVector grid;
    float heading = 0;
    GetStartPosition(world, grid, heading, 0);
    LayoutCircle circle{};
    LayoutMakeCircle(circle.record, grid.x / 65536.0, grid.y / 65536.0, 12, true, 0);
    char name[16], path[64];
    LayoutTrackName(name, sizeof name, world->siteCode, world->config, world->reversed);
    LayoutFilePath(path, sizeof path, name);
    ASSERT_TRUE(LayoutWriteCircles(path, {circle}));
    RaceRecord& race = NewRace("Karvel Pica", 3, 1);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(LayoutCircles.count, 1);
    // The track's layout goes before the race ends: the replay must not
    // need it.
    ASSERT_TRUE(fs::remove("data/layout/" + std::string(name) + ".lyt"));
    RunUntil(1500);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Restricted area"), messages.end());
    Live live{RaceCarStateHash(race), race.step, race.hotLap, race.seed, RaceRandomState};
    EndAndClose();
    FreeRace(&race);
    LayoutClearAll(world);
    ASSERT_EQ(LayoutCircles.count, 0);
    messages.clear();
    ExpectPlaysBackLikeTheRace(live, 20, false);
    ASSERT_EQ(LayoutCircles.count, 1);
    EXPECT_EQ(std::memcmp(LayoutCircles.circles[0].record, circle.record, LayoutRecordSize), 0);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Restricted area"), messages.end());
}

// A car put back on the road at a reset request while the recording runs:
// the replay queues the request again at its step and ends where the race
// did. (Computer drivers ask for one when they are stuck; the replay does not
// run them.)
TEST_F(Replay, AResetRequestPlaysBackAtItsStep) {
    RaceRecord& race = NewRace("Karvel Pica", 3, 2);
    ASSERT_NE(Start(), nullptr);
    RunUntil(300);
    Car& car = *race.slots[0].car;
    FixedVector grid = car.position;
    HostRules.flags = OfflineRulesFlags(false, HostFlagCanReset);
    CarRequestReset(car, 1);
    RunUntil(310);
    ASSERT_TRUE(car.position.x != grid.x || car.position.y != grid.y || car.position.z != grid.z)
        << "the request was refused " << car.progress.resetRequestStep << " "
        << (messages.empty() ? "" : messages.back());
    RunUntil(2500);
    Live live{RaceCarStateHash(race), race.step, race.hotLap, race.seed, RaceRandomState};
    EndAndClose();
    FreeRace(&race);
    std::vector<uint8_t> file = ReadFile(TempSpr);
    SprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ParseSprHead(file.data(), file.size(), head, &error), 0) << error;
    ExpectPlaysBackLikeTheRace(live, 20, false);
}

// The file of an offline hot-lap session: head, summary, check words, start
// table, player record, layout, then packets: 252 exactly at the steps whose
// low byte is 0, 254 only where a control word changed, a final 255.
TEST_F(Replay, AHotLapReplayHasItsLayoutByteForByte) {
    Live live = RecordRace(10000, true);
    std::vector<uint8_t> d = ReadFile(TempSpr);
    ASSERT_GT(d.size(), 1500u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 6), "TVNSPR");
    EXPECT_EQ(d[6] << 8 | d[7], 251);
    EXPECT_EQ(d[8], 14);
    EXPECT_EQ(d[12], 0); // practice: hot laps
    EXPECT_EQ(d[14], 1); // flying start
    EXPECT_EQ(d[15], 1); // hot-lap flag
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[24]), 3), "IJ2");
    EXPECT_STREQ(reinterpret_cast<const char*>(&d[32]), "Pellard");
    EXPECT_STREQ(reinterpret_cast<const char*>(&d[64]), "Tester");
    EXPECT_STREQ(reinterpret_cast<const char*>(&d[96]), "Karvel Pica");
    EXPECT_EQ(d[128], 2); // configuration
    EXPECT_EQ(d[131], 1); // players
    EXPECT_EQ(U32(d, 156), live.steps);
    ASSERT_GT(live.hot.bestLapNumber, 0) << "no valid lap in the scripted drive";
    EXPECT_EQ(d[134], live.hot.bestLapNumber);
    EXPECT_EQ(d[135], live.hot.bestSlot);
    int32_t best = live.hot.bestSplits[live.hot.bestSlot - 1];
    size_t lap = 136 + 4 * size_t(live.hot.bestSlot - 1);
    EXPECT_EQ(d[lap] * 6000 + d[lap + 1] * 100 + d[lap + 2], best);
    SprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ParseSprHead(d.data(), d.size(), head, &error), 0) << error;
    EXPECT_EQ(SprCheckWord(head), U32(d, 196));
    EXPECT_EQ(U32(d, 1160), 0u);
    EXPECT_EQ(U32(d, 1164), live.seed);
    size_t players = 1168 + 12;
    EXPECT_EQ(head.playersAt, players);
    EXPECT_STREQ(reinterpret_cast<const char*>(&d[players]), "Tester");
    EXPECT_STREQ(reinterpret_cast<const char*>(&d[players + 60]), "Karvel Pica");
    size_t layout = players + 260;
    EXPECT_EQ(d[layout] | d[layout + 1] << 8, 0); // no layout objects
    EXPECT_EQ(d[layout + 3], 1);

    // The packets, replayed against a copy of the control words.
    size_t at = head.firstPacketAt;
    uint16_t words[18] = {0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    std::vector<uint32_t> checkSteps;
    uint32_t highBits = 0, last = 0;
    bool ended = false;
    while (at + 4 <= d.size() && !ended) {
        uint32_t step = highBits | uint32_t(d[at] | d[at + 1] << 8);
        if (step < last) step += 65536, highBits += 65536;
        last = step;
        switch (d[at + 2]) {
        case 252:
            checkSteps.push_back(step);
            at += 8;
            break;
        case 254: {
            int n = d[at + 4];
            ASSERT_EQ(d[at + 3], 0) << "slot";
            ASSERT_GE(n, 1);
            for (int k = 0; k < n; ++k) {
                const uint8_t* e = &d[at + 4 + 4 * size_t(k)];
                uint16_t v = uint16_t(e[2] | e[3] << 8);
                EXPECT_NE(words[e[1]], v) << "unchanged word " << int(e[1]) << " at " << step;
                words[e[1]] = v;
            }
            at += 4 + 4 * size_t(n);
            break;
        }
        case 255:
            EXPECT_EQ(step, live.steps);
            ended = true;
            at += 4;
            break;
        default:
            FAIL() << "packet type " << int(d[at + 2]);
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(at, d.size());
    std::vector<uint32_t> expected;
    for (uint32_t s = 0; s < live.steps; s += 256) expected.push_back(s);
    EXPECT_EQ(checkSteps, expected);
}

TEST_F(Replay, TheCheckModeFindsAGenuineHotLapAndATamperedOne) {
    Live live = RecordRace(10000, true);
    ASSERT_GT(live.hot.bestLapNumber, 0);
    std::vector<uint8_t> good = ReadFile(TempSpr);
    WriteFile("data/spr/good.spr", good);
    EXPECT_EQ(Check("good"), std::vector<int>{CheckGenuine});
    std::vector<uint8_t> raf = ReadFile("data/raf/good.raf");
    ASSERT_GE(raf.size(), 1024u);
    EXPECT_EQ(std::string(raf.begin(), raf.begin() + 6), "TVNRAF");
    EXPECT_EQ(raf[9], 100); // samples every 100 ms
    int32_t frames = int32_t(U32(raf, 20));
    EXPECT_EQ(raf.size(), 1024u + size_t(frames) * 192);
    int32_t lapMs = int32_t(U32(raf, 172 + 4 * size_t(live.hot.bestSlot - 1)));
    EXPECT_EQ(lapMs, live.hot.bestSplits[live.hot.bestSlot - 1] * 10);
    // The first sample after the lap line is written, then every tenth.
    EXPECT_EQ(frames, (lapMs / 10 + 9) / 10);
    // A second check writes the same file.
    EXPECT_EQ(Check("good"), std::vector<int>{CheckGenuine});
    EXPECT_EQ(ReadFile("data/raf/good.raf"), raf);

    // One u16 of a 254 packet changed: the next sync check fails.
    SprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ParseSprHead(good.data(), good.size(), head, &error), 0);
    std::vector<uint8_t> bad = good;
    size_t at = head.firstPacketAt;
    while (!(bad[at + 2] == 254 && (bad[at] | bad[at + 1] << 8) > 900))
        at += bad[at + 2] == 252 ? 8 : bad[at + 2] == 254 ? 4 + 4 * size_t(bad[at + 4]) : 4;
    bad[at + 6] ^= 0x40;
    WriteFile("data/spr/bad.spr", bad);
    EXPECT_EQ(Check("bad"), std::vector<int>{CheckSyncFailed});

    // Watched, the tampered replay says so once and stays where it failed
    // rather than restarting, and failing again, every frame.
    messages.clear();
    GameSession* game = StartPlayback("bad");
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 1000 && !game->replayEnded; ++i) RunFrames(1, 100);
    RunFrames(20, 100);
    EXPECT_EQ(SprPlaybackFault(), CheckSyncFailed);
    EXPECT_EQ(game->replayEnded, 1);
    EXPECT_EQ(CurrentRace->step % 256, 0u);
    EXPECT_GT(CurrentRace->step, 900u);
    EXPECT_EQ(messages, std::vector<std::string>{"Replay out of sync"});
}

// A hot lap kept with the sources (tests/race/replays), recorded once by an
// optimised build: every build must still play it in sync to a genuine lap,
// whatever its compiler flags and frame rate. A change to the car, the
// track data or the physics that moves any car by a bit fails here; when
// that change is meant, record the file again with
//   tvn_race_tests --gtest_also_run_disabled_tests
//                  --gtest_filter='*RecordTheKeptHotLap*'
// from the folder of the build's data (as ctest runs it).
constexpr const char* KeptHotLap = TVN_KEPT_REPLAYS_DIR "/skid_pad_hot_lap.spr";

TEST_F(Replay, DISABLED_RecordTheKeptHotLap) {
    Live live = RecordRace(10000, true);
    ASSERT_GT(live.hot.bestLapNumber, 0);
    WriteFile(KeptHotLap, ReadFile(TempSpr));
}

TEST_F(Replay, TheKeptHotLapStillChecksAsGenuineAndPlaysAlikeAtAnyFrameRate) {
    const std::vector<uint8_t> kept = ReadFile(KeptHotLap);
    ASSERT_GT(kept.size(), 1000u) << KeptHotLap;
    fs::create_directories("data/spr");
    WriteFile("data/spr/kept.spr", kept);
    EXPECT_EQ(Check("kept"), std::vector<int>{CheckGenuine});
    uint32_t endFast = 0, endSlow = 0;
    exitCodes.clear();
    const uint64_t fast = PlayBack("kept", 10, &endFast);
    EXPECT_EQ(SprPlaybackFault(), 0);
    EndAndClose();
    CloseSprFile();
    const uint64_t slow = PlayBack("kept", 33, &endSlow);
    EXPECT_EQ(SprPlaybackFault(), 0);
    EXPECT_EQ(endFast, endSlow);
    EXPECT_GT(endFast, 9000u);
    EXPECT_EQ(fast, slow);
}

// Each exit code of the check from a file made to give it.
TEST_F(Replay, EveryExitCodeComesFromItsFile) {
    Live live = RecordRace(10000, true);
    ASSERT_GT(live.hot.bestLapNumber, 0);
    std::vector<uint8_t> good = ReadFile(TempSpr);
    SprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ParseSprHead(good.data(), good.size(), head, &error), 0);
    // Summary edits carry a check word made for them, as a tool would.
    auto withLap = [&](uint8_t number, int32_t time) {
        std::vector<uint8_t> d = good;
        SprHead h = head;
        h.lapData[0] = number;
        size_t slot = size_t(h.lapData[1] - 1);
        h.lapData[2 + 4 * slot] = uint8_t(time / 6000);
        h.lapData[3 + 4 * slot] = uint8_t(time % 6000 / 100);
        h.lapData[4 + 4 * slot] = uint8_t(time % 100);
        std::copy(std::begin(h.lapData), std::end(h.lapData), d.begin() + 134);
        PutU32(d, 196, SprCheckWord(h));
        return d;
    };
    int32_t best = SprBestLapTime(head);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"later", good, CheckLaterVersion});
    cases.back().file[8] = 15;
    cases.push_back({"obsolete", good, CheckObsolete});
    cases.back().file[8] = 11;
    cases.push_back({"nothot", good, CheckNotHotLap});
    cases.back().file[15] = 0;
    cases.push_back({"nobest", withLap(0, best), CheckNoBestLap});
    cases.push_back({"otherlap", withLap(head.lapData[0], best + 1), CheckLapDiffers});
    cases.push_back({"early", withLap(uint8_t(head.lapData[0] + 20), best), CheckEndedEarly});
    // The drive's third lap is timed but not valid (its validity is not set).
    cases.push_back({"invalid", withLap(3, best), CheckLapInvalid});
    cases.push_back({"words", withLap(head.lapData[0], best), CheckSyncFailed});
    PutU32(cases.back().file, 196, U32(cases.back().file, 196) ^ 1);
    for (const Case& c : cases) {
        WriteFile(std::string("data/spr/") + c.name + ".spr", c.file);
        EXPECT_EQ(Check(c.name), std::vector<int>{c.code}) << c.name;
    }
    EXPECT_EQ(Check("missing"), std::vector<int>{CheckNoFile});
    // More players than the track has start positions.
    WriteFile("data/spr/full.spr", good);
    StartMode.mode = kStartReplayCheck;
    ASSERT_EQ(OpenSprFile("full"), 0);
    EXPECT_EQ(LoadSprPlayers(*InitRace(), 0), CheckStartPositions);
}

TEST_F(Replay, SavedReplaysTakeTheirNameOrANumberedOne) {
    RecordRace(600, false);
    ASSERT_TRUE(fs::exists(TempSpr));
    EXPECT_TRUE(StoreSprFile("Tester_IJ2_KPN", false, true));
    EXPECT_TRUE(fs::exists("data/spr/Tester_IJ2_KPN.spr"));
    EXPECT_FALSE(fs::exists(TempSpr));
    RecordRace(600, false);
    EXPECT_TRUE(StoreSprFile("Tester_IJ2_KPN", false, true));
    EXPECT_TRUE(fs::exists("data/spr/Tester_IJ2_KPN_2.spr"));
    RecordRace(600, false);
    EXPECT_TRUE(StoreSprFile("a/b:c", false, true)); // characters a file name cannot hold go
    EXPECT_TRUE(fs::exists("data/spr/abc.spr"));
    RecordRace(600, false);
    EXPECT_FALSE(StoreSprFile(std::string(70, 'x').c_str(), false, true));

    // The automatic name: driver, track, car and the best hot lap.
    RaceRecord& race = NewRace("Karvel Pica", 0);
    race.hotLapMode = 1;
    race.hotLap.bestSlot = 1;
    race.hotLap.bestSplits[0] = 6512;
    char name[96];
    SprSaveName(race, name, sizeof name);
    EXPECT_STREQ(name, "Tester_IJ2_KPN_10512");
}

// A grid of three players with different cars, setups and colours comes
// back whole on the loaded track; an unknown car's player is dropped; an
// old player record format is refused.
TEST_F(Replay, GridFilesKeepPlayersCarsSetupsAndColours) {
    RaceRecord& race = NewRace("Karvel Pica", 4, 3);
    const char* cars[] = {"Karvel Pica", "Pellam Kite", "Jessel Pilot"};
    for (int i = 0; i < 3; ++i) {
        RaceEntry& e = race.slots[i];
        ASSERT_TRUE(ApplyCarChoice(e.carInfo, cars[i]));
        e.carInfo.setup.addedMass = uint8_t(10 * i);
        e.carInfo.setup.brakeBalance = uint8_t(50 + i);
        std::snprintf(reinterpret_cast<char*>(e.carInfo.colour), 16, "paint%d", i);
        e.carInfo.colour[20 + i] = uint8_t(200 + i);
    }
    std::strcpy(race.trackName, "Elsewhere");
    race.qualifyingMinutes = 7;
    RaceRecord saved = race;
    ASSERT_TRUE(SaveRaceGrid(race, "three"));

    RaceRecord& loaded = *InitRace();
    ASSERT_EQ(LoadRaceGrid(loaded, "three", true), 1);
    ASSERT_EQ(loaded.playerCount, 3);
    EXPECT_STREQ(loaded.trackName, "Pellard"); // the loaded track
    EXPECT_EQ(loaded.qualifyingMinutes, 7);
    EXPECT_EQ(loaded.lengthCode, 4);
    for (int i = 0; i < 3; ++i) {
        const RaceEntry& a = saved.slots[i];
        const RaceEntry& b = loaded.slots[i];
        EXPECT_STREQ(b.info.name, a.info.name) << i;
        EXPECT_EQ(b.info.type, a.info.type) << i;
        EXPECT_STREQ(b.carInfo.carName, cars[i]);
        EXPECT_EQ(std::memcmp(&b.carInfo.setup, &a.carInfo.setup, sizeof(CarSetup)), 0) << i;
        EXPECT_EQ(std::memcmp(b.carInfo.colour, a.carInfo.colour, 48), 0) << i;
    }
    EXPECT_EQ(loaded.localSlot, 0);

    std::vector<uint8_t> file = ReadFile("data/grids/three.rac");
    ASSERT_EQ(file.size(), 56u + 3 * 260);
    std::vector<uint8_t> unknown = file;
    std::memcpy(&unknown[56 + 260 + 60], "Nowhere Car", 12);
    WriteFile("data/grids/unknown.rac", unknown);
    ASSERT_EQ(LoadRaceGrid(loaded, "unknown", false), 1);
    ASSERT_EQ(loaded.playerCount, 2);
    EXPECT_STREQ(loaded.slots[1].carInfo.carName, "Jessel Pilot");

    std::vector<uint8_t> old = file;
    old[55] = 11;
    WriteFile("data/grids/old.rac", old);
    messages.clear();
    EXPECT_EQ(LoadRaceGrid(loaded, "old", true), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Race load : wrong version");
    FreeRace(&loaded);
}

// A lap of 90 s at 10 ms is 9000 frames after the 1024-byte header.
TEST_F(Replay, ANinetySecondLapRecordsNineThousandFrames) {
    RaceRecord& race = NewRace("Karvel Pica", 0);
    ASSERT_NE(Start(), nullptr);
    Car& car = *race.slots[0].car;
    SetLapDataOutput(&car, "");
    EXPECT_EQ(RafStateOf(car), RafOff);
    SetLapDataOutput(&car, "ninety");
    ASSERT_EQ(RafStateOf(car), RafArmed);
    OpenRafFile(car);
    ASSERT_EQ(RafStateOf(car), RafRecording);
    SetLapDataOutput(&car, "other"); // refused while recording
    EXPECT_EQ(RafStateOf(car), RafRecording);
    for (int i = 0; i < 9000; ++i) WriteRafFrame(car);
    car.progress.splits[0] = 9000;
    CloseRafFile(car);
    EXPECT_EQ(RafStateOf(car), RafOff);
    std::vector<uint8_t> raf = ReadFile("data/raf/ninety.raf");
    EXPECT_EQ(raf.size(), 1024u + 9000u * 192);
    ASSERT_GE(raf.size(), 1024u);
    EXPECT_EQ(U32(raf, 20), 9000u);
    EXPECT_EQ(U32(raf, 172), 90000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&raf[64]), "Karvel Pica");
}

// The time scale runs from 0.125 to 32; a scale near 1 is shown as 1.
TEST_F(Replay, TheTimeScaleKeepsItsLimits) {
    NewRace("Karvel Pica", 0);
    ASSERT_NE(Start(), nullptr);
    std::vector<std::string> shown;
    static std::vector<std::string>* sink;
    sink = &shown;
    Ui.infoLine = [](const char* text, int) { sink->push_back(text); };
    struct Step {
        float from;
        bool doubled;
        float to;
    };
    const Step steps[] = {{1, false, 0.5f}, {0.25f, false, 0.125f}, {0.125f, false, 0.125f},
                          {16, true, 32},   {32, true, 32},         {0.5f, true, 1}};
    for (const Step& s : steps) {
        TimeScale = s.from;
        if (s.doubled)
            DoubleTimeScale();
        else
            HalveTimeScale();
        EXPECT_EQ(TimeScale, s.to) << s.from << (s.doubled ? " doubled" : " halved");
    }
    TimeScale = 1.05f;
    ShowTimeScale();
    EXPECT_EQ(TimeScale, 1.0f);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Time \327 1.000");
    Ui.infoLine = nullptr;
    TimeScale = 1;
}

// Seeking 50 steps ahead runs them in the next frame without the wait
// overlay; further ahead the overlay is up while the steps run; a seek
// backwards restarts the replay. Each lands on the state continuous playback
// has at that step.
TEST_F(Replay, SeekingLandsOnTheStateOfContinuousPlayback) {
    RecordRace(2000, false);
    ASSERT_NE(StartPlayback("temp_spr"), nullptr);
    RunUntil(1500, 10);
    ASSERT_EQ(CurrentRace->step, 1500u);
    uint64_t continuous = RaceCarStateHash(*CurrentRace);
    EndAndClose();

    GameSession* game = StartPlayback("temp_spr");
    ASSERT_NE(game, nullptr);
    RunUntil(1000, 10);
    EXPECT_EQ(SeekReplay(1050, false), 0);
    EXPECT_EQ(game->waitOverlay, 0);
    RunFrames(1);
    EXPECT_EQ(CurrentRace->step, 1050u);
    EXPECT_EQ(game->seekActive, 0);
    EXPECT_EQ(SeekReplay(1050, true), 1); // already there: paused as asked
    EXPECT_EQ(RaceControl.paused, 1);

    EXPECT_EQ(SeekReplay(1400, false), 0);
    EXPECT_EQ(RaceControl.paused, 0);
    EXPECT_EQ(game->waitOverlay, 1);
    for (int i = 0; i < 10 && game->seekActive; ++i) RunFrames(1);
    EXPECT_EQ(CurrentRace->step, 1400u);

    messages.clear();
    EXPECT_EQ(SeekReplay(900, false), 0);
    EXPECT_EQ(CurrentRace->step, 0u); // restarted
    EXPECT_EQ(messages, std::vector<std::string>{"Replay restarted"});
    for (int i = 0; i < 10 && game->seekActive; ++i) RunFrames(1);
    EXPECT_EQ(CurrentRace->step, 900u);

    EXPECT_EQ(SeekReplay(1500, true), 0);
    for (int i = 0; i < 10 && game->seekActive; ++i) RunFrames(1);
    ASSERT_EQ(CurrentRace->step, 1500u);
    EXPECT_EQ(RaceControl.paused, 1);
    EXPECT_EQ(RaceCarStateHash(*CurrentRace), continuous);
    RunFrames(2);
    EXPECT_EQ(game->waitOverlay, 0);
    EXPECT_EQ(CurrentRace->step, 1500u); // paused
}

// Key 1 in a live offline race: the race so far is stored under its
// automatic name and plays at once in the same game, ending in the state the
// live race had when the key was pressed.
TEST_F(Replay, TheRaceSoFarReplaysAtOnceAndEndsInTheLiveState) {
    RaceRecord& race = NewRace("Karvel Pica", 3);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RunUntil(400);
    EXPECT_EQ(ReplayRaceSoFar(*game), 0); // 500 steps at least
    EXPECT_EQ(GameMode, GameLive);
    RunUntil(1500);
    const uint64_t live = RaceCarStateHash(race);
    const uint32_t liveStep = race.step;
    messages.clear();
    ASSERT_EQ(ReplayRaceSoFar(*game), 1);
    EXPECT_EQ(CurrentGame, game);
    EXPECT_EQ(GameMode, GameReplay);
    EXPECT_EQ(game->replayView, 1);
    EXPECT_EQ(CurrentRace->step, 0u);
    const std::string saved = std::string("data/spr/") + CurrentReplay.name + ".spr";
    EXPECT_TRUE(fs::exists(saved)) << saved;
    EXPECT_EQ(messages.front(), std::string("Saved SP replay - ") + CurrentReplay.name);
    for (int i = 0; i < 2000 && !game->replayEnded; ++i) RunFrames(1, 30);
    EXPECT_EQ(SprPlaybackFault(), 0);
    EXPECT_EQ(CurrentRace->step, liveStep);
    EXPECT_EQ(RaceCarStateHash(*CurrentRace), live);
    // Then it plays again from its start.
    RunFrames(1);
    EXPECT_LT(CurrentRace->step, 100u);
    EXPECT_EQ(ReplayRaceSoFar(*game), 1);
}

// A lesson ended during its start is over at once; ended later, its game
// plays the lesson's replay at once (no new game), and the replay's file goes
// with the game.
TEST_F(Replay, ALessonEndedAfterItsStartPlaysItsReplayInTheSameGame) {
    struct Case {
        uint32_t endStep;
        int state;
        bool replays;
    } cases[] = {{300, 2, false}, {990, 2, false}, {1500, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endStep);
        RaceRecord& race = NewRace("Karvel Pica", 3);
        ResetLessonProgress();
        Lesson.state = 1;
        GameSession* game = Start();
        ASSERT_NE(game, nullptr);
        RunUntil(c.endStep);
        VoteRequest(RequestEnd);
        EXPECT_EQ(Lesson.state, c.state);
        RunFrames(1);
        if (!c.replays) {
            EXPECT_EQ(CurrentGame, nullptr);
        } else {
            ASSERT_EQ(CurrentGame, game);
            EXPECT_EQ(GameMode, GameReplay);
            EXPECT_EQ(game->replayView, 1);
            EXPECT_STREQ(game->lessonReplay, SprTempName);
            EXPECT_TRUE(fs::exists(TempSpr));
            RunFrames(50);
            EXPECT_GT(CurrentRace->step, 0u);
            // Escape in the replay ends the game, and its replay with it.
            Lesson.state = 4;
            VoteRequest(RequestEnd);
            RunFrames(1);
            EXPECT_EQ(CurrentGame, nullptr);
            EXPECT_FALSE(fs::exists(TempSpr));
        }
        ResetLessonProgress();
        EndAndClose();
        FreeRace(CurrentRace);
        (void)race;
    }
}

// The race fills the car step's and the world step's seams: off the road
// (three wheels on grass), at a wall and at a knocked object the hot lap
// that follows is no longer valid, so the scripted drive's best lap is lost.
TEST_F(Replay, AHotLapEndsOffTheRoadAtAWallAndAtAKnockedObject) {
    const char* reasons[] = {"ground", "wall", "object"};
    for (const char* reason : reasons) {
        RaceRecord& race = NewRace("Karvel Pica", 0);
        race.flyingStart = 1;
        ASSERT_NE(Start(), nullptr);
        RunUntil(300);
        ASSERT_EQ(race.hotLapMode, 1);
        ASSERT_EQ(race.nextLapValidity, 1);
        Car& car = *race.slots[0].car;
        messages.clear();
        if (std::strcmp(reason, "ground") == 0) {
            for (size_t w = 0; w < 3; ++w) car.wheelStates[w].surfaceType = 3;
            ASSERT_NE(CarRace.wheelsOnRoad, nullptr);
            ASSERT_FALSE(CarRace.wheelsOnRoad(car));
            CarRace.invalidateHotLap(car, 0);
        } else if (std::strcmp(reason, "wall") == 0) {
            CurrentPhysicsScene.hooks.wallHits(car);
        } else {
            CurrentPhysicsScene.hooks.objectWoke(car);
        }
        EXPECT_EQ(race.nextLapValidity, 2) << reason;
        EXPECT_EQ(messages,
                  std::vector<std::string>{std::string("Hot lap invalid (") + reason + ")"});
        RunUntil(10000);
        EXPECT_EQ(race.hotLap.bestLapNumber, 0) << reason;
        EndAndClose();
        FreeRace(&race);
    }
}

} // namespace

// After the race so far has replayed, a restart runs the race live again on
// the replay's record: the computer drivers drive off the grid themselves and
// the own car is the user's again.
TEST_F(Replay, ARestartAfterTheRaceSoFarRunsTheRaceLiveWithItsComputerDrivers) {
    NewRace("Karvel Pica", 3, 3);
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    RunUntil(1500);
    ASSERT_EQ(ReplayRaceSoFar(*game), 1);
    RunUntil(300);
    IssuePendingRequest(RequestRestartRace, false);
    for (int i = 0; i < 200 && GameMode == GameReplay; ++i) RunFrames(1, 20);
    ASSERT_EQ(GameMode, GameLive);
    EXPECT_EQ(game->replayView, 0);
    RaceRecord& race = *CurrentRace;
    EXPECT_EQ(game->ownCar, race.slots[0].car);
    RunUntil(SkidPadGreen + 400);
    for (int i = 1; i < 3; ++i) {
        ASSERT_NE(race.slots[i].ai, nullptr) << "slot " << i;
        ASSERT_NE(race.slots[i].car, nullptr) << "slot " << i;
        EXPECT_GT(CarSpeed(*race.slots[i].car), 5.0f) << "slot " << i;
    }
}

// What a replay could not play back ends the recording of a live offline
// race: a new race length (packet 28) or a driver leaving for the
// spectators (race control 7). The race goes on unrecorded, and says so
// while replays are recorded; with recording off it says nothing.
TEST_F(Replay, ARaceLengthChangeOrASpectatorEndsTheRecording) {
    struct Case {
        const char* what;
        int autoSave;
        std::vector<uint8_t> packet;
        bool message;
    };
    const Case cases[] = {
        {"race length", 1, {FrameRaceLength, 0, 5, 0}, true},
        {"spectator", 2, {FrameRaceControl, 7, 2, 0}, true},
        {"race length, recording off", 0, {FrameRaceLength, 0, 5, 0}, false},
    };
    for (const Case& c : cases) {
        NewRace("Karvel Pica", 3, 2);
        ASSERT_NE(Start(), nullptr) << c.what;
        RunUntil(300);
        ASSERT_TRUE(SprRecording()) << c.what;
        Config.sprAutoSave = c.autoSave;
        messages.clear();
        if (c.packet[0] == FrameRaceLength)
            OnRaceLengthPacket(c.packet.data(), int(c.packet.size()), 0);
        else
            OnRaceControlPacket(c.packet.data(), int(c.packet.size()), 0);
        EXPECT_FALSE(SprRecording()) << c.what;
        const bool said =
            std::find(messages.begin(), messages.end(), "Not recording") != messages.end();
        EXPECT_EQ(said, c.message) << c.what;
        RunUntil(400);
        EXPECT_FALSE(SprRecording()) << c.what;
        Config.sprAutoSave = 1;
        EndAndClose();
    }
    EXPECT_FALSE(fs::exists(TempSpr));
}

// "Test drive" over a replay from the list restarts its race live: the
// user drives the replay's driver from the grid, the computer drivers drive
// themselves. Asked just before the replay's end, the replay does not loop
// over the restart. A replay without a real driver cannot be test driven.
TEST_F(Replay, ATestDriveRunsTheReplaysRaceLiveWithTheUserAtTheWheel) {
    RecordRace(1500, false, 20, 3);
    GameSession* game = StartPlayback("temp_spr");
    ASSERT_NE(game, nullptr);
    RunUntil(1480);
    ASSERT_TRUE(TestDriveReplay(*game));
    EXPECT_EQ(game->testDrive, 1);
    for (int i = 0; i < 200 && GameMode == GameReplay; ++i) RunFrames(1, 20);
    ASSERT_EQ(GameMode, GameLive);
    RaceRecord& race = *CurrentRace;
    EXPECT_LT(race.step, 100u) << "the race starts again from its grid";
    EXPECT_EQ(game->replayView, 0);
    EXPECT_EQ(game->replayEnded, 0);
    ASSERT_NE(race.slots[0].car, nullptr);
    EXPECT_EQ(game->ownCar, race.slots[0].car);
    RunUntil(SkidPadGreen + 400);
    EXPECT_GT(CarSpeed(*race.slots[0].car), 1.0f) << "the user's controls drive the car";
    for (int i = 1; i < 3; ++i) EXPECT_GT(CarSpeed(*race.slots[i].car), 5.0f) << "slot " << i;
    EndAndClose();
    EXPECT_EQ(SprLength(), 0u) << "the replay is closed with the game";

    game = StartPlayback("temp_spr");
    ASSERT_NE(game, nullptr);
    CurrentRace->slots[0].info.type = PlayerLocalAi;
    EXPECT_FALSE(TestDriveReplay(*game));
    EXPECT_EQ(game->testDrive, 0);
    RunFrames(150, 20);
    EXPECT_EQ(GameMode, GameReplay);
}

// The list of missing skins: each name once (case ignored), at most 64;
// a replay keeps its first 48 entries and gives them back, flags cleared,
// when it is opened again.
TEST_F(Replay, AReplayKeepsTheMissingSkinList) {
    ResetMissingSkins();
    EXPECT_TRUE(AddMissingSkin("KPN", "Red"));
    EXPECT_FALSE(AddMissingSkin("kpn", "RED")) << "already listed";
    EXPECT_FALSE(AddMissingSkin("KPN", "AVeryLongSkinName")) << "longer than an entry";
    char skin[8];
    for (int i = 1; i < 70; ++i) {
        std::snprintf(skin, sizeof skin, "S%d", i);
        AddMissingSkin("HEL", skin);
    }
    EXPECT_EQ(MissingSkins.count, MissingSkinEntries) << "the 65th is not recorded";
    MissingSkins.entries[1][19] = 1; // a flag
    const MissingSkinList kept = MissingSkins;

    RecordRace(600, false);
    std::vector<uint8_t> file = ReadFile(TempSpr);
    ASSERT_GT(file.size(), 1160u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[200])), "KPN_Red");
    EXPECT_EQ(file[200 + 20 + 19], 1) << "entries are kept byte for byte";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[200 + 47 * 20])), "HEL_S47");

    ResetMissingSkins();
    AddMissingSkin("XRT", "Old");
    ASSERT_NE(StartPlayback("temp_spr"), nullptr);
    EXPECT_EQ(MissingSkins.count, 48);
    EXPECT_EQ(std::memcmp(MissingSkins.entries[0], kept.entries[0], 20), 0);
    EXPECT_EQ(MissingSkins.entries[1][19], 0) << "flags cleared";
    EXPECT_EQ(std::memcmp(MissingSkins.entries[47], kept.entries[47], 20), 0);
    EndAndClose();
    CloseSprFile();
    ResetMissingSkins();
}

// A replay's list comes from elsewhere: only "code_skin" names that could
// name a file are split; removing an entry moves the later ones up.
TEST_F(Replay, MissingSkinEntriesSplitOnlyIntoUsableNames) {
    ResetMissingSkins();
    AddMissingSkin("KPN", "Red-2");
    AddMissingSkin("HEL", "Blue_X");
    AddMissingSkin("K.N", "Red");
    AddMissingSkin("KPNX", "Red");
    AddMissingSkin("KPN", "a/b");
    char code[4], skin[16];
    ASSERT_TRUE(MissingSkinParts(0, code, skin));
    EXPECT_STREQ(code, "KPN");
    EXPECT_STREQ(skin, "Red-2");
    ASSERT_TRUE(MissingSkinParts(1, code, skin));
    EXPECT_STREQ(code, "HEL");
    EXPECT_STREQ(skin, "Blue_X");
    for (int i = 2; i < 6; ++i) EXPECT_FALSE(MissingSkinParts(i, code, skin)) << i;
    RemoveMissingSkin(0);
    EXPECT_EQ(MissingSkins.count, 4);
    ASSERT_TRUE(MissingSkinParts(0, code, skin));
    EXPECT_STREQ(skin, "Blue_X");
    EXPECT_EQ(MissingSkins.entries[4][0], 0);
    ResetMissingSkins();
}
