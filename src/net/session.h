#pragma once
// The lock-step game session: net frames of 10 ms, the frame packet a peer
// fills during a net frame, the rings of committed frames of every connection,
// the timing of the session (clock correction, net delay, lag statistics) and
// the state checksum that finds a peer that has drifted.
//
// Every change to the shared race state travels as a frame packet; a peer
// applies the packets of net frame n of every connection only once it holds
// frame n from all of them. An offline game is a session of one connection
// and runs through the same code.
//
// Frame packet buffer (kFramePacketBuffer bytes):
//   0     TCP length byte (filled by the transport)
//   1     envelope byte 0
//   2..3  u16 frame number (the sender's send target)
//   4..5  s16 lateness of the receiver's frames as the sender sees them
//   6..   packets, each one length byte and that many bytes
// Ring entry: one length byte and that many bytes of packets; 0 a blank frame.

#include "net/net.h"

#include <cstdint>

constexpr int kGameConnections = 48;
constexpr int kRingSize = 4096;
constexpr int kFramePacketBuffer = 256;
constexpr int kFrameHeadSize = 6;
constexpr int kFramePacketLimit = 253; ///< fill that forces an early send

struct GameConnection {
    uint8_t id;
    uint8_t state; ///< 0 normal, 1 said bye, 5 to be removed
    uint8_t leaving;
    uint8_t numToForward; ///< host: relays its frames to transports below this
    uint8_t leaveReason;
    uint8_t actionVote; ///< 1 end, 2 restart, 3 qualify
    uint8_t ready;
    uint8_t trackReady; ///< host: the connection has the new track loaded
    uint8_t admin;
    uint8_t lagReport;
    uint8_t awaitingSync;
    uint8_t inSync;
    uint8_t resyncCount;
    uint8_t removeRequest;
    uint8_t kickVoted;       ///< host: voted in the running kick or ban vote
    uint8_t setupReceived;   ///< it sent its car's setup to this peer
    uint32_t framesReceived; ///< frames below this number are committed
    uint32_t ringRead, ringWrite;
    uint32_t bufferedAhead; ///< recomputed every game frame
    uint32_t firstFrame;
    uint32_t lastSyncRequestFrame;
    int16_t lateness;
    int16_t reportedLateness;
    uint32_t masterUserId;  ///< 0 none
    uint32_t masterRefresh; ///< session clock of the next refresh report
    char name[32];
    uint32_t lastSkinForward;  ///< host: session clock of the last skin request passed on
    uint8_t lastSkinForwarded; ///< host: one was passed on
    char masterSkins[2][20];   ///< host: the car and helmet skin last told to the master
    uint8_t ring[kRingSize];
};

// Timing state; cleared with the session.
struct SessionTiming {
    int sampleCount;
    int16_t minLateness, minReportedLateness;
    int lateSamples[5], lateCount;
    int earlySamples[5], earlyCount;
    uint32_t lastAdjustTime;
    int adjustCount;
    int8_t history[4];
    int rateStep; ///< -50..50; the program's session copies it to the game clock
    int stallCount;
    float smoothedLag;
    int lagReportCounter, delayCounter;
    bool emergencySent;
    uint32_t nextSyncCheck, syncNotBefore, lastSyncRequest;
    bool syncHold;
    bool haveOwnChecksum;
    uint8_t ownChecksum[20];
    uint16_t syncSeed;
};

struct NetSession;

// What a session sends through. The program's session uses the transport;
// tests give their own. A peer index is a session connection index.
struct SessionLink {
    virtual ~SessionLink() = default;
    // Sends one frame message (envelope byte first) to connection c; false
    // when c cannot be reached now.
    virtual bool SendFrame(int c, const uint8_t* message, int length) = 0;
    // Host: relays connection src's frame message to the other guests.
    virtual void Relay(int src, const uint8_t* message, int length) = 0;
    // Host: a text message packet (code byte 0) shown here and sent to every
    // peer; connection except, when given, gets it with exceptCode instead.
    virtual void Broadcast(const char* text, int except = -1, uint8_t exceptCode = 0) = 0;
    // A connection broke the protocol or overflowed: close its transport.
    virtual void Fail(int c) = 0;
    // Host: the number of transports now open (guest links).
    virtual int TransportCount() { return kGameConnections; }
    // Host: whether connection c's transport failed.
    virtual bool Failed(int) { return false; }
    // Host: an immediate packet to connection c at once.
    virtual void SendImmediate(int, const uint8_t*, int) {}
    // One 68-byte position packet: the host's to every guest, a guest's to its
    // host.
    virtual void SendPosition(const uint8_t*) {}
    // A connection was removed from the session: its transport goes too.
    virtual void Removed(int) {}
    // The UDP port connection c sends its positions from; 0 unknown.
    virtual int UdpPort(int) { return 0; }
    // Host: connection src's immediate packet to connection to, forwarded
    // with src's connection id.
    virtual void ForwardImmediate(int, int, const uint8_t*, int) {}
};

