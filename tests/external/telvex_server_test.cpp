// The control server as an outside program meets it: a test client on
// 127.0.0.1 and a server on a port the system chose, polled on the test's
// thread. The poll's clock is the frame time the test sets.
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "external/external.h"
#include "external/telvex_buttons.h"
#include "support/message_capture.h"
#include "telvex_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kTiny = 3, kVer = 2, kState = 5, kMsgOut = 11;

class TelvexServer : public ::testing::Test {
public:
    MessageCapture messages;
    int port = 0;
    // Whether any of the server's own lines would have been copied to the
    // clients (they never must be).
    static inline bool lineCopied = false;

    void SetUp() override {
        Timing = FrameTiming{};
        Timing.frameTime = 100000;
        FormatVersionText();
        Config.gameAdmin[0] = 0;
        std::strcpy(Config.gameIp, "auto");
        SetTelvexPortText("0");
        ASSERT_TRUE(TelvexOpen());
        port = TelvexPort();
        ASSERT_GT(port, 0);
        TelvexClient::poll = [] { TelvexPoll(); };
        lineCopied = false;
        Ui.message = [](const char* text, int) {
            current->lines.push_back(text);
            lineCopied = lineCopied || TelvexActive();
        };
    }
    void TearDown() override {
        TelvexShutdown();
        TelvexClient::poll = nullptr;
        Config.gameAdmin[0] = 0;
        TimeScale = 1.0f;
        EXPECT_FALSE(lineCopied);
    }

    static inline MessageCapture* current = nullptr;
    TelvexServer() { current = &messages; }

    // A TCP client that has sent its init packet and been admitted.
    void Admit(TelvexClient& c, InitFields f = InitFields()) {
        ASSERT_TRUE(c.ConnectTcp(port));
        c.Send(MakeInit(f));
        c.Drain(3);
    }
    void Advance(uint32_t ms) { Timing.frameTime += ms; }
};

// A TCP client asks for the version with its init packet and pings; a UDP
// client is answered on its own port; the status line counts both.
TEST_F(TelvexServer, AdmitsClientsAndAnswersVersionAndPing) {
    TelvexClient tcp;
    ASSERT_TRUE(tcp.ConnectTcp(port));
    tcp.Send(MakeInit(InitFields().ReqI(1)));
    Packet p;
    ASSERT_TRUE(tcp.NextOfType(kVer, &p));
    EXPECT_EQ(p.size(), 20u);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(U16At(p, 18), 4);
    EXPECT_FALSE(TextAt(p, 4, 8).empty());
    EXPECT_TRUE(messages.Has("Telvex - TCP : Tester"));

    tcp.Send(MakePacket(4, kTiny, 9, 3));
    ASSERT_TRUE(tcp.NextOfType(kTiny, &p));
    EXPECT_EQ(p, (Packet{4, kTiny, 9, 4}));

    TelvexClient udp;
    ASSERT_TRUE(udp.OpenUdp(port));
    udp.Send(MakeInit(InitFields().ReqI(2).UdpPort(uint16_t(udp.UdpPort())).Name("Gauges")));
    ASSERT_TRUE(udp.NextOfType(kVer, &p));
    EXPECT_EQ(p[2], 2);
    EXPECT_TRUE(messages.Has("Telvex - UDP : Gauges (port " + std::to_string(udp.UdpPort()) + ")"));

    TelvexStatusLine();
    EXPECT_TRUE(messages.Has("Telvex : port 0 - 1 UDP and 1 TCP"));
}

