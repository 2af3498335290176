// Reports of a session to the master server. They go out only while the host
// is online, not playing a replay, and its master link is open.
//
// Tagged report: u32 tag word (three letters, then a zero byte), then the
// report's data, little-endian.

#include "net/session.h"

#include "core/base/packet.h"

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
