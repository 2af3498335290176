#include "net/net.h"

#include "core/text.h"

#include <mutex>

bool NetTimeStop = false;
std::atomic<bool> SkinDownloadFinished{false};
TrackSelection SelectedTrack;

namespace {
std::mutex downloadLock;
bool hostWindowText = false;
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

void InitHostWindowText() {
    hostWindowText = true;
}
void DrawHostWindow() {}
void UpdateHostWindow() {}
bool HostWindowTextReady() {
    return hostWindowText;
}

void ResetTrackSelection() {
    BoundedCopy(SelectedTrack.mapName, "Harnwick", sizeof SelectedTrack.mapName);
    SelectedTrack.config = 1;
    SelectedTrack.reversed = 0;
    SelectedTrack.lighting = 0;
}
