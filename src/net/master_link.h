#pragma once
// The link to the master server: the outside TCP service that lists internet
// hosts, hands out join tickets and runs the meeting room. No master server
// comes with the program; its address ("Master Server") and port ("Master
// Port") are settings.
//
// Every new link starts with the 76-byte request; after it both sides send
// frames of the transport's framing ([n][n bytes]). This side sends tagged
// messages (a three-letter tag and a zero byte, then data), typed messages
// ("QMD", a zero byte, the type byte, then data) and short ones ([type]; type
// 0 is the keep-alive).
//
// At most one link exists: a screen's short request (the host list, a join by
// host name) or a host's registration, which stays open and is serviced each
// frame. The connect and the registration's wait for its reply run on a
// worker thread that alone touches the link record until it has set its
// result; everything after runs on the main thread.

#include "net/transport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Screen;

constexpr int kMasterRequestSize = 76;
constexpr int kMasterPending = 8; ///< joiners announced by the master

enum MasterRequestKind : int {
    MasterListHosts = 0,
    MasterJoinByName = 1,
    MasterRegister = 2,
    MasterFindUser = 4,
    MasterRoomRequest = 5,
    MasterRoomList = 6,
};

// The fields of the first request.
struct MasterRequestData {
    int kind = 0;
    uint8_t flags = 0;       ///< kind 0 the list filter; kind 2 bit 0 password, 7 hidden
    char text[32] = {};      ///< kind 1 the host to join, 2 the own host name, 4 the user
    uint32_t filter[2] = {}; ///< kind 0: the car filters
    char userName[24] = {};
    bool dedicated = false;
    uint8_t value = 0; ///< kinds 0 and 6 the update setting, kind 5 the room state
    uint16_t salt = 0;
    uint32_t hash = 0;
    uint16_t gamePort = 0; ///< kind 2
};
// The 76 bytes of the request; returns their count.
int BuildMasterRequest(uint8_t* out, const MasterRequestData& d);

// Registration results: 0 pending, 1 error while waiting, 2 name in use,
// 3 unexpected reply, 4 the master's text, 5 unexpected size, 6 no reply.
enum MasterResult : int {
    MasterResultPending = 0,
    MasterResultReadError = 1,
    MasterResultNameInUse = 2,
    MasterResultUnexpected = 3,
    MasterResultText = 4,
    MasterResultSize = 5,
    MasterResultNoReply = 6,
};
// The registration reply: 4 bytes {u32 code}, 8 bytes {u32 code, u32 id}
// (refused on a dedicated host), or a 32-byte text key. Gives the result, or
// -1 for a registered host (*userId the host's own id from an 8-byte reply,
// else left alone; text the key of result 4, 32 bytes).
int ReadRegistrationReply(const uint8_t* data, int length, bool dedicated, uint32_t* userId,
                          char text[32]);
// The texts of ShowMasterConnectResult and ReportMasterError.
const char* MasterResultMessage(int result);
const char* MasterErrorText(int error);

struct MasterLinkState {
    NetConnection link;
    std::atomic<bool> connected{false}; ///< the link is up
    std::atomic<int> error{0};          ///< 1..6 of the last connect, 0 none
    std::atomic<bool> threadRunning{false};
    std::atomic<bool> registered{false}; ///< the registration was accepted
    std::atomic<int> result{0};          ///< MasterResult of the registration
    std::atomic<bool> abandon{false};    ///< the thread closes the link when done
    char resultText[32] = {};
    int requestKind = 0;
    uint16_t gamePort = 0;     ///< the registration's game port
    char requestText[32] = {}; ///< kinds 1 and 4: the host or user asked for
    uint8_t roomState = 0;
    // Host service (main thread).
    bool registrationTaken = false;    ///< the service has seen this registration
    bool awaitingRegistration = false; ///< its result is shown when the worker ends
    bool afterRegistration = false;    ///< HVP and the player list are due
    bool keepAliveSent = false;
    uint32_t idleMs = 0;
    bool reconnectPending = false;
    uint32_t nextAttempt = 0;
    int attempts = 0;
    bool hostInfoSent = false;
    uint8_t lastHostInfo[20] = {};
    uint32_t ownUserId = 0;
    bool internetHost = false;  ///< registered once in this network session
    bool playerListOff = false; ///< the host screen keeps the player list back
    // Joiners announced by the master: user name, ticket id, words B and A.
    struct Pending {
        char userName[24];
        uint32_t ticket;
        uint16_t wordB, wordA;
    } pending[kMasterPending] = {};
};
// Program lifetime; MasterLinkReset clears it whole when no thread runs.
extern MasterLinkState Master;
void MasterLinkReset();

// Starts the worker that opens the link with a request of the kind and ends
// (the screens watch Master.connected and Master.error). False when no
// thread could be made or one already runs.
bool StartMasterRequestThread(int kind);
// The host's registration: clears the result and starts the worker, which
// connects, waits for the reply (12 s at most) and leaves the link open on
// success.
bool StartMasterConnectThread();
// Blocking form of the request worker, for the workers and tests.
bool ConnectToMaster(int kind);
bool SendMasterRequest(int kind);

// Reads what waits on the link and hands each whole frame to the handler;
// false (the link closed) on a close, a read error or a framing error.
bool MasterReceive(FrameHandler handler);
bool MasterSend(const uint8_t* data, int length);
bool MasterSendTagged(const char tag[3], const uint8_t* data, int length);
// Typed message; a connection index (not -1) gets its next master refresh
// at now + 240000 ms.
bool MasterSendTyped(const uint8_t* payload, int type, int length, int connection);
bool MasterSendShort(int type);
void CloseMasterLink();

void ShowMasterConnectResult(Screen* dialog);
void ReportMasterError(Screen* dialog);

// The host's master messages during a game (by length).
void HandleMasterPacket(int source, int length, const uint8_t* data);
// The skin flags the master gives a host ("MGS"): bit 0 stops skin
// downloads. The host's own downloader takes them, and so do its guests
// (DownloadFlagsPacket) when it has any.
void SetHostSkinFlags(uint32_t flags);
// The host's service, each frame while online: the link's messages, the
// keep-alive at 80 s without messages, the drop at 120 s, the host
// information, the guests' refresh, and the reconnection schedule. now is
// the game clock, frameMs the milliseconds of this frame.
void ServiceMasterLink(uint32_t now, uint32_t frameMs);
// The host's information for the master (20 bytes, "HIP").
void BuildHostInfo(uint8_t out[20]);

// The CRC-32 of the user name (already in upper case) followed by the online
// password: the high-resolution skin requests carry it instead of the
// password.
uint32_t MasterCredentialsHash(const char* upperUserName);

// Joiners the master announced: 0 queued, 1 banned, 2 full.
int QueueJoiner(const char userName[24], uint32_t ticket, uint16_t wordB, uint16_t wordA);
// The announced joiner with this non-zero ticket; -1 none.
int FindPendingJoiner(uint32_t ticket, uint16_t wordB, uint16_t wordA);

// Fresh 16-bit values for the reconnection delays; tests may set their own.
// Program lifetime.
extern uint16_t (*MasterRandom)();
