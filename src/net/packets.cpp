// The packet catalogue and the two dispatchers.

#include "net/packets.h"

#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "net/net_local.h"
#include "net/session.h"
#include "net/transport.h"

GamePacketHandler FramePacketHandlers[kFrameTypes] = {};
GamePacketHandler ImmediatePacketHandlers[kImmediateTypes] = {};

namespace {

using S = PacketSender;

constexpr FramePacketRule Frame(uint8_t size, PacketSender sender, const char* name) {
    return {size, sender, name};
}

constexpr auto BuildFrameRules() {
    struct Table {
        FramePacketRule rules[kFrameTypes];
    } t{};
    for (auto& r : t.rules) r = {0, S::Any, nullptr};
    auto set = [&](int type, uint8_t size, PacketSender sender, const char* name) {
        t.rules[type] = Frame(size, sender, name);
    };
    set(2, 56, S::Player, "CarStatePacket");
    set(4, 68, S::Host, "NewPlayerPacket");
    set(5, 212, S::Player, "CarInfoPacket");
    set(6, 36, S::Any, "RenamePacket");
    set(8, 4, S::Any, "DriverModelPacket");
    set(9, 4, S::Any, "DriverSidePacket");
    set(10, 36, S::Host, "TrackChangePacket");
    set(11, 4, S::Any, "GridChangePacket");
    set(12, 4, S::Host, "NetDelayPacket");
    set(13, 4, S::Any, "LagReportPacket");
    set(14, 4, S::Any, "ReadyPacket");
    set(15, 36, S::Admin, "GridOrderPacket");
    set(17, 4, S::Any, "RaceControlPacket");
    set(18, 4, S::Any, "PitsPacket");
    set(20, 60, S::Host, "NewConnectionPacket");
    set(23, 4, S::Host, "TrackReadyPacket");
    set(26, 4, S::Player, "PlayerFlagsPacket");
    set(27, 4, S::Host, "QualifyLengthPacket");
    set(28, 4, S::Host, "RaceLengthPacket");
    set(29, 4, S::Host, "WindPacket");
    set(30, 4, S::Any, "HornPacket"); // the sender's own car: no player id
    set(31, 4, S::Any, "FlashPacket");
    set(32, 4, S::Host, "GuestConnectingPacket");
    set(33, 4, S::Host, "JoinFailedPacket");
    set(35, 4, S::Any, "SetupSentPacket");
    set(36, 8, S::Host, "SyncRequestPacket");
    set(38, 8, S::Player, "SplitPacket");
    set(39, 12, S::Player, "LapPacket");
    set(40, 12, S::Host, "StartSeedPacket");
    set(42, 4, S::Host, "PacketRatePacket");
    set(45, 12, S::Admin, "LayoutEditPacket");
    set(46, 132, S::Admin, "LayoutObjectsPacket");
    set(47, 20, S::Any, "StateChecksumPacket");
    set(50, 4, S::PlayerOrHost, "TimePenaltyPacket");
    set(52, 4, S::Host, "RaceLengthResetPacket");
    set(53, 8, S::Host, "AllowedCarsPacket");
    set(54, 8, S::Host, "HostFlagsPacket");
    set(55, 24, S::Player, "HelmetSkinPacket");
    set(56, 8, S::Player, "PitPlanPacket");
    set(57, 8, S::Player, "ImpactPacket");
    set(60, 4, S::Player, "PitStopPacket");
    set(63, 4, S::Host, "ConnectionLeavesPacket");
    set(64, 4, S::Any, "MessageBlockPacket");
    set(66, 4, S::PlayerOrHost, "PenaltyPacket");
    set(67, 124, S::Player, "CarSetupPacket");
    set(69, 16, S::Player, "InCarAdjustPacket");
    set(70, 4, S::Player, "RaceFlagPacket");
    set(71, 4, S::Any, "TakeOverPacket");
    set(72, 4, S::Host, "DownloadFlagsPacket");
    set(73, 68, S::Host, "CarCaptionPacket");
    set(74, 20, S::Player, "CarTimingPacket");
    set(75, 12, S::Player, "PitStopTimesPacket");
    set(76, 8, S::Player, "PitTimePacket");
    set(77, 4, S::Player, "PitLanePacket");
    set(78, 60, S::Host, "HandicapTablePacket");
    set(79, 4, S::Host, "ResetRefusedPacket");
    set(80, 24, S::Host, "CarResetPacket");
    set(81, 4, S::Player, "ViewPacket");
    set(85, 52, S::Host, "ActionVotePacket");
    set(86, 4, S::Player, "CarInfoResetPacket");
    return t;
}

constexpr auto BuildImmediateRules() {
    struct Table {
        ImmediatePacketRule rules[kImmediateTypes];
    } t{};
    for (auto& r : t.rules) r = {0, SizeRule::Exact, PacketRoute::Both, S::Any, nullptr};
    auto set = [&](int type, uint8_t size, SizeRule rule, PacketRoute route, PacketSender sender,
                   const char* name) {
        t.rules[type] = {size, rule, route, sender, name};
    };
    using R = PacketRoute;
    using Z = SizeRule;
    set(1, 8, Z::Chat, R::Both, S::Any, "ChatPacket");
    set(3, 68, Z::Exact, R::ToHost, S::Any, "JoinRequestPacket");
    set(10, 36, Z::Exact, R::ToHost, S::Any, "TrackChangePacket");
    set(21, 4, Z::ExactOnHost, R::Both, S::Any, "VotePacket");
    set(23, 4, Z::AtLeast, R::ToHost, S::Any, "TrackReadyPacket");
    set(25, 4, Z::ExactOnHost, R::Both, S::Any, "ByePacket");
    set(34, 12, Z::AtLeast, R::ToGuest, S::Host, "TimeBasePacket");
    set(37, 56, Z::AtLeast, R::ToGuest, S::Host, "VoteStatePacket");
    set(41, 4, Z::AtLeast, R::ToHost, S::Any, "StartSeedRequestPacket");
    for (int type : {42, 45, 46, 47}) set(type, 4, Z::Relay, R::Both, S::Any, "TelvexRelayPacket");
    set(43, 68, Z::AtLeast, R::ToGuest, S::Host, "TextMessagePacket");
    set(44, 4, Z::AtLeast, R::ToHost, S::Any, "TcpPositionsRequestPacket");
    set(48, 4, Z::Exact, R::ToHost, S::Any, "DistancePacket");
    set(59, 132, Z::ExactOnHost, R::Both, S::Any, "RaceProgressPacket");
    set(65, 24, Z::ExactOnHost, R::Both, S::Any, "SkinRequestPacket");
    set(68, 4, Z::ExactOnHost, R::Both, S::Any, "WarningPacket");
    set(80, 24, Z::Exact, R::ToHost, S::Player, "CarResetRequestPacket");
    set(83, 4, Z::Exact, R::ToHost, S::Admin, "AdminBanPacket");
    set(84, 12, Z::AtLeast, R::ToGuest, S::Host, "TelvexPrefixPacket");
    return t;
}

constexpr auto kFrameRules = BuildFrameRules();
constexpr auto kImmediateRules = BuildImmediateRules();

// Connection 0 always has admin rights; the session grants them to others.
bool IsAdmin(int connection) {
    return connection == 0 || ConnectionIsAdmin(connection);
}

PacketVerdict CheckSender(PacketSender sender, const uint8_t* packet, int connection) {
    switch (sender) {
    case S::Host:
        return connection == 0 ? PacketVerdict::Apply : PacketVerdict::Refuse;
    case S::Admin:
        return IsAdmin(connection) ? PacketVerdict::Apply : PacketVerdict::Ignore;
    case S::Player:
    case S::PlayerOrHost: {
        if (sender == S::PlayerOrHost && connection == 0) return PacketVerdict::Apply;
        int owner = PlayerConnectionIndex(packet[1]);
        if (owner < 0) return PacketVerdict::Ignore; // the player has left
        return owner == connection ? PacketVerdict::Apply : PacketVerdict::Refuse;
    }
    default:
        return PacketVerdict::Apply;
    }
}

// The transport that carries a session connection: a guest hears everyone
// through its host link; the host's own packets have none.
int CarrierTransport(int connection) {
    if (!Transport.host) return Transport.connectionCount > 0 ? 0 : -1;
    if (connection <= 0) return -1;
    return FindConnectionById(SessionConnectionId(connection));
}

void Refuse(int type, int connection) {
    int carrier = CarrierTransport(connection);
    if (carrier < 0) {
        UiMessageF(ColourInfo, "Invalid (%d) - could not find connection", type);
        return;
    }
    UiMessageF(ColourInfo, "Invalid (%d) - rejecting (%d)", type, connection);
    CloseConnection(NetConnections[carrier], false);
    NetConnections[carrier].error = 1;
}

bool ChatSizeValid(const uint8_t* packet, int length) {
    int size = packet[1];
    return size >= 8 && size <= 100 && size % 4 == 0 && size <= length && packet[size - 1] == 0;
}

bool RelaySizeValid(const uint8_t* packet, int length) {
    return length >= 4 && length <= kMaxRelaySize && length % 4 == 0 && packet[1] == length;
}

} // namespace

