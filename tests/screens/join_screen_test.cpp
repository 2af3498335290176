// The join screen's form driven through its buttons as a click would: the
// checks before a join starts, the failures that bring the form back with
// their box, and the queue's cancel button. The multiplayer menu that opens
// it: leaving while connect threads run, and the window while connecting.
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/text.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "platform/time.h"
#include "ui/dialogs.h"
#include "ui/ui_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class JoinForm : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        BoundedCopy(Config.gameIp, "127.0.0.1", sizeof Config.gameIp);
        BoundedCopy(Config.gamePort, "0", sizeof Config.gamePort);
        Config.serverPass[0] = 0;
        MessageDialog = MessageBoxDialog{}; // no box left open by an earlier test
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        join = CreateJoinScreen(&parent, false);
        ASSERT_NE(join, nullptr);
        parent.child = join;
    }
    void TearDown() override {
        if (GuestJoinRunning()) GuestJoinCancel("");
        if (join->child) CloseScreen(join->child);
        CloseScreen(join);
        Frame();
        GuestJoin = GuestJoinRecord{};
        StopNetwork();
    }
    void Frame() {
        ButtonsResetInput();
        join->frame(join);
    }
    std::vector<const ButtonRecord*> Find(const char* text) {
        std::vector<const ButtonRecord*> found;
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            // Choice buttons carry a text number in place of a text.
            bool hasText = uintptr_t(r.text.p) >= 65536;
            if (r.callback && hasText && std::strcmp(r.text.Text(), text) == 0) found.push_back(&r);
        }
        return found;
    }
    bool Click(const char* text) {
        Frame();
        std::vector<const ButtonRecord*> found = Find(text);
        if (found.empty()) return false;
        found[0]->callback(found[0]->context, 0, found[0]->value.i);
        return true;
    }
    // The join steps (the session's part of a frame) and the screen shows
    // it, until a box is open or the join ended; gives the box's text and
    // closes it.
    std::string BoxAfterJoin() {
        for (int i = 0; i < 5000 && !join->child; ++i) {
            if (GuestJoinRunning()) GuestJoinFrame();
            Frame();
            if (!GuestJoinRunning() && !join->child && GuestJoin.failureKind == 0) break;
            platform::SleepMs(1);
        }
        if (!join->child) return "";
        std::string text = MessageDialog.line1;
        CloseScreen(join->child);
        RunScreenChild(join);
        return text;
    }
    Screen parent;
    Screen* join = nullptr;
};

// A port on 127.0.0.1 that nobody listens on now.
std::string ClosedPort() {
    platform::OpenStep step;
    platform::SocketHandle probe = platform::TcpListen({0x7F000001u, 0}, 1, &step);
    platform::NetAddress a;
    platform::LocalAddress(probe, &a);
    platform::CloseSocket(probe);
    return std::to_string(a.port);
}

TEST_F(JoinForm, AJoinThatCannotStartOrConnectShowsWhyOverTheForm) {
    const std::string closed = ClosedPort();
    struct Case {
        int joinOn; ///< 0 local network, 1 internet
        const char* address;
        const char* port;
        const char* box;
    } cases[] = {
        {0, "80.1.2.3", "63392", "You must enter a valid local network IP address"},
        {0, "0.0.0.0", "63392", "You must enter a valid local network IP address"},
        {0, "10.0.0", "63392", "You must enter a valid local network IP address"},
        {1, "127.0.0.1", "63392", "Could not resolve address of master server"}, // none set
        {0, "127.0.0.1", closed.c_str(), "ClientConnect : connect failed"},
    };
    for (const Case& c : cases) {
        Config.addressName = c.joinOn;
        BoundedCopy(Config.serverIp, c.address, sizeof Config.serverIp);
        BoundedCopy(Config.serverPort, c.port, sizeof Config.serverPort);
        ASSERT_TRUE(Click("Join")) << c.address;
        EXPECT_EQ(BoxAfterJoin(), c.box) << c.address;
        // Back at the form, network stopped.
        EXPECT_EQ(GuestJoin.state, 0);
        EXPECT_FALSE(Transport.initialised);
        Frame();
        EXPECT_FALSE(Find("Join").empty()) << c.address;
    }
}

