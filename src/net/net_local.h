#pragma once
// What the transport and the packet dispatchers use of the game session, the
// position store and the host's join handling. Each is a stand-in in
// net_services.cpp until its own code lands.

#include "platform/sockets.h"

#include <cstdint>

// The host's join handling: refuses joiner j with a reason number.
void RejectJoiner(int joiner, int reason);
// Takes a datagram from a joiner's UDP probe; false when it is not one.
bool HostReceiveJoinerUDP(const platform::NetAddress& from, const uint8_t* data, int length);
// The session: the guest that was joining gave up.
void CancelJoin();
// The session's current net frame, the guest's frame offset, and whether a
// live game runs.
extern uint32_t (*NetCurrentFrame)();
uint32_t NetFrameOffset();
// Program lifetime: filled once by the session code.
extern bool (*NetLiveGame)();
// The position store: keeps a 68-byte record for its remote car when newer;
// false when it was not kept. frame is the record's race step, flag 1 when it
// came over TCP, source the sending connection's id (-1: the host's relay).
// Program lifetime: filled once by the session code.
extern bool (*ApplyPositionPacket)(const uint8_t* record, uint32_t frame, int flag, int source);
// The index of the session connection that owns the player, -1 when no player
// has that id. (Pointers: the session sets them when it starts; tests set
// their own.)
extern int (*PlayerConnectionIndex)(int playerId);
// The connection id of a session connection index.
int SessionConnectionId(int connection);
// The session connection index of a connection id, -1 when none has it.
int SessionConnectionIndex(int id);
// Whether a session connection was given admin rights.
extern bool (*ConnectionIsAdmin)(int connection);
// The session: a track change is pending or loading.
extern bool (*TrackChangeBusy)();
