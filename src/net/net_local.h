#pragma once
// What the transport and the packet dispatchers use of the game session, the
// position store and the host's join handling. Each is a stand-in in
// net_services.cpp until its own code lands.

#include "platform/sockets.h"

#include <cstdint>

// The host's join handling: refuses joiner j with a reason number.
void RejectJoiner(int joiner, int reason);
// The master's verdict on a login it was asked about (tag, verdict, user id).
void OnMasterVerdict(uint8_t tag, uint8_t verdict, uint32_t userId);
// Takes a datagram from a joiner's UDP probe; false when it is not one.
bool HostReceiveJoinerUDP(const platform::NetAddress& from, const uint8_t* data, int length);
// The session: the guest that was joining gave up.
void CancelJoin();
// The guest's frame offset.
uint32_t NetFrameOffset();
// The session connection id of a session connection index (itself outside an
// online session).
int SessionConnectionId(int connection);
// The session connection index of a connection id, -1 when none has it.
int SessionConnectionIndex(int id);

// What the transport and the packet dispatchers ask of the session and the
// position store. Program lifetime: InstallSessionHandlers (net/net.h) fills
// it at start-up; tests fill their own. A null entry answers as noted.
struct NetSessionLinks {
    // The session's current net frame. Null: 0.
    uint32_t (*currentFrame)() = nullptr;
    // Whether a live game runs. Null: no.
    bool (*liveGame)() = nullptr;
    // The position store: keeps a 68-byte record for its remote car when
    // newer; false when it was not kept. frame is the record's race step, flag
    // 1 when it came over TCP, source the sending connection's id (-1: the
    // host's relay). Null: nothing is kept.
    bool (*applyPosition)(const uint8_t* record, uint32_t frame, int flag, int source) = nullptr;
    // The index of the session connection that owns the player, -1 when no
    // player has that id. Null: -1.
    int (*playerConnection)(int playerId) = nullptr;
    // Whether a session connection was given admin rights. Null: none has
    // (the host's admin rights come with the multiplayer host commands).
    bool (*connectionIsAdmin)(int connection) = nullptr;
    // A track change is pending or loading. Null: never (the race session's
    // track change, fills it).
    bool (*trackChangeBusy)() = nullptr;
};
extern NetSessionLinks NetLinks;
// Fills the session's entries of NetLinks (InstallSessionHandlers calls it).
void InstallSessionLinks();

inline uint32_t NetCurrentFrame() {
    return NetLinks.currentFrame ? NetLinks.currentFrame() : 0;
}
inline bool NetLiveGame() {
    return NetLinks.liveGame && NetLinks.liveGame();
}
inline bool ApplyPositionPacket(const uint8_t* record, uint32_t frame, int flag, int source) {
    return NetLinks.applyPosition && NetLinks.applyPosition(record, frame, flag, source);
}
inline int PlayerConnectionIndex(int playerId) {
    return NetLinks.playerConnection ? NetLinks.playerConnection(playerId) : -1;
}
inline bool ConnectionIsAdmin(int connection) {
    return NetLinks.connectionIsAdmin && NetLinks.connectionIsAdmin(connection);
}
inline bool TrackChangeBusy() {
    return NetLinks.trackChangeBusy && NetLinks.trackChangeBusy();
}
