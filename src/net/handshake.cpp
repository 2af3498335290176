// The handshake packets, the data checksums, the reason texts and the
// guest's connect threads.

#include "net/handshake.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/transport.h"
#include "platform/process.h"
#include "platform/time.h"
#include "vehicle/car_class.h"
#include "vehicle/tyre_tables.h"

#include <cstdio>
#include <cstring>
#include <vector>

ConnectSlot ConnectSlots[kConnectSlots];

namespace {

// The position is the reason number, so the empty entries must stay: removing number 11 would turn
// 12, "User name and pass confirmed", into 11. New texts go at the end, together with a larger
// kReasonTexts.
constexpr const char* kReasons[kReasonTexts] = {
    "Host is full",
    "Host is loading track",
    "A guest is already connecting",
    "A guest is disconnecting",
    "A race is starting",
    "Unauthorised connection",
    "User name is already online",
    "User name is currently banned",
    "Your user name was not found",
    "GAME password does not match",
    "You need to set a GAME password",
    "",
    "User name and pass confirmed",
    "Unknown error",
    "Cars don't match host cars",
    "No double join to internet host",
    "Host has lost master connection",
    "Wrong password",
    "Private host requires password",
    "Unknown user name",
    "The user was not found online",
    "User is online on a hidden host",
    "",
    "",
    "",
    "Host refused connection",
    "Host is a different version",
    "Host has a different game code",
    "",
    "",
    "",
    "",
    "Unknown response from host",
    "Host not found on master server",
    "Name is already used",
    "Race is full",
    "No mid-race join on this host",
    "The user is in the meeting room",
    "Unknown command",
    "Unknown version",
    "This command needs a parameter",
    "This command needs 2 parameters",
    "Not enough parameters",
    "Unknown track parameter",
    "Unknown car parameter",
    "You do not have admin rights",
    "User name is not valid",
    "Parameter is not valid",
    "Parameter is too long",
    "File not found",
    "Command for setup screen only",
    "Could not open layout",
    "No layouts found for this track",
    "Could not load file",
    "Could not save file",
    "Too early to restart race",
    "Some people are still racing",
    "Host did not receive UDP packet",
};

// The three built-in data blocks: the tyre compounds, the surface table and
// the car class limits, each in a fixed byte layout (no pointers, no padding)
// so that every copy of the program computes the same bytes.
std::vector<uint8_t> ChecksumBlock(int index) {
    std::vector<uint8_t> block(1024);
    PacketWriter out(block.data(), block.size());
    switch (index) {
    // Fields are written one by one, so compiler padding and struct order never reach the
    // checksum. Changing the order, a width or a table value here changes the result, and both
    // ends must change together.
    case 0:
        for (const TyreCompound& t : TyreCompounds) {
            out.F32(t.stiffnessFactor);
            out.F32(t.optimumTemperature);
            out.F32(t.heatingFactor);
            out.F32(t.wearFactor);
        }
        break;
    case 1:
        for (const SurfaceProperties& s : SurfaceTable) {
            out.F32(s.valueA);
            out.F32(s.dragFactor);
            out.U8(s.loose);
            out.U8(s.valueB);
            out.U8(s.roadFlag);
            out.U8(s.dirtLevel);
        }
        break;
    default:
        for (const CarClassRecord& c : CarClassTable) {
            out.F32(c.unsprungFactor);
            out.S32(c.forcedDrive);
            out.U8(c.kart);
            out.U8(c.frontBrakes);
            out.U8(c.minGears);
            out.U8(c.maxGears);
            out.U8(c.soundKind);
            out.U8(c.minCylinders);
            out.U8(c.maxCylinders);
            out.F32(c.minDisplacement);
            out.F32(c.maxDisplacement);
            for (float e : c.engineConstant) out.F32(e);
            out.F32(c.engineDefault);
            out.F32(c.pitValue);
            out.F32(c.tankFactor);
            out.F32(c.engineSpeedValue);
        }
        break;
    }
    // Cuts the buffer down to the bytes written, so the unused tail does not enter the checksum.
    block.resize(out.Length());
    return block;
}

struct ConnectParameters {
    int slot;
    int kind;
    bool sendFirst;
    int connectionId;
    platform::NetAddress address;
    char addressText[16];
    char userName[24]; ///< copied on the main thread
};

// Runs on its own thread and owns the parameter block, which it copies and frees at once so that
// no later return has to. The connect itself happens before the lock is taken, because it can
// block for long and would hold up everything else that needs the network lock.
void ClientConnect(void* argument) {
    ConnectParameters p = *static_cast<ConnectParameters*>(argument);
    delete static_cast<ConnectParameters*>(argument);
    ConnectSlot& slot = ConnectSlots[p.slot];
    platform::SocketHandle s = platform::TcpConnect(p.address);
    std::lock_guard<std::mutex> lock(NetLock);
    if (s == platform::kNoSocket) {
        // An error is recorded only while the screen still waits; an abandoned slot (state 2) just
        // becomes free.
        if (slot.state == 1) slot.error = 1;
        slot.state = 0;
        return;
    }
    // The world may have changed during the connect: the screen may have let go of the slot, the
    // transport may be down, or record 0 may be taken. The new socket is then closed here, since
    // nothing else knows of it.
    if (slot.state != 1 || !Transport.initialised || Transport.connectionCount != 0) {
        platform::CloseSocket(s);
        slot.state = 0;
        return;
    }
    slot.result = 1;
    NetConnection& c = NetConnections[0];
    InitNetConnection(c);
    c.socket = s;
    c.tcpAddress = p.address;
    c.id = uint8_t(p.connectionId);
    std::memcpy(c.addressText, p.addressText, sizeof c.addressText);
    platform::SetNoDelay(s);
    Transport.connectionCount = 1;
    if (p.sendFirst) {
        uint8_t packet[kLoginHandshake];
        int n = BuildHandshakePacket(packet, p.kind, 0, p.userName, "", 0);
        if (!SendHandshakeToHost(packet, n)) {
            // The error is set before the state drops to 0, so a screen that sees the thread ended
            // also finds the reason. The connection is taken out again, leaving the count at 0 for
            // the next try.
            slot.error = 3;
            CloseConnection(c, true);
            Transport.connectionCount = 0;
            slot.state = 0;
            return;
        }
    }
    // State goes to 0 last: from then on the slot can be handed out again and its result cleared.
    slot.result = 2;
    slot.state = 0;
}

} // namespace

