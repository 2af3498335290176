// Chat lines through the host, its text messages, and the kick and ban votes
// of its guests.

#include "core/base/host_rules.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_chat.h"
#include "net/session_votes.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_text.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Sent {
    int to, from; ///< from: the forwarded sender, -1 for the host's own
    Bytes packet;
};

struct RecordingLink final : SessionLink {
    std::vector<Sent> sent;
    bool SendFrame(int, const uint8_t*, int) override { return true; }
    void Relay(int, const uint8_t*, int) override {}
    void Broadcast(const char*, int, uint8_t) override {}
    void Fail(int) override {}
    void SendImmediate(int c, const uint8_t* p, int n) override {
        sent.push_back({c, -1, Bytes(p, p + n)});
    }
    void ForwardImmediate(int src, int to, const uint8_t* p, int n) override {
        sent.push_back({to, src, Bytes(p, p + n)});
    }
    std::vector<int> To(uint8_t type) const {
        std::vector<int> out;
        for (const Sent& s : sent)
            if (s.packet[0] == type) out.push_back(s.to);
        return out;
    }
};

// The chat packet of a line: type, size, two zeros, the text and padding.
Bytes Chat(const std::string& text) {
    size_t size = (text.size() + 5 + 3) & ~size_t{3};
    Bytes p(size, 0);
    p[0] = ImmediateChat;
    p[1] = uint8_t(size);
    std::memcpy(p.data() + 4, text.data(), text.size());
    return p;
}

std::string ChatLine(const Bytes& p) {
    return std::string(reinterpret_cast<const char*>(p.data() + 4));
}

Bytes TextMessage(const std::string& text, uint8_t code = 0, uint8_t codePage = 0) {
    Bytes p(kTextMessageSize, 0);
    p[0] = ImmediateTextMessage;
    p[1] = code;
    p[3] = codePage;
    std::memcpy(p.data() + 4, text.data(), std::min<size_t>(text.size(), 64));
    return p;
}

struct Shown {
    int connection;
    std::string text;
};
std::vector<Shown> shown;

class SessionChatTest : public ::testing::Test {
protected:
    RecordingLink link;
    MessageCapture messages;
    int savedFlags = 0;
    void SetUp() override {
        shown.clear();
        savedFlags = Config.mpFlags;
        SessionChat.show = [](const uint8_t* p, int c) {
            shown.push_back({c, std::string(reinterpret_cast<const char*>(p + 4))});
        };
        SessionChat.isOutsidePrefix = [](char c) { return c == '!'; };
        Session.link = &link;
        Session.apply = nullptr;
    }
    void TearDown() override {
        Config.mpFlags = savedFlags;
        ResetHostRules();
        SessionChat = SessionChatHooks{};
        NetSessionReset();
    }
    // An online session of count connections named P0.., this peer own.
    void Online(int count, int own) {
        NetSessionClear(Session, count, own, 0);
        SetSessionOnline(Session, own == 0, 0);
        for (int c = 0; c < count; ++c) std::snprintf(Session.conns[c].name, 32, "P%d", c);
        ClearVoteState(Session);
    }
};

// The host shows a guest's line and forwards it, with the guest as sender, to
// every other guest; control characters cannot start another line, colour
// codes go along; a line for the outside programs stays on the host.
TEST_F(SessionChatTest, TheHostRelaysAGuestsLineToTheOtherGuests) {
    Online(4, 0);
    Bytes line = Chat("^3hi\n/laps 1");
    ApplyChatPacket(Session, 2, line.data(), int(line.size()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].connection, 2);
    EXPECT_EQ(shown[0].text, "^3hi /laps 1");
    ASSERT_EQ(link.sent.size(), 2u);
    for (const Sent& s : link.sent) {
        EXPECT_NE(s.to, 2);
        EXPECT_EQ(s.from, 2);
        EXPECT_EQ(ChatLine(s.packet), "^3hi /laps 1");
    }
    EXPECT_EQ(link.To(ImmediateChat), (std::vector<int>{1, 3}));

    link.sent.clear();
    Bytes outside = Chat("!cmd");
    ApplyChatPacket(Session, 1, outside.data(), int(outside.size()));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(link.sent.empty());
}

