/*
 * Checks which received packets are applied, ignored or refused, first by calling the checks alone
 * and then by passing whole messages over loopback links. Recorders in both handler tables append
 * to one shared list, which shows whether a packet got through and as which kind. A link callback
 * makes connection 2 the owner of player 7 and gives other players no owner, and the sender rules
 * are tried against that. Two tables state the expected rules and are compared with the program's
 * own. The forwarding tests read the far ends of the sockets to see what was really sent, and
 * those that rebuild the global session reset it at their end.
 */
#include "net_fixture.h"

#include "net/session.h"

namespace {

// One handler call. The frame flag is needed because the same type number can exist in both type
// spaces.
struct Applied {
    bool frame;
    int type, length, connection;
};
std::vector<Applied> applied;

void RecordFrame(const uint8_t* p, int length, int connection) {
    applied.push_back({true, p[0], length, connection});
}
void RecordImmediate(const uint8_t* p, int length, int connection) {
    applied.push_back({false, p[0], length, connection});
}

// Packet writes this player into byte 1, so a packet limited to the player's owner passes only
// from connection 2.
constexpr int kOwnedPlayer = 7;
constexpr int kOwner = 2;

class Packets : public NetTest {
protected:
    // The base set-up runs first because it installs the session's links, one of which is then
    // replaced here. Every table entry gets a recorder, even for types without a rule, so a type
    // let through by mistake would show in the list.
    void SetUp() override {
        NetTest::SetUp();
        applied.clear();
        for (auto& h : FramePacketHandlers) h = RecordFrame;
        for (auto& h : ImmediatePacketHandlers) h = RecordImmediate;
        // The -1 means that no connection has the player, as when a driver has left.
        NetLinks.playerConnection = [](int id) { return id == kOwnedPlayer ? kOwner : -1; };
    }
    void TearDown() override {
        for (auto& h : FramePacketHandlers) h = nullptr;
        for (auto& h : ImmediatePacketHandlers) h = nullptr;
        NetTest::TearDown();
    }

