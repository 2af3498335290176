// A multiplayer replay recorded by the program's own session hosting an
// online race, then played back in a game of its own: the state records
// give the race its connections, players and settings, and the recorded
// game and position packets reach the live handlers at their race steps.
#include "race/race_fixture.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet.h"
#include "net/mpr_replay.h"
#include "net/mpr_session.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_game.h"
#include "race/race_join.h"
#include "race/race_settings.h"
#include "race/replay_range.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"

#include "core/base/start_mode.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t PitStep = 600;
constexpr uint32_t PositionTag = 400;
constexpr float Moved = 3.0f; ///< m the position packet puts the computer's car aside

void HoldBrakes(uint32_t, uint16_t* w) {
    w[0] = 0x8000, w[1] = 0, w[2] = 65535, w[3] = 0;
}

class MprPlayback : public RaceSession {
protected:
    // The default data seen through a folder of this test's own, so the
    // replays it writes meet no other test's.
    void SetUp() override {
        RaceSession::SetUp();
        std::string data = fs::current_path().string() + "/data";
        folder = std::make_unique<TempDir>();
        folder->LinkDataExcept(data, {"mpr"});
        InstallSessionHandlers();
        NetSessionReset();
        LoadSkidPad();
        script = HoldBrakes;
        keptAutoSave = Config.mprAutoSave;
        Config.mprAutoSave = 1;
        SetDefaultPathTemplates();
    }
    void TearDown() override {
        RaceSession::TearDown();
        CloseSessionMpr();
        SessionGame = SessionGameHooks{};
        NetSessionReset();
        Config.mprAutoSave = keptAutoSave;
        folder.reset();
    }

    // A 68-byte position packet for player id at the car's place moved by
    // `Moved` m along x, heading along y.
    static void PositionAside(const Car& car, uint8_t id, uint32_t tag, uint8_t* out) {
        PacketWriter w(out, kPositionPacketSize);
        w.U16(tag & 0xFFFF);
        w.U8(id);
        w.Zeros(9);
        w.S32(car.position.x + int32_t(Moved * 65536));
        w.S32(car.position.y);
        w.S32(car.position.z);
        w.S16(32767), w.S16(0), w.S16(0); // right
        w.S16(0), w.S16(32767), w.S16(0); // forward
        w.F32(0.01f);
        w.U32(0);
        w.F32(0);
        w.U32(0);
        w.Zeros(kPositionPacketSize - w.Length());
    }

    // The own host session of one connection races the local driver (who
    // holds his brakes and pits at PitStep) and a computer driver; the
    // computer's car gets one position packet aside for PositionTag, which
    // arrives at step `arrives`. Returns the temporary replay's name after
    // the game ended at step `until`.
    void RecordRace(uint32_t until, uint32_t arrives = PositionTag - 20) {
        NetSessionReset();
        SetSessionOnline(Session, true, 50);
        std::strcpy(Session.conns[0].name, "Hosty");
        RaceRecord& race = NewRace("Karvel Pica", 3, 2);
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(MprRecording());
        RunUntil(arrives);
        uint8_t packet[kPositionPacketSize];
        const Car& ai = *race.slots[1].car;
        aiGrid = ai.position;
        PositionAside(ai, race.slots[1].info.id, PositionTag, packet);
        StashSessionPosition(PositionTag, packet);
        RunUntil(PitStep);
        ASSERT_TRUE(RequestEnterPits());
        RunUntil(until);
        liveSeed = race.seed;
        EndAndClose();
        FreeRace(CurrentRace);
        NetSessionReset();
    }

    // The replay opened and its game started as the replay view starts it.
    GameSession* Play(const char* name) {
        if (OpenSessionMpr(name) != 0) return nullptr;
        InitRace();
        if (ReadSessionMprState() != 0) return nullptr;
        return StartGame(nullptr, 2, 0);
    }

    static float Aside(const Car& car, const FixedVector& from) {
        return float(int64_t(car.position.x) - from.x) / 65536.0f;
    }

    std::unique_ptr<TempDir> folder;
    int keptAutoSave = 0;
    uint16_t liveSeed = 0;
    FixedVector aiGrid{};
};