// Each rule a client can break: what the server says, and whether it closes
// the client.
TEST_F(TelvexServer, RulesCloseOrRefuseAsTheProtocolSays) {
    struct Rule {
        const char* what;
        std::function<void(TelvexServer&, TelvexClient&)> act;
        const char* message;
        bool closed;
    };
    const Rule rules[] = {
        {"nothing for 5 s",
         [](TelvexServer& t, TelvexClient& c) {
             ASSERT_TRUE(c.ConnectTcp(t.port));
             c.Drain(2);
             t.Advance(5000);
             EXPECT_FALSE(c.ClosedByServer(2)) << "5000 ms is still in time";
             t.Advance(1);
         },
         "Telvex - TCP : did not receive TelvexInit packet", true},
        {"a packet before the init",
         [](TelvexServer& t, TelvexClient& c) {
             ASSERT_TRUE(c.ConnectTcp(t.port));
             c.Send(MakePacket(4, kTiny, 1, 3));
         },
         "Telvex : packet received before VXI packet", true},
        {"the wrong password",
         [](TelvexServer& t, TelvexClient& c) {
             std::strcpy(Config.gameAdmin, "secret");
             t.Admit(c, InitFields().Password("Secret"));
         },
         "Telvex : password does not match your multiplayer admin password", true},
        {"a name without its zero",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c, InitFields().Name("SixteenCharsLong"));
         },
         "Telvex : guest name must end with zero", true},
        {"a size not of whole words",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c);
             c.Send(Packet{6, kTiny, 1, 3, 0, 0});
             // The stream stays in step: the next ping is answered.
             c.Send(MakePacket(4, kTiny, 8, 3));
             Packet p;
             EXPECT_TRUE(c.NextOfType(kTiny, &p));
         },
         "Telvex : received a packet with invalid size", false},
        {"a size its type does not have",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c);
             c.Send(MakePacket(8, kTiny, 1, 3));
         },
         "VX_TINY - wrong size", false},
        {"a ping without a request id",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c);
             c.Send(MakePacket(4, kTiny, 0, 3));
             for (const Packet& p : c.Drain(5)) EXPECT_NE(p[1], kTiny) << "no reply";
         },
         "Telvex : TINY_PING with no ReqI - Tester", false},
        {"a second init",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c);
             c.Send(MakeInit(InitFields().Name("Other")));
             c.Drain(3);
             c.Send(MakePacket(4, kTiny, 0, 3)); // the name is still the first one
         },
         "Telvex - TCP : already received VXI", false},
        {"silence after the keep-alive",
         [](TelvexServer& t, TelvexClient& c) {
             t.Admit(c);
             t.Advance(30000);
             Packet p;
             ASSERT_TRUE(c.NextOfType(kTiny, &p));
             EXPECT_EQ(p, (Packet{4, kTiny, 0, 0}));
             t.Advance(40000);
             EXPECT_FALSE(c.ClosedByServer(2)) << "70000 ms is still in time";
             t.Advance(1);
         },
         "Telvex timeout : Tester", true},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.what);
        messages.lines.clear();
        TelvexClient client;
        rule.act(*this, client);
        if (rule.closed) {
            EXPECT_TRUE(client.ClosedByServer());
        } else {
            EXPECT_FALSE(client.ClosedByServer(5));
        }
        EXPECT_TRUE(messages.Has(rule.message));
        if (std::string(rule.what) == "a second init") {
            EXPECT_TRUE(messages.Has("TINY_PING with no ReqI - Tester"));
        }
        Config.gameAdmin[0] = 0;
    }
}

// Eight clients are served; the ninth connection is closed at once.
TEST_F(TelvexServer, TheNinthClientFindsNoSlot) {
    std::unique_ptr<TelvexClient> clients[8];
    for (auto& c : clients) {
        c = std::make_unique<TelvexClient>();
        Admit(*c);
    }
    TelvexClient ninth;
    ASSERT_TRUE(ninth.ConnectTcp(port));
    EXPECT_TRUE(ninth.ClosedByServer());
    EXPECT_TRUE(messages.Has("Telvex - TCP : no slots available"));
    TelvexStatusLine();
    EXPECT_TRUE(messages.Has("Telvex : port 0 - 8 TCP"));
}

// A state goes out on the first poll after it stopped changing; one that
// changes on every poll is not sent.
TEST_F(TelvexServer, TheStateGoesOutOnceSteady) {
    TelvexClient c;
    Admit(c);
    c.Drain(3);
    auto states = [&] {
        int n = 0;
        for (const Packet& p : c.Drain(0)) n += p[1] == kState;
        return n;
    };
    TimeScale = 2.0f;
    TelvexPoll();
    EXPECT_EQ(states(), 0);
    for (float speed : {1.0f, 0.5f, 0.25f}) {
        TimeScale = speed;
        TelvexPoll();
    }
    EXPECT_EQ(states(), 0) << "changing on every poll";
    TelvexPoll();
    Packet p;
    ASSERT_TRUE(c.NextOfType(kState, &p, 5));
    EXPECT_EQ(p.size(), 28u);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(F32At(p, 4), 0.25f);
    TelvexPoll();
    EXPECT_EQ(states(), 0) << "sent once";
}

// Requests that cannot be carried out are answered with their codes at once.
TEST_F(TelvexServer, ReplayAndScreenshotRequestsAnswerTheirRefusals) {
    TelvexClient c;
    Admit(c);
    auto answer = [&](Packet request) {
        c.Send(request);
        Packet p;
        return c.NextOfType(request[1], &p) ? int(p[3]) : -1;
    };
    Packet leaving = MakePacket(80, 48, 1);
    std::memcpy(leaving.data() + 16, "../cfg", 6);
    Packet nothingPlaying = MakePacket(80, 48, 2);
    Packet badShot = MakePacket(40, 49, 3);
    badShot[5] = 1;
    EXPECT_EQ(answer(leaving), 5) << "a name out of the replay folder";
    EXPECT_EQ(answer(nothingPlaying), 4) << "no replay plays";
    EXPECT_EQ(answer(badShot), 2) << "bytes 4..7 not zero";
}

