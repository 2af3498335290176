#pragma once
// The socket layer under the multiplayer game: the connection table, TCP
// framing, the emergency store, the host's listening and UDP sockets, the
// guest's UDP socket, their per-frame service and the naming of socket errors.
// Main thread only, except the connect threads, which append connections
// under the connection lock.
//
// TCP framing of every game and master link: one length byte n, then n bytes;
// n = 0 is a stream error that closes the connection. A frame is at most 256
// bytes.

#include "platform/sockets.h"

#include <cstdint>
#include <mutex>

struct Screen;

constexpr int kNetConnections = 56;
constexpr int kMaxJoinersAndConnections = 55;
constexpr int kReceiveBufferSize = 2048;
constexpr int kEmergencyStoreLimit = 64; ///< frames waiting; one more closes

// One block of bytes that could not be sent yet: a whole frame, or the unsent
// tail of a frame that a send wrote only in part.
struct StoredFrame {
    StoredFrame* next;
    int length;
    uint8_t data[256];
};

// The transport record of one TCP connection, one joiner on the host, or the
// master server link.
struct NetConnection {
    uint8_t sendEnabled; ///< sends are attempted only while set; closing clears it
    uint8_t id;          ///< connection id in the game (0: the host link, the master link)
    uint8_t error;       ///< 1 when a send or read failed and the socket was closed
    platform::SocketHandle socket = platform::kNoSocket;
    platform::NetAddress tcpAddress;
    platform::NetAddress udpAddress; ///< learnt from the peer's first datagram (host side)
    char addressText[16];
    StoredFrame* storeHead; ///< emergency store: consumed from the head
    StoredFrame* storeTail; ///< appended at the tail
    int storeCount;
    platform::SocketError lastError;
    uint32_t challenge;
    uint16_t versionCode;
    uint8_t joinerState;    ///< 1 in handshake, 2 rejected, 3 waiting longer
    uint8_t welcomeState;   ///< 0 none, 1 to be sent, 2 sent
    uint8_t handshakeStage; ///< 0 new, 1 challenge sent, 2 track sent, 3 accepted
    uint8_t verdictTag;     ///< tag of the pending master authorisation
    uint8_t waitingForUdp;  ///< 1 the joiner's UDP probe is awaited, 2 its checksum
    uint8_t positionsOverTcp;
    uint8_t adminJoin;
    uint32_t masterUserId;
    char userName[24];
    uint32_t lastActivity; ///< game clock, ms
    int receiveCount;      ///< bytes waiting in the buffer
    uint8_t receive[kReceiveBufferSize];
};

// One position record waiting to be relayed by the host.
struct RelayEntry {
    uint32_t frame;
    uint8_t fromConnection; ///< index of the transport record it came from
    uint8_t record[68];
};

// Transport state; reset by InitNetwork and StopNetwork (session).
struct NetTransportState {
    int connectionCount = 0; ///< records 0 upward
    int joinerCount = 0;     ///< records 55 downward: joiner j is record 55 - j
    platform::SocketHandle listenSocket = platform::kNoSocket;
    platform::SocketHandle udpSocket = platform::kNoSocket; ///< host's or guest's
    bool initialised = false;
    int host = 1;            ///< set on a host and outside a network game
    int guestConnecting = 0; ///< 0 none; 1..3 the stages of a guest joining
    uint32_t guestUdpLastSend = 0;
    bool guestUdpConfirmed = false;
    bool showInfoMessages = true;
    uint32_t verdictCounter = 0;
    int relayCount = 0;
    RelayEntry relay[3];
};
// Session lifetime: InitNetwork and StopNetwork clear it.
extern NetTransportState Transport;
// The table: established connections from record 0, joiners from record 55.
extern NetConnection NetConnections[kNetConnections];
// Guards the table and its counts against the connect threads; created with
// the program.
// Program lifetime.
extern std::mutex NetLock;

// Called for each whole frame: (connection id or joiner index, length, bytes).
// It may close the connection it reads from.
using FrameHandler = void (*)(int source, int length, const uint8_t* data);

// Socket library users; the sockets need no start-up here, so only the users
// are counted.
enum SocketUser { UserNetGame, UserMotrex, UserDialvex, UserTelvex, UserReplaySkins, UserUpdate };
bool AnyWinsockUser();
int WinsockAcquire(int user);
void WinsockRelease(int user);

void InitNetConnection(NetConnection& c);
void InitJoinerConnection(NetConnection& c, platform::SocketHandle socket,
                          const platform::NetAddress& peer);
NetConnection& Joiner(int j);

int InitNetwork(bool hosting, Screen* dialog);
int OpenHostSockets(Screen* dialog);
int UDPConnect(const char* hostAddress, const char* portText);
// The failed step of opening a socket as the messages name it.
const char* OpenStepText(platform::OpenStep step);
bool IsGameIpSet();
int ParsePort(const char* text);
int GamePortNumber();
int GuestCount();
int FindConnectionById(int id);
void SetAllowedCars(uint32_t carsMask, uint32_t rulesFlags);
extern uint32_t AllowedCarsMask; ///< session
extern uint32_t HostRulesFlags;  ///< session

// Reads what waits on the connection's socket into its buffer and hands every
// whole frame to the handler. False on a stream error or a closed peer; the
// caller closes the connection.
bool ReadConnection(NetConnection& c, FrameHandler handler, int source);
// The framing alone over what is in the buffer; false on a length byte of 0.
bool ParseFrames(NetConnection& c, FrameHandler handler, int source);

// Returns the bytes sent, or 0 (the frame then waits in the emergency store
// unless noStore; a fatal error or a full store closes the connection).
int TCPSend(int index, const uint8_t* frame, int length, bool noStore);
int SendHandshake(int index, const uint8_t* data, int length);
int SendHandshakeToHost(const uint8_t* data, int length);
int SendDirect(NetConnection& c, const uint8_t* data, int length);
int SendGamePacket(int index, const uint8_t* packet, int length);
int SendPositionsTCP(int index, const uint8_t* records, int length);
int UDPSend(int connection, int tag, const uint8_t* data, int length);
int SendUDPToHost(const uint8_t* data, int length);

// 1 for an error that closes the connection, else 0; shows the error unless
// it repeats the record's last one.
int CheckSocketError(int result, platform::SocketError* lastError, bool reportOnly,
                     const char* prefix);
const char* SocketErrorName(platform::SocketError error);

// One to three 68-byte position records received by a guest (a datagram, or
// positions over TCP, which take no record from ahead of the own clock); any
// other length is dropped.
void GuestReceivePositions(const uint8_t* data, int length, bool tcp = false);
void RemoveJoiner(int j);

void HostServiceTCP(Screen* dialog, FrameHandler packetHandler);
void ServiceUDP();
void RelayPositions();

void DropConnection(NetConnection& c);
void CloseConnection(NetConnection& c, bool dropStore);
void RemoveConnection(int index);
void CloseAllConnections();
void StopNetwork();

// Frames from joiners go here (the host's join handling fills it); null drops them.
// Program lifetime: set once by the session code.
extern FrameHandler JoinerFrameHandler;
