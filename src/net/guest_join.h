#pragma once
// The guest's side of joining a host on the local network, one step per
// frame: the connect thread, the handshake, the queue and the OK, the UDP
// link, the scrutineering checks, the session's state, and the first frames
// of every connection. The join screen shows its status and drives it; it
// draws nothing itself.
//
// States: 0 idle; 3 asking the master server for a host by name; 4 its link
// opening; 6 waiting for the host's address and ticket; 9, 10 connecting to
// that host with the ticket; 7 connecting; 8 connect thread started; 22 waiting for the
// connect; 11 waiting for the track information (or the challenge); 12, 13
// changing the light scheme; 14, 15 loading the host's track; 16 waiting for
// the skin list; 19 join request due once the welcome pause is over; 20
// waiting for the OK (queued while the position is not 0);
// 21 UDP link; 23 waiting for the scrutineering packet and the game
// information; 25 asking for the session's state; 27 taking the state; 28
// waiting for the first frames of every connection; 30 joined.

#include <cstdint>

struct GuestJoinRecord {
    int state = 0;
    uint32_t lastProgress = 0; ///< game clock ms
    uint32_t lastProbe = 0;
    uint32_t lastRequest = 0;
    int slot = -1;
    int ownId = 0;
    int queuePosition = 0;
    bool scrutinised = false;
    uint8_t ruleByte = 0;
    char address[16] = {};
    char port[8] = {};
    char password[16] = {}; ///< secret: never shown or logged
    char hostName[32] = {};
    char status[64] = {};
    char failure[64] = {};      ///< why the join ended, "" while it runs or after success
    char failureTitle[32] = {}; ///< a first line above the failure ("Lost connection to host")
    int failureKind = 0;        ///< kJoinBackToForm or kJoinCancelled once it ended
    // The host's track information.
    char hostTrack[32] = {};
    int hostConfig = 1, hostReversed = 0, hostLighting = 0;
    uint8_t trackFlags = 0;
    // The host's welcome text: at most 9 lines, shown until the join ends.
    char welcome[9][64] = {};
    int welcomeLines = 0;
    uint32_t welcomePauseEnd = 0;
    int skinNames = 0; ///< names listed by the host's skin information
    // The listed skins ("car_skin"; "" for one that is no usable name) with
    // the date in minutes the host gave each (0 for none), each loaded as it
    // is here (0), fetched as missing (1) or fetched again since the copy
    // here is out of date (2); the next one to take.
    char skinList[64][20] = {};
    uint32_t skinStamps[64] = {};
    uint8_t skinFetch[64] = {};
    int skinNext = 0;
    int skinDownloads = 0; ///< how many are fetched
    int skinDownload = 0;  ///< the position of the one in transfer
    // A user search: the user asked for, and the master's answer: the host
    // where that user is, found 1 for another user, 2 for the player's own
    // name (0 while none came).
    char searchedUser[24] = {};
    char foundHost[32] = {};
    int userFound = 0;
};
constexpr int kJoinBackToForm = 1; ///< the form shows again, the network stopped
constexpr int kJoinCancelled = 2;  ///< the join screen closes
// Session lifetime: GuestJoinStart fills it, GuestJoinCancel and a finished
// join clear the running state.
extern GuestJoinRecord GuestJoin;

// Starts joining a host by its name: the master server gives its address and
// a ticket for the join (states 3, 4, 6, 9, 10).
bool GuestJoinStartByName(const char* hostName, const char* password);
// Asks the master server where a user is (states 1, 2, 5): the answer ends
// the search back at the form with userFound and foundHost set.
bool GuestJoinStartUserSearch(const char* user);
// Starts joining the host at a local network address: false (with the text
// in failure) when the address is not a private one.
bool GuestJoinStart(const char* address, const char* port, const char* password);
// One step; the state after it (0 when the join ended: failure tells why).
int GuestJoinFrame();
// Ends the join: the network stops and the session is reset; the join screen
// closes.
void GuestJoinCancel(const char* why);
// Ends the join back at the form: the network stops and the session is reset.
void GuestJoinBackToForm(const char* why);
// The queue's cancel: back to the form without a failure.
void GuestJoinLeaveQueue();
// Loads the host's track for the join, one slice a call: 1 while loading, 0
// once the host's track (GuestJoin.hostTrack) is the loaded one, -1 when it
// could not be loaded. Set by the join screen; without it the host's track is
// taken as loaded (the race setup loads it). Program lifetime.
extern int (*JoinTrackLoader)();
// Loads one listed skin's texture before the race needs it: false when it
// could not be loaded. Set by the join screen; without it nothing is loaded.
// Program lifetime.
extern bool (*JoinSkinLoader)(const char* carCode, const char* skin);
bool GuestJoinRunning();
// One whole message from the host, read as the current state reads it.
void GuestJoinReceive(int length, const uint8_t* data);