const FramePacketRule* const FramePacketRules = kFrameRules.rules;
const ImmediatePacketRule* const ImmediatePacketRules = kImmediateRules.rules;

PacketVerdict CheckFramePacket(const uint8_t* packet, int length, int connection) {
    if (length < 1) return PacketVerdict::Refuse;
    int type = packet[0];
    if (type >= kFrameTypes) return PacketVerdict::Refuse;
    const FramePacketRule& rule = kFrameRules.rules[type];
    if (rule.size == 0 || length != rule.size) return PacketVerdict::Refuse;
    return CheckSender(rule.sender, packet, connection);
}

namespace {

// The check of an immediate packet on the host (host true) or on a guest.
PacketVerdict CheckImmediateOn(bool host, const uint8_t* packet, int length, int connection) {
    if (length < 1 || packet[0] >= kImmediateTypes) return PacketVerdict::Ignore;
    const ImmediatePacketRule& rule = kImmediateRules.rules[packet[0]];
    if (rule.size == 0) return PacketVerdict::Ignore;
    if ((rule.route == PacketRoute::ToHost && !host) ||
        (rule.route == PacketRoute::ToGuest && host))
        return PacketVerdict::Ignore;
    switch (rule.sizeRule) {
    case SizeRule::Exact:
        if (length != rule.size) return PacketVerdict::Refuse;
        break;
    case SizeRule::ExactOnHost:
        if (host ? length != rule.size : length < rule.size)
            return host ? PacketVerdict::Refuse : PacketVerdict::Ignore;
        break;
    case SizeRule::AtLeast:
        if (length < rule.size) return PacketVerdict::Ignore;
        break;
    case SizeRule::Chat:
        if (length < 2 || !ChatSizeValid(packet, length)) return PacketVerdict::Ignore;
        break;
    case SizeRule::Relay:
        if (!RelaySizeValid(packet, length)) return PacketVerdict::Refuse;
        break;
    }
    // Text fields that must end within the packet.
    if ((packet[0] == 3 && (packet[27] || packet[67])) || (packet[0] == 10 && packet[35]))
        return PacketVerdict::Refuse;
    if (rule.sender == S::Host && connection != 0) return PacketVerdict::Refuse;
    if (rule.sender == S::Admin || rule.sender == S::Player) {
        if (rule.sender == S::Player && connection == 0) return PacketVerdict::Apply;
        return CheckSender(rule.sender, packet, connection);
    }
    return PacketVerdict::Apply;
}

} // namespace

