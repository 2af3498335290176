// The master server link against a fake master on loopback: the first
// request, the registration and its replies, what a registered host sends,
// the keep-alive, the drop and the reconnection on a test clock, and the
// guests the master announces with their tickets.

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "fake_master.h"
#include "net/bans.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net_fixture.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace {

// Reads a fixed text field: strnlen stops at the first zero or after n bytes, so an unterminated
// field gives n characters. It checks n but not the size of b, so the caller must know that at + n
// lies inside the message. For "TVN" and a zero in 4 bytes it gives "TVN".
std::string TextAt(const Bytes& b, size_t at, size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data() + at),
                       strnlen((const char*)b.data() + at, n));
}

// Runs the one request builder over four kinds. The byte ranges are shared: from byte 8 on, a host
// list request holds the version and the filter, while the other three kinds hold a 32-byte text
// there, so the checks branch on the kind.
TEST(MasterRequest, EachKindCarriesItsOwnFields) {
    struct Case {
        int kind;
        const char* text;
        bool dedicated;
        uint16_t gamePort;
    } cases[] = {{MasterListHosts, "", false, 0},
                 {MasterJoinByName, "Some Host", false, 0},
                 {MasterRegister, "My Host", true, 63392},
                 {MasterFindUser, "someone", false, 0}};
    for (const Case& c : cases) {
        MasterRequestData d;
        d.kind = c.kind;
        std::strcpy(d.text, c.text);
        std::strcpy(d.userName, "user");
        d.dedicated = c.dedicated;
        d.gamePort = c.gamePort;
        d.filter[0] = 0x11223344;
        uint8_t out[kMasterRequestSize + 8];
        // Filled with a value other than zero, so a byte written past the request shows up in the
        // 8 spare bytes, and a field the builder leaves out does not pass as a zero.
        std::memset(out, 0xEE, sizeof out);
        ASSERT_EQ(BuildMasterRequest(out, d), kMasterRequestSize);
        Bytes b(out, out + kMasterRequestSize);
        EXPECT_EQ(out[kMasterRequestSize], 0xEE) << "nothing past the request";
        EXPECT_EQ(TextAt(b, 0, 4), "TVN");
        EXPECT_EQ(b[4], 4);
        EXPECT_EQ(b[5], kProductCode);
        EXPECT_EQ(b[6], 0x80 | c.kind);
        EXPECT_EQ(TextAt(b, 40, 24), "user");
        // Only the registration row is dedicated, so it is the one row that expects 27 here and a
        // game port other than 0 at byte 72.
        EXPECT_EQ(b[64], c.dedicated ? 27 : 25);
        EXPECT_EQ(GetU16(b, 72), c.gamePort);
        EXPECT_EQ(GetU16(b, 74), kGameCode);
        if (c.kind == MasterListHosts) {
            EXPECT_EQ(b[8], kBuildNumber);
            EXPECT_EQ(b[10], kVersionLetter);
            EXPECT_EQ(GetU32(b, 12), 0x11223344u);
        } else {
            EXPECT_EQ(TextAt(b, 8, 32), c.text);
        }
    }
}

// Length and first byte decide the result. Four zero bytes register without an id, eight bytes add
// the id from byte 4 (9 here), and a dedicated host gets a failure for that same 8-byte reply.
// Three bytes are refused for their size.
TEST(MasterRequest, RegistrationRepliesGiveTheirResults) {
    struct Case {
        Bytes reply;
        bool dedicated;
        int result; ///< -1 registered
        uint32_t id;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, false, -1, 0, ""},
        {{1, 0, 0, 0}, false, MasterResultNameInUse, 0, "Host name is already in use"},
        {{7, 0, 0, 0}, false, MasterResultUnexpected, 0, "Unexpected reply"},
        {{0, 0, 0, 0, 9, 0, 0, 0}, false, -1, 9, ""},
        {{0, 0, 0, 0, 9, 0, 0, 0}, true, MasterResultUnexpected, 0, "Unexpected reply"},
        {{0, 0, 0}, false, MasterResultSize, 0, "Unexpected size packet"},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        char text[32] = {};
        int r = ReadRegistrationReply(c.reply.data(), int(c.reply.size()), c.dedicated, &id, text);
        EXPECT_EQ(r, c.result) << c.text;
        // The id must still be 0 after a refusal, also in the dedicated row whose reply carries a
        // 9.
        EXPECT_EQ(id, c.id);
        // Only positive results are looked up as messages; -1 stands for registered and has no
        // text to compare.
        if (r > 0) {
            EXPECT_STREQ(MasterResultMessage(r), c.text);
        }
    }
    // A text key of 32 bytes: the master's own words, never read past.
    Bytes key(32, 'k');
    // As long as the key and left uninitialised, so the length of 31 below shows that the reader
    // puts the terminator into the last byte itself: 32 bytes of 'k' come out as 31 characters and
    // a zero.
    char text[32];
    EXPECT_EQ(ReadRegistrationReply(key.data(), 32, false, nullptr, text), MasterResultText);
    EXPECT_EQ(std::strlen(text), 31u);
    EXPECT_STREQ(MasterErrorText(1), "Could not resolve address of master server");
    EXPECT_STREQ(MasterErrorText(3), "Could not connect to master server");
}