uint8_t GuestTicket[8] = {};

bool ReadHandshakeHead(const uint8_t* data, int length, HandshakeHead* out) {
    // Tested first, so a negative length never reaches the size_t conversion. Only the length is
    // judged here; comparing version, product and game code is left to the caller.
    if (length < 8) return false;
    PacketReader in(data, size_t(length));
    out->build = in.U8();
    out->five = in.U8();
    out->letter = in.U8();
    out->patch = in.U8();
    out->product = in.U8();
    out->kind = in.U8();
    out->gameCode = in.U16();
    return !in.Overflowed();
}

// Each character is folded into the running value, so the order matters and an empty password
// gives back the start value unchanged.
uint32_t PasswordAnswer(uint32_t start, const char* password) {
    uint32_t r = start;
    for (const char* p = password; *p; ++p) r = CrcAddByte(r, uint8_t(*p));
    return r;
}

// The kind decides the length: 8 head bytes plus 4 make 12, the ticket's 8 more make 20, and the
// login reaches 52 (8 + 4 + 24 + 8 + 1 + 1 + 2 + 4). The writer is given the largest size, so out
// must hold 52 bytes whatever the kind.
int BuildHandshakePacket(uint8_t* out, int kind, uint32_t answer, const char* userName,
                         const char* onlinePassword, uint16_t salt) {
    PacketWriter w(out, kLoginHandshake);
    w.U8(kBuildNumber);
    w.U8(5);
    w.U8(kVersionLetter);
    w.U8(kPatchNumber);
    w.U8(kProductCode);
    w.U8(uint32_t(kind));
    w.U16(kGameCode);
    if (kind == KindJoin || kind == KindJoinStep) {
        w.U32(answer);
        w.Bytes(GuestTicket, sizeof GuestTicket);
    } else if (kind == KindLogin) {
        w.U32(0);
        w.Text(userName, 24);
        w.Zeros(8);
        w.U8(0);
        w.U8(0);
        // A null or empty password sends both salt and hash as 0, so the salt goes out only when a
        // hash was made with it.
        bool empty = !onlinePassword || !onlinePassword[0];
        w.U16(empty ? 0 : salt);
        w.U32(empty ? 0 : PasswordAnswer(salt, onlinePassword));
    } else {
        w.U32(0);
    }
    return int(w.Length());
}

