#pragma once
// Multiplayer and online services as the program core sees them.

#include <atomic>
#include <cstdint>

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

// The selected track; read and written with "cfg.txt" ("Map Name", "Config",
// "Flip", "Lighting").
struct TrackSelection {
    char mapName[32];
    int config;   ///< 1..12
    int flip;     ///< 1 reversed
    int lighting; ///< light scheme index 0..3
};
extern TrackSelection SelectedTrack;

// Long name "Harnwick", configuration 1, not reversed, lighting 0.
void ResetTrackSelection();

// Host settings the command line fills.
void SetHostCarsMask(uint32_t mask);
void SetRestartLimits(int duringRaceSeconds, int afterEndSeconds);
void SetHostTrackListFile(const char* fileName);
void SetMasterAccountPassword(const char* password);
void SetNetworkDebug(bool on);
// Reads up to 199 characters of the welcome text file.
void LoadWelcomeText(const char* fileName);

// Session state read by the host status files.
bool SessionIsHosting();
bool SessionIsOnline();
bool MultiplayerReplayPlaying();
int ConnectionCount();                ///< slots in use, slot 0 is the host
const char* ConnectionName(int slot); ///< the slot's player name
int ConnectionId(int slot);           ///< the slot's unique connection id
const char* JoinedHostName();
// Writes the selected track's code ("HY2R"); out holds at least 8 bytes.
void CurrentTrackCode(char* out);
int RaceLengthToLaps(int raceLengthCode);
int RaceLengthToHours(int raceLengthCode);

extern int PositionsByUdp; ///< 1 while position updates come by UDP

int IsLiveOnlineHost();
void RemoveAllGuests();
void RequestTcpPositions();
// Key input of the dedicated host window (characters and key codes).
void HostWindowKey(int key);
