#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/program/command_line.h"
#include "core/program/hand_over.h"
#include "core/program/main_loop.h"
#include "external/external.h"
#include "net/net.h"
#include "platform/instance_link.h"
#include "platform/sockets.h"
#include "race/race.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "ui/screen.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

class MainLoopTest : public ::testing::Test {
protected:
    FakeClock clock;

    void SetUp() override {
        Config = ConfigSettings{};
        Timing = FrameTiming{};
        LoopRequests = MainLoopRequests{};
        GameMode = GameLive;
        TimeScale = 1.0f;
        StartMode = StartModeState{};
        FillClockAdjustPeriods();
        clock.now = 100000;
        ResetMainLoop(clock);
    }

    // One frame's timing after the frame's own work took workMs.
    int Step(uint32_t workMs) {
        clock.now += workMs;
        clock.sleeps.clear();
        FrameTimingStep(clock);
        return Timing.gameMs;
    }
};

TEST_F(MainLoopTest, LimiterSleepsToTheMinimumFrameTime) {
    Config.gameLimitFps = 1;
    Config.minFrameTime = 10;
    Step(3);
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{7});
    EXPECT_EQ(Timing.realMs, 10);
    Step(12);
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{1}); // "Min Sleep"
}

TEST_F(MainLoopTest, MenusRunAtTheMenuFrameTimeEvenWithoutALimit) {
    GameMode = GameNone;
    Config.gameLimitFps = 0;
    Step(0);
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{25});
    GameMode = GameLive;
    RaceView.noCarInView = true;
    Step(5);
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{20});
    RaceView.noCarInView = false;
    Step(5);
    EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{1});
}

TEST_F(MainLoopTest, SlowTimeScaleCarriesTheFraction) {
    TimeScale = 0.5f;
    std::vector<int> steps;
    for (int i = 0; i < 4; ++i) steps.push_back(Step(14)); // 14 + 1 ms sleep
    EXPECT_EQ(steps, (std::vector<int>{8, 7, 8, 7}));
}

TEST_F(MainLoopTest, ClockAdjustPeriods) {
    EXPECT_EQ(ClockAdjustPeriods[1], 5000u);
    EXPECT_EQ(ClockAdjustPeriods[3], 1667u);
    EXPECT_EQ(ClockAdjustPeriods[16], 312u); // 312.5, the tie goes to even
    EXPECT_EQ(ClockAdjustPeriods[50], 100u);
}

TEST_F(MainLoopTest, ClockAdjustmentAddsOneMillisecondPerPeriod) {
    clock.now = 0;
    ResetMainLoop(clock);
    Timing.clockAdjust = 1;
    int total = 0;
    for (int i = 0; i < 20; ++i) total += Step(999); // frames of 1000 ms, 20 s in all
    // Crossings of 5000, 10000, 15000 and 20000 ms.
    EXPECT_EQ(total, 20000 + 4);

    Timing.clockAdjust = -50;
    for (int i = 0; i < 50; ++i) EXPECT_GE(Step(0), 0);
}

TEST_F(MainLoopTest, AStallResetsAFastTimeScale) {
    TimeScale = 4.0f;
    EXPECT_EQ(Step(2999), 3000);
    EXPECT_EQ(TimeScale, 1.0f);
}

TEST_F(MainLoopTest, ReplayCheckAdvancesOneSecondPerFrame) {
    StartMode.mode = kStartReplayCheck;
    TimeScale = 2.0f;
    EXPECT_EQ(Step(0), 2000);
    EXPECT_EQ(Step(500), 2000);
}

TEST_F(MainLoopTest, NetworkTimeStopHoldsTheClock) {
    uint32_t before = Timing.clock;
    NetTimeStop = true;
    EXPECT_EQ(Step(20), 0);
    NetTimeStop = false;
    EXPECT_EQ(Timing.clock, before);
}

int framesRun = 0;
float lodSeen = 0; // the factor the last frame's screen saw
Screen* CountingFrame(Screen* s) {
    ++framesRun;
    return s;
}
Screen* EndingFrame(Screen*) {
    ++framesRun;
    return nullptr;
}

TEST_F(MainLoopTest, IdleMenusRedrawOncePer2500Milliseconds) {
    GameMode = GameNone;
    Screen screen;
    screen.frame = CountingFrame;
    framesRun = 0;
    Screen* s = &screen;
    for (int i = 0; i < 420; ++i) s = RunFrame(clock, s); // 420 x 25 ms = 10.5 s
    // The first paint at 25 ms, then once more than 2500 ms have passed: 2550,
    // 5075, 7600 and 10125 ms.
    EXPECT_EQ(framesRun, 5);

    framesRun = 0;
    RedrawFlag = true; // a window message
    RunFrame(clock, s);
    EXPECT_EQ(framesRun, 1);
    RunFrame(clock, s);
    EXPECT_EQ(framesRun, 1);

    GameMode = GameLive; // a running game always steps
    framesRun = 0;
    for (int i = 0; i < 10; ++i) RunFrame(clock, s);
    EXPECT_EQ(framesRun, 10);
}

