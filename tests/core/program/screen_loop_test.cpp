// The main loop ends when an exit request has unwound every open screen.
#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "core/program/main_loop.h"
#include "core/program/window.h"
#include "screens/screens.h"
#include "support/fake_clock.h"
#include "ui/ui_fixture.h"

#include <vector>

namespace {

int TornDown = 0;

// A screen that follows the frame protocol.
Screen* ProtocolFrame(Screen* screen) {
    if (!screen->alive) {
        TornDown += 1;
        return nullptr;
    }
    RunScreenChild(screen);
    ScreenPoll(screen);
    return screen;
}

class ScreenLoop : public UiTest {
protected:
    Screen root, child;
    void SetUp() override {
        UiTest::SetUp();
        InitScreen(&root, nullptr, ProtocolFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        ShowScreen(&root);
    }
    // The exit request would otherwise stop the key handling of later tests.
    void TearDown() override { Input = InputState{}; }
    void Open(Screen* parent, Screen* s) {
        InitScreen(s, parent, ProtocolFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        SetScreenChild(parent, s);
        ShowScreen(s);
    }
};

TEST_F(ScreenLoop, AnExitRequestUnwindsFromTheInnermostScreenAndEndsTheLoop) {
    Open(&root, &child);
    RequestExit(0);
    WindowWidth = WindowHeight = 0; // nothing to draw into
    FakeClock clock;
    Config = ConfigSettings{};
    LoopRequests = MainLoopRequests{};
    ResetMainLoop(clock);
    RunMainLoop(clock, &root);
    EXPECT_TRUE(LoopRequests.quit);
    EXPECT_EQ(root.alive, 0);
    EXPECT_EQ(child.alive, 0);
    EXPECT_EQ(Input.screen, nullptr);
}

// The entry screen can close as soon as its child (a race view whose race
// has ended) has closed, before the child's next frame tears it down: the
// entry's last frame still tears the child down, and a child still open is
// closed and torn down the same way.
TEST_F(ScreenLoop, TheEntryScreenTearsItsChildDownWhenItClosesFirst) {
    for (bool childClosed : {true, false}) {
        ResetScreens();
        // A returning user who loads no track at start goes from the intro
        // to the entry screen.
        // Without graphics the entry ends the program without the credits.
        Config.welcomeZ = 0;
        Config.editorOptions = 4;
        StartMode.graphics = false;
        Screen* root = IntroScreen();
        for (int frame = 0; frame < 10 && root && !EntryScreen(); ++frame) root = root->frame(root);
        Screen* entry = EntryScreen();
        ASSERT_NE(entry, nullptr);
        Open(entry, &child);
        if (childClosed) {
            CloseScreen(&child);
            ASSERT_EQ(Input.screen, entry);
        }
        Screen* parent = entry->parent; // the intro, which ends the program
        CloseScreen(entry);
        TornDown = 0;
        EXPECT_EQ(entry->frame(entry), nullptr);
        EXPECT_EQ(TornDown, 1) << (childClosed ? "closed child" : "open child");
        EXPECT_EQ(entry->child, nullptr);
        EXPECT_EQ(child.alive, 0);
        // The keys go back to the entry's parent.
        EXPECT_EQ(Input.screen, parent);
    }
    ResetScreens();
    StartMode = StartModeState{};
}

} // namespace