// Fixture of a hosting program linked to a fake master. Sockets and the connect thread run in real
// time, while the link's timers follow only the time passed to ServiceMasterLink, so minutes of
// silence take no waiting.
class MasterLinkTest : public NetTest {
protected:
    TempDir dir;
    FakeMaster master;
    uint16_t hostPort = 0;
    // The test clock given to ServiceMasterLink. A test that lets time pass adds the same amount
    // here and passes it as the elapsed time, since idle time is counted from the elapsed time and
    // the next attempt is compared with this clock.
    uint32_t now = 1000000;

    void SetUp() override {
        NetTest::SetUp();
        InitCrcTable();
        InstallJoinHandlers();
        ClearBans();
        MasterLinkReset();
        std::strcpy(Config.masterServer, "127.0.0.1");
        Config.masterPort = master.port;
        std::strcpy(Config.gameName, "Test Host");
        Config.gamePass[0] = Config.gameAdmin[0] = 0;
        Config.maxConns = 8;
        Config.connToMaster = 1;
        Timing.clock = 100000;
        // Half of the 16-bit range, so the random part r of a delay is 32768 / 65536 = 0.5 and the
        // factor 0.5 + r is exactly 1. The delays expected in the tests are therefore the plain
        // base values.
        MasterRandom = [] { return uint16_t(32768); };
        hostPort = Host();
        StartHostSession();
    }
    void TearDown() override {
        // The order matters: the waiting thread is told to give up, the master's end is closed,
        // and only when the thread has ended is the link's record reset, because the thread works
        // with that record.
        Master.abandon = true; // a registration still waiting gives up
        master.Close();
        WaitForThread();
        MasterLinkReset();
        MasterRandom = [] { return uint16_t(0); };
        StartMode.dedicated = kDedicatedNo;
        NetSessionReset();
        Session.online = false;
        Config.masterServer[0] = 0;
        NetTest::TearDown();
    }
    // Nothing was sent before now: a marker sent over the same link comes next.
    void ExpectQuiet(const char* why) {
        static const uint8_t marker[] = {'E', 'N', 'D', 0, 0x5A};
        // TCP delivers in the order of sending, so a message sent earlier would be read in place
        // of the marker. This needs a link that is up, or the send itself fails the test.
        ASSERT_TRUE(MasterSend(marker, sizeof marker));
        EXPECT_EQ(master.Read(), Bytes(marker, marker + sizeof marker)) << why;
    }
    void WaitForThread() {
        // Waits for up to 5000 sleeps of a millisecond, about 5 s or more, and then returns
        // without failing. A thread that hangs shows in the checks that follow the call.
        for (int i = 0; i < 5000 && Master.threadRunning; ++i) platform::SleepMs(1);
    }
    // Registration up to the master's reply; gives the request.
    Bytes Register(const Bytes& reply) {
        // The connect thread connects, sends its request and waits for the reply, so the fake must
        // accept, read and answer before the thread can end. The checks are EXPECT and not ASSERT
        // because ASSERT needs a function that returns void; a missing request comes back as empty
        // bytes.
        EXPECT_TRUE(StartMasterConnectThread());
        EXPECT_TRUE(master.Accept());
        auto request = master.Read();
        EXPECT_TRUE(request);
        master.Send(reply);
        WaitForThread();
        // Serviced once after the thread has ended, with no elapsed time, so its outcome is worked
        // off without adding to the idle time.
        ServiceMasterLink(now, 0);
        return request.value_or(Bytes{});
    }
    // Services the link while it waits, so messages that go out only from the service call arrive
    // too. The clock stands still meanwhile, so waiting here cannot set off a keep-alive or a
    // drop.
    Bytes Next() {
        auto m = master.Read([this] { ServiceMasterLink(now, 0); });
        EXPECT_TRUE(m);
        return m.value_or(Bytes{});
    }
};