struct NetSession {
    bool isHost;
    bool online;
    bool replayPlayback;
    bool leaveRequested;
    bool guestConnecting;
    int connectionCount;
    int ownIndex;
    // Connection indices sorted by name, connection 0 first; rebuilt by
    // SortConnectionsByName whenever connections or their names change.
    uint8_t order[kGameConnections];
    int ended; ///< 0 running, 1 left, 4 emergency end
    // Guest: byte 1 of the host's last text message, 1 after its own bye; the
    // loss of the host link then says nothing when it is 1.
    uint8_t lastTextCode;
    uint32_t netFrame;
    uint32_t sendTarget;
    uint32_t sessionStart; ///< game clock ms of net frame 0
    uint32_t clock;        ///< game clock ms of this game frame
    uint32_t timeBase;
    uint32_t frameLead;
    uint32_t netDelay;
    uint32_t frameCounter;
    uint32_t lastSentFrame;
    int fill;
    uint8_t framePacket[kFramePacketBuffer];
    SessionTiming timing;
    GameConnection conns[kGameConnections];
    SessionLink* link; ///< null: nothing is sent
    // Applies one checked packet of connection c in lock step; null: the
    // frame dispatcher of the packet catalogue.
    void (*apply)(NetSession& s, int c, const uint8_t* packet, int length);
    void* owner; ///< free for the caller of apply
    // Called before connection c is removed (its race entries go); the last
    // connection then moves into slot c. Null: nothing to do.
    void (*connectionRemoved)(NetSession& s, int c);
};

// The program's session record; cleared by NetSessionClear (session).
extern NetSession Session;

// Clears the session for count connections, this peer being own; sessionStart
// becomes clock. Offline: count 1, own 0, frame lead 0.
void NetSessionClear(NetSession& s, int count, int own, uint32_t clock);
void SetSessionOnline(NetSession& s, bool host, uint32_t frameLead);

int QueueGamePacket(NetSession& s, const uint8_t* packet, int size);
int QueueGamePacketChecked(NetSession& s, const uint8_t* packet, int size);
bool IsSendRingNearlyFull(const NetSession& s, int size);
// fromService: called by the per-frame service, where a requested leave
// removes every guest.
void FlushFramePacket(NetSession& s, bool fromService = false);

// Stores one frame message of connection src (envelope byte first). Checked
// against the packet catalogue first: a malformed message is refused whole.
void ReceiveFramePacket(NetSession& s, int src, const uint8_t* message, int length);

// Ring of one connection: appends the frame numbered framesReceived (false on
// overflow, which closes the connection's transport) and takes the oldest.
bool RingAppend(NetSession& s, int c, const uint8_t* data, int length);
int RingTake(GameConnection& c, uint8_t* out);

void UpdateSendFrameTarget(NetSession& s, uint32_t clock);
bool CanStepNetFrame(const NetSession& s);
void StepNetFrame(NetSession& s);
// The net frames every connection has data for, up to the send target less
// the net delay. Returns the net frames stepped. Online, once per game frame
// after the flush.
int StepSessionFrames(NetSession& s);
// Last in an online game frame, after the race steps and the position
// packets: the stall count and the lag statistics.
void EndSessionFrame(NetSession& s);

// One game frame of an online session: the send target, the flush, the net
// frames that every connection has data for, the stall count and the lag
// statistics. Returns the net frames stepped.
int OnlineSessionFrame(NetSession& s, uint32_t clock, bool force);
// One 10 ms step offline: the send target rises by one, the frame is flushed
// and stepped.
void OfflineSessionStep(NetSession& s);

// Timing (session_timing.cpp).
// Runs on a guest for every frame packet of the host, once its lateness and
// reported lateness are stored.
void GuestTimeCorrection(NetSession& s, GameConnection& host);
void UpdateLagStats(NetSession& s);
void SendLagReport(NetSession& s);
void RestartSyncTimer(NetSession& s);
void ApplyNetDelayPacket(NetSession& s, const uint8_t* packet, int length);
void ApplyLagReportPacket(NetSession& s, int c, const uint8_t* packet, int length);

// Immediate packets of the race. SendToHost: on the host (and offline) the
// host's own packet is handled at once; a guest sends it on its host link.
// HostSendToConnection and HostBroadcast are the host's alone (a guest sends
// nothing): connection 0 is handled here; the broadcast is handled here and
// sent to every guest that is not leaving. Nothing is sent in a replay.
void SendToHost(NetSession& s, const uint8_t* packet, int size);
void HostSendToConnection(NetSession& s, int c, const uint8_t* packet, int size);
void HostBroadcast(NetSession& s, const uint8_t* packet, int size);

