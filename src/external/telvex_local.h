#pragma once
// The control server's own records and the calls its files share: the
// server (telvex_server.cpp), the requests (telvex_requests.cpp), the
// reports (telvex_reports.cpp, telvex_cars.cpp) and the buttons
// (telvex_buttons.cpp). Main thread only.

#include "external/external.h"
#include "external/telvex_packets.h"
#include "platform/sockets.h"

#include <cstdint>
#include <vector>

constexpr int kTelvexSlots = 8;
constexpr int kTelvexReceiveSize = 2048;
constexpr int kTelvexStoreLimit = 64; ///< packets waiting; one more closes the client
constexpr int kTelvexDatagramSize = 256;
constexpr uint32_t kTelvexInitWaitMs = 5000;
constexpr uint32_t kTelvexIdleMs = 70000;
constexpr uint32_t kTelvexKeepAliveMs = 30000;

enum TelvexSlotState : int {
    SlotFree = 0,
    SlotUdp = 1,        ///< a client that speaks UDP only
    SlotTcpWaiting = 2, ///< a TCP connection that has not sent its init packet yet
    SlotTcpReady = 3,
};

// One outside program. Cleared whole when it closes.
struct TelvexSlot {
    int state = SlotFree;
    platform::SocketHandle socket = platform::kNoSocket;
    platform::NetAddress address; ///< the TCP peer, or where the UDP client's init came from
    uint16_t udpPort = 0;         ///< from the init packet; 0 none
    uint16_t flags = 0;           ///< VxFlag bits from the init packet
    // Bytes a TCP send could not deliver yet, oldest first.
    std::vector<std::vector<uint8_t>> store;
    platform::SocketError lastError = platform::SocketError::None;
    uint32_t interval = 0; ///< race steps between periodic packets, 0 none, else 5..800
    uint32_t lastReceive = 0, lastKeepAlive = 0; ///< poll times, ms
    char prefix = 0;                             ///< message prefix character, 0 none
    char name[16] = {};
    int receiveCount = 0; ///< TCP bytes held, not yet cut into packets
    uint8_t receive[kTelvexReceiveSize] = {};

    bool Ready() const { return state == SlotUdp || state == SlotTcpReady; }
};

// Program lifetime: TelvexShutdown closes every slot and clears the
// server's state; the "MP Speedup Opt" value kept before the first change
// survives it (the settings writer saves it).
struct TelvexServerState {
    bool open = false;
    int quiet = 0; ///< own messages and sends in progress: no copies to the clients
    platform::SocketHandle listenSocket = platform::kNoSocket;
    platform::SocketHandle udpSocket = platform::kNoSocket;
    char portText[8] = {};
    uint32_t pollTime = 0; ///< ms, the frame's timing point at the last poll
    bool timeStop = false;
    uint8_t lastState[kVxStateSize] = {};
    int stateCountdown = 0;
    int requester = -1; ///< the slot a reply goes to, -1 none
    bool sendToOne = false;
    bool prefixChanged = false;
    char lastClosedName[16] = {};
    // Deferred replies: the slot (kTelvexSlots: none) and its request id.
    int replaySlot = kTelvexSlots, shotSlot = kTelvexSlots;
    uint8_t replayReqI = 0, shotReqI = 0;
    int speedupKept = -1; ///< "MP Speedup Opt" before the first change, -1 none
    TelvexSlot slots[kTelvexSlots];
};
extern TelvexServerState Telvex;

// While one lives, message lines are not copied to the clients (the
// server's own lines and sends).
struct TelvexQuiet {
    TelvexQuiet() { ++Telvex.quiet; }
    ~TelvexQuiet() { --Telvex.quiet; }
    TelvexQuiet(const TelvexQuiet&) = delete;
    TelvexQuiet& operator=(const TelvexQuiet&) = delete;
};

// "prefix text" in the warning colour, or the information colour.
void TelvexMessage(const char* prefix, const char* text);
void TelvexNotice(const char* prefix, const char* text);

