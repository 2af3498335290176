// Lines an outside program types through the control server run as the
// user's typed lines, with a remote line's rights: host settings change and
// show in the state packet; commands that reach files, programs or the
// function-key texts do nothing.
#include "../../external/telvex_client.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "core/program/commands.h"
#include "core/program/services.h"
#include "external/external.h"
#include "net/net.h"
#include "race/race.h"
#include "ui/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr int kState = 5, kMst = 13, kMsx = 39;

class TelvexCommands : public ::testing::Test {
protected:
    TelvexClient client;

    void SetUp() override {
        InstallServices();
        ResetUiTexts();
        Timing = FrameTiming{};
        Timing.frameTime = 100000;
        Commands = CommandState{};
        CommandClock = [] { return Timing.frameTime; };
        NetSessionReset();
        SetQualifyingMinutes(0);
        DefaultFKeyMessages(FKeyMessages);
        MessagesClear();
        SetTelvexPortText("0");
        ASSERT_TRUE(TelvexOpen());
        TelvexClient::poll = [] { TelvexPoll(); };
        ASSERT_TRUE(client.ConnectTcp(TelvexPort()));
        client.Send(MakeInit(InitFields()));
        client.Drain(3);
    }
    void TearDown() override {
        client.Close();
        TelvexShutdown();
        TelvexClient::poll = nullptr;
        SetQualifyingMinutes(0);
        NetSessionReset();
    }
    // The race setup's frame: the session's net frames apply what was queued.
    void LobbyFrames() {
        Timing.clock += 30;
        NetSessionLobbyFrame();
    }
    bool Shown(const std::string& text) const {
        for (int i = 0; i < Messages.count; ++i)
            if (std::string(Messages.current[i].text).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(TelvexCommands, AQualifyingTimeTypedThroughTheServerShowsInTheState) {
    client.Send(MakeText(kMst, 68, "/qual 90"));
    client.Drain(3);
    LobbyFrames();
    EXPECT_EQ(QualifyingMinutes(), 60) << "90 is more than an hour";
    TelvexPoll();
    Packet state;
    ASSERT_TRUE(client.NextOfType(kState, &state, 5));
    EXPECT_EQ(state[16], 60);
}

// What a remote line may not do, and the chat packet that is no command.
TEST_F(TelvexCommands, RemoteLinesKeepARemoteLinesRights) {
    const std::string fKeyText = FKeyMessages[8];
    client.Send(MakeText(kMst, 68, "/ctrlf 1 /qual 7"));
    client.Send(MakeText(kMsx, 100, "/qual 5"));
    client.Drain(3);
    LobbyFrames();
    EXPECT_EQ(FKeyMessages[8], fKeyText) << "no function-key text is planted";
    EXPECT_EQ(QualifyingMinutes(), 0);
    EXPECT_TRUE(Shown("VX_MSX - for commands use VX_MST"));
    // The same line as a command runs.
    client.Send(MakeText(kMst, 68, "/qual 5"));
    client.Drain(3);
    LobbyFrames();
    EXPECT_EQ(QualifyingMinutes(), 5);
}

} // namespace
