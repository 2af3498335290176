// The packet catalogue and the two dispatchers.

#include "net/packets.h"
#include "net/mpr_session.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/net_local.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net/transport.h"

#include <algorithm>

// Both tables start out null. A packet that passes its check but has no handler does nothing, yet
// still counts as applied.
GamePacketHandler FramePacketHandlers[kFrameTypes] = {};
GamePacketHandler ImmediatePacketHandlers[kImmediateTypes] = {};

namespace {

using S = PacketSender;

constexpr FramePacketRule Frame(uint8_t size, PacketSender sender, const char* name) {
    return {size, sender, name};
}

// Builds the frame catalogue at compile time. The local struct is there because a function cannot
// return a bare array.
constexpr auto BuildFrameRules() {
    struct Table {
        FramePacketRule rules[kFrameTypes];
    } t{};
    // Types that no line below sets keep size 0, which CheckFramePacket refuses whatever their
    // length.
    for (auto& r : t.rules) r = {0, S::Any, nullptr};
    auto set = [&](int type, uint8_t size, PacketSender sender, const char* name) {
        t.rules[type] = Frame(size, sender, name);
    };
    set(FrameCarState, 56, S::Player, "CarStatePacket");
    set(FrameNewPlayer, 68, S::Host, "NewPlayerPacket");
    set(FrameCarInfo, 212, S::Player, "CarInfoPacket");
    set(FrameRename, 36, S::Any, "RenamePacket");
    set(FrameDriverModel, 4, S::Any, "DriverModelPacket");
    set(FrameDriverSide, 4, S::Any, "DriverSidePacket");
    set(FrameTrackChange, 36, S::Host, "TrackChangePacket");
    set(FrameGridChange, 4, S::Any, "GridChangePacket");
    set(FrameNetDelay, 4, S::Host, "NetDelayPacket");
    set(FrameLagReport, 4, S::Any, "LagReportPacket");
    set(FrameReady, 4, S::Any, "ReadyPacket");
    set(FrameGridOrder, 36, S::Admin, "GridOrderPacket");
    set(FrameRaceControl, 4, S::Any, "RaceControlPacket");
    set(FramePits, 4, S::Any, "PitsPacket");
    set(FrameNewConnection, 60, S::Host, "NewConnectionPacket");
    set(FrameTrackReady, 4, S::Host, "TrackReadyPacket");
    set(FramePlayerFlags, 4, S::Player, "PlayerFlagsPacket");
    set(FrameQualifyLength, 4, S::Host, "QualifyLengthPacket");
    set(FrameRaceLength, 4, S::Host, "RaceLengthPacket");
    set(FrameWind, 4, S::Host, "WindPacket");
    set(FrameHorn, 4, S::Any, "HornPacket"); // the sender's own car: no player id
    set(FrameFlash, 4, S::Any, "FlashPacket");
    set(FrameGuestConnecting, 4, S::Host, "GuestConnectingPacket");
    set(FrameJoinFailed, 4, S::Host, "JoinFailedPacket");
    set(FrameSetupSent, 4, S::Any, "SetupSentPacket");
    set(FrameSyncRequest, 8, S::Host, "SyncRequestPacket");
    set(FrameSplit, 8, S::Player, "SplitPacket");
    set(FrameLap, 12, S::Player, "LapPacket");
    set(FrameStartSeed, 12, S::Host, "StartSeedPacket");
    set(FramePacketRate, 4, S::Host, "PacketRatePacket");
    set(FrameLayoutEdit, 12, S::Admin, "LayoutEditPacket");
    set(FrameLayoutObjects, 132, S::Admin, "LayoutObjectsPacket");
    set(FrameStateChecksum, 20, S::Any, "StateChecksumPacket");
    set(FrameTimePenalty, 4, S::PlayerOrHost, "TimePenaltyPacket");
    set(FrameRaceLengthReset, 4, S::Host, "RaceLengthResetPacket");
    set(FrameAllowedCars, 8, S::Host, "AllowedCarsPacket");
    set(FrameHostFlags, 8, S::Host, "HostFlagsPacket");
    set(FrameHelmetSkin, 24, S::Player, "HelmetSkinPacket");
    set(FramePitPlan, 8, S::Player, "PitPlanPacket");
    set(FrameImpact, 8, S::Player, "ImpactPacket");
    set(FramePitStop, 4, S::Player, "PitStopPacket");
    set(FrameConnectionLeaves, 4, S::Host, "ConnectionLeavesPacket");
    set(FrameMessageBlock, 4, S::Any, "MessageBlockPacket");
    set(FramePenalty, 4, S::PlayerOrHost, "PenaltyPacket");
    set(FrameCarSetup, 124, S::Player, "CarSetupPacket");
    set(FrameInCarAdjust, 16, S::Player, "InCarAdjustPacket");
    set(FrameRaceFlag, 4, S::Player, "RaceFlagPacket");
    set(FrameTakeOver, 4, S::Any, "TakeOverPacket");
    set(FrameDownloadFlags, 4, S::Host, "DownloadFlagsPacket");
    set(FrameCarCaption, 68, S::Host, "CarCaptionPacket");
    set(FrameCarTiming, 20, S::Player, "CarTimingPacket");
    set(FramePitStopTimes, 12, S::Player, "PitStopTimesPacket");
    set(FramePitTime, 8, S::Player, "PitTimePacket");
    set(FramePitLane, 4, S::Player, "PitLanePacket");
    set(FrameHandicapTable, 60, S::Host, "HandicapTablePacket");
    set(FrameResetRefused, 4, S::Host, "ResetRefusedPacket");
    set(FrameCarReset, 24, S::Host, "CarResetPacket");
    set(FrameView, 4, S::Player, "ViewPacket");
    set(FrameActionVote, 52, S::Host, "ActionVotePacket");
    set(FrameCarInfoReset, 4, S::Player, "CarInfoResetPacket");
    return t;
}

constexpr auto BuildImmediateRules() {
    struct Table {
        ImmediatePacketRule rules[kImmediateTypes];
    } t{};
    // Size 0 marks an unused number here too, but CheckImmediateOn ignores such a packet where the
    // frame check refuses it.
    for (auto& r : t.rules) r = {0, SizeRule::Exact, PacketRoute::Both, S::Any, nullptr};
    auto set = [&](int type, uint8_t size, SizeRule rule, PacketRoute route, PacketSender sender,
                   const char* name) {
        t.rules[type] = {size, rule, route, sender, name};
    };
    using R = PacketRoute;
    using Z = SizeRule;
    set(ImmediateChat, 8, Z::Chat, R::Both, S::Any, "ChatPacket");
    set(ImmediateJoinRequest, 68, Z::Exact, R::ToHost, S::Any, "JoinRequestPacket");
    set(ImmediateTrackChange, 36, Z::Exact, R::ToHost, S::Any, "TrackChangePacket");
    set(ImmediateVote, 4, Z::ExactOnHost, R::Both, S::Any, "VotePacket");
    set(ImmediateTrackReady, 4, Z::AtLeast, R::ToHost, S::Any, "TrackReadyPacket");
    set(ImmediateBye, 4, Z::ExactOnHost, R::Both, S::Any, "ByePacket");
    set(ImmediateTimeBase, 12, Z::AtLeast, R::ToGuest, S::Host, "TimeBasePacket");
    set(ImmediateVoteState, 56, Z::AtLeast, R::ToGuest, S::Host, "VoteStatePacket");
    set(ImmediateStartSeedRequest, 4, Z::AtLeast, R::ToHost, S::Any, "StartSeedRequestPacket");
    for (int type : {ImmediateRelayButtonFunction, ImmediateRelayButton, ImmediateRelayButtonClick,
                     ImmediateRelayButtonText})
        set(type, 4, Z::Relay, R::Both, S::Any, "TelvexRelayPacket");
    set(ImmediateTextMessage, 68, Z::AtLeast, R::ToGuest, S::Host, "TextMessagePacket");
    set(ImmediateTcpPositionsRequest, 4, Z::AtLeast, R::ToHost, S::Any,
        "TcpPositionsRequestPacket");
    set(ImmediateDistance, 4, Z::Exact, R::ToHost, S::Any, "DistancePacket");
    set(ImmediateRaceProgress, 132, Z::ExactOnHost, R::Both, S::Any, "RaceProgressPacket");
    set(ImmediateSkinRequest, 24, Z::ExactOnHost, R::Both, S::Any, "SkinRequestPacket");
    set(ImmediateWarning, 4, Z::ExactOnHost, R::Both, S::Any, "WarningPacket");
    set(ImmediateCarResetRequest, 24, Z::Exact, R::ToHost, S::Player, "CarResetRequestPacket");
    set(ImmediateAdminBan, 4, Z::Exact, R::ToHost, S::Admin, "AdminBanPacket");
    set(ImmediateTelvexPrefix, 12, Z::AtLeast, R::ToGuest, S::Host, "TelvexPrefixPacket");
    return t;
}

// Both tables are constants worked out by the compiler, so they are ready before start-up code
// runs, and a type number beyond its table would not compile.
constexpr auto kFrameRules = BuildFrameRules();
constexpr auto kImmediateRules = BuildImmediateRules();

// Connection 0 always has admin rights; the session grants them to others.
bool IsAdmin(int connection) {
    return connection == 0 || ConnectionIsAdmin(connection);
}

// Byte 1, after the type: the player id of a player's packet, the size of a
// chat or relay packet.
uint8_t SecondByte(const uint8_t* packet, int length) {
    // The length must not be negative, since the cast would turn it into a huge size. The callers
    // have tested it against a minimum before they get here.
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    return in.U8();
}

// Whether the byte at `at` (the last of a text field) is there and zero.
bool TextEnds(const uint8_t* packet, int length, size_t at) {
    // Only the field's last byte is tested; the text itself may end earlier. The overflow test
    // makes a packet that is too short fail, whatever value the read past its end returned.
    PacketReader in(packet, size_t(length));
    in.Skip(at);
    return in.U8() == 0 && !in.Overflowed();
}

// Decides by who sent the packet. Refuse costs the sender its link, while Ignore merely drops the
// packet, so the choice between them matters: missing admin rights and a player id nobody owns are
// ignored, but a wrong sender for a host or player packet is refused.
PacketVerdict CheckSender(PacketSender sender, const uint8_t* packet, int length, int connection) {
    switch (sender) {
    case S::Host:
        return connection == 0 ? PacketVerdict::Apply : PacketVerdict::Refuse;
    case S::Admin:
        return IsAdmin(connection) ? PacketVerdict::Apply : PacketVerdict::Ignore;
    case S::Player:
    case S::PlayerOrHost: {
        // Comes before the owner lookup, so the host's packet applies even when no connection owns
        // the player any more.
        if (sender == S::PlayerOrHost && connection == 0) return PacketVerdict::Apply;
        int owner = PlayerConnectionIndex(SecondByte(packet, length));
        if (owner < 0) return PacketVerdict::Ignore; // the player has left
        // If byte 1 is 7 and connection 3 owns player 7, the packet applies from connection 3 and
        // is refused from connection 2.
        return owner == connection ? PacketVerdict::Apply : PacketVerdict::Refuse;
    }
    default:
        return PacketVerdict::Apply;
    }
}

// The transport that carries a session connection: a guest hears everyone
// through its host link; the host's own packets have none.
int CarrierTransport(int connection) {
    // Transport slot 0 is the guest's link to the host; without a link the answer is -1.
    if (!Transport.host) return Transport.connectionCount > 0 ? 0 : -1;
    if (connection <= 0) return -1;
    // Session indices and transport slots are separate numberings, so the connection id is used to
    // get from one to the other.
    return FindConnectionById(SessionConnectionId(connection));
}

// Drops the link that carried a bad packet. On a guest that is its one link to the host, whichever
// connection the packet came from, so a refusal there cuts the guest off from the whole session.
void Refuse(int type, int connection) {
    int carrier = CarrierTransport(connection);
    // Reached on the host for its own packets and for connections whose transport is already gone;
    // there is nothing to close, so it only shows the message.
    if (carrier < 0) {
        UiMessageF(ColourInfo, "Invalid (%d) - could not find connection", type);
        return;
    }
    UiMessageF(ColourInfo, "Invalid (%d) - rejecting (%d)", type, connection);
    CloseConnection(NetConnections[carrier], false);
    NetConnections[carrier].error = 1;
}

// Byte 1 gives the chat packet's size; its text ends within it.
bool ChatSizeValid(const uint8_t* packet, int length) {
    int size = SecondByte(packet, length);
    // The packet may be longer than the size it states, but not shorter. With a stated size of 12,
    // byte 11 must be zero. Testing for at least 8 first keeps the offset size - 1 from going
    // below zero.
    return size >= 8 && size <= 100 && size % 4 == 0 && size <= length &&
           TextEnds(packet, length, size_t(size) - 1);
}

bool RelaySizeValid(const uint8_t* packet, int length) {
    // The length is tested before byte 1 is read, which SecondByte relies on. Unlike chat, the
    // stated size must equal the length exactly; 252 is the largest multiple of 4 that fits in
    // that byte.
    return length >= 4 && length <= kMaxRelaySize && length % 4 == 0 &&
           SecondByte(packet, length) == length;
}

} // namespace

