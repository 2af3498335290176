#include "net/net.h"

#include "core/base/game_state.h"
#include "core/base/text.h"
#include "world/world.h"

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

// Locks are ready-made std::mutex objects; creating them is a no-op.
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

void CurrentTrackCode(char* out) {
    int site = FindTrackSite(SelectedTrack.mapName);
    const char* code = site >= 0 ? TrackSites[site].code : "HY";
    snprintf(out, 8, "%s%d%s", code, SelectedTrack.config, SelectedTrack.flip ? "R" : "");
}

int RaceLengthToLaps(int code) {
    if (code >= 1 && code <= 100) return code;
    if (code >= 101 && code <= 190) return code * 10 - 900;
    return 0;
}

int RaceLengthToHours(int code) {
    return code >= 191 && code <= 238 ? code - 190 : 0;
}

int PositionsByUdp = 0;

int IsLiveOnlineHost() {
    return 0;
}
void RemoveAllGuests() {}
void RequestTcpPositions() {}
void HostWindowKey(int) {}
