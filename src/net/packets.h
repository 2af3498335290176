#pragma once
// Game packets: the envelopes of session messages on TCP, the catalogue of
// packet types, and the two dispatchers that check every received packet
// against it before a handler sees it.
//
// Session message (one TCP frame's payload), by its envelope byte (low 7 bits):
//   0 frame packet:    u16 net frame, s16 lateness, then packets, each as one
//                      length byte and that many bytes
//   1 immediate packet: one game packet
//   2 forwarded packet: connection id (to the host: the destination; from the
//                      host: the source), then an inner envelope 0 or 1 and
//                      its payload
//   3 positions:       one to three 68-byte position records
// A game packet is a type byte and data, little-endian, of one exact size per
// type (a multiple of 4, 4..212). Frame and immediate packets are separate
// type spaces: the envelope decides, never the number.

#include "core/base/packet_types.h"

#include <cstdint>

enum EnvelopeKind : uint8_t {
    EnvelopeFrame = 0,
    EnvelopeImmediate = 1,
    EnvelopeForward = 2,
    EnvelopeTcpPositions = 3,
};

constexpr int kFrameTypes = 87;     ///< frame packet types 0..86
constexpr int kImmediateTypes = 88; ///< immediate packet types 0..87
constexpr int kMaxRelaySize = 252;  ///< relayed outside-program packets

// Who may send a frame packet. A host-only packet from another connection, or
// a player's packet from a connection that does not own that player (byte 1),
// is refused.
enum class PacketSender : uint8_t {
    Any,
    Host,         ///< connection 0 only
    Player,       ///< the connection that owns the player of byte 1
    PlayerOrHost, ///< that connection or the host
    Admin,        ///< connections with admin rights; others are ignored
};

// Which side receives an immediate packet; the other side ignores it.
enum class PacketRoute : uint8_t { Both, ToHost, ToGuest };

// How the size of an immediate packet is checked.
enum class SizeRule : uint8_t {
    Exact,       ///< on both sides; a mismatch is refused
    ExactOnHost, ///< refused on the host; on a guest a shorter packet is ignored
    AtLeast,     ///< no size of its own: a packet shorter than its layout is ignored
    Chat,        ///< byte 1 gives the size; a bad one is ignored
    Relay,       ///< an outside program's packet: byte 1 gives the size, at most 252
};

struct FramePacketRule {
    uint8_t size; ///< 0: no such frame packet
    PacketSender sender;
    const char* name;
};

struct ImmediatePacketRule {
    uint8_t size; ///< 0: no such immediate packet
    SizeRule sizeRule;
    PacketRoute route;
    PacketSender sender;
    const char* name;
};

// Indexed by type.
extern const FramePacketRule* const FramePacketRules;
extern const ImmediatePacketRule* const ImmediatePacketRules;

// What a checked packet may do.
enum class PacketVerdict { Apply, Ignore, Refuse };
// connection: the session connection index that sent it (0 the host).
PacketVerdict CheckFramePacket(const uint8_t* packet, int length, int connection);
PacketVerdict CheckImmediatePacket(const uint8_t* packet, int length, int connection);

// Handlers of checked packets; the session's Parts fill them at start-up
// (program lifetime). A handler gets exactly the catalogue's size (a relay or
// chat packet its own size) and never sees a refused packet.
using GamePacketHandler = void (*)(const uint8_t* packet, int length, int connection);
extern GamePacketHandler FramePacketHandlers[kFrameTypes];
// Program lifetime: filled once by the session code.
extern GamePacketHandler ImmediatePacketHandlers[kImmediateTypes];

// Frame dispatcher: applies one frame packet in lock step. A refused packet
// shows "Invalid (%d) - rejecting (%d)" and closes the transport that carries
// the sender. True when the packet was applied.
bool HandleGamePacket(int connection, const uint8_t* packet, int length);
// Immediate dispatcher; on the host connection 0 is the host's own packet.
bool HandleImmediatePacket(const uint8_t* packet, int connection, int length);
// The host's own immediate packet (connection 0), checked as the host checks
// it; offline the one peer is the host.
bool HandleOwnImmediatePacket(const uint8_t* packet, int length);
// The packets of one frame packet (after its 5-byte head), each through the
// frame dispatcher; a refused one does not stop the rest. Stops at a length
// byte of 0 or one that runs past the end.
void ApplyFramePackets(int connection, const uint8_t* packets, int length);

// Frame handler of the session's TCP links: takes one session message apart
// by its envelope. source is the transport's connection id.
void HandleSessionMessage(int source, int length, const uint8_t* data);

// The session: a frame packet from a connection, for its ring, and the
// host's forwarding of a guest's message (envelope 2) to another connection
// or to the accepted joiner: the inner envelope and payload go on behind the
// source's id; a leaving destination makes the host repeat its bye to the
// source.
void NetFrameReceived(int connection, const uint8_t* message, int length);
void ForwardToConnection(int sourceId, int destinationId, const uint8_t* inner, int length);
