// Single-player replays, the replay check mode and car data recordings: a
// scripted race on the skid pad is recorded through the game session and
// played back from the file it left.
#include "race/race_fixture.h"

#include "core/base/start_mode.h"
#include "race/raf_recording.h"
#include "race/spr_replay.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"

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
        fs::create_directory("data");
        for (const auto& entry : fs::directory_iterator(data)) {
            std::string name = entry.path().filename().string();
            if (name != "spr" && name != "raf" && name != "grids")
                fs::create_directory_symlink(entry.path(), "data/" + name);
        }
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
    };

    // The scripted skid pad drive until step `steps`, recorded; hot laps with
    // a flying start when asked.
    Live RecordRace(uint32_t steps, bool hotLap, int frameMs = 20) {
        RaceRecord& race = NewRace("Karvel Pica", hotLap ? 0 : 3);
        race.flyingStart = hotLap ? 1 : 0;
        EXPECT_NE(Start(), nullptr);
        RunUntil(steps, frameMs);
        Live live{RaceCarStateHash(race), race.step, race.hotLap, race.seed};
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
        uint32_t end = 0;
        uint64_t hash = PlayBack("temp_spr", frameMs, &end);
        EXPECT_EQ(SprPlaybackFault(), 0) << frameMs << " ms frames";
        EXPECT_EQ(end, live.steps) << frameMs << " ms frames";
        EXPECT_EQ(hash, live.hash) << frameMs << " ms frames";
        EndAndClose();
        CloseSprFile();
    }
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
}

} // namespace
