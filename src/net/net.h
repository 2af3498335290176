#pragma once
// Multiplayer and online services as the program core sees them.

#include <atomic>

// While set, the main loop adds no game time.
extern bool NetTimeStop;

// Set by the download worker under the downloader's lock when a skin download
// finished; the main loop tests it each frame and calls PollSkinDownload.
extern std::atomic<bool> SkinDownloadFinished;
void PollSkinDownload();

void InitConnectionLock();
void InitDownloadLocks();
// Reads the ban list and drops expired bans; once at start-up.
void LoadBans();
void FreeHostList();

// The dedicated host window without graphics.
void InitHostWindowText();
void DrawHostWindow();
void UpdateHostWindow();
bool HostWindowTextReady();

// The track chosen for the next race.
struct TrackSelection {
    char mapName[32]; ///< long name of the site
    int config;       ///< 1..12
    int reversed;     ///< 0 or 1
    int lighting;     ///< light scheme index
};
extern TrackSelection SelectedTrack;
// The default track: Harnwick, configuration 1, not reversed, lighting 0.
void ResetTrackSelection();
