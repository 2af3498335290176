#pragma once
// A guest joining the session: the host announces it in lock step, hands it
// the session's state stage by stage as it asks, and adds it as a connection
// on every peer in the same net frame; the new guest lines its frames up with
// the host's by the time base packet.
//
// Host's joiner state (Transport.guestConnecting once the handshake accepted
// it): 1 waiting for its UDP probe and checks, 2 announced, 3 game
// information sent, 4 protected (NewConnectionPacket queued), 5 fatal error
// while protected.
//
// Game information message (68 bytes, plain framed): 0..31 host name, 32 the
// joiner's connection id less one, 33 configuration, 34 reversed, 35 layout
// byte, 36..67 track name.
// ConnectionInfoPacket (7, 60 bytes): 1 id, 2 admin, 4 name (32), 36 user
// name (24). SessionInfoPacket (19, 72 bytes): 1 new player id, 2 start
// countdown seconds, 3 qualifying minutes, 4 race length code, 5 wind, 6
// session kind, 7 packets per second, 8 net delay, 9 admin flag of the
// joiner, 12 u32 race value, 16..71 handicap table.
// From the joiner before it is a connection: 22 StateRequestPacket (4), 24
// JoinPacket (36: 1 its connection id, 4 name of 32).
// TimeBasePacket (immediate 34): 4 u32 first net frame, 8 u32 time base; on
// a live host's joiner after the race at that frame (net/join_in_progress.h)
// and before the host's frames from that one on.

#include <cstdint>

constexpr uint8_t kConnectionInfoType = 7;
constexpr uint8_t kSessionInfoType = 19;
constexpr uint8_t kStateRequestType = 22;
constexpr uint8_t kJoinPacketType = 24;
constexpr int kConnectionInfoSize = 60;
constexpr int kSessionInfoSize = 72;
constexpr int kJoinPacketSize = 36;

struct GameConnection;
struct NetSession;
// The ConnectionInfoPacket of a connection, into packet (kConnectionInfoSize).
void WriteConnectionInfo(const GameConnection& connection, uint8_t* packet);
// A ConnectionInfoPacket of the state appended as the session's next
// connection; false (nothing added) for a wrong size or a full table.
bool AddConnectionInfo(NetSession& s, const uint8_t* packet, int length);

// Host: an immediate message from the transport with that id, which is not
// yet a session connection; only the accepted joiner's are taken.
void HandleJoinerPacket(int transportId, const uint8_t* packet, int length);
// Host: sends the joiner the next stage of the session's state.
void SendStateStage(int transport);
// Host, at the end of every net frame: a connection added in it gets its
// start (the race at the next frame, the time base, the frames sent before).
void SendPendingStartInfo();
// Host: the join failed: every peer is told, the joiner's transport goes.
void CancelJoin();
// Host, after every flush: a fatal transport of the joiner ends its join.
void CheckJoinerTransport();
// Fills the frame and immediate handlers of the join (start-up).
void InstallJoinHandlers();
// Host: the session goes online as a host (frame lead 50) on the network
// the caller opened.
void StartHostSession();