void ComputeDataChecksums(uint32_t seed, uint32_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> block = ChecksumBlock(i);
        // This second writer starts again at the block's first byte, so the seed overwrites four
        // bytes and the length stays the same. The block is built afresh on each pass, so no seed
        // carries over.
        PacketWriter head(block.data(), block.size());
        head.U32(seed);
        out[i] = CrcOfBlock(block.data(), block.size());
    }
}

const char* ReasonText(int reason) {
    return reason >= 0 && reason < kReasonTexts ? kReasons[reason] : "";
}

// Clears the old result and error but does not claim the slot: it stays free until
// StartClientConnect sets its state, so two calls in a row can return the same number.
int FindFreeThreadSlot() {
    std::lock_guard<std::mutex> lock(NetLock);
    for (int i = 0; i < kConnectSlots; ++i) {
        if (ConnectSlots[i].state != 0) continue;
        ConnectSlots[i].result = 0;
        ConnectSlots[i].error = 0;
        return i;
    }
    return -1;
}

int BusyThreadSlots() {
    int busy = 0;
    for (const ConnectSlot& slot : ConnectSlots)
        if (slot.state != 0) ++busy;
    return busy;
}

int StartClientConnect(int slot, const char* address, const char* port, int connectionId,
                       bool sendFirst, int kind) {
    if (slot < 0 || slot >= kConnectSlots) return 0;
    auto* p = new ConnectParameters{slot, kind, sendFirst, connectionId, {}, {}, {}};
    // The name is copied here so that the thread never reads Player while the main thread may
    // change it; the last byte is forced to 0 in case the name fills the field.
    std::memcpy(p->userName, Player.name, sizeof p->userName);
    p->userName[sizeof p->userName - 1] = 0;
    int portNumber = ParsePort(port);
    // Ports 1 to 65535 pass, which keeps the 16-bit conversion below exact.
    if (!platform::ParseIPv4(address, &p->address.ip) || portNumber <= 0 || portNumber > 65535) {
        delete p;
        ConnectSlots[slot].error = 4;
        return 1; // the screen reads the error from the slot
    }
    p->address.port = uint16_t(portNumber);
    platform::FormatIPv4(p->address.ip, p->addressText);
    // Must come before the thread starts. Set afterwards, it could overwrite the 0 of a thread
    // that had already ended, and the slot would stay busy for good.
    ConnectSlots[slot].state = 1;
    UiNetworkDebugF(ColourInfo, "Thread slot %d", slot);
    if (!platform::StartDetachedThread(ClientConnect, p, 1u << 20)) {
        // The thread never ran, so the block still belongs to this function; after a successful
        // start it must not be touched here.
        delete p;
        ConnectSlots[slot].state = 0;
        return 0;
    }
    return 1;
}

void ReleaseThreadSlot(int slot) {
    if (slot < 0 || slot >= kConnectSlots) return;
    std::lock_guard<std::mutex> lock(NetLock);
    // Only a running slot changes. Marking a free one as 2 would block it forever, since only its
    // thread sets it back to 0. The lock keeps this from falling between the thread's state check
    // and its adding of the connection.
    if (ConnectSlots[slot].state == 1) ConnectSlots[slot].state = 2;
}

const char* ConnectErrorText(int slot) {
    static const char* const texts[] = {
        "",
        "ClientConnect : connect failed",
        "ClientConnect : WSAEventSelect failed",
        "ClientConnect : failed to send handshake",
        "ClientConnect : Cannot resolve address",
        "ClientConnect : Error opening socket",
    };
    // Read once, so the range check and the lookup use the same value even if the thread changes
    // it meanwhile.
    int e = slot >= 0 && slot < kConnectSlots ? ConnectSlots[slot].error.load() : 0;
    return e >= 1 && e <= 5 ? texts[e] : "";
}

// Does nothing without an error; otherwise the text goes to the dialog, or to the message line
// when dialog is null.
void ReportConnectError(Screen* dialog, int slot) {
    const char* text = ConnectErrorText(slot);
    if (!text[0]) return;
    if (dialog)
        UiShowMessage(dialog, text);
    else
        UiMessage(text, ColourError);
}

int SendHandshakeKind(int kind, uint32_t answer) {
    if (Transport.connectionCount < 1 || NetConnections[0].socket == platform::kNoSocket) return 0;
    uint8_t packet[kLoginHandshake];
    int n = BuildHandshakePacket(packet, kind, answer, Player.name, "", 0);
    return SendHandshakeToHost(packet, n);
}