const FramePacketRule* const FramePacketRules = kFrameRules.rules;
const ImmediatePacketRule* const ImmediatePacketRules = kImmediateRules.rules;

PacketVerdict CheckFramePacket(const uint8_t* packet, int length, int connection) {
    // A negative length becomes 0, so reading the type overflows and the packet is refused.
    PacketReader in(packet, size_t(std::max(length, 0)));
    int type = in.U8();
    // The range test must come before the table lookup below, since the type byte can hold up to
    // 255 and the table ends at 86.
    if (in.Overflowed() || type >= kFrameTypes) return PacketVerdict::Refuse;
    const FramePacketRule& rule = kFrameRules.rules[type];
    // Frame packets have one exact size on both sides: a LapPacket must be 12 bytes, and 8 or 16
    // bytes are refused.
    if (rule.size == 0 || length != rule.size) return PacketVerdict::Refuse;
    return CheckSender(rule.sender, packet, length, connection);
}

namespace {

// The check of an immediate packet on the host (host true) or on a guest.
PacketVerdict CheckImmediateOn(bool host, const uint8_t* packet, int length, int connection) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    int type = in.U8();
    if (in.Overflowed() || type >= kImmediateTypes) return PacketVerdict::Ignore;
    const ImmediatePacketRule& rule = kImmediateRules.rules[type];
    if (rule.size == 0) return PacketVerdict::Ignore;
    // Tested before the size, so a packet on the wrong side is ignored and never costs a link,
    // even when its size is wrong as well.
    if ((rule.route == PacketRoute::ToHost && !host) ||
        (rule.route == PacketRoute::ToGuest && host))
        return PacketVerdict::Ignore;
    switch (rule.sizeRule) {
    case SizeRule::Exact:
        if (length != rule.size) return PacketVerdict::Refuse;
        break;
    case SizeRule::ExactOnHost:
        // For the 4-byte VotePacket, 8 bytes are refused on the host but pass on a guest, and 3
        // bytes are refused on the host but ignored on a guest.
        if (host ? length != rule.size : length < rule.size)
            return host ? PacketVerdict::Refuse : PacketVerdict::Ignore;
        break;
    case SizeRule::AtLeast:
        if (length < rule.size) return PacketVerdict::Ignore;
        break;
    case SizeRule::Chat:
        // Byte 1 must exist before ChatSizeValid reads it as the size.
        if (length < 2 || !ChatSizeValid(packet, length)) return PacketVerdict::Ignore;
        break;
    case SizeRule::Relay:
        if (!RelaySizeValid(packet, length)) return PacketVerdict::Refuse;
        break;
    }
    // Text fields that must end within the packet: the join request's two
    // names, the track change's site.
    if ((type == ImmediateJoinRequest &&
         (!TextEnds(packet, length, 27) || !TextEnds(packet, length, 67))) ||
        (type == ImmediateTrackChange && !TextEnds(packet, length, 35)))
        return PacketVerdict::Refuse;
    // On a guest, connection 0 is the host, so a host packet forwarded from another guest is
    // refused here.
    if (rule.sender == S::Host && connection != 0) return PacketVerdict::Refuse;
    if (rule.sender == S::Admin || rule.sender == S::Player) {
        // Connection 0 passes without an owner lookup, so the host may ask for a car reset for any
        // player. In the frame catalogue the same sender rule holds the host to its own players.
        if (rule.sender == S::Player && connection == 0) return PacketVerdict::Apply;
        return CheckSender(rule.sender, packet, length, connection);
    }
    return PacketVerdict::Apply;
}

} // namespace