PacketVerdict CheckImmediatePacket(const uint8_t* packet, int length, int connection) {
    return CheckImmediateOn(Transport.host != 0, packet, length, connection);
}

namespace {

// Acts on a dispatcher's verdict: a refused packet drops its carrier, an
// applied one goes to its handler.
bool Dispatch(PacketVerdict verdict, const GamePacketHandler* handlers, const uint8_t* packet,
              int length, int connection) {
    int type = length > 0 ? packet[0] : 0;
    if (verdict == PacketVerdict::Refuse) Refuse(type, connection);
    if (verdict != PacketVerdict::Apply) return false;
    if (handlers[type]) handlers[type](packet, length, connection);
    return true;
}

} // namespace

bool HandleGamePacket(int connection, const uint8_t* packet, int length) {
    return Dispatch(CheckFramePacket(packet, length, connection), FramePacketHandlers, packet,
                    length, connection);
}

bool HandleImmediatePacket(const uint8_t* packet, int connection, int length) {
    return Dispatch(CheckImmediatePacket(packet, length, connection), ImmediatePacketHandlers,
                    packet, length, connection);
}

void ApplyFramePackets(int connection, const uint8_t* packets, int length) {
    int at = 0;
    while (at < length) {
        int n = packets[at];
        if (n == 0 || at + 1 + n > length) return;
        HandleGamePacket(connection, packets + at + 1, n);
        at += n + 1;
    }
}

void HandleSessionMessage(int source, int length, const uint8_t* data) {
    if (length < 1) return;
    int connection = SessionConnectionIndex(source);
    switch (data[0] & 0x7F) {
    case EnvelopeFrame:
        if (length >= 5 && connection >= 0) NetFrameReceived(connection, data, length);
        return;
    case EnvelopeImmediate:
        if (connection >= 0) HandleImmediatePacket(data + 1, connection, length - 1);
        return;
    case EnvelopeForward: {
        if (length < 3) return;
        int inner = data[2] & 0x7F;
        if (inner != EnvelopeFrame && inner != EnvelopeImmediate) {
            UiMessage("Unknown packet type", ColourError);
            return;
        }
        if (Transport.host) {
            // Checked here as the receiving guest will check it: a packet it
            // would refuse drops its sender, not the receiver's own link.
            if (inner == EnvelopeImmediate && connection >= 0 &&
                CheckImmediateOn(false, data + 3, length - 3, connection) ==
                    PacketVerdict::Refuse) {
                Refuse(data[3], connection);
                return;
            }
            ForwardToConnection(source, data[1], data + 2, length - 2);
            return;
        }
        int from = SessionConnectionIndex(data[1]);
        if (from < 0) {
            UiMessage("Packet for unknown connection", ColourError);
            return;
        }
        if (Session.netFrame == 0)
            UiNetworkDebugF(ColourInfo, "Got forwarded packet from %d", data[1]);
        if (inner == EnvelopeFrame) {
            if (length - 2 >= 5) NetFrameReceived(from, data + 2, length - 2);
        } else {
            HandleImmediatePacket(data + 3, from, length - 3);
        }
        return;
    }
    case EnvelopeTcpPositions:
        if (!Transport.host) GuestReceivePositions(data + 1, length - 1, true);
        return;
    default:
        UiMessage("Unknown packet type", ColourError);
        return;
    }
}
