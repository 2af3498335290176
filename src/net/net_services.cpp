#include "net/net.h"

#include "core/text.h"

#include <cctype>
#include <cstdio>

// Stand-ins until the multiplayer subsystem exists.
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
void SetNetworkDebug(bool) {}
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
const char* JoinedHostName() {
    return "";
}

void CurrentTrackCode(char* out) {
    snprintf(out, 8, "HY%d%s", SelectedTrack.config, SelectedTrack.flip ? "R" : "");
}

int RaceLengthToLaps(int code) {
    if (code >= 1 && code <= 100) return code;
    if (code >= 101 && code <= 190) return code * 10 - 900;
    return 0;
}

int RaceLengthToHours(int code) {
    return code >= 191 && code <= 238 ? code - 190 : 0;
}