PacketVerdict CheckImmediatePacket(const uint8_t* packet, int length, int connection) {
    // The side follows the transport's present role; HandleOwnImmediatePacket bypasses this and
    // always checks as the host.
    return CheckImmediateOn(Transport.host != 0, packet, length, connection);
}

namespace {

// Acts on a dispatcher's verdict: a refused packet drops its carrier, an
// applied one goes to its handler.
bool Dispatch(PacketVerdict verdict, const GamePacketHandler* handlers, const uint8_t* packet,
              int length, int connection) {
    // Read again for the message and the handler lookup. An Apply verdict implies that the type
    // lies within the handler table, so the index below needs no test of its own.
    int type = PacketReader(packet, size_t(std::max(length, 0))).U8();
    if (verdict == PacketVerdict::Refuse) Refuse(type, connection);
    if (verdict != PacketVerdict::Apply) return false;
    // The handler gets the whole packet, type byte included, and the pointer leads into the
    // caller's buffer.
    if (handlers[type]) handlers[type](packet, length, connection);
    return true;
}

} // namespace

bool HandleGamePacket(int connection, const uint8_t* packet, int length) {
    return Dispatch(CheckFramePacket(packet, length, connection), FramePacketHandlers, packet,
                    length, connection);
}

bool HandleImmediatePacket(const uint8_t* packet, int connection, int length) {
    // Runs ahead of the check, so the session is also handed packets that are then ignored or
    // refused.
    StashSessionImmediatePacket(connection, packet, length);
    return Dispatch(CheckImmediatePacket(packet, length, connection), ImmediatePacketHandlers,
                    packet, length, connection);
}