// While the loader builds a world's meshes (its last stage) a menu frame is
// never idle: loading goes on at full pace without input.
TEST_F(MainLoopTest, AWorldBuildingItsMeshesKeepsTheFramesRunning) {
    GameMode = GameNone;
    TrackWorld* world = NewWorld();
    world->stage = 16;
    CurrentWorld = world;
    Screen screen;
    screen.frame = CountingFrame;
    framesRun = 0;
    Screen* s = &screen;
    for (int i = 0; i < 10; ++i) s = RunFrame(clock, s);
    EXPECT_EQ(framesRun, 10);
    world->stage = 0;
    framesRun = 0;
    for (int i = 0; i < 10; ++i) s = RunFrame(clock, s);
    EXPECT_LE(framesRun, 1);
    CurrentWorld = nullptr;
    DeleteWorld(world);
}

// An outside program's packet makes the idle menu run its frame, which
// serves the control server, at once rather than at the next redraw.
TEST_F(MainLoopTest, AnOutsideProgramsPacketWakesTheIdleMenu) {
    GameMode = GameNone;
    SetTelvexPortText("0");
    ASSERT_TRUE(TelvexOpen());
    Screen screen;
    screen.frame = [](Screen* s) {
        ++framesRun;
        TelvexPoll();
        return s;
    };
    Screen* s = &screen;
    for (int i = 0; i < 10; ++i) s = RunFrame(clock, s);
    framesRun = 0;
    for (int i = 0; i < 10; ++i) s = RunFrame(clock, s);
    EXPECT_EQ(framesRun, 0) << "idle";
    platform::SocketHandle client = platform::TcpConnect({0x7F000001, uint16_t(TelvexPort())});
    ASSERT_NE(client, platform::kNoSocket);
    s = RunFrame(clock, s);
    EXPECT_EQ(framesRun, 1) << "the connection waits";
    s = RunFrame(clock, s);
    EXPECT_EQ(framesRun, 1) << "taken: idle again";
    platform::CloseSocket(client);
    TelvexShutdown();
}

// Each drawn frame takes its level-of-detail factor from "Main LOD" anew.
TEST_F(MainLoopTest, EveryFrameSetsTheLevelOfDetailFactor) {
    struct Case {
        bool graphics;
        float mainLod, factor;
    } cases[] = {
        {true, 0.8f, 1024.0f / 1536.0f}, {true, 0.4f, 1024.0f / 768.0f}, {false, 0.8f, 1.0f}};
    Screen screen;
    screen.frame = [](Screen* s) {
        lodSeen = Config.lodFactor;
        return s;
    };
    for (const Case& c : cases) {
        StartMode.graphics = c.graphics;
        Config.mainLod = c.mainLod;
        Config.lodFactor = 5.0f;
        lodSeen = 0;
        RunFrame(clock, &screen);
        EXPECT_FLOAT_EQ(lodSeen, c.factor) << c.mainLod;
    }
}

TEST_F(MainLoopTest, AScreenReturningNullEndsTheLoop) {
    Screen screen;
    screen.frame = EndingFrame;
    framesRun = 0;
    RunMainLoop(clock, &screen);
    EXPECT_EQ(framesRun, 1);
    EXPECT_TRUE(LoopRequests.quit);
}

TEST_F(MainLoopTest, TheSeedStepsOncePerFrame) {
    Timing.seed = 0xFFFF;
    Screen screen;
    screen.frame = CountingFrame;
    RunFrame(clock, &screen);
    EXPECT_EQ(Timing.seed, (0xFFFF * 5 + 1) & 0xFFFF);
}

// A second copy hands a replay over while this copy only runs its loop: the
// loop answers it (accepted or not in the entry screen, never unanswered).
TEST_F(MainLoopTest, TheLoopAnswersAFileHandedOver) {
    TempDir dir;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(StartHandOverListener());
    GameMode = GameNone;
    HandOverKind = kHandOverNone;
    Screen screen;
    screen.frame = CountingFrame;
    std::atomic<int> reply{-2};
    std::thread second(
        [&] { reply = platform::InstanceLinkSend("data\\tvn.sock", kHandOverSpr, "race1", 3000); });
    Screen* s = &screen;
    for (int i = 0; i < 3000 && reply == -2; ++i) {
        s = RunFrame(clock, s);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    second.join();
    StopHandOverListener();
    EXPECT_TRUE(reply == kHandOverAccepted || reply == kHandOverNotNow) << reply;
    if (reply == kHandOverAccepted) {
        EXPECT_EQ(HandOverKind, kHandOverSpr);
        EXPECT_STREQ(HandOverName, "race1");
    }
    HandOverKind = kHandOverNone;
}

} // namespace