// Lines this peer says: a guest's go to its host alone, a host's to every
// guest (not those for the outside programs), and nothing goes offline.
TEST_F(SessionChatTest, OwnLinesGoToTheHostOrToEveryGuest) {
    Bytes line = Chat("hello"), outside = Chat("!x");
    Online(3, 1);
    SendChatPacket(Session, line.data(), int(line.size()));
    SendChatPacket(Session, outside.data(), int(outside.size()));
    EXPECT_EQ(link.To(ImmediateChat), (std::vector<int>{0, 0}));

    link.sent.clear();
    Online(3, 0);
    SendChatPacket(Session, line.data(), int(line.size()));
    SendChatPacket(Session, outside.data(), int(outside.size()));
    EXPECT_EQ(link.To(ImmediateChat), (std::vector<int>{1, 2}));

    link.sent.clear();
    NetSessionClear(Session, 1, 0, 0);
    SendChatPacket(Session, line.data(), int(line.size()));
    EXPECT_TRUE(link.sent.empty());

    // A guest shows what the host relayed as said by its sender.
    Online(3, 1);
    ApplyChatPacket(Session, 2, line.data(), int(line.size()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].connection, 2);
    EXPECT_TRUE(link.sent.empty());
}

// A guest's slash line runs as a host command for that guest: one it has no
// right to is refused with the reason sent back to it alone, and nothing is
// changed or relayed; an action line ("/me") is chat.
TEST_F(SessionChatTest, AGuestsSlashLineRunsForThatGuestAlone) {
    Online(3, 0);
    HostRules.flags &= ~HostFlagSelectTrack; // guests may not choose the race settings
    Bytes laps = Chat("/laps 7");
    int fill = Session.fill;
    ApplyChatPacket(Session, 1, laps.data(), int(laps.size()));
    EXPECT_EQ(Session.fill, fill) << "no setting packet queued";
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].to, 1);
    ASSERT_EQ(link.sent[0].packet[0], ImmediateTextMessage);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(link.sent[0].packet.data() + 4)),
              UiDefaultText(45));
    EXPECT_TRUE(shown.empty());

    link.sent.clear();
    Bytes action = Chat("/me waves");
    ApplyChatPacket(Session, 1, action.data(), int(action.size()));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(link.To(ImmediateChat), (std::vector<int>{2}));
}

// Text messages come from the host alone: a numbered message in this
// language, another text as it is (after its code page's escape), the code
// kept for the host link check.
TEST_F(SessionChatTest, TextMessagesFromTheHostAreShownInTheirForm) {
    Online(3, 1);
    struct Case {
        int from;
        std::string text;
        uint8_t code, codePage;
        std::string line; ///< "" nothing shown
    } cases[] = {
        {0, UiDefaultText(45), 0, 0, UiText(45)},
        {0, "Hello there", 0, 2, "^THello there"},
        {0, "Plain", 0, 12, "Plain"},
        {0, ": as is", 3, 0, ": as is"},
        {2, "Forged", 0, 0, ""},
    };
    for (const Case& c : cases) {
        messages.lines.clear();
        Session.lastTextCode = 0;
        Bytes p = TextMessage(c.text, c.code, c.codePage);
        ApplyTextMessagePacket(Session, c.from, p.data(), int(p.size()));
        if (c.line.empty()) {
            EXPECT_TRUE(messages.lines.empty()) << c.text;
            EXPECT_EQ(Session.lastTextCode, 0);
        } else {
            EXPECT_EQ(messages.Count(c.line), 1) << c.text;
            EXPECT_EQ(Session.lastTextCode, c.code);
        }
    }
    // Every peer hears in lock step who blocks the chat.
    const uint8_t block[4] = {FrameMessageBlock, 1, 0, 0},
                  unblock[4] = {FrameMessageBlock, 0, 0, 0};
    ApplyMessageBlockPacket(Session, 2, block, 4);
    ApplyMessageBlockPacket(Session, 2, unblock, 4);
    EXPECT_EQ(messages.Count("P2^8 blocked messages"), 1);
    EXPECT_EQ(messages.Count("P2^8 unblocked messages"), 1);
}

TEST(KickVotes, VotesNeededAreHalfTheConnectionsAtMostEight) {
    struct Case {
        int connections, needed;
    } cases[] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {15, 8}, {16, 8}, {20, 8}, {48, 8}};
    for (const Case& c : cases) EXPECT_EQ(VotesNeeded(c.connections), c.needed) << c.connections;
}

Bytes VotePacket(int kind, int target) {
    return {ImmediateVote, uint8_t(kind), uint8_t(target), 0};
}

