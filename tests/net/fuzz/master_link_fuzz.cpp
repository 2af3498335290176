// Feeds a master link's byte stream through the framing to one of the readers
// of master messages: the registration reply, the host's handler during a
// game, the guest's reply while it waits for the host's address and ticket,
// the pages of the host list, the probed hosts' replies, the meeting room's
// messages (a host's users among them) and the update check's file and mirror records. No link is
// open, so every answer the readers send fails and is handled as a failed
// send.
//
// Input: byte 0 picks the reader (low 3 bits: registration, host, guest,
// list pages, probe, meeting room, update records) and a dedicated host or an active room
// (bit 3);
// the rest is the stream.

#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "core/base/start_mode.h"
#include "net/auto_update.h"
#include "net/downloads.h"
#include "net/guest_join.h"
#include "net/host_list.h"
#include "net/master_link.h"
#include "net/meeting_room.h"
#include "net/net.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net/transport.h"

#include <cstring>
#include <vector>

namespace {

bool dedicated = false;
std::vector<HostRecord> listing;
int filled = 0;
HostRecord probed;

void Registration(int, int length, const uint8_t* data) {
    uint32_t id = 0;
    char text[32];
    ReadRegistrationReply(data, length, dedicated, &id, text);
}

void Guest(int, int length, const uint8_t* data) {
    GuestJoinReceive(length, data);
}

void ListPages(int, int length, const uint8_t* data) {
    ListPage page{};
    int got = ReadListPage(data, length, listing, filled, &page);
    if (got > 0) filled += got;
    if (filled > int(listing.size())) __builtin_trap();
}

void RoomMessage(int, int length, const uint8_t* data) {
    char text[96];
    RoomHandlePacket(data, length, dedicated, "me", text, nullptr);
    if (Room.userCount > kRoomUsers || std::memchr(text, 0, sizeof text) == nullptr)
        __builtin_trap();
    if (Room.host.count > kRoomHostUsers) __builtin_trap();
    for (int i = 0; i < Room.host.count; ++i)
        if (!std::memchr(Room.host.users[i].name, 0, sizeof Room.host.users[i].name))
            __builtin_trap();
    char lines[7][160];
    const int n = FormatHostUsers(lines);
    for (int i = 0; i < n; ++i)
        if (!std::memchr(lines[i], 0, sizeof lines[i])) __builtin_trap();
    uint8_t request[8];
    RoomNameRequest(request);
}

void Probe(int, int length, const uint8_t* data) {
    const char* error;
    char line[48];
    TakeProbeReply(probed, data, length, 5000, &error, line, sizeof line);
    if (probed.state == ProbeNamed && probed.name[31] != 0) __builtin_trap();
    if (probed.state == ProbeJoinable && (probed.connections > 48 || probed.track[47] != 0))
        __builtin_trap();
}

void UpdateRecord(int, int length, const uint8_t* data) {
    UpdateMasterMessage(data, length, 1000);
    for (const UpdateFile& f : Update.files)
        if (!SafeUpdateName(f.name) || f.size > kFileSizeLimit) __builtin_trap();
    if (Update.files.size() > 255 || Update.mirrors.size() > size_t(kUpdateMirrorLimit))
        __builtin_trap();
    for (const UpdateMirror& m : Update.mirrors)
        if (!std::memchr(m.prefix, 0, sizeof m.prefix) ||
            !std::memchr(m.location, 0, sizeof m.location))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        InitCrcTable();
        InstallJoinHandlers();
        return true;
    }();
    (void)once;
    Transport = NetTransportState{};
    NetSessionReset(); // the host's texts and handicaps go into the session
    MasterLinkReset();
    Timing.clock = 50000;
    dedicated = data[0] & 8;
    StartMode.dedicated = dedicated ? kDedicatedNoGraphics : kDedicatedNo;
    listing.clear();
    filled = 0;
    probed = HostRecord{};
    probed.state = ProbeNameAsked;
    UpdateClear();
    FrameHandler handlers[] = {Registration, HandleMasterPacket, Guest,       ListPages,
                               Probe,        RoomMessage,        UpdateRecord};
    const int pick = (data[0] & 7) % 7;
    RoomInit();
    if (pick == 2) {
        GuestJoin = GuestJoinRecord{};
        GuestJoin.state = 6;
    }
    if (pick == 1) Master.internetHost = true;
    NetConnection c{};
    InitNetConnection(c);
    size_t at = 1;
    while (at < size) {
        size_t n = size - at;
        int space = kReceiveBufferSize - c.receiveCount;
        if (int(n) > space) n = size_t(space);
        if (n == 0) break;
        std::memcpy(c.receive + c.receiveCount, data + at, n);
        c.receiveCount += int(n);
        at += n;
        if (!ParseFrames(c, handlers[pick], 0)) break;
    }
    GuestJoin = GuestJoinRecord{};
    UpdateClear();
    ResetDownloadSession(); // the skin flags of a host's "MGS"
    StartMode.dedicated = kDedicatedNo;
    return 0;
}