TEST_F(JoinForm, TheQueuesCancelButtonGoesBackToTheForm) {
    Config.addressName = 0;
    GuestJoin.state = 20;
    GuestJoin.queuePosition = 2;
    Frame();
    EXPECT_TRUE(Find("Join").empty());
    ASSERT_TRUE(Click("cancel"));
    EXPECT_EQ(GuestJoin.state, 0);
    Frame();
    EXPECT_EQ(join->child, nullptr); // no box: cancelling is no failure
    EXPECT_FALSE(Find("Join").empty());
    EXPECT_TRUE(Find("cancel").empty());
}

// The multiplayer menu over a bare parent.
class MultiplayerMenu : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        saved = Config;
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        menu = CreateMultiplayerScreen(&parent);
        ASSERT_NE(menu, nullptr);
        parent.child = menu;
    }
    void TearDown() override {
        for (ConnectSlot& slot : ConnectSlots) slot.state = 0;
        if (menu->alive) CloseScreen(menu);
        Frame();
        Config = saved;
        LoopRequests = MainLoopRequests{};
        Timing = FrameTiming{};
    }
    void Frame() {
        ButtonsResetInput();
        menu->frame(menu);
    }
    std::string Title() {
        return Buttons.count > 0 && uintptr_t(Buttons.records[0].text.p) >= 65536
                   ? Buttons.records[0].text.Text()
                   : "";
    }
    bool Click(const char* text) {
        Frame();
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.callback && uintptr_t(r.text.p) >= 65536 &&
                std::strcmp(r.text.Text(), text) == 0) {
                r.callback(r.context, 0, r.value.i);
                return true;
            }
        }
        return false;
    }
    ConfigSettings saved;
    Screen parent;
    Screen* menu = nullptr;
};

// Leaving waits for the connect threads still running (here a running and an
// abandoned one), saying how many, and closes once they have ended.
TEST_F(MultiplayerMenu, LeavingWaitsForTheConnectThreads) {
    ConnectSlots[2].state = 1;
    ConnectSlots[5].state = 2;
    menu->key(menu, 27);
    Frame();
    EXPECT_TRUE(menu->alive);
    EXPECT_EQ(Title(), "Closing 2 connects");
    ConnectSlots[2].state = 0;
    Frame();
    EXPECT_EQ(Title(), "Closing 1 connect");
    ConnectSlots[5].state = 0;
    Frame();
    EXPECT_FALSE(menu->alive);
}

// "Window while connecting" on a full-screen program: the join screen opens in
// a window, and the menu asks for the full-screen mode again when it shows.
// Off, or already in a window, nothing switches.
TEST_F(MultiplayerMenu, TheWindowWhileConnectingReturnsToFullScreen) {
    struct Case {
        int windowedLink, startWindowed;
        bool switches;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
    StartMode.graphics = true;
    Config.fullScreenModeIndex = 3;
    for (const Case& c : cases) {
        Config.windowedLink = c.windowedLink;
        Config.startWindowed = c.startWindowed;
        Timing.toWindowRequest = false;
        LoopRequests.fullScreenMode = -1;
        ASSERT_TRUE(Click(UiTexts[TX_3a_joingame]));
        ASSERT_NE(menu->child, nullptr);
        EXPECT_EQ(Timing.toWindowRequest, c.switches) << c.windowedLink << c.startWindowed;
        Config.startWindowed = 1; // the main loop went to a window, or was in one
        Frame();
        EXPECT_EQ(LoopRequests.fullScreenMode, -1); // not while the join screen is open
        CloseScreen(menu->child);
        Frame();
        EXPECT_EQ(menu->child, nullptr);
        EXPECT_EQ(LoopRequests.fullScreenMode, c.switches ? 3 : -1)
            << c.windowedLink << c.startWindowed;
    }
}

} // namespace