// Among a host and three guests two votes put a guest out: the first starts
// the vote and every guest hears of it, a second vote of the same guest is
// not counted, another guest's completes it.
TEST_F(SessionChatTest, AKickVotePassesWithAMajorityOfGuests) {
    Online(4, 0);
    HostRules.flags |= HostFlagVote;
    Session.clock = 1000;
    Bytes kick3 = VotePacket(1, Session.conns[3].id);
    ApplyVotePacket(Session, 1, kick3.data(), 4);
    EXPECT_EQ(Vote.kind, 1);
    EXPECT_EQ(Vote.votes, 1);
    EXPECT_EQ(Vote.needed, 2);
    EXPECT_TRUE(messages.Has("P1^8 voted to kick P3^8 (^8) [1/2] (press 1)"));
    EXPECT_EQ(link.To(ImmediateVoteState), (std::vector<int>{1, 2, 3}));

    link.sent.clear();
    Session.clock = 16999; // a repeated vote does not hold the vote open
    ApplyVotePacket(Session, 1, kick3.data(), 4);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(Vote.since, 1000u);
    Bytes ban3 = VotePacket(2, Session.conns[3].id);
    ApplyVotePacket(Session, 2, ban3.data(), 4); // another kind: not this vote
    EXPECT_EQ(Vote.votes, 1);

    ApplyVotePacket(Session, 2, kick3.data(), 4);
    EXPECT_EQ(Session.conns[3].state, 3) << "marked to be kicked";
    EXPECT_EQ(Vote.kind, 0);
    EXPECT_EQ(Session.conns[1].kickVoted + Session.conns[2].kickVoted, 0);
    EXPECT_TRUE(messages.Has("P2^8 completed the vote"));
    std::vector<Bytes> done;
    for (const Sent& s : link.sent)
        if (s.packet[0] == ImmediateVote) done.push_back(s.packet);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0], (Bytes{ImmediateVote, 1, 0, Session.conns[2].id}));
}

// Votes the host does not count: against an admin or the host, from a guest
// when the host does not let guests vote, for a guest that is not there; a
// vote lapses 16 s after its last counted vote, and the host's key completes a
// running one at once.
TEST_F(SessionChatTest, VotesTheHostRefusesAndVotesThatLapse) {
    Online(4, 0);
    HostRules.flags |= HostFlagVote;
    Session.conns[2].admin = 1;
    for (int target : {Session.conns[2].id, Session.conns[0].id, uint8_t(40)}) {
        Bytes p = VotePacket(1, target);
        ApplyVotePacket(Session, 1, p.data(), 4);
        EXPECT_EQ(Vote.kind, 0) << target;
    }
    HostRules.flags &= ~HostFlagVote;
    Bytes kick3 = VotePacket(1, Session.conns[3].id);
    ApplyVotePacket(Session, 1, kick3.data(), 4);
    EXPECT_EQ(Vote.kind, 0) << "guests may not vote";
    EXPECT_TRUE(link.sent.empty());

    HostRules.flags |= HostFlagVote;
    Session.clock = 5000;
    ApplyVotePacket(Session, 1, kick3.data(), 4);
    Session.clock = 5000 + kVoteTimeMs - 1;
    ServiceVote(Session);
    EXPECT_EQ(Vote.kind, 1);
    link.sent.clear();
    Session.clock = 5000 + kVoteTimeMs;
    ServiceVote(Session);
    EXPECT_EQ(Vote.kind, 0);
    EXPECT_TRUE(messages.Has("Vote cancelled"));
    EXPECT_EQ(link.To(ImmediateVote), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(link.sent[0].packet, (Bytes{ImmediateVote, 0, 0, 0}));

    ApplyVotePacket(Session, 1, kick3.data(), 4);
    SendVote(Session);
    EXPECT_EQ(Session.conns[3].state, 3);
    EXPECT_TRUE(messages.Has("P0^8 completed the vote"));
    messages.lines.clear();
    SendVote(Session);
    EXPECT_TRUE(messages.Has("No vote in progress"));
}

// A guest takes the vote's state and its end from the host alone, and joins a
// running vote with its key.
TEST_F(SessionChatTest, AGuestFollowsTheHostsVote) {
    Online(3, 2);
    Bytes state(kVoteStateSize, 0);
    state[0] = ImmediateVoteState;
    state[1] = 2;
    state[2] = Session.conns[1].id;
    state[3] = 1;
    state[4] = 2;
    state[5] = Session.conns[0].id;
    std::memcpy(state.data() + 8, "user1", 5);
    std::memcpy(state.data() + 32, "P1", 2);
    ApplyVoteStatePacket(Session, 1, state.data(), kVoteStateSize);
    EXPECT_EQ(Vote.kind, 0) << "only from the host";
    ApplyVoteStatePacket(Session, 0, state.data(), kVoteStateSize);
    EXPECT_TRUE(messages.Has("P0^8 voted to ban P1^8 (user1^8) [1/2] (press 1)"));
    SendVote(Session);
    EXPECT_EQ(link.sent.back().packet, (Bytes{ImmediateVote, 2, Session.conns[1].id, 0}));
    EXPECT_EQ(link.sent.back().to, 0);

    Bytes cancel = VotePacket(0, 0);
    ApplyVotePacket(Session, 1, cancel.data(), 4);
    EXPECT_EQ(Vote.kind, 2) << "a guest cannot end the vote";
    ApplyVotePacket(Session, 0, cancel.data(), 4);
    EXPECT_EQ(Vote.kind, 0);
    EXPECT_TRUE(messages.Has("Vote cancelled"));
}

} // namespace
