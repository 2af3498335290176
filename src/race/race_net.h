#pragma once
// What the race asks of the lock-step network session, which stands above
// it: the session's part of a game frame, the frame packets every race
// decision travels in (offline too, through a session of one connection),
// and the connection records the votes live in.
//
// Program lifetime: the network session fills it at start-up
// (InstallSessionHandlers); tests fill their own. A null entry acts as an
// offline session of one connection with nothing to send.

#include <cstdint>

struct RaceNetServices {
    // The session's part of the game frame: the network service, the net
    // frames due and, through the session's game hooks, the race steps.
    void (*gameFrame)() = nullptr;
    // A game packet into the current net frame, and the frame sent at once.
    void (*queuePacket)(const uint8_t* packet, int size) = nullptr;
    void (*flush)() = nullptr;
    uint32_t (*netStep)() = nullptr;
    // The game's steps start at the current net frame.
    void (*startGameSteps)() = nullptr;
    // The game ended: an online race's multiplayer replay is written, and
    // saved under its automatic name when the session was not short.
    void (*stopMultiplayerReplay)(bool shortSession) = nullptr;
    // A multiplayer replay plays: its state records fill the new race record
    // (its players and their cars) and the session is set to play it from
    // its first frame. 0, else the failure (the reason shown).
    int (*readMultiplayerReplay)() = nullptr;
    // The session start clock moves on by ms (a loading pause is no steps).
    void (*delayStart)(uint32_t ms) = nullptr;
    // The game clock at which the session's net frame 0 was due.
    uint32_t (*sessionStart)() = nullptr;
    bool (*online)() = nullptr;
    bool (*isHost)() = nullptr;
    bool (*guestConnecting)() = nullptr;
    bool (*stopping)() = nullptr; ///< the session asked to stop, or was lost
    int (*connectionCount)() = nullptr;
    int (*ownConnection)() = nullptr;
    // Whether the session gave connection c admin rights (the host's own
    // connection 0 always has them). Null: none has.
    bool (*connectionIsAdmin)(int connection) = nullptr;
    uint8_t (*actionVote)(int connection) = nullptr;
    void (*setActionVote)(int connection, uint8_t vote) = nullptr;
    const char* (*connectionName)(int connection) = nullptr;
    // A connection's session id and back; -1 when no connection has the id.
    int (*connectionId)(int connection) = nullptr;
    int (*connectionIndex)(int id) = nullptr;
    void (*restartSyncTimer)() = nullptr;
    // The own send ring would keep too little room after a packet of size
    // bytes (the packet is then better not sent).
    bool (*sendRingNearlyFull)(int size) = nullptr;
    void (*clearReadyFlags)() = nullptr;
    // An immediate packet to the host: on the host (and offline) it is
    // handled at once as the host's own; a guest sends it on its host link.
    void (*sendToHost)(const uint8_t* packet, int size) = nullptr;
    // Host: an immediate packet to session connection c (0: handled here).
    void (*sendToConnection)(int connection, const uint8_t* packet, int size) = nullptr;
    // Host: an immediate packet handled here and sent to every guest.
    void (*broadcast)(const uint8_t* packet, int size) = nullptr;
    // Host: the guest connection c is dropped at the next flush; ban also
    // enters it in the ban list.
    void (*removeConnection)(int connection, bool ban) = nullptr;
    // Host: a typed report to the master server; false when the host has no
    // open master link (nothing was sent).
    bool (*masterReport)(uint8_t kind, const uint8_t* data, int size) = nullptr;
    // Host: a tagged report ("HRS") to the master server; false as above.
    bool (*masterTagged)(const char tag[3], const uint8_t* data, int size) = nullptr;
    // Host: the car (which 0) or helmet (1) skin "CODE_name" of connection
    // c's driver, told to the master when it differs from the last one told.
    void (*masterSkin)(int connection, int which, const char* skin) = nullptr;
    // The master server's user id of session connection c; 0 none.
    uint32_t (*connectionUserId)(int connection) = nullptr;
    // A guest that joined a race under way: the race step its copy of the
    // race starts at, and the call once its cars are placed (the host's car
    // states and timing go onto them).
    uint32_t (*restoreStep)() = nullptr;
    void (*restoredRaceStarted)() = nullptr;
};
extern RaceNetServices RaceNet;

// Convenience forms of the entries above with their offline answers.
// A null packet only flushes.
void QueueRacePacket(const uint8_t* packet, int size, bool flush);
uint32_t RaceNetStep();
bool RaceOnline();
bool RaceIsHost(); ///< offline the one peer hosts
bool RaceGuestConnecting();
int RaceConnectionCount();
int RaceOwnConnection();
// Offline the one connection has id 0.
int RaceConnectionId(int connection);
int RaceConnectionIndex(int id);
// The immediate senders above; with no session nothing is sent.
void SendRacePacketToHost(const uint8_t* packet, int size);
void SendRacePacketToConnection(int connection, const uint8_t* packet, int size);
void BroadcastRacePacket(const uint8_t* packet, int size);