TEST_F(MasterLinkTest, ARegisteredHostSendsItsVersionInformationAndPlayers) {
    // Set before the registration, because the player list follows it at once and must already
    // hold this id in its first entry.
    Session.conns[0].masterUserId = 77;
    BoundedCopy(SelectedTrack.mapName, "Velmont", sizeof SelectedTrack.mapName);
    SelectedTrack.config = 3;
    SelectedTrack.flip = 1;
    // Eight bytes: four zeros accept the host, then 42 is its user id in little-endian order.
    Bytes request = Register({0, 0, 0, 0, 42, 0, 0, 0});
    ASSERT_EQ(request.size(), size_t(kMasterRequestSize));
    EXPECT_EQ(request[6], 0x80 | MasterRegister);
    EXPECT_EQ(TextAt(request, 8, 32), "Test Host");
    EXPECT_EQ(GetU16(request, 72), hostPort);
    EXPECT_TRUE(Master.registered);
    EXPECT_EQ(Master.ownUserId, 42u);

    Bytes version = Next();
    EXPECT_EQ(version, (Bytes{'H', 'V', 'P', 0, kBuildNumber, 5, kVersionLetter, kPatchNumber}));
    Bytes info = Next();
    ASSERT_EQ(info.size(), 20u);
    EXPECT_EQ(TextAt(info, 0, 4), "HIP");
    // Configuration 3 is sent as 2, and the flip of 1 as it is. After the reset of the selection
    // further down, the same three bytes are 0, 0, 0.
    EXPECT_EQ(Bytes(info.begin() + 4, info.begin() + 7), (Bytes{1, 2, 1}))
        << "the track's site row, configuration - 1 and reversal";
    Bytes players = Next();
    // 4 bytes of tag and 24 ids of 4 bytes make 100; the size stays the same with a single player.
    ASSERT_EQ(players.size(), 100u);
    EXPECT_EQ(TextAt(players, 0, 4), "HP2");
    EXPECT_EQ(GetU32(players, 4), 77u);
    // Nothing changed: the host information is not sent again.
    ServiceMasterLink(now, 10);
    ExpectQuiet("unchanged host information");
    // Another track is told.
    ResetTrackSelection();
    ServiceMasterLink(now, 10);
    info = Next();
    ASSERT_EQ(info.size(), 20u);
    EXPECT_EQ(Bytes(info.begin() + 4, info.begin() + 7), (Bytes{0, 0, 0}));
}

// A refusal must show its text, leave the host unregistered and close the link. The same fixture
// is used for row after row, so a refusal must also leave the link ready for a new registration.
TEST_F(MasterLinkTest, RefusedRegistrationsShowTheirTexts) {
    struct Case {
        Bytes reply;
        int dedicated;
        const char* text;
    } cases[] = {{{1, 0, 0, 0}, kDedicatedNo, "Host name is already in use"},
                 {{5, 0, 0, 0}, kDedicatedNo, "Unexpected reply"},
                 {{0, 0, 0, 0, 1, 0, 0, 0}, kDedicatedNoGraphics, "Unexpected reply"},
                 {{1, 2, 3}, kDedicatedNo, "Unexpected size packet"}};
    for (const Case& c : cases) {
        StartMode.dedicated = c.dedicated;
        // Cleared for each row, because "Unexpected reply" is expected twice and the earlier one
        // would satisfy the later check.
        messages.lines.clear();
        Register(c.reply);
        EXPECT_FALSE(Master.registered) << c.text;
        EXPECT_FALSE(Master.connected);
        EXPECT_TRUE(HasMessage(c.text)) << c.text;
        EXPECT_FALSE(master.Read()) << "the program closed the link";
    }
    // No master at the address: the connect's own text.
    Config.masterPort = 1;
    messages.lines.clear();
    ASSERT_TRUE(StartMasterConnectThread());
    WaitForThread();
    ServiceMasterLink(now, 0);
    EXPECT_TRUE(HasMessage("Could not connect to master server"));
}

// Tests both sides of the limit. 24 players fit in 4 + 24 x 4 = 100 bytes, and the 25th changes
// the message to the long form of 4 + 48 x 4 = 196 bytes.
TEST_F(MasterLinkTest, HostsOfMoreThanTwentyFourPlayersSendTheLongList) {
    for (int players : {24, 25}) {
        Session.connectionCount = players;
        for (int c = 0; c < players; ++c) Session.conns[c].masterUserId = uint32_t(100 + c);
        Register({0, 0, 0, 0});
        Next(); // HVP
        Next(); // HIP
        Bytes list = Next();
        ASSERT_EQ(list.size(), players <= 24 ? 100u : 196u);
        EXPECT_EQ(TextAt(list, 0, 4), players <= 24 ? "HP2" : "HP3");
        // The last player's id: with 24 players it is 123 at byte 96, with 25 it is 124 at byte
        // 100, just past the end of the short form.
        EXPECT_EQ(GetU32(list, 4 + 4 * size_t(players - 1)), uint32_t(100 + players - 1));
        // Drops the link and its registration, so the next round registers afresh and gets its
        // first three messages again.
        MasterLinkReset();
    }
    Session.connectionCount = 1;
}

