/*
 * Answers questions about the session for the transport, the packet dispatchers and the host
 * commands by reading the shared Session object. InstallSessionLinks fills the NetLinks table with
 * small functions over Session and the position store; until it has run, the wrappers in
 * net_local.h give their null answers. Connections are known by index inside Session and by id on
 * the transport, and the two lookups here translate between them. The setters store host settings
 * for other code to read.
 */
#include "net/host_commands.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/transport.h"

#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/text.h"
#include "net/guest_join.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/track_change.h"
#include "race/layout_net.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

bool NetTimeStop = false;
// Locks are ready-made std::mutex objects (NetLock); creating them is a no-op.
void InitConnectionLock() {}

TrackSelection SelectedTrack;

void ResetTrackSelection() {
    BoundedCopy(SelectedTrack.mapName, "Harnwick", sizeof SelectedTrack.mapName);
    SelectedTrack.config = 1;
    SelectedTrack.flip = 0;
    SelectedTrack.lighting = 0;
}

// The present flags go along with the new mask, because SetAllowedCars takes both together.
void SetHostCarsMask(uint32_t mask) {
    SetAllowedCars(mask, HostRules.flags);
}
void SetRestartLimits(int duringRaceSeconds, int afterEndSeconds) {
    HostSettings.restartMinSeconds = duringRaceSeconds;
    HostSettings.restartEndSeconds = afterEndSeconds;
}
// A null name is stored as empty text.
void SetHostTrackListFile(const char* fileName) {
    BoundedCopy(HostSettings.trackListFile, fileName ? fileName : "",
                sizeof HostSettings.trackListFile);
}
void SetNetworkDebug(bool on) {
    NetworkDebug = on ? 1 : 0;
}
char HostWelcomeText[200] = {};

void LoadWelcomeText(const char* fileName) {
    // Cleared before the read, so a file that cannot be read leaves an empty text and not the
    // previous one.
    std::memset(HostWelcomeText, 0, sizeof HostWelcomeText);
    std::vector<uint8_t> bytes;
    if (!ReadSmallFile(fileName, bytes, 1 << 16)) return;
    // At most 199 bytes are copied, so the last byte keeps its zero from the memset and ends the
    // text. A 500-byte file gives its first 199 bytes.
    size_t n = std::min(bytes.size(), sizeof HostWelcomeText - 1);
    std::memcpy(HostWelcomeText, bytes.data(), n);
}

bool SessionIsHosting() {
    return Session.online && Session.isHost;
}
bool SessionIsOnline() {
    return Session.online;
}
bool MultiplayerReplayPlaying() {
    return Session.replayPlayback;
}
// Offline the session holds the local player alone, in slot 0: the own chat
// lines come from there.
int ConnectionCount() {
    return Session.connectionCount;
}
const char* ConnectionName(int slot) {
    if (slot < 0 || slot >= Session.connectionCount) return "";
    // Ends the name in place before handing it out. The result points into Session, so it follows
    // later changes to that slot.
    Session.conns[slot].name[31] = 0;
    return Session.conns[slot].name;
}
int ConnectionId(int slot) {
    if (slot < 0 || slot >= Session.connectionCount) return 0;
    return Session.conns[slot].id;
}
const char* JoinedHostName() {
    return Session.online && !Session.isHost ? GuestJoin.hostName : "";
}

int PositionsByUdp = 0;

int IsLiveOnlineHost() {
    return Session.online && Session.isHost && !Session.replayPlayback;
}
void RemoveAllGuests() {
    // Runs from the last slot down to 1, so a removal that closes the gap cannot make the loop
    // skip a connection. Slot 0 stays.
    for (int c = Session.connectionCount - 1; c > 0; --c) RemoveGameConnection(Session, c);
    CloseAllConnections();
}

NetSessionLinks NetLinks;
void (*NetRunLocalCommand)(const char* line) = nullptr;
void (*NetWriteStatusFile)() = nullptr;
void (*NetDeleteStatusFile)() = nullptr;

uint32_t NetFrameOffset() {
    return Session.timeBase;
}
// Outside an online session connection indices and ids are the same.
int SessionConnectionId(int connection) {
    // An index out of range comes back unchanged even online, so -1 stays -1.
    if (!Session.online || connection < 0 || connection >= Session.connectionCount)
        return connection;
    return Session.conns[connection].id;
}
int SessionConnectionIndex(int id) {
    if (!Session.online) return id;
    for (int c = 0; c < Session.connectionCount; ++c)
        if (Session.conns[c].id == id) return c;
    return -1;
}

void InstallSessionLinks() {
    // Position packets are aged against the send target; their race step
    // counts from the time base.
    NetLinks.currentFrame = [] { return Session.sendTarget; };
    NetLinks.liveGame = [] { return GameMode == GameLive; };
    NetLinks.applyPosition = [](const uint8_t* record, uint32_t step, int tcp, int source) {
        int index = source >= 0 ? SessionConnectionIndex(source) : -1;
        // An unknown sender is turned away here; passed on as -1, its record would count as the
        // host's relay.
        if (source >= 0 && index < 0) return false;
        return StorePositionPacket(record, step, index, tcp ? "TCP" : "UDP") == 1;
    };
    // A layout still going out record by record changes the track too.
    NetLinks.trackChangeBusy = [] { return LayoutSending() || TrackChangeInProgress(); };
    NetLinks.playerConnection = [](int id) {
        PositionEntry entry;
        // The entry is read only after findEntry has reported success; with no findEntry installed
        // the answer is -1.
        return SessionGame.findEntry && SessionGame.findEntry(id, &entry) ? entry.connection : -1;
    };
}

void NetFrameReceived(int connection, const uint8_t* message, int length) {
    ReceiveFramePacket(Session, connection, message, length);
}