// A client stops the game clock and steps it by whole race steps.
TEST_F(TelvexServer, AClientStopsAndStepsTheClock) {
    TelvexClient c;
    Admit(c);
    auto small = [&](int subtype, uint32_t value) {
        Packet p = MakePacket(8, 4, 0, subtype);
        for (int i = 0; i < 4; ++i) p[size_t(4 + i)] = uint8_t(value >> (8 * i));
        c.Send(p);
        c.Drain(3);
    };
    Timing.clock = 5000;
    small(5, 3);
    EXPECT_EQ(Timing.clock, 5000u) << "not stopped: no steps";
    small(4, 1);
    EXPECT_TRUE(TelvexTimeStopped());
    small(5, 3);
    EXPECT_EQ(Timing.clock, 5030u);
    small(5, 0xFFFFFFFF); // ten seconds at most, not a wrapped clock
    EXPECT_EQ(Timing.clock, 15030u);
    small(4, 0);
    EXPECT_FALSE(TelvexTimeStopped());
}

// Message copies: colour codes go unless the client keeps them (the text
// start moves with them); a prefix line reaches only its prefix's client.
TEST_F(TelvexServer, MessageCopiesKeepOrDropColoursAndFollowPrefixes) {
    TelvexClient plain, colours;
    Admit(plain);
    Admit(colours, InitFields().Flags(8).Prefix('!').Name("Colours"));
    plain.Drain(3);
    colours.Drain(3);
    const char* line = "^7Ann ^7: ^8hello";
    TelvexSendMessageOut(3, 5, 1, 12, line);
    Packet p;
    ASSERT_TRUE(plain.NextOfType(kMsgOut, &p));
    EXPECT_EQ(p.size(), 136u);
    EXPECT_EQ(p[4], 3);
    EXPECT_EQ(p[5], 5);
    EXPECT_EQ(p[6], 1);
    std::string text = TextAt(p, 8, 128);
    EXPECT_EQ(text.substr(p[7]), "hello") << text;
    ASSERT_TRUE(colours.NextOfType(kMsgOut, &p));
    EXPECT_EQ(TextAt(p, 8, 128), line);
    EXPECT_EQ(p[7], 12);

    TelvexSendMessageOut(3, 5, 2, 12, "^7Ann ^7: ^8!lap");
    EXPECT_TRUE(colours.NextOfType(kMsgOut, &p));
    for (const Packet& q : plain.Drain(5)) EXPECT_NE(q[1], kMsgOut);
}

// A local program's buttons are stored here; a text of the full 240 bytes
// without a zero gets four zeros added and the button stays stored.
TEST_F(TelvexServer, LocalButtonsAreStoredWhateverTheirTextLength) {
    TelvexClient c;
    Admit(c, InitFields().Flags(4));
    Packet button = MakePacket(252, 45, 1, 255);
    button[4] = 7;                // click id
    button[6] = 8;                // clickable
    button[8] = button[9] = 10;   // left, top
    button[10] = button[11] = 20; // width, height
    std::memset(button.data() + 12, 'x', 240);
    c.Send(button);
    c.Drain(3);
    const TelvexButton& b = TelvexButtons[256 + 7];
    ASSERT_TRUE(b.Used());
    EXPECT_EQ(b.text.size(), 244u);
    EXPECT_EQ(b.text.substr(240), std::string(4, '\0'));
    EXPECT_EQ(b.head[5] & 15, 8) << "slot 0, local";
    EXPECT_TRUE(TelvexButtonSummary() & 2);

    struct Refusal {
        int clickId, width, reqI;
        const char* message;
    } refusals[] = {
        {240, 20, 1, "VX_BTN - invalid ClickID"},
        {9, 0, 1, "VX_BTN - invalid dimensions"},
        {9, 20, 0, "Telvex : VX_BTN with no ReqI - Tester"},
    };
    for (const Refusal& r : refusals) {
        Packet q = MakePacket(12, 45, r.reqI, 255);
        q[4] = uint8_t(r.clickId);
        q[10] = q[11] = uint8_t(r.width);
        c.Send(q);
        c.Drain(3);
        EXPECT_TRUE(messages.Has(r.message)) << r.message;
    }
    EXPECT_FALSE(TelvexButtons[256 + 9].Used());
    // The client goes, and its buttons with it.
    c.Send(MakePacket(4, kTiny, 0, 2));
    EXPECT_TRUE(c.ClosedByServer());
    EXPECT_FALSE(TelvexButtons[256 + 7].Used());
}

} // namespace