// Follows the idle time over its limits: 79 s nothing, 80 s one keep-alive, 100 s no second one.
// After a message from the master it counts from 0 again, holds at 119.999 s and drops the link at
// 120 s.
TEST_F(MasterLinkTest, ASilentLinkGetsAKeepAliveThenDropsAndReconnects) {
    Register({0, 0, 0, 0});
    Next();
    Next();
    Next();
    ServiceMasterLink(now += 79000, 79000);
    // The marker sent by this check must not restart the idle time: the step of 1 s that follows
    // has to bring it from 79 s to 80 s.
    ExpectQuiet("below 80 s nothing but changed host information");
    ServiceMasterLink(now += 1000, 1000);
    EXPECT_EQ(Next(), (Bytes{0})) << "one keep-alive at 80 s";
    ServiceMasterLink(now += 20000, 20000);
    ExpectQuiet("the keep-alive goes once");

    // A master message clears the idle time.
    master.Send({1});
    // The loop services with no elapsed time until the message has come through the socket, so the
    // idle time of 100 s does not grow on the way and must read 0 afterwards.
    for (int i = 0; i < 200 && !HasMessage("Got master packet"); ++i, platform::SleepMs(1))
        ServiceMasterLink(now, 0);
    EXPECT_EQ(Master.idleMs, 0u);

    ServiceMasterLink(now += 119999, 119999);
    EXPECT_TRUE(Master.connected);
    ServiceMasterLink(now += 1, 1);
    EXPECT_FALSE(Master.connected);
    EXPECT_TRUE(HasMessage("Time out : Lost connection to master server"));
    EXPECT_TRUE(Master.reconnectPending);
    // The delay is 60 s x (0.5 + r). With r between 0 and 1 that spans 30 to 90 s, and the fixed r
    // of 0.5 gives 60000 ms.
    EXPECT_EQ(Master.nextAttempt, now + 60000) << "30 to 90 s, here the middle";

    // One millisecond before the attempt is due no thread may start; the next call reaches the
    // time exactly and must start it.
    ServiceMasterLink(now += 59999, 59999);
    EXPECT_FALSE(Master.threadRunning);
    ServiceMasterLink(now += 1, 1);
    EXPECT_TRUE(HasMessage("Auto reconnection to master"));
    EXPECT_EQ(Master.attempts, 1);
    // The following attempt is already set when this one starts, not when it fails, and counts
    // from the same clock value.
    EXPECT_EQ(Master.nextAttempt, now + 60000) << "below 10 attempts: 60 s x (0.5 + r)";
    ASSERT_TRUE(master.Accept());
    auto again = master.Read();
    ASSERT_TRUE(again);
    // The reconnection sends a full registration again. It gets no reply here, so its thread is
    // still waiting when TearDown tells it to give up.
    EXPECT_EQ((*again)[6], 0x80 | MasterRegister);
}

// The wait depends on the number of attempts made before this one: with 9 it is still 60 s, with
// 10 it is 300 s, with 59 it is 1200 s and with 60 it is 3600 s. At 400 no further attempt is
// made.
TEST_F(MasterLinkTest, LaterReconnectionsWaitLongerAndStopAtFourHundred) {
    struct Case {
        int attempts;
        uint32_t delay; ///< 0: no attempt
    } cases[] = {{9, 60000}, {10, 300000}, {59, 1200000}, {60, 3600000}, {400, 0}};
    Master.internetHost = true;
    Config.masterPort = 1; // every attempt fails at once
    for (const Case& c : cases) {
        messages.lines.clear();
        // Puts the link straight into the state after a drop with the attempt due now, so a row
        // needs neither a registration nor the attempts before it.
        Master.reconnectPending = true;
        Master.attempts = c.attempts;
        Master.nextAttempt = now;
        ServiceMasterLink(now, 0);
        WaitForThread();
        if (c.delay) {
            EXPECT_EQ(Master.attempts, c.attempts + 1);
            EXPECT_EQ(Master.nextAttempt, now + c.delay) << c.attempts;
        } else {
            // At the limit the count stays at 400 and the time still moves on by an hour, but the
            // user sees the loss of the connection and not a new attempt.
            EXPECT_EQ(Master.attempts, 400);
            EXPECT_EQ(Master.nextAttempt, now + 3600000);
            EXPECT_TRUE(HasMessage("Lost connection to master server"));
            EXPECT_FALSE(HasMessage("Auto reconnection to master"));
        }
    }
}

