// Reports of a session to the master server. They go out only while the host
// is online, not playing a replay, and its master link is open.
//
// Tagged report: u32 tag word (three letters, then a zero byte), then the
// report's data, little-endian.

#include "net/session.h"

#include <cstring>

MasterLinkHooks MasterLink;

bool IsOnlineLinked(const NetSession& s) {
    return s.online && s.isHost && !s.replayPlayback && MasterLink.open && MasterLink.open() &&
           MasterLink.send;
}

void MasterReportTagged(const NetSession& s, const char tag[3], const uint8_t* data, int size) {
    if (!IsOnlineLinked(s) || size < 0 || size > kMasterReportData) return;
    uint8_t report[4 + kMasterReportData] = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), 0};
    if (size > 0) std::memcpy(report + 4, data, size_t(size));
    MasterLink.send(report, 4 + size);
}

void MasterReportOutOfSync(const NetSession& s, uint32_t value) {
    uint8_t data[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                       uint8_t(value >> 24)};
    MasterReportTagged(s, "OOS", data, 4);
}