    // Leaves four spare zero bytes behind the stated length, and has room for byte 1 even at
    // length 0. Callers that join packets together must therefore copy the exact length, not the
    // whole vector.
    static std::vector<uint8_t> Packet(int type, int length) {
        std::vector<uint8_t> p(size_t(std::max(length, 1)) + 4, 0);
        p[0] = uint8_t(type);
        p[1] = kOwnedPlayer;
        return p;
    }
};

enum Who { ByAny, ByHost, ByPlayer, ByPlayerOrHost, ByAdmin };

struct FrameRow {
    int type, size;
    Who who;
};

// Every frame packet type with its size and who may send it.
const FrameRow kFrameRows[] = {
    {2, 56, ByPlayer},   {4, 68, ByHost},         {5, 212, ByPlayer}, {6, 36, ByAny},
    {8, 4, ByAny},       {9, 4, ByAny},           {10, 36, ByHost},   {11, 4, ByAny},
    {12, 4, ByHost},     {13, 4, ByAny},          {14, 4, ByAny},     {15, 36, ByAdmin},
    {17, 4, ByAny},      {18, 4, ByAny},          {20, 60, ByHost},   {23, 4, ByHost},
    {26, 4, ByPlayer},   {27, 4, ByHost},         {28, 4, ByHost},    {29, 4, ByHost},
    {30, 4, ByAny},      {31, 4, ByAny},          {32, 4, ByHost},    {33, 4, ByHost},
    {35, 4, ByAny},      {36, 8, ByHost},         {38, 8, ByPlayer},  {39, 12, ByPlayer},
    {40, 12, ByHost},    {42, 4, ByHost},         {45, 12, ByAdmin},  {46, 132, ByAdmin},
    {47, 20, ByAny},     {50, 4, ByPlayerOrHost}, {52, 4, ByHost},    {53, 8, ByHost},
    {54, 8, ByHost},     {55, 24, ByPlayer},      {56, 8, ByPlayer},  {57, 8, ByPlayer},
    {60, 4, ByPlayer},   {63, 4, ByHost},         {64, 4, ByAny},     {66, 4, ByPlayerOrHost},
    {67, 124, ByPlayer}, {69, 16, ByPlayer},      {70, 4, ByPlayer},  {71, 4, ByAny},
    {72, 4, ByHost},     {73, 68, ByHost},        {74, 20, ByPlayer}, {75, 12, ByPlayer},
    {76, 8, ByPlayer},   {77, 4, ByPlayer},       {78, 60, ByHost},   {79, 4, ByHost},
    {80, 24, ByHost},    {81, 4, ByPlayer},       {85, 52, ByHost},   {86, 4, ByPlayer},
};

// The right length comes last in the inner loop, so its record is still in the list for the checks
// that follow. For a 4-byte type the lengths are 3, 8 and 4.
TEST_F(Packets, EveryFramePacketTypeHasItsExactSize) {
    int known = 0;
    for (const FrameRow& row : kFrameRows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(FramePacketRules[row.type].size, row.size);
        // Picks a sender the rule accepts, so that only the length can fail. Types open to anyone
        // come from 3, which is neither the host nor the owner; admin types come from the host's
        // connection 0.
        int from = row.who == ByHost || row.who == ByAdmin ? 0 : row.who == ByAny ? 3 : kOwner;
        for (int length : {row.size - 1, row.size + 4, row.size}) {
            applied.clear();
            auto p = Packet(row.type, length);
            bool ok = HandleGamePacket(from, p.data(), length);
            EXPECT_EQ(ok, length == row.size);
            EXPECT_EQ(applied.size(), length == row.size ? 1u : 0u);
        }
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_TRUE(applied[0].frame);
        EXPECT_EQ(applied[0].length, row.size);
        ++known;
    }
    // Each type with a size takes one off the count of rows. The rows' own types were matched
    // above, so a result below zero means a type that has a rule but no row.
    for (int type = 0; type < kFrameTypes; ++type) known -= FramePacketRules[type].size != 0;
    EXPECT_EQ(known, 0); // no type beyond the rows
    // This test adds no connection records, so a refusal finds nobody to drop and says so.
    EXPECT_TRUE(HasMessage("Invalid (86) - could not find connection"));
}

struct ImmediateRow {
    int type, size;
    SizeRule rule;
    PacketRoute route;
};

// These numbers are separate from the frame types: 45 is a 12-byte packet there and a relayed one
// of at least 4 bytes here.
const ImmediateRow kImmediateRows[] = {
    {1, 8, SizeRule::Chat, PacketRoute::Both},
    {3, 68, SizeRule::Exact, PacketRoute::ToHost},
    {10, 36, SizeRule::Exact, PacketRoute::ToHost},
    {21, 4, SizeRule::ExactOnHost, PacketRoute::Both},
    {23, 4, SizeRule::AtLeast, PacketRoute::ToHost},
    {25, 4, SizeRule::ExactOnHost, PacketRoute::Both},
    {34, 12, SizeRule::AtLeast, PacketRoute::ToGuest},
    {37, 56, SizeRule::AtLeast, PacketRoute::ToGuest},
    {41, 4, SizeRule::AtLeast, PacketRoute::ToHost},
    {42, 4, SizeRule::Relay, PacketRoute::Both},
    {43, 68, SizeRule::AtLeast, PacketRoute::ToGuest},
    {44, 4, SizeRule::AtLeast, PacketRoute::ToHost},
    {45, 4, SizeRule::Relay, PacketRoute::Both},
    {46, 4, SizeRule::Relay, PacketRoute::Both},
    {47, 4, SizeRule::Relay, PacketRoute::Both},
    {48, 4, SizeRule::Exact, PacketRoute::ToHost},
    {59, 132, SizeRule::ExactOnHost, PacketRoute::Both},
    {65, 24, SizeRule::ExactOnHost, PacketRoute::Both},
    {68, 4, SizeRule::ExactOnHost, PacketRoute::Both},
    {80, 24, SizeRule::Exact, PacketRoute::ToHost},
    {83, 4, SizeRule::Exact, PacketRoute::ToHost},
    {84, 12, SizeRule::AtLeast, PacketRoute::ToGuest},
};

TEST_F(Packets, EveryImmediatePacketTypeIsCheckedByItsRule) {
    for (const ImmediateRow& row : kImmediateRows) {
        SCOPED_TRACE(row.type);
        const ImmediatePacketRule& rule = ImmediatePacketRules[row.type];
        EXPECT_EQ(rule.size, row.size);
        EXPECT_EQ(rule.sizeRule, row.rule);
        EXPECT_EQ(rule.route, row.route);
        // Puts the program on the receiving side of the route. Types for both sides run as host,
        // where ExactOnHost is expected to refuse a wrong length.
        Transport.host = row.route != PacketRoute::ToGuest;
        // Four bytes longer than the type's size, so one buffer serves both the right length and
        // the one that is too long.
        auto p = Packet(row.type, row.size + 4);
        // Chat and relayed packets carry their own size in byte 1. At size + 4 that byte no longer
        // agrees with the length: a relayed packet is refused for it, while chat only needs its
        // stated size to fit.
        p[1] = uint8_t(row.rule == SizeRule::Chat || row.rule == SizeRule::Relay ? row.size : 7);
        EXPECT_EQ(CheckImmediatePacket(p.data(), row.size, 0), PacketVerdict::Apply);
        bool sized = row.rule == SizeRule::Exact || row.rule == SizeRule::ExactOnHost ||
                     row.rule == SizeRule::Relay;
        EXPECT_EQ(CheckImmediatePacket(p.data(), row.size + 4, 0),
                  sized ? PacketVerdict::Refuse : PacketVerdict::Apply);
        // The looser rules pass over a packet that is too short without refusing it, so its sender
        // is not dropped.
        if (!sized) {
            EXPECT_EQ(CheckImmediatePacket(p.data(), row.size - 1, 0), PacketVerdict::Ignore);
        }
        if (row.route != PacketRoute::Both) { // the other side ignores it before any check
            // An Exact type was refused at this same length just above, so Ignore here shows that
            // the route is looked at before the size. The next row sets the side afresh.
            Transport.host = !Transport.host;
            EXPECT_EQ(CheckImmediatePacket(p.data(), row.size + 4, 0), PacketVerdict::Ignore);
        }
    }
    // 2 and 86 are valid frame types, so this also shows that a frame type is not taken as an
    // immediate one.
    for (int type : {0, 2, 22, 86, 87, 200}) {
        uint8_t p[8] = {uint8_t(type)};
        EXPECT_FALSE(HandleImmediatePacket(p, 1, 8));
    }
    EXPECT_TRUE(messages.lines.empty()); // unknown types are ignored quietly
}

TEST_F(Packets, SendersAreCheckedAgainstTheCatalogue) {
    struct Case {
        int type, length, connection;
        bool admin;
        PacketVerdict verdict;
    };
    // Refuse is for a sender who may not send the type at all, or for a type that does not exist.
    // A layout packet from a guest without admin rights is only ignored.
    const Case cases[] = {
        {10, 36, 1, false, PacketVerdict::Refuse}, // host-only, from a guest
        {10, 36, 0, false, PacketVerdict::Apply},
        {2, 56, kOwner, false, PacketVerdict::Apply}, // the owner's car state
        {2, 56, 3, false, PacketVerdict::Refuse},     // someone else's player
        {2, 56, 0, false, PacketVerdict::Refuse},     // not even the host
        {66, 4, 0, false, PacketVerdict::Apply},      // a penalty from the host
        {66, 4, 3, false, PacketVerdict::Refuse},
        {46, 132, 3, false, PacketVerdict::Ignore}, // layout objects from a non-admin
        {46, 132, 3, true, PacketVerdict::Apply},
        {0, 4, 0, false, PacketVerdict::Refuse},
        {1, 4, 0, false, PacketVerdict::Refuse}, // no such frame type
        {200, 4, 0, false, PacketVerdict::Refuse},
    };
    for (const Case& c : cases) {
        // Type and connection in one number: 4603 is type 46 from connection 3.
        SCOPED_TRACE(c.type * 100 + c.connection);
        // Neither lambda captures anything, so both convert to the same function pointer type and
        // ?: can choose between them. A capture would stop this from compiling.
        NetLinks.connectionIsAdmin = c.admin ? [](int) { return true; } : [](int) { return false; };
        auto p = Packet(c.type, c.length);
        EXPECT_EQ(CheckFramePacket(p.data(), c.length, c.connection), c.verdict);
    }
    // The same packet naming player 7 was refused from connection 3 above; player 9 has no owner
    // at all, so the result is Ignore.
    auto p = Packet(2, 56);
    p[1] = 9; // a player that has left: nothing to apply, nothing to refuse
    EXPECT_EQ(CheckFramePacket(p.data(), 56, 3), PacketVerdict::Ignore);
}

TEST_F(Packets, BadChatPacketsAreIgnoredWithoutARefusal) {
    struct Case {
        int sizeByte, lastByte;
        PacketVerdict verdict;
    };
    // The stated size must be a multiple of 4 from 8 to 100, with a zero as its last byte. 7 and
    // 101 lie just outside, 10 is no multiple of 4, and 12 ends in a letter.
    const Case cases[] = {
        {8, 0, PacketVerdict::Apply},    {100, 0, PacketVerdict::Apply},
        {7, 0, PacketVerdict::Ignore},   {101, 0, PacketVerdict::Ignore},
        {10, 0, PacketVerdict::Ignore},  {12, 'x', PacketVerdict::Ignore},
        {104, 0, PacketVerdict::Ignore},
    };
    for (const Case& c : cases) {
        uint8_t p[104] = {1, uint8_t(c.sizeByte)};
        // Writes the byte where the stated size says the text ends: 12 puts it at index 11. The
        // test on the size keeps the write inside the array.
        if (c.sizeByte <= 104) p[c.sizeByte - 1] = uint8_t(c.lastByte);
        // The length is capped at 100, so 101 and 104 also claim more bytes than were received.
        EXPECT_EQ(CheckImmediatePacket(p, std::min(c.sizeByte, 100), 3), c.verdict) << c.sizeByte;
    }
    uint8_t shortPacket[8] = {1, 12};
    EXPECT_EQ(CheckImmediatePacket(shortPacket, 8, 3), PacketVerdict::Ignore); // size past its end
    EXPECT_TRUE(messages.lines.empty());
}

TEST_F(Packets, RelayedOutsidePacketsCarryUpTo252Bytes) {
    // 252 is the largest multiple of 4 that fits the size byte; 256 wraps to 0 there and is
    // refused. 6 is no multiple of 4, and 0 is passed with a length of 1.
    for (int length : {4, 8, 252, 256, 6, 0}) {
        std::vector<uint8_t> p(260, 0);
        p[0] = 45;
        p[1] = uint8_t(length);
        bool good = length >= 4 && length <= 252 && length % 4 == 0;
        EXPECT_EQ(CheckImmediatePacket(p.data(), std::max(length, 1), 3),
                  good ? PacketVerdict::Apply : PacketVerdict::Refuse)
            << length;
    }
    // Twelve bytes stated and eight received: a relayed packet is refused where the chat packet
    // above was only ignored.
    uint8_t mismatch[8] = {42, 12};
    EXPECT_EQ(CheckImmediatePacket(mismatch, 8, 3), PacketVerdict::Refuse);
}

// Both packets have their right size, so only the missing zero can cause the refusal. Putting byte
// 35 back to 0 makes the same track packet pass.
TEST_F(Packets, JoinAndTrackRequestsMustEndTheirTexts) {
    auto join = Packet(3, 68);
    join[27] = 'x';
    EXPECT_EQ(CheckImmediatePacket(join.data(), 68, 1), PacketVerdict::Refuse);
    auto track = Packet(10, 36);
    track[35] = 'x';
    EXPECT_EQ(CheckImmediatePacket(track.data(), 36, 1), PacketVerdict::Refuse);
    track[35] = 0;
    EXPECT_EQ(CheckImmediatePacket(track.data(), 36, 1), PacketVerdict::Apply);
}

TEST_F(Packets, AGuestsHostOnlyPacketIsRefusedAndChangesNothing) {
    // This takes record 0 of the transport although its id is 1, which is why the checks below
    // look at NetConnections[0].
    platform::SocketHandle guest = AddConnection(1);
    auto change = Packet(10, 36);
    // One frame packet: a ready flag, a track change that only the host may
    // send, and a lag report. The refused packet does not stop the others.
    std::vector<uint8_t> frame = {4, 14, 1, 0, 0, 36};
    // A length byte stands before each packet, and the 36 above belongs to this one. Copying the
    // spare bytes as well would make the walk read a zero as the next length.
    frame.insert(frame.end(), change.begin(), change.begin() + 36);
    frame.insert(frame.end(), {4, 13, 9, 0, 0});
    ApplyFramePackets(1, frame.data(), int(frame.size()));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].type, 14);
    EXPECT_EQ(applied[1].type, 13);
    EXPECT_TRUE(HasMessage("Invalid (10) - rejecting (1)"));
    EXPECT_EQ(NetConnections[0].error, 1);
    EXPECT_EQ(NetConnections[0].socket, platform::kNoSocket);
    uint8_t byte;
    // Below zero means nothing has arrived yet, and 0 means the other end has closed. The close
    // may take a moment to arrive, so the loop tries for about a second.
    int got = -1;
    for (int i = 0; i < 1000 && got < 0; ++i) {
        got = platform::Receive(guest, &byte, 1);
        if (got < 0) platform::SleepMs(1);
    }
    EXPECT_EQ(got, 0); // the guest's link was closed
}

