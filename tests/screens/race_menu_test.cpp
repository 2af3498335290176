// The in-race menu by its mode: over a live race, over a replay shown within
// the game, and over a single-player or multiplayer replay opened from the
// replay list; and the test drive refused over a replay without a real
// driver.
#include "screens/race_front.h"

#include "core/base/game_state.h"
#include "core/base/ui_hooks.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "ui/screen.h"
#include "ui/ui_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* shown = nullptr;

class RaceMenu : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        StartMode.graphics = 1;
        ResetGameState();
        ResetRaceControl();
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        race = InitRace();
        race->playerCount = 1;
        race->step = 500;
        race->qualifyingMinutes = 10;
        RaceControl.kind = SessionRace;
        GameMode = GameReplay;
        CurrentGame = &game;
        shown = &messages;
        Ui.message = [](const char* text, int) { shown->push_back(text); };
    }
    void TearDown() override {
        if (menu && menu->alive) {
            CloseScreen(menu);
            Frame();
        }
        Ui.message = nullptr;
        shown = nullptr;
        CurrentGame = nullptr;
        FreeRace(race);
        ResetRaceControl();
        ResetGameState();
    }
    void Open(int mode) {
        menu = CreateRaceMenu(&parent, mode);
        parent.child = menu;
        Frame();
    }
    void Frame() {
        ButtonsResetInput();
        menu->frame(menu);
    }
    static const ButtonRecord* Find(const char* text) {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.type != LabelBox && r.text.p && std::strcmp(r.text.Text(), text) == 0) return &r;
        }
        return nullptr;
    }
    std::string Rows() {
        std::string rows;
        for (const char* text :
             {"Escape Menu", "Replay Menu (in-game)", "Replay Menu (loaded)", "Replay",
              "Output lap data", "Test drive", "Restart", "Qualify", "Resume"})
            if (Find(text)) rows += std::string(rows.empty() ? "" : ", ") + text;
        return rows;
    }

    RaceRecord* race = nullptr;
    GameSession game;
    Screen parent;
    Screen* menu = nullptr;
    std::vector<std::string> messages;
};

TEST_F(RaceMenu, EachModeOffersItsRows) {
    struct Case {
        int mode;
        const char* rows;
    };
    const Case cases[] = {
        {1, "Replay Menu (in-game), Replay, Output lap data, Restart, Qualify, Resume"},
        {2, "Replay Menu (loaded), Replay, Output lap data, Test drive, Resume"},
        {3, "Replay Menu (loaded), Replay, Resume"},
    };
    for (const Case& c : cases) {
        Open(c.mode);
        EXPECT_EQ(Rows(), c.rows) << "mode " << c.mode;
        CloseScreen(menu);
        Frame();
    }
}

TEST_F(RaceMenu, AReplayWithoutARealDriverCannotBeTestDriven) {
    race->slots[0].info.type = PlayerLocalAi;
    Open(2);
    const ButtonRecord* testDrive = Find("Test drive");
    ASSERT_NE(testDrive, nullptr);
    testDrive->callback(testDrive->context, 1, testDrive->value.i);
    Frame(); // closed: the choice is carried out
    EXPECT_EQ(game.testDrive, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Can't test drive - no real driver in replay"});
}

TEST_F(RaceMenu, EndRaceOverAMultiplayerReplayEndsItWithoutAVote) {
    // The watcher has no driver and does not host: a vote would be refused.
    RaceView.multiplayerReplayPlayback = 1;
    Open(3);
    const ButtonRecord* end = Find("end race");
    ASSERT_NE(end, nullptr);
    end->callback(end->context, 1, end->value.i);
    Frame();
    EXPECT_EQ(game.alive, 0);
    EXPECT_EQ(GameMode, GameNone);
    EXPECT_TRUE(messages.empty());
}

// A race action chosen while a guest connects waits under its word, not
// clickable, and is carried out once the guest is in; the options do not
// wait.
TEST_F(RaceMenu, AnActionWaitsForAConnectingGuest) {
    static bool connecting;
    connecting = true;
    const RaceNetServices saved = RaceNet;
    RaceNet.guestConnecting = [] { return connecting; };
    Open(1);
    const ButtonRecord* restart = Find("Restart");
    ASSERT_NE(restart, nullptr);
    restart->callback(restart->context, 1, restart->value.i);
    Frame();
    ASSERT_TRUE(menu->alive);
    const ButtonRecord* word = Find("restart");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->callback, nullptr);
    EXPECT_EQ(Rows(), "Replay Menu (in-game)");
    connecting = false;
    Frame();
    EXPECT_FALSE(menu->alive);
    Frame(); // closed: the restart is asked for
    RaceNet = saved;
}

} // namespace