TEST_F(MprPlayback, TheRecordedRacePlaysWithItsPacketsAtTheirStepsAndLoops) {
    RecordRace(1000);
    MprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ReadMprInfo(MprTempName, head, &error), 0) << error;
    EXPECT_EQ(head.playerCount, 2);
    EXPECT_EQ(head.length, 1000u); // the race's steps
    messages.clear();
    GameSession* game = Play(MprTempName);
    ASSERT_NE(game, nullptr);
    RaceRecord& race = *CurrentRace;
    // The recording host's connection, and this peer watching on its own.
    EXPECT_TRUE(Session.online && Session.replayPlayback && !Session.isHost);
    ASSERT_EQ(Session.connectionCount, 2);
    EXPECT_STREQ(Session.conns[0].name, "Hosty");
    EXPECT_EQ(Session.ownIndex, 1);
    EXPECT_EQ(RaceView.multiplayerReplayPlayback, 1);
    EXPECT_EQ(GameMode, GameLive);
    ASSERT_EQ(race.playerCount, 2);
    EXPECT_EQ(race.lengthCode, 3);
    EXPECT_EQ(race.slots[0].info.type, PlayerRemoteDriver);
    EXPECT_EQ(race.slots[1].info.type, PlayerRemoteAi);
    ASSERT_TRUE(race.slots[0].car && race.slots[1].car);
    EXPECT_EQ(game->ownCar, nullptr);

    // The host's start seed came as a game packet.
    RunUntil(PositionTag - 1);
    EXPECT_EQ(race.seed, liveSeed);
    EXPECT_LT(std::abs(Aside(*race.slots[1].car, aiGrid)), 0.2f);
    RunUntil(PositionTag + 1);
    EXPECT_NEAR(Aside(*race.slots[1].car, aiGrid), Moved, 0.2f);
    RunUntil(PitStep - 1);
    EXPECT_NE(race.slots[0].car, nullptr);
    RunUntil(PitStep + 100);
    EXPECT_EQ(race.slots[0].car, nullptr) << "the pits packet was not played";
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("pitted") != m.npos; }));

    // At its end the replay plays again from its start, cars and all.
    messages.clear();
    RunUntil(990);
    RunFrames(40);
    ASSERT_NE(CurrentGame, nullptr);
    EXPECT_LT(CurrentRace->step, 500u);
    EXPECT_TRUE(std::find(messages.begin(), messages.end(), "Replay restarted") != messages.end());
    EXPECT_NE(CurrentRace->slots[0].car, nullptr);
    EXPECT_TRUE(Session.replayPlayback);

    // The game's end leaves the session off line.
    EndAndClose();
    CloseSessionMpr();
    EXPECT_FALSE(Session.online || Session.replayPlayback);
    EXPECT_EQ(RaceView.multiplayerReplayPlayback, 0);
}

// Seeking in a multiplayer replay: forwards the steps run fast with their
// packets (the pit stop, the computer's car put aside), backwards the
// replay starts again and runs to the target; the pause ends as asked and
// the target keeps within the recording.
TEST_F(MprPlayback, SeekingRunsTheRecordedPacketsUpToTheTarget) {
    RecordRace(1000);
    GameSession* game = Play(MprTempName);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(PlayingReplayRange().length, 1000u);
    RunUntil(100);
    EXPECT_EQ(SeekReplay(PositionTag + 1, false), 0);
    EXPECT_EQ(game->waitOverlay, 1);
    for (int i = 0; i < 20 && game->seekActive; ++i) RunFrames(1);
    ASSERT_EQ(CurrentRace->step, PositionTag + 1);
    EXPECT_NEAR(Aside(*CurrentRace->slots[1].car, aiGrid), Moved, 0.2f);
    EXPECT_EQ(SeekReplay(PitStep + 100, false), 0);
    for (int i = 0; i < 20 && game->seekActive; ++i) RunFrames(1);
    ASSERT_EQ(CurrentRace->step, PitStep + 100);
    EXPECT_EQ(CurrentRace->slots[0].car, nullptr) << "the pits packet was not played";

    messages.clear();
    EXPECT_EQ(SeekReplay(PositionTag - 50, true), 0);
    EXPECT_TRUE(std::find(messages.begin(), messages.end(), "Replay restarted") != messages.end());
    for (int i = 0; i < 20 && game->seekActive; ++i) RunFrames(1);
    ASSERT_EQ(CurrentRace->step, PositionTag - 50);
    EXPECT_EQ(RaceControl.paused, 1);
    EXPECT_NE(CurrentRace->slots[0].car, nullptr); // before the pit stop again
    EXPECT_LT(std::abs(Aside(*CurrentRace->slots[1].car, aiGrid)), 0.2f);
    RunFrames(5);
    EXPECT_EQ(CurrentRace->step, PositionTag - 50); // paused

    // Beyond the end: the target is the last step.
    EXPECT_EQ(SeekReplay(50000, true), 0);
    EXPECT_EQ(game->seekTarget, 1000u);
    for (int i = 0; i < 20 && game->seekActive; ++i) RunFrames(1);
    EXPECT_EQ(game->seekActive, 0);
    EXPECT_GE(CurrentRace->step, 999u);
    EndAndClose();
    CloseSessionMpr();
    EXPECT_EQ(PlayingReplayRange().length, 0u);
}