// A client of the host's game port speaking the guest's handshake.
struct Joiner {
    platform::SocketHandle socket;
    // Bytes received but not yet taken as a message. TCP may split a message or join two, so the
    // rest must be kept from one call of Reply to the next.
    Bytes pending;
    void Send(const Bytes& payload) {
        // One length byte goes in front and does not count itself, so a payload may have at most
        // 255 bytes.
        Bytes frame{uint8_t(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        platform::Send(socket, frame.data(), frame.size());
    }
    // Runs the host's service between its reads, since host and guest share this thread and no
    // answer would come otherwise. A closed connection and 2000 rounds without a full message both
    // give nullopt, so the caller cannot tell them apart.
    std::optional<Bytes> Reply() {
        for (int i = 0; i < 2000; ++i) {
            HostServiceTCP(nullptr, HandleSessionMessage);
            uint8_t buffer[512];
            int n = platform::Receive(socket, buffer, sizeof buffer);
            // 0 means that the other end has closed; a negative count is taken as nothing to read
            // yet, and the loop goes on.
            if (n == 0) return std::nullopt;
            if (n > 0) pending.insert(pending.end(), buffer, buffer + n);
            // A message of length L is complete at L + 1 bytes. For a length byte of 20 the loop
            // waits for 21 bytes, and whatever follows them stays in pending.
            if (!pending.empty() && pending.size() >= size_t(pending[0]) + 1) {
                Bytes m(pending.begin() + 1, pending.begin() + 1 + pending[0]);
                pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
                return m;
            }
            platform::SleepMs(1);
        }
        return std::nullopt;
    }
};

// Builds a join payload of 6 + 2 + 4 + 4 + 2 + 2 = 20 bytes, with the ticket id at byte 12, word B
// at 16 and word A at 18. Word B comes before word A, as in the master's announcement.
Bytes TicketJoin(int kind, uint32_t ticket, uint16_t b, uint16_t a) {
    Bytes p = {kBuildNumber, 5, kVersionLetter, kPatchNumber, kProductCode, uint8_t(kind)};
    PutU16(p, kGameCode);
    PutU32(p, 0);
    PutU32(p, ticket);
    PutU16(p, b);
    PutU16(p, a);
    return p;
}

TEST_F(MasterLinkTest, AnAnnouncedGuestJoinsWithItsTicketAndNoOtherDoes) {
    Register({0, 0, 0, 0});
    Next(); // HVP
    Next(); // HIP
    Next(); // HP2: the host's own slot
    // The master announces a guest: user name, ticket id, words B and A.
    Bytes announce(24, 0);
    std::memcpy(announce.data(), "Visitor", 7);
    PutU32(announce, 5555);
    PutU16(announce, 0x1111);
    PutU16(announce, 0x2222);
    master.Send(announce);
    // The host answers an announcement with 12 bytes: the tag, the ticket id at byte 4 and a
    // result word at byte 8, which is 0 here and 1 for the banned name at the end.
    Bytes ok = Next();
    ASSERT_EQ(ok.size(), 12u);
    EXPECT_EQ(TextAt(ok, 0, 4), "JOK");
    EXPECT_EQ(GetU32(ok, 4), 5555u);
    EXPECT_EQ(GetU16(ok, 8), 0) << "queued";

    struct Case {
        int kind;
        uint32_t ticket;
        uint16_t wordB;
        const char* refusal; ///< null: the track information comes
    } cases[] = {
        {KindJoinStep, 5555, 0x1112, "Unauthorised connection"},
        {KindJoinStep, 4444, 0x1111, "Unauthorised connection"},
        {KindJoin, 5555, 0x1111, nullptr}, // dropped without a word
        {KindJoinStep, 5555, 0x1111, nullptr},
    };
    // The order of the rows matters. The first three are a word B off by one, a wrong ticket id
    // and a wrong kind with the right ticket. None of them may use up the queued ticket, because
    // the last row joins with it.
    for (const Case& c : cases) {
        Joiner j{Connect(hostPort), {}};
        j.Send(TicketJoin(c.kind, c.ticket, c.wordB, 0x2222));
        auto reply = j.Reply();
        if (c.refusal) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(TextAt(*reply, 0, 32), c.refusal);
        } else if (c.kind == KindJoin) {
            EXPECT_FALSE(reply);
            EXPECT_TRUE(HasMessage("Unknown protocol : 127.0.0.1"));
        } else {
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->size(), size_t(kTrackInfoShort));
            // Once the join is accepted the same id and words find no entry, so a second guest
            // could not come in with them.
            EXPECT_EQ(FindPendingJoiner(5555, 0x1111, 0x2222), -1) << "a ticket is used once";
        }
    }
    // A banned user name is answered "banned", a full host "full".
    AddBan("Pest", 1, platform::FileTimeNow());
    Bytes banned(24, 0);
    std::memcpy(banned.data(), "Pest", 4);
    PutU32(banned, 6666);
    PutU32(banned, 0);
    master.Send(banned);
    EXPECT_EQ(GetU16(Next(), 8), 1);
}

