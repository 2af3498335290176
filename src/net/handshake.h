#pragma once
// The join protocol between a joining guest and a host, up to the moment the
// host moves the joiner into its connection table: the handshake packets, the
// data checksums, the reason texts, and the guest's connect threads.
//
// Every packet travels in the TCP framing of the transport; each side tells
// them apart by their length. Multi-byte values are little-endian.
//
// Handshake head (8 bytes, first in every guest-to-host packet): build
// number, 5, 'Z', 19 (bytes 2..3 the version code), product code 29, kind,
// u16 game code 20023.
//   12 bytes, kinds 1 name request, 2 ping request, 4 still alive: u32 0
//   20 bytes, kinds 0 join, 3 join step: u32 answer, u32 ticket id, u16
//      ticket word B, u16 ticket word A (the master's ticket, or zeros)
//   52 bytes, kind 5 login: u32 0, 24-byte user name, 10 zero bytes, u16 salt,
//      u32 password hash
// Guest to host besides: 4 bytes {1,0,0,0} skin information request; 16
// bytes the data checksum answer (three u32 checksums, u32 0).
//
// Host to joiner: 2 OK {host kind, queue position} or delay {0, 1}; 4
// challenge; 12 ping reply; 16 scrutineering packet; 32 rejection text; 36
// name reply; 44 or 244 track information; 68 game information; 196 skin
// information. Over UDP the probe and its reply are both "TVN" and a zero.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct Screen;

constexpr uint8_t kBuildNumber = 7;
constexpr uint8_t kProductCode = 29;
constexpr uint16_t kGameCode = 20023;
constexpr uint8_t kVersionLetter = 'Z';
constexpr uint8_t kPatchNumber = 19;

enum HandshakeKind : uint8_t {
    KindJoin = 0,
    KindNameRequest = 1,
    KindPingRequest = 2,
    KindJoinStep = 3,
    KindStillAlive = 4,
    KindLogin = 5,
};

constexpr int kShortHandshake = 12;
constexpr int kJoinHandshake = 20;
constexpr int kLoginHandshake = 52;
constexpr int kChecksumAnswer = 16;
constexpr int kGameInfoMessage = 68;
constexpr int kTrackInfoShort = 44;
constexpr int kTrackInfoLong = 244;
constexpr int kScrutineeringPacket = 16;
constexpr const char kUdpProbe[4] = {'T', 'V', 'N', 0};

struct HandshakeHead {
    uint8_t build, five, letter, patch, product, kind;
    uint16_t gameCode;
};
// The head of a guest-to-host packet; false when it is shorter than 8 bytes.
bool ReadHandshakeHead(const uint8_t* data, int length, HandshakeHead* out);

// The master's ticket for the join (u32 id, u16 word B, u16 word A), sent in
// the join packets; zero without one. Session lifetime: the join sets it.
extern uint8_t GuestTicket[8];

// The guest's packet of a kind (kinds 0 and 3 the 20-byte form, 5 the login,
// the rest 12 bytes) into out (52 bytes); returns its length. The user name
// and online password are used by the login alone.
int BuildHandshakePacket(uint8_t* out, int kind, uint32_t answer, const char* userName,
                         const char* onlinePassword, uint16_t salt);
// The answer to a challenge: the running CRC step started with the challenge
// and fed the password's characters.
uint32_t PasswordAnswer(uint32_t start, const char* password);

// The three checksums of the built-in car data blocks with the seed in place
// of each block's first four bytes.
void ComputeDataChecksums(uint32_t seed, uint32_t out[3]);

// The reason texts of refusals, by number; "" for a number without one.
const char* ReasonText(int reason);
constexpr int kReasonTexts = 58;

// The guest's connect threads: 8 slots. state 0 free, 1 running, 2 abandoned
// by the screen; result 1 socket connected, 2 connection added; error 1
// connect failed, 2 event select failed, 3 handshake not sent, 4 address not
// resolved, 5 socket not created. The thread touches the table and the slots
// only under the network lock; the fields are atomics so the screen may read
// them each frame.
struct ConnectSlot {
    std::atomic<uint8_t> state{0};
    std::atomic<uint8_t> result{0};
    std::atomic<uint8_t> error{0};
};
constexpr int kConnectSlots = 8;
// Program lifetime; a slot is cleared when it is taken.
extern ConnectSlot ConnectSlots[kConnectSlots];

int FindFreeThreadSlot();
// Slots whose thread has not ended yet (running or abandoned).
int BusyThreadSlots();
// Connects on a thread of its own (1 MB stack) to the address and port and,
// with sendFirst, sends the handshake of the kind; the connection becomes
// record 0 with the id. 0 when the thread could not be started.
int StartClientConnect(int slot, const char* address, const char* port, int connectionId,
                       bool sendFirst, int kind);
// Under the network lock: a running slot becomes abandoned; the thread then
// discards its result.
void ReleaseThreadSlot(int slot);
// The text of the slot's connect error, "" without one.
const char* ConnectErrorText(int slot);
void ReportConnectError(Screen* dialog, int slot);
// The guest's handshake packet to its host (connection 0); 0 when it has no
// socket or the send failed. The login takes the player's user name and an
// empty online password.
int SendHandshakeKind(int kind, uint32_t answer);

// Host: the welcome text (at most 199 characters) sent with the track
// information to each joiner; empty: none. Program lifetime: LoadWelcomeText
// fills it.
extern char HostWelcomeText[200];

// Host: the handler of frames from joiners (installed in JoinerFrameHandler).
void HandleHandshakePacket(int joiner, int length, const uint8_t* data);
// Host: the time (game clock) the last guest finished joining; joiners are
// held in the queue for 2000 ms after it. Session lifetime.
extern uint32_t LastJoinDoneTime;
extern bool JoinDoneNoted;