// A position packet that arrives after its step (late over the network, as
// the live game still replays it) is recorded at its step all the same.
TEST_F(MprPlayback, APositionPacketArrivingLateIsStillRecordedAtItsStep) {
    RecordRace(700, PositionTag + 60);
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "Pos packet too late for MPR"),
              messages.end());
    ASSERT_NE(Play(MprTempName), nullptr);
    RunUntil(PositionTag - 1);
    EXPECT_LT(std::abs(Aside(*CurrentRace->slots[1].car, aiGrid)), 0.2f);
    RunUntil(PositionTag + 1);
    EXPECT_NEAR(Aside(*CurrentRace->slots[1].car, aiGrid), Moved, 0.2f);
    EndAndClose();
    CloseSessionMpr();
}

TEST_F(MprPlayback, AFileThatIsNotAReplayOrIsCutIsRefused) {
    EXPECT_EQ(OpenSessionMpr("missing"), 6);
    RecordRace(300);
    std::vector<uint8_t> d;
    ASSERT_TRUE(platform::ReadWholeFile("data\\mpr\\temp_mpr.mpr", d, 1u << 24));
    // Cut inside the state records.
    std::vector<uint8_t> cut(d.begin(), d.begin() + 3950);
    ASSERT_TRUE(platform::WriteWholeFile("data\\mpr\\cut.mpr", cut.data(), cut.size()));
    EXPECT_EQ(OpenSessionMpr("cut"), 8);
    EXPECT_FALSE(SessionMprPlaying());
    // A later format.
    d[8] = 15;
    ASSERT_TRUE(platform::WriteWholeFile("data\\mpr\\later.mpr", d.data(), d.size()));
    EXPECT_EQ(OpenSessionMpr("later"), 7);
    EXPECT_FALSE(Session.online);
}

// Key 2's prompt: the race recorded so far is kept under the typed name (a
// taken name gets _2) and the recording ends there; with none open the
// prompt's answer is that nothing was recorded.
TEST_F(MprPlayback, TheSavePromptKeepsTheRaceSoFarUnderItsName) {
    std::vector<uint8_t> other{1, 2, 3};
    platform::MakeDirectory("data\\mpr");
    ASSERT_TRUE(platform::WriteWholeFile("data\\mpr\\my race.mpr", other.data(), other.size()));
    NetSessionReset();
    SetSessionOnline(Session, true, 50);
    NewRace("Karvel Pica", 3, 2);
    ASSERT_NE(Start(), nullptr);
    RunUntil(500);
    messages.clear();
    ASSERT_TRUE(SaveSessionMprAs("my race"));
    EXPECT_FALSE(MprRecording());
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("my race_2") != m.npos; }));
    MprHead head;
    const char* error = nullptr;
    ASSERT_EQ(ReadMprInfo("my race_2", head, &error), 0) << error;
    EXPECT_EQ(head.length, 500u);
    EXPECT_EQ(head.playerCount, 2);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(platform::ReadWholeFile("data\\mpr\\my race.mpr", kept, 64));
    EXPECT_EQ(kept, other);
    RunUntil(600);
    EXPECT_FALSE(SaveSessionMprAs("again"));
    EndAndClose();
    FreeRace(CurrentRace);
}

} // namespace