// A 68-byte text of the master's: the user id it is for, then the text in
// 64 bytes (the last byte is forced to end it).
Bytes MasterTextPacket(uint32_t target, const char* t) {
    Bytes b;
    PutU32(b, target);
    // Filled with 'x' and not zeros, so the text ends only at the terminator copied with it. The
    // text may have at most 63 characters to leave room for that zero.
    Bytes body(64, 'x');
    std::memcpy(body.data(), t, std::strlen(t) + 1);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST_F(MasterLinkTest, TheMastersTextsAndOrdersReachTheHost) {
    Register({0, 0, 0, 0, 42, 0, 0, 0});
    Next();
    Next();
    Next();
    master.Send(MasterTextPacket(42, ":hello from the master"));
    master.Send(MasterTextPacket(43, ":not for this host"));
    // Nine bytes match no message the host takes. It goes out last, so once its complaint appears
    // both texts before it have been handled, and the missing second text is a real result and not
    // a late one.
    master.Send({1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int i = 0; i < 500 && !HasMessage("Unexpected master packet"); ++i, platform::SleepMs(1))
        ServiceMasterLink(now, 0);
    EXPECT_TRUE(HasMessage(":hello from the master"));
    EXPECT_FALSE(HasMessage(":not for this host"));
    EXPECT_TRUE(Master.connected) << "an odd message does not end the link";
}

// The master's texts for the guests go out as text packets (to all, or to
// the guest with that user id; an id not connected is dropped), and its
// handicaps go into the frame stream.
TEST_F(MasterLinkTest, TheMastersTextsForGuestsAndItsHandicapsReachThePeers) {
    // Takes the place of the session's link and records what goes out as immediate packets, with
    // the connection number. The other calls do nothing, so no guest sockets are needed.
    struct RecordingLink final : SessionLink {
        std::vector<std::pair<int, Bytes>> sent;
        bool SendFrame(int, const uint8_t*, int) override { return true; }
        void Relay(int, const uint8_t*, int) override {}
        void Broadcast(const char*, int, uint8_t) override {}
        void Fail(int) override {}
        void SendImmediate(int c, const uint8_t* p, int n) override {
            sent.push_back({c, Bytes(p, p + n)});
        }
    } link;
    // The recording link lives on this function's stack, so the session's own link has to be put
    // back before the test ends.
    SessionLink* kept = Session.link;
    Session.link = &link;
    Session.connectionCount = 3;
    Session.conns[1].masterUserId = 88;
    Session.conns[2].masterUserId = 89;
    struct Case {
        uint32_t target;
        std::vector<int> to; ///< the connections it goes to
    } cases[] = {{0, {1, 2}}, {89, {2}}, {90, {}}};
    // Target 0 reaches connections 1 and 2 but not 0, the host's own slot. 89 reaches only
    // connection 2, and 90 belongs to nobody, so nothing is sent.
    for (const Case& c : cases) {
        link.sent.clear();
        Bytes m = MasterTextPacket(c.target, "race starts soon");
        // Handed straight to the handler, so this test needs no registration and no connection to
        // the fake master.
        HandleMasterPacket(0, int(m.size()), m.data());
        ASSERT_EQ(link.sent.size(), c.to.size()) << c.target;
        for (size_t i = 0; i < c.to.size(); ++i) {
            EXPECT_EQ(link.sent[i].first, c.to[i]);
            const Bytes& p = link.sent[i].second;
            ASSERT_EQ(p.size(), 68u);
            EXPECT_EQ(p[0], ImmediateTextMessage);
            EXPECT_EQ(TextAt(p, 4, 64), "race starts soon");
        }
    }
    Bytes full = MasterTextPacket(0, "");
    // All 64 bytes are letters, without a terminator. The packet has the text from byte 4, so its
    // last byte, 4 + 63 = 67, must have been set to zero.
    std::memset(full.data() + 4, 'y', 64);
    link.sent.clear();
    HandleMasterPacket(0, int(full.size()), full.data());
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].second[67], 0) << "the text ends inside the packet";

    // Handicaps: frame packet 78 with the master's 56 bytes.
    Bytes handicaps{'M', 'H', 'C', 0};
    // The values 1 to 56 are all different, so a table copied with a shift does not compare equal.
    for (int i = 0; i < 56; ++i) handicaps.push_back(uint8_t(i + 1));
    const int fill = Session.fill;
    HandleMasterPacket(0, int(handicaps.size()), handicaps.data());
    // The frame stream grows by 61 bytes: a length byte of 60, which does not count itself, the
    // type, 3 more bytes and the 56 of the table, which therefore starts at byte 5.
    ASSERT_EQ(Session.fill, fill + 61);
    const uint8_t* queued = Session.framePacket + fill;
    EXPECT_EQ(queued[0], 60);
    EXPECT_EQ(queued[1], FrameHandicapTable);
    EXPECT_EQ(Bytes(queued + 5, queued + 61), Bytes(handicaps.begin() + 4, handicaps.end()));
    // Same length but another tag: size alone must not make it a handicap table, and the stream
    // must stay as it was.
    handicaps[0] = 'X';
    HandleMasterPacket(0, int(handicaps.size()), handicaps.data());
    EXPECT_EQ(Session.fill, fill + 61) << "another 60-byte message is not taken";
    EXPECT_TRUE(HasMessage("Unexpected master packet"));
    Session.link = kept;
}

// Fixture for the guest's side. The join advances only when GuestJoinFrame is called, so the tests
// pass Step to the fake master's waits to keep both ends moving in one thread.
class JoinByName : public NetTest {
protected:
    FakeMaster master;
    void SetUp() override {
        NetTest::SetUp();
        InitCrcTable();
        InstallJoinHandlers();
        MasterLinkReset();
        std::strcpy(Config.masterServer, "127.0.0.1");
        Config.masterPort = master.port;
        Timing.clock = 100000;
    }
    void TearDown() override {
        // A join still running is cancelled first, then the connect thread is waited for, and only
        // then are the join's record and the link reset.
        if (GuestJoinRunning()) GuestJoinCancel("");
        for (int i = 0; i < 5000 && Master.threadRunning; ++i) platform::SleepMs(1);
        GuestJoin = GuestJoinRecord{};
        MasterLinkReset();
        Config.masterServer[0] = 0;
        NetTest::TearDown();
    }
    // Static, so it can be passed as a plain callback. A call moves the clock by 10, so the join's
    // timeouts depend on the number of steps and not on real time.
    static void Step() {
        Timing.clock += 10;
        GuestJoinFrame();
    }
};