bool HandleOwnImmediatePacket(const uint8_t* packet, int length) {
    // Passing true makes the host's rules hold even when Transport.host is not set, as offline.
    // Packet types routed to guests are ignored on this path.
    return Dispatch(CheckImmediateOn(true, packet, length, 0), ImmediatePacketHandlers, packet,
                    length, 0);
}

void ApplyFramePackets(int connection, const uint8_t* packets, int length) {
    PacketReader in(packets, size_t(std::max(length, 0)));
    while (in.Remaining() > 0) {
        size_t n = in.U8();
        // The bytes remaining are counted after the length byte. If it says 12 and 8 bytes follow,
        // the walk ends there, and the packets before it stay applied.
        if (n == 0 || n > in.Remaining()) return;
        // The verdict is dropped on purpose of the walk: the next packet is found by its length
        // byte alone, whether or not this one was applied.
        HandleGamePacket(connection, in.Here(), int(n));
        in.Skip(n);
    }
}

void HandleSessionMessage(int source, int length, const uint8_t* data) {
    PacketReader in(data, size_t(std::max(length, 0)));
    // The top bit is masked off, so 0x81 is read as envelope 1.
    int envelope = in.U8() & 0x7F;
    if (in.Overflowed()) return;
    int connection = SessionConnectionIndex(source);
    // A guest being joined is not yet a connection: its few packets go to
    // the host's join handling, everything else from it is dropped.
    if (connection < 0 && Transport.host) {
        // Only the host takes this branch. On a guest an unknown source goes on to the switch,
        // where the frame and immediate cases test the connection themselves.
        if (envelope == EnvelopeImmediate)
            HandleJoinerPacket(source, in.Here(), int(in.Remaining()));
        return;
    }
    switch (envelope) {
    case EnvelopeFrame:
        // The smallest message is the envelope byte, the two-byte net frame and the two-byte
        // lateness: 5 bytes with no packets. The message is passed on whole, envelope included.
        if (length >= 5 && connection >= 0) NetFrameReceived(connection, data, length);
        return;
    case EnvelopeImmediate:
        if (connection >= 0) HandleImmediatePacket(in.Here(), connection, int(in.Remaining()));
        return;
    case EnvelopeForward: {
        // To the host the destination's id, from the host the source's; then
        // the inner envelope and its payload.
        int peer = in.U8();
        // Taken before the inner envelope is read, so it includes that byte. In a message starting
        // 2, 5, 1 the peer is 5 and the inner message begins at the 1.
        const uint8_t* innerMessage = in.Here();
        int innerLength = int(in.Remaining());
        int inner = in.U8() & 0x7F;
        // Catches a message that ends before the inner envelope, which takes at least 3 bytes in
        // all.
        if (in.Overflowed()) return;
        // A forward inside a forward, or positions inside one, stops here on both host and guest.
        if (inner != EnvelopeFrame && inner != EnvelopeImmediate) {
            UiMessage("Unknown packet type", ColourError);
            return;
        }
        if (Transport.host) {
            // Checked here as the receiving guest will check it: a packet it
            // would refuse drops its sender, not the receiver's own link.
            if (inner == EnvelopeImmediate && connection >= 0 &&
                CheckImmediateOn(false, innerMessage + 1, innerLength - 1, connection) ==
                    PacketVerdict::Refuse) {
                // Byte 1 of the inner message is the game packet's type. It is there, because an
                // empty packet gets Ignore and not Refuse.
                Refuse(innerMessage[1], connection);
                return;
            }
            // Both ends are named by connection id, not by session index. Packets that the
            // receiving guest would merely ignore are still sent on.
            ForwardToConnection(source, peer, innerMessage, innerLength);
            return;
        }
        // On a guest the peer byte names the original sender, so the packet is checked and applied
        // as that connection's and not as the host's.
        int from = SessionConnectionIndex(peer);
        if (from < 0) {
            UiMessage("Packet for unknown connection", ColourError);
            return;
        }
        if (Session.netFrame == 0)
            UiNetworkDebugF(ColourInfo, "Got forwarded packet from %d", peer);
        if (inner == EnvelopeFrame) {
            // The inner message starts with its own envelope byte, so the same 5-byte minimum
            // holds for it.
            if (innerLength >= 5) NetFrameReceived(from, innerMessage, innerLength);
        } else {
            // The reader now stands behind the inner envelope, at the type byte where the
            // immediate dispatcher expects its packet to begin.
            HandleImmediatePacket(in.Here(), from, int(in.Remaining()));
        }
        return;
    }
    case EnvelopeTcpPositions:
        // Positions in this envelope go from host to guest; on the host they are dropped without a
        // message.
        if (!Transport.host) GuestReceivePositions(in.Here(), int(in.Remaining()), true);
        return;
    default:
        UiMessage("Unknown packet type", ColourError);
        return;
    }
}
