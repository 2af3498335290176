// Host status files, one "key=value" line each:
//   host<Game Port>.txt: tvn=<version>, status=offline|online|ingame, and when
//     online: guests, maxguests, host, pass, usemaster (no|yes|hidden),
//     trackcfg, cars (20 characters "0"/"1", car row 1 first), qual, then laps
//     or hours, then one conn=<name> per connection, the host first;
//   guest.txt: tvn=<version>, status=online|ingame, joined=<host name>.
#include "core/program/host_status.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "net/net.h"
#include "platform/files.h"
#include "race/race.h"

#include <cstdarg>
#include <cstdio>

namespace {

void AddLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats one line into a fixed buffer: text beyond 159 characters is cut, but the line feed is
// added afterwards and so is never lost.
void AddLine(std::string& out, const char* format, ...) {
    char buf[160];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
    out += '\n';
}

void AddOnlineHostLines(std::string& out, const SessionReport& report) {
    static const char* const kUseMaster[] = {"no", "yes", "hidden"};
    int connections = static_cast<int>(report.connections.size());
    AddLine(out, "status=%s", report.inGame ? "ingame" : "online");
    // The host is one of the connections and is not a guest: four connections give guests=3.
    AddLine(out, "guests=%d", connections - 1);
    AddLine(out, "maxguests=%d", Config.maxConns - 1);
    AddLine(out, "host=%s", Config.gameName);
    AddLine(out, "pass=%s", Config.gamePass);
    AddLine(out, "usemaster=%s", kUseMaster[Config.connToMaster]);
    AddLine(out, "trackcfg=%s", report.trackCode.c_str());
    char cars[21];
    // Bit i becomes character i, lowest bit first: a value of 5 gives "101" followed by 17 zeros.
    for (int i = 0; i < 20; ++i) cars[i] = (Config.mpRules >> i) & 1 ? '1' : '0';
    cars[20] = 0;
    AddLine(out, "cars=%s", cars);
    AddLine(out, "qual=%d", report.qualifyingMinutes);
    // One code carries both kinds of race length: 190 still gives a laps line, 191 gives an hours
    // line.
    if (report.raceLengthCode <= 190)
        AddLine(out, "laps=%d", RaceLengthToLaps(report.raceLengthCode));
    else
        AddLine(out, "hours=%d", RaceLengthToHours(report.raceLengthCode));
    for (const std::string& name : report.connections) AddLine(out, "conn=%s", name.c_str());
}

} // namespace

SessionReport CurrentSessionReport() {
    SessionReport report;
    report.hosting = SessionIsHosting();
    report.online = SessionIsOnline();
    report.inGame = GameMode == GameLive;
    for (int slot = 0; slot < ConnectionCount(); ++slot)
        report.connections.push_back(ConnectionName(slot));
    report.joinedHost = JoinedHostName();
    char track[8];
    CurrentTrackCode(track);
    report.trackCode = track;
    report.qualifyingMinutes = QualifyingMinutes();
    report.raceLengthCode = RaceLengthCode();
    return report;
}

// Writing and deleting both get the name here, so the hosting flag and the port must be unchanged
// between them for the same file to be meant.
std::string HostStatusFileName(const SessionReport& report) {
    return report.hosting ? std::string("host") + Config.gamePort + ".txt" : "guest.txt";
}

std::string HostStatusText(const SessionReport& report) {
    std::string out;
    AddLine(out, "tvn=%s", VersionText);
    // A host that is not online gets just the version and this status line; the session's details
    // are left out.
    if (report.hosting && !report.online) {
        AddLine(out, "status=offline");
    } else if (report.hosting) {
        AddOnlineHostLines(out, report);
    } else {
        AddLine(out, "status=%s", report.inGame ? "ingame" : "online");
        AddLine(out, "joined=%s", report.joinedHost.c_str());
    }
    return out;
}

void WriteHostStatusFile(const SessionReport& report) {
    std::string text = HostStatusText(report);
    // The last argument is true for the host's file alone, the one with the pass= line, and asks
    // for owner-only creation.
    platform::WriteWholeFile(HostStatusFileName(report), text.data(), text.size(), report.hosting);
}

// The replay check sits in this overload; the one taking a report writes whatever it is given.
void WriteHostStatusFile() {
    if (!MultiplayerReplayPlaying()) WriteHostStatusFile(CurrentSessionReport());
}

void DeleteHostStatusFile() {
    if (MultiplayerReplayPlaying()) return;
    // The file name depends on nothing else in the report, so the other fields keep their
    // defaults. Call this while SessionIsHosting still answers as it did at the writing, or the
    // other kind of file is removed.
    SessionReport report;
    report.hosting = SessionIsHosting();
    platform::RemoveFile(HostStatusFileName(report));
}