TEST_F(JoinByName, TheMasterNamesTheHostAndTheTicketGoesWithTheJoin) {
    platform::OpenStep openStep;
    // Port 0 lets the system choose a free port, which is read back below and put into the
    // master's answer. 0x7F000001 is 127.0.0.1.
    platform::SocketHandle host = platform::TcpListen({0x7F000001u, 0}, 1, &openStep);
    platform::NetAddress hostAddress;
    platform::LocalAddress(host, &hostAddress);

    ASSERT_TRUE(GuestJoinStartByName("Far Host", ""));
    ASSERT_TRUE(master.Accept(Step));
    auto request = master.Read(Step);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)[6], 0x80 | MasterJoinByName);
    EXPECT_EQ(TextAt(*request, 8, 32), "Far Host");
    for (int i = 0; i < 3000 && GuestJoin.state != 6; ++i, platform::SleepMs(1)) Step();
    EXPECT_STREQ(GuestJoin.status, "Waiting for host info");

    // The master's answer for a join has 20 bytes: a zero word, the host's port and address, the
    // ticket id 777, words B and A, and four zero bytes.
    Bytes found = {0, 0};
    PutU16(found, hostAddress.port);
    PutU32(found, 0x7F000001u);
    PutU32(found, 777);
    PutU16(found, 0x0101);
    PutU16(found, 0x0202);
    PutU32(found, 0);
    master.Send(found);

    platform::SocketHandle guest = platform::kNoSocket;
    for (int i = 0; i < 3000 && guest == platform::kNoSocket; ++i) {
        Step();
        platform::NetAddress peer;
        guest = platform::TcpAccept(host, &peer);
        platform::SleepMs(1);
    }
    ASSERT_NE(guest, platform::kNoSocket) << GuestJoin.failure;
    clients.push_back(guest);
    clients.push_back(host);
    Bytes got;
    // One length byte and the 20 bytes of the join may arrive in pieces, so they are collected
    // until 21 are there.
    for (int i = 0; i < 3000 && got.size() < 21; ++i) {
        Step();
        uint8_t buffer[64];
        int n = platform::Receive(guest, buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
        platform::SleepMs(1);
    }
    ASSERT_EQ(got.size(), 21u);
    EXPECT_EQ(got[0], 20);
    EXPECT_EQ(got[6], KindJoinStep);
    // The offsets are one higher than in the payload because of the length byte: ticket id at 13,
    // word B at 17, word A at 19. The values must be those the master gave.
    EXPECT_EQ(GetU32(got, 13), 777u);
    EXPECT_EQ(GetU16(got, 17), 0x0101);
    EXPECT_EQ(GetU16(got, 19), 0x0202);
    EXPECT_FALSE(Master.connected) << "the master link closed before the host was asked";
}

TEST_F(JoinByName, MasterFailuresEndTheJoinWithTheirTexts) {
    struct Case {
        int what; ///< 0 no master, 1 the master's text, 2 silence, 3 a closed link
        const char* text;
    } cases[] = {{0, "Could not connect to master server"},
                 {1, "Host not found on master server"},
                 {2, "No reply from master server"},
                 {3, "Error while waiting for reply"}};
    for (const Case& c : cases) {
        // No listener is expected on port 1, so the connection itself fails, and the accept and
        // read below are left out for that row.
        Config.masterPort = c.what == 0 ? 1 : master.port;
        ASSERT_TRUE(GuestJoinStartByName("Nobody", ""));
        if (c.what != 0) {
            ASSERT_TRUE(master.Accept(Step));
            ASSERT_TRUE(master.Read(Step));
        }
        if (c.what == 1) {
            // A 32-byte answer is taken as the master's own text and becomes the failure text as
            // it is.
            Bytes text(32, 0);
            std::memcpy(text.data(), c.text, std::strlen(c.text));
            master.Send(text);
        } else if (c.what == 3) {
            master.Close();
        }
        for (int i = 0; i < 5000 && GuestJoinRunning(); ++i) {
            // Moves the clock by 110 a round instead of 10, but only while the join waits for the
            // answer, so the silence times out quickly without cutting the steps before it short.
            if (c.what == 2 && GuestJoin.state == 6) Timing.clock += 100;
            Step();
            platform::SleepMs(1);
        }
        EXPECT_FALSE(GuestJoinRunning()) << c.text;
        EXPECT_STREQ(GuestJoin.failure, c.text);
    }
}

