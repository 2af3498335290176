// The main loop ends when an exit request has unwound every open screen.
#include "core/base/config.h"
#include "core/program/main_loop.h"
#include "core/program/window.h"
#include "support/fake_clock.h"
#include "ui/ui_fixture.h"

#include <vector>

namespace {

// A screen that follows the frame protocol.
Screen* ProtocolFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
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

} // namespace