TEST_F(Packets, AGuestRefusesHostOnlyPacketsForwardedFromAnotherGuest) {
    Transport.host = 0;
    AddConnection(0); // the link to the host
    // Forwarded from connection 2: an immediate time base, which only the host sends.
    std::vector<uint8_t> message = {
        EnvelopeForward, 2, EnvelopeImmediate, 34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The message arrives on the link to the host, connection 0, but is judged by the source it
    // names, 2. The link that gets the error is the host's, as the guest has no other.
    HandleSessionMessage(0, int(message.size()), message.data());
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(HasMessage("Invalid (34) - rejecting (2)"));
    EXPECT_EQ(NetConnections[0].error, 1);
}

// A guest's packet for another guest that the receiver would refuse (here a
// time base, which only the host sends) drops the sender at the host and
// never reaches the receiver, whose link stays up.
TEST_F(Packets, TheHostRefusesAForwardedPacketItsGuestWouldRefuse) {
    NetSessionClear(Session, 3, 0, 0);
    SetSessionOnline(Session, true, 50);
    // Ids 1 and 2 become records 0 and 1, so the first error checked below is the sender's and the
    // second the receiver's.
    AddConnection(1);
    platform::SocketHandle guest2 = AddConnection(2);
    const std::vector<uint8_t> message = {
        EnvelopeForward, 2, EnvelopeImmediate, 34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    HandleSessionMessage(1, int(message.size()), message.data());
    EXPECT_TRUE(HasMessage("Invalid (34) - rejecting (1)"));
    EXPECT_EQ(NetConnections[0].error, 1);
    EXPECT_EQ(NetConnections[1].error, 0);
    uint8_t byte;
    // There is no event to wait for when nothing should come, so a short pause gives stray bytes
    // time to arrive. A result below zero then means an open and empty link; 0 would mean it had
    // been closed.
    platform::SleepMs(20);
    EXPECT_LT(platform::Receive(guest2, &byte, 1), 0); // nothing was forwarded
    EXPECT_TRUE(applied.empty());
    NetSessionReset();
}

TEST_F(Packets, TheEnvelopeDecidesTheTypeSpace) {
    // Type 10 is 36 bytes long in both type spaces. As a frame packet from connection 3 it would
    // be refused as host-only; behind the immediate envelope it is applied.
    auto change = Packet(10, 36);
    std::vector<uint8_t> message = {EnvelopeImmediate};
    message.insert(message.end(), change.begin(), change.begin() + 36);
    HandleSessionMessage(3, int(message.size()), message.data());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied[0].frame);
    EXPECT_EQ(applied[0].connection, 3);

    // The 5 stands where the inner envelope belongs and is not a known one.
    const uint8_t badInner[] = {EnvelopeForward, 1, 5, 0};
    HandleSessionMessage(3, 4, badInner);
    EXPECT_TRUE(HasMessage("Unknown packet type"));
    // The length byte promises 37 bytes but only two follow. The list keeps its single entry from
    // the first message.
    const uint8_t truncated[] = {37, 5, 0};
    ApplyFramePackets(0, truncated, 3); // a length past the end stops the walk
    EXPECT_EQ(applied.size(), 1u);
}

// The host forwards a guest's message to the connection it names, behind the
// source's id; a leaving destination gets the source its bye again; a failed
// or unknown one gets nothing. A guest names an unknown source.
TEST_F(Packets, TheHostForwardsAGuestsMessageToItsDestination) {
    NetSessionClear(Session, 3, 0, 0);
    SetSessionOnline(Session, true, 50);
    platform::SocketHandle guest1 = AddConnection(1), guest2 = AddConnection(2);
    // Waits up to about a second for bytes. A timeout and a closed link both give an empty vector,
    // so an empty result alone does not tell them apart.
    auto receive = [](platform::SocketHandle s) {
        std::vector<uint8_t> bytes(64);
        int n = -1;
        for (int i = 0; i < 1000 && n < 0; ++i) {
            n = platform::Receive(s, bytes.data(), bytes.size());
            if (n < 0) platform::SleepMs(1);
        }
        bytes.resize(size_t(std::max(n, 0)));
        return bytes;
    };
    const std::vector<uint8_t> message = {EnvelopeForward, 2, EnvelopeImmediate, 30, 5, 0, 0};
    HandleSessionMessage(1, int(message.size()), message.data());
    // The leading 7 is the message's length without that byte itself. The host has replaced the
    // destination, 2, by the source, 1, so the receiver learns who sent it.
    EXPECT_EQ(receive(guest2),
              (std::vector<uint8_t>{7, EnvelopeForward, 1, EnvelopeImmediate, 30, 5, 0, 0}));
    // Only one message has been forwarded so far, so this is not a count of messages.
    EXPECT_EQ(Session.conns[1].numToForward, 2);

    Session.conns[2].leaving = 1;
    HandleSessionMessage(1, int(message.size()), message.data());
    // The sender gets an immediate type 25 naming connection 2, the one that is leaving.
    EXPECT_EQ(receive(guest1), (std::vector<uint8_t>{5, EnvelopeImmediate, 25, 2, 0, 0}));
    EXPECT_TRUE(HasMessage("Sent client leave packet again"));

    // The leaving mark must be taken off first, or that case would answer before the link's error
    // is looked at.
    Session.conns[2].leaving = 0;
    NetConnections[1].error = 1;
    HandleSessionMessage(1, int(message.size()), message.data());
    EXPECT_TRUE(HasMessage("Won't forward to guest with fatal error"));
    const std::vector<uint8_t> unknown = {EnvelopeForward, 9, EnvelopeImmediate, 30, 5, 0, 0};
    HandleSessionMessage(1, int(unknown.size()), unknown.data());
    EXPECT_TRUE(HasMessage("No guest with UCID 9"));
    EXPECT_TRUE(applied.empty());

    // On a guest the byte after the forward envelope names the source, so the same bytes now speak
    // of a sender 9 that the session does not know.
    Transport.host = 0;
    SetSessionOnline(Session, false, 50);
    HandleSessionMessage(0, int(unknown.size()), unknown.data());
    EXPECT_TRUE(HasMessage("Packet for unknown connection"));
    EXPECT_TRUE(applied.empty());
    NetSessionReset();
}

// A guest that took the new connection's packet before the host did may
// already address the guest being joined: the host forwards it on the
// joining guest's record, though that record takes no frames yet and stays
// closed to the rest. The sender's own frames are not relayed there: those
// the joiner needs come with its start, each in its place.
TEST_F(Packets, TheHostForwardsToTheGuestBeingJoinedBeforeItIsAConnection) {
    NetSessionReset(); // the program's link
    // The session has just two connections, so id 2 is in the transport but not yet in the
    // session.
    NetSessionClear(Session, 2, 0, 0);
    SetSessionOnline(Session, true, 50);
    AddConnection(1);
    platform::SocketHandle joining = AddConnection(2);
    // AddConnection turns sending on; a guest still being joined has it off.
    NetConnections[1].sendEnabled = 0;
    Transport.guestConnecting = 2;
    const std::vector<uint8_t> message = {EnvelopeForward, 2, EnvelopeFrame, 7, 0, 0, 0};
    HandleSessionMessage(1, int(message.size()), message.data());
    auto receive = [&] {
        std::vector<uint8_t> bytes(64);
        int n = -1;
        for (int i = 0; i < 1000 && n < 0; ++i) {
            n = platform::Receive(joining, bytes.data(), bytes.size());
            if (n < 0) platform::SleepMs(1);
        }
        bytes.resize(size_t(std::max(n, 0)));
        return bytes;
    };
    // The message arrives although sending is off for this record, and the checks below show that
    // the flag was not changed to allow it.
    EXPECT_EQ(receive(), (std::vector<uint8_t>{7, EnvelopeForward, 1, EnvelopeFrame, 7, 0, 0, 0}));
    EXPECT_FALSE(HasMessage("No guest with UCID 2"));
    EXPECT_EQ(Session.conns[1].numToForward, 2);
    EXPECT_EQ(NetConnections[1].sendEnabled, 0);
    // Without the forward envelope this is the sender's own frame, which the joining guest must
    // not get.
    const std::vector<uint8_t> next = {EnvelopeFrame, 8, 0, 0, 0};
    HandleSessionMessage(1, int(next.size()), next.data());
    // Runs through all the tries, about a second, because nothing is expected.
    EXPECT_EQ(receive(), std::vector<uint8_t>{});
    EXPECT_EQ(NetConnections[1].sendEnabled, 0);
    Transport.guestConnecting = 0;
    NetSessionReset();
}

} // namespace
