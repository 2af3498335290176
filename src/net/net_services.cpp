#include "net/net.h"
#include "net/net_local.h"
#include "net/transport.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/text.h"
#include "net/packets.h"

#include <cstdio>

#include <mutex>

bool NetTimeStop = false;
std::atomic<bool> SkinDownloadFinished{false};

namespace {
std::mutex downloadLock;
} // namespace

void PollSkinDownload() {
    std::lock_guard<std::mutex> lock(downloadLock);
    SkinDownloadFinished = false;
}

// Locks are ready-made std::mutex objects (NetLock); creating them is a no-op.
void InitConnectionLock() {}
void InitDownloadLocks() {}
void LoadBans() {}
void FreeHostList() {}

// No dedicated host window text yet.
void InitHostWindowText() {}
void DrawHostWindow() {}
void UpdateHostWindow() {}

TrackSelection SelectedTrack;

void ResetTrackSelection() {
    BoundedCopy(SelectedTrack.mapName, "Harnwick", sizeof SelectedTrack.mapName);
    SelectedTrack.config = 1;
    SelectedTrack.flip = 0;
    SelectedTrack.lighting = 0;
}

void SetHostCarsMask(uint32_t) {}
void SetRestartLimits(int, int) {}
void SetHostTrackListFile(const char*) {}
void SetMasterAccountPassword(const char*) {}
void SetNetworkDebug(bool on) {
    NetworkDebug = on ? 1 : 0;
}
void LoadWelcomeText(const char*) {}

bool SessionIsHosting() {
    return false;
}
bool SessionIsOnline() {
    return false;
}
bool MultiplayerReplayPlaying() {
    return false;
}
int ConnectionCount() {
    return 0;
}
const char* ConnectionName(int) {
    return "";
}
int ConnectionId(int) {
    return 0;
}
const char* JoinedHostName() {
    return "";
}

int PositionsByUdp = 0;

int IsLiveOnlineHost() {
    return 0;
}
// Removing the guests' session records comes with the session.
void RemoveAllGuests() {
    CloseAllConnections();
}
void RequestTcpPositions() {}
void HostWindowKey(int) {}

// Stand-ins for the session, the position store and the host's join handling,
// whose code comes later: no session has players, joiners or a live game yet.
void RejectJoiner(int joiner, int) {
    NetConnection& c = Joiner(joiner);
    c.joinerState = 2;
    c.lastActivity = Timing.clock;
}
bool HostReceiveJoinerUDP(const platform::NetAddress&, const uint8_t*, int) {
    return false;
}
void CancelJoin() {
    Transport.guestConnecting = 0;
}
uint32_t (*NetCurrentFrame)() = [] { return 0u; };
uint32_t NetFrameOffset() {
    return 0;
}
bool (*NetLiveGame)() = [] { return false; };
bool (*ApplyPositionPacket)(const uint8_t*, uint32_t, int, int) = [](const uint8_t*, uint32_t, int,
                                                                     int) { return false; };
int (*PlayerConnectionIndex)(int) = [](int) { return -1; };
int SessionConnectionId(int connection) {
    return connection;
}
int SessionConnectionIndex(int id) {
    return id;
}
bool (*ConnectionIsAdmin)(int) = [](int) { return false; };
bool (*TrackChangeBusy)() = [] { return false; };
void NetFrameReceived(int, const uint8_t*, int) {}
void ForwardToConnection(int, int, const uint8_t*, int) {}