// Rebuilds order: connection 0, then the others by name.
void SortConnectionsByName(NetSession& s);

// The lag display's rows, top down: with the details on, the net delay first
// and a second row per connection with the lag it reported; each connection's
// row shows its frames buffered ahead. Lengths in screen units; a value past
// 100 continues as a second, finer segment drawn in another colour.
enum class LagBarKind : uint8_t { NetDelay, Buffered, OwnBuffered, Reported };
struct LagBar {
    float top;
    float length, beyond;
    LagBarKind kind;
    int connection; ///< -1 for the net delay row
};
constexpr int kMaxLagBars = 1 + 2 * kGameConnections;
// extraBars: the display starts one row lower. Returns the rows written.
int LagBarRows(const NetSession& s, bool extraBars, bool details, LagBar out[kMaxLagBars]);

// Leaving (session_leave.cpp).
// Host, after every flush online: a connection whose state is set or whose
// transport failed leaves: it is marked leaving and a ConnectionLeavesPacket
// goes out, so every peer removes it at the end of the same net frame.
void CheckConnections(NetSession& s);
// ByePacket (immediate type 25, 4 bytes) from connection c: on the host a
// guest says it goes; on a guest the host says connection id byte 1 left for
// reason byte 2, so its frames are no longer awaited.
void ApplyByePacket(NetSession& s, int c, const uint8_t* packet, int length);
// ConnectionLeavesPacket (frame type 63, 4 bytes): 1 connection id, 2 reason.
void ApplyConnectionLeavesPacket(NetSession& s, const uint8_t* packet, int length);
// Removes connection c: the last record moves into its slot and the own
// index follows it.
void RemoveGameConnection(NetSession& s, int c);

// State checksum (session_sync.cpp).
// What the checksum reads of the race and the cars, besides the session's own
// records and the constant physics tables.
struct SyncState {
    uint32_t pendingAction, startCountdown, actionCountdown;
    uint8_t gameMode, trackLoading, sessionKind, configuration, reversed, layout;
    uint8_t qualifyMinutes, raceLength, wind;
    uint32_t playerCount, trackCheck, timeScaleBits;
    uint32_t startValue1, startValue2;
    uint32_t players, colours, setups; ///< per-player checks
    uint32_t layoutObjects;
    uint32_t cars, wheels, engines, results; ///< per-car checks
};
// Program lifetime: InstallSessionHandlers fills it with FillProgramSyncState,
// which reads the running game, the race settings and the cars; tests give
// their own. Null: every area reads as zero.
extern void (*FillSyncState)(const NetSession& s, SyncState& out);
void FillProgramSyncState(const NetSession& s, SyncState& out);
void SendStateChecksum(NetSession& s, uint16_t seed);
void PeriodicSyncRequest(NetSession& s);
void ApplySyncRequestPacket(NetSession& s, const uint8_t* packet, int length);
void ApplyStateChecksumPacket(NetSession& s, int c, const uint8_t* packet, int length);

// Master reports (master_reports.cpp). The master server link (the multiplayer
// wave's) fills the hooks when it opens (program lifetime); while they are
// null nothing is reported.
struct MasterLinkHooks {
    bool (*open)() = nullptr;                              ///< the link is connected
    void (*send)(const uint8_t* data, int size) = nullptr; ///< one report
};
extern MasterLinkHooks MasterLink;
constexpr int kMasterReportData = 20;
// Online host, no replay playing, master link open.
bool IsOnlineLinked(const NetSession& s);
// A tagged report: the three-letter tag and up to kMasterReportData bytes.
void MasterReportTagged(const NetSession& s, const char tag[3], const uint8_t* data, int size);
// "OOS": 0 for an emergency restart, else a removed guest's master user id
// with flag bits (30 UDP port 4954, 29 in the lobby, 28 never in step).
void MasterReportOutOfSync(const NetSession& s, uint32_t value);
constexpr int kMasterTypedData = 250;
// A typed report: "QMD" and a zero byte, the kind byte, then up to
// kMasterTypedData bytes of data.
void MasterReportTyped(const NetSession& s, uint8_t kind, const uint8_t* data, int size);
// Kind 7: a guest's distance report (immediate packet 48 from connection c)
// passed on with the guest's master user id. The host's own reports and those
// of a guest session are not passed on.
void MasterReportDistance(const NetSession& s, int c, const uint8_t* packet, int length);
// "JOJ" and "JOL": a guest with a master user id joined or left the host's
// session (nothing for id 0).
void MasterReportJoin(const NetSession& s, uint32_t userId);
void MasterReportLeave(const NetSession& s, uint32_t userId);
// "SK2": connection c's car (which 0) or helmet (1) skin "CODE_name", when it
// differs from the last one told for that connection.
void MasterReportSkin(NetSession& s, int c, int which, const char* skin);

extern int PacketsPerSecond; ///< 3..12, the host's; reset with the session