// A user search: the master names the host where the user is (another user,
// or the player's own name), or answers with its text; a reply of a join's
// size is not taken as the search's answer.
TEST_F(JoinByName, AUserSearchGivesTheHostWhereTheUserIs) {
    // The player's identity is global, so it is kept here and put back at the end for the tests
    // that follow.
    const PlayerIdentity saved = Player;
    std::strcpy(Player.name, "Me Myself");
    struct Case {
        const char* user;
        int reply; ///< 40 the host's name, 32 a text, 20 a join's answer
        int found;
        const char* failure;
    } cases[] = {{"Speedy", 40, 1, ""},
                 {"me myself", 40, 2, ""},
                 {"Nobody", 32, 0, "User is not online"},
                 {"Speedy", 20, 0, "No reply from master server"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        std::strcpy(Config.findUser, c.user);
        ASSERT_TRUE(GuestJoinStartUserSearch(c.user));
        ASSERT_TRUE(master.Accept(Step));
        auto request = master.Read(Step);
        ASSERT_TRUE(request);
        EXPECT_EQ((*request)[6] & 0x0F, MasterFindUser);
        EXPECT_EQ(TextAt(*request, 8, 32), c.user);
        for (int i = 0; i < 3000 && GuestJoin.state != 5; ++i, platform::SleepMs(1)) Step();
        // The size alone tells what an answer is: 40 bytes name a host and 32 are a text. The
        // 20-byte one belongs to a join, so the search ignores it and ends by timeout, though it
        // holds a host name.
        Bytes reply(size_t(c.reply), 0);
        const char* text = c.reply == 32 ? c.failure : "^1Far ^7Host";
        std::memcpy(reply.data(), text, std::strlen(text));
        master.Send(reply);
        for (int i = 0; i < 5000 && GuestJoinRunning(); ++i) {
            if (c.reply == 20 && GuestJoin.state == 5) Timing.clock += 100;
            Step();
            platform::SleepMs(1);
        }
        EXPECT_FALSE(GuestJoinRunning());
        // 1 means another user was found and 2 the player's own name; "me myself" matches "Me
        // Myself", so case does not count.
        EXPECT_EQ(GuestJoin.userFound, c.found);
        EXPECT_STREQ(GuestJoin.failure, c.failure);
        if (c.found) {
            // The colour codes are taken out of the name: "^1Far ^7Host" becomes "Far Host".
            EXPECT_STREQ(GuestJoin.foundHost, "Far Host");
            EXPECT_FALSE(Master.connected);
        }
    }
    Player = saved;
}

} // namespace

namespace {

TEST_F(MasterLinkTest, GuestsWithAMasterIdAreReportedAsTheyComeAndGo) {
    Register({0, 0, 0, 0});
    Next(); // HVP
    Next(); // HIP
    Next(); // HP2
    ASSERT_TRUE(IsOnlineLinked(Session));
    // Nothing is read for this call: the next message must be the one for 88, which shows that id
    // 0 sent none.
    MasterReportJoin(Session, 0); // a guest without an id is not reported
    MasterReportJoin(Session, 88);
    Bytes join = Next();
    EXPECT_EQ(join, (Bytes{'J', 'O', 'J', 0, 88, 0, 0, 0}));
    Session.connectionCount = 2;
    Session.conns[1].id = 2;
    Session.conns[1].masterUserId = 88;
    // Put far ahead of the test clock, so that a refresh cannot come between the join and the
    // leave report.
    Session.conns[1].masterRefresh = now + 1000000; // no refresh report here
    RemoveGameConnection(Session, 1);
    Bytes leave = Next();
    EXPECT_EQ(leave, (Bytes{'J', 'O', 'L', 0, 88, 0, 0, 0, 0, 0, 0, 0}));

    // A guest's skins: each told once, again only when it changes.
    auto sk2 = [](const char* skin) {
        Bytes b{'S', 'K', '2', 0};
        Bytes text(20, 0);
        std::memcpy(text.data(), skin, std::strlen(skin));
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    Session.connectionCount = 2;
    // The connection was removed above, so it is set up again with everything zero; no skin from
    // before can then hide the first report.
    std::memset(static_cast<void*>(&Session.conns[1]), 0, sizeof Session.conns[1]);
    MasterReportSkin(Session, 1, 0, "KPN_red");
    EXPECT_EQ(Next(), sk2("KPN_red"));
    MasterReportSkin(Session, 1, 0, "KPN_red");
    MasterReportSkin(Session, 5, 0, "KPN_red"); // no such connection
    ExpectQuiet("the same skin again");
    MasterReportSkin(Session, 1, 1, "HEL_stars");
    EXPECT_EQ(Next(), sk2("HEL_stars"));
    // The last skin is remembered separately for 0 and 1: the report for 1 in between does not
    // matter, and the change from red to blue for 0 is told.
    MasterReportSkin(Session, 1, 0, "KPN_blue");
    EXPECT_EQ(Next(), sk2("KPN_blue"));
}

} // namespace