// Sending: a packet with request id 0 goes to every ready client unless a
// requester is set; a reply (nonzero request id) only to the requester. viaUdp
// for the car packets, which a TCP client with a UDP port takes by UDP.
void TelvexSend(const uint8_t* packet, bool viaUdp = false);
void GuestSend(int slot, const uint8_t* packet, bool viaUdp);
void TelvexSendToSlot(const uint8_t* packet, int slot);
// The reply of the given request id to one slot (the requester around it).
void TelvexReply(int slot, const uint8_t* packet);
// Button packets: to every ready client without, or with, local buttons.
void TelvexSendToPlain(const uint8_t* packet);
void TelvexCloseSlot(int slot);

// Bytes of a TCP slot's stream, cut into packets as they complete (the
// stream's reader, and the fuzz target's way in).
void TelvexTakeStream(int slot, const uint8_t* data, int size);
// One received packet of a slot; from is the datagram's source, null for TCP.
void TelvexDispatch(int slot, int size, const uint8_t* packet, const platform::NetAddress* from);
void TelvexHandleInit(int slot, const uint8_t* packet, const platform::NetAddress* from);

// Requests (telvex_requests.cpp), each with the slot and the checked packet.
void TelvexHandleTiny(int slot, const uint8_t* packet);
void TelvexHandleSmall(int slot, const uint8_t* packet);
void TelvexHandleKey(int slot, const uint8_t* packet);
void TelvexHandleStateFlag(int slot, const uint8_t* packet);
void TelvexHandleViewSelect(int slot, const uint8_t* packet);
void TelvexHandleCameraPosition(int slot, const uint8_t* packet);
void TelvexHandleScreenMode(int slot, const uint8_t* packet);
void TelvexHandleText(int slot, int type, const uint8_t* packet);
void TelvexHandleRaceOrder(int slot, const uint8_t* packet);
void TelvexHandleReplay(int slot, const uint8_t* packet);
void TelvexHandleScreenshot(int slot, const uint8_t* packet);
// The name a VX_TINY request is refused under without a request id, null for
// the subtypes that need none.
const char* TinyRequestName(int subtype);

// Buttons (telvex_buttons.cpp).
void TelvexHandleButton(int slot, const uint8_t* packet, int size);
void TelvexHandleButtonFunction(int slot, const uint8_t* packet);
void DeleteSlotButtons(int inst);
void RelayButtonsCleared(int slot);
// The handlers of the relayed button packets and the host's prefix list.
void InstallButtonRelays();

// Reports (telvex_reports.cpp, telvex_cars.cpp).
void TelvexStatePacket(uint8_t* out);
uint16_t TelvexStateFlags();
void TelvexSendVersion(uint8_t reqI);
void TelvexSendTiny(uint8_t reqI, int subtype);
void TelvexSendSmall(uint8_t reqI, int subtype, uint32_t value);
void TelvexSendMultiplayerInfo(uint8_t reqI);
void TelvexSendNewConnection(int connection, int connections, uint8_t reqI);
void TelvexSendNewPlayer(int entry, uint8_t reqI);
void TelvexSendResult(int row, int place, uint8_t reqI);
void TelvexSendRaceOrder(uint8_t reqI);
void TelvexSendRaceStart(uint8_t reqI);
void TelvexSendLayoutInfo(uint8_t reqI);
void TelvexSendNodeLap(uint8_t reqI);
void TelvexSendCarInfo(uint8_t reqI);
void TelvexSendCameraPosition(uint8_t reqI);
void TelvexSendReplayState(uint8_t reqI, int code);
void TelvexSendScreenshotCode(uint8_t reqI, int code);
// The player id of the viewed car's race entry, 0 none.
int TelvexViewedPlayerId();

// Replay requests waiting for their load or seek (telvex_requests.cpp).
void TelvexSendReplayResult(int code);
void TelvexReplayStarted();
void TelvexReplayGameEnded();

// The telemetry outputs (telemetry.cpp).
void TelemetryStopTelvexOutputs();
// Subtype 1 (Motrex) or 2 (Dialvex) of VX_SMALL from a client.
void TelemetryRequest(int output, int slot, uint32_t value);
