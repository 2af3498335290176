// Reports of a session to the master server. They go out only while the host
// is online, not playing a replay, and its master link is open.
//
// Tagged report: u32 tag word (three letters, then a zero byte), then the
// report's data, little-endian. Typed report: "QMD" and a zero byte, the
// kind byte, then the kind's data.

#include "net/session.h"

#include "core/base/packet.h"
#include "core/base/text.h"

#include <algorithm>
#include <cstring>

MasterLinkHooks MasterLink;

bool IsOnlineLinked(const NetSession& s) {
    return s.online && s.isHost && !s.replayPlayback && MasterLink.open && MasterLink.open() &&
           MasterLink.send;
}

void MasterReportTagged(const NetSession& s, const char tag[3], const uint8_t* data, int size) {
    if (!IsOnlineLinked(s) || size < 0 || size > kMasterReportData) return;
    uint8_t report[4 + kMasterReportData];
    PacketWriter out(report);
    out.Bytes(tag, 3);
    out.U8(0);
    out.Bytes(data, size_t(size));
    MasterLink.send(report, int(out.Length()));
}

void MasterReportOutOfSync(const NetSession& s, uint32_t value) {
    uint8_t data[4];
    PacketWriter out(data);
    out.U32(value);
    MasterReportTagged(s, "OOS", data, int(out.Length()));
}

void MasterReportTyped(const NetSession& s, uint8_t kind, const uint8_t* data, int size) {
    if (!IsOnlineLinked(s) || size < 0 || size > kMasterTypedData) return;
    uint8_t report[5 + kMasterTypedData];
    PacketWriter out(report);
    out.Bytes("QMD", 3);
    out.U8(0);
    out.U8(kind);
    out.Bytes(data, size_t(size));
    MasterLink.send(report, int(out.Length()));
}

void MasterReportDistance(const NetSession& s, int c, const uint8_t* packet, int length) {
    if (!s.isHost || c <= 0 || c >= s.connectionCount) return;
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t fuel = in.U8();
    uint16_t metres = in.U16();
    if (in.Overflowed()) return;
    // The master takes the two top values as they are; any other value past
    // one report's most becomes the value below them.
    if (metres > 2048 && metres < 0xFFFE) metres = 0xFFFD;
    uint8_t data[8];
    PacketWriter out(data);
    out.U32(s.conns[c].masterUserId);
    out.U16(metres);
    out.U8(fuel);
    out.U8(0);
    MasterReportTyped(s, 7, data, int(out.Length()));
}

void MasterReportJoin(const NetSession& s, uint32_t userId) {
    if (userId == 0) return;
    uint8_t data[4];
    PacketWriter(data).U32(userId);
    MasterReportTagged(s, "JOJ", data, 4);
}

void MasterReportLeave(const NetSession& s, uint32_t userId) {
    if (userId == 0) return;
    uint8_t data[8] = {};
    PacketWriter(data).U32(userId);
    MasterReportTagged(s, "JOL", data, 8);
}

void MasterReportSkin(NetSession& s, int c, int which, const char* skin) {
    if (!IsOnlineLinked(s) || c < 0 || c >= s.connectionCount) return;
    char(&last)[20] = s.conns[c].masterSkins[which & 1];
    if (std::strncmp(last, skin, sizeof last) == 0) return;
    BoundedCopy(last, skin, sizeof last);
    uint8_t text[20] = {};
    std::memcpy(text, last, sizeof text);
    MasterReportTagged(s, "SK2", text, sizeof text);
}
