#pragma once
// Multiplayer and online services as the program core sees them.

#include <atomic>
#include <cstddef>
#include <cstdint>

// While set, the main loop adds no game time.
// Session lifetime: set and cleared by the network session.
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
// Program lifetime: read and written with the settings.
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
int ConnectionCount();                ///< slots in use, slot 0 the host (offline: the player)
const char* ConnectionName(int slot); ///< the slot's player name
int ConnectionId(int slot);           ///< the slot's unique connection id
const char* JoinedHostName();
// Track codes: the site's two letters in capitals, the configuration and "R"
// when reversed ("HY2R"); out holds kTrackCodeSize bytes.
constexpr int kTrackCodeSize = 8;
void CurrentTrackCode(char* out);
void FormatTrackCode(char* out, const char* letters, int configuration, bool reversed);
// The code of a 36-byte track change packet (1 configuration, 2 reversed,
// 4 track name).
void ShortTrackCode(char* out, const uint8_t packet[36]);

// Race length code: 0 practice, 1..100 laps, 101..190 laps = code x 10 - 900,
// 191..238 hours = code - 190, 239..255 neither. 0 outside their ranges.
int RaceLengthToLaps(int raceLengthCode);
int RaceLengthToHours(int raceLengthCode);
// The same for the race settings in use.
int RaceLapCount();
int RaceHourCount();
// Minutes, seconds, hundredths, 0 (capped at 60 minutes); the long form has
// hours in front (at most 255).
void PackTimeMinSec(uint8_t out[4], uint32_t hundredths);
void PackTimeHourMinSec(uint8_t out[5], uint32_t hundredths);
// "no qualify", "qual 1 min", "qual %d mins"; "practice", "race 1 lap",
// "race %d laps", "race 1 hour", "race %d hours"; "no wind", "low wind",
// "high wind".
void FormatQualifyLength(char* out, size_t size, int minutes);
void FormatRaceLength(char* out, size_t size, int code);
void FormatWind(char* out, size_t size, int wind);

// Refusals of a local request, shown with the notice sound; action is a UI
// text such as "join" or "spectate".
void ShowCantWhileConnecting(const char* action);
void ShowCantWhileChangingTrack(const char* action);
void ShowCantWhileCarOnTrack(const char* action);
void ShowCantQualify(const char* reason);
// 1 (with the refusal shown) while a guest is connecting or, for both, a
// track change is pending or loading; else 0.
int CheckBusyJoining(const char* action);
int CheckBusyChangingTrack(const char* action);

// 127.0.0.0/8 (loopback), 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
bool IsPrivateAddress(const char* text);

// Session lifetime: chosen when a guest joins.
extern int PositionsByUdp; ///< 1 while position updates come by UDP

int IsLiveOnlineHost();
void RemoveAllGuests();
void RequestTcpPositions();
// The host's command processor, on a host or alone: the text after the
// slash, the requesting session connection (0 the host's own). 1 done, 2
// refused (the reason text in reply), 0 a word it leaves to the chat.
int HostCommand(const char* text, int connection, char* reply, size_t size);

// This peer's chat packet (size bytes) to the session: a host's to every
// guest, a guest's to its host; nothing offline.
void SessionSendChat(const uint8_t* packet, int size);
// This peer's connection index in the session (0 offline and on a host).
int OwnConnectionIndex();
// The key 1 online: the host completes the running kick or ban vote, a guest
// joins it ("No vote in progress" when none runs).
void SendKickVote();
// Online host: cancels a running kick or ban vote ("Vote cancelled" to every
// peer); false when none runs.
bool CancelRunningVote();
// A guest's "kick" (kind 1) or "ban" (kind 2) on another guest's row: the vote
// goes to the host.
void VoteOutConnection(int connection, int kind);

// Key input of the dedicated host window (characters and key codes).
void HostWindowKey(int key);

// The lock-step session. InstallSessionHandlers routes the session's frame
// packets to their handlers and links the transport to the session
// (start-up). NetSessionReset clears the session for
// the local connection alone, named after the player, with no game running
// (start-up, and when a session ends).
// NetSessionGameFrame runs the lock step of one game frame: offline the 10 ms
// steps up to the game clock, online the send target, flush, the net frames
// every connection has data for and the lag statistics, and it hands the clock
// correction to the main loop. Returns the net frames stepped.
void InstallSessionHandlers();
// Runs a command line as if typed here (the session logs odd position packets
// so). Program lifetime: filled at start-up; null: the line is dropped.
extern void (*NetRunLocalCommand)(const char* line);
// Rewrites the status file that tells outside tools about the session: when
// the program's session goes online and when a connection leaves it.
// Program lifetime: filled at start-up; null: no file.
extern void (*NetWriteStatusFile)();
// Removes that file when the session goes off line (NetSessionReset of an
// online session). Program lifetime: filled at start-up; null: nothing.
extern void (*NetDeleteStatusFile)();
void NetSessionReset();
// Guest: tells the host that this guest goes (ByePacket {25, 0, 0, 0}); the
// host then closes the link, and the loss of it is not reported.
void SayByeToHost();
// Guest: leaves the host: refused with a message while a guest is
// connecting (false); else a running game closes and the bye is said.
bool RequestLeaveHost();
// A guest whose session has ended (it left, or lost the host): the screens
// of the online session close and the network stops.
bool NetworkAsksToStop();
// A game started now: its step 0 is the current net frame (the time base),
// so its steps follow the net frames from here on.
void NetSessionStartGameSteps();
int NetSessionGameFrame(bool force);
// The race setup's frame while no game runs, offline: the session's net
// frames up to the game clock, each with its packets applied (settings,
// ready). Returns the net frames stepped; online it does nothing here.
int NetSessionLobbyFrame();
// Every connection of the session has said it is ready (ReadyPacket).
bool AllConnectionsReady();
bool ConnectionReady(int connection);
// Online, run by the ready packet in lock step (no guest connecting, no game
// running): the race setup starts the race when every connection with a
// driver on the grid is ready, so that every peer starts it in the same net
// frame. Program lifetime: the race setup fills it while it exists; null:
// nothing starts.
extern void (*StartGameWhenReady)();
// True once after this peer's own request for the garage (the pits packet)
// has been handled by the session; the race setup screen then opens the
// garage. Cleared by NetSessionReset.
bool TakeOwnPitsRequest();
// Online, once per game frame (the game frame and the lobby call it through
// NetSessionGameFrame): the TCP links, the flush, the guest's host link and
// the UDP socket.
void NetFrameService(bool force);
