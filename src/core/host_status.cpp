// Host status files, one "key=value" line each:
//   host<Game Port>.txt: tvn=<version>, status=offline|online|ingame, and when
//     online: guests, maxguests, host, pass, usemaster (no|yes|hidden),
//     trackcfg, cars (20 characters "0"/"1", car row 1 first), qual, then laps
//     or hours, then one conn=<name> per connection, the host first;
//   guest.txt: tvn=<version>, status=online|ingame, joined=<host name>.
#include "core/host_status.h"

#include "core/config.h"
#include "core/log.h"
#include "net/net.h"
#include "platform/files.h"
#include "race/race.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void AddLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AddLine(std::string& out, const char* format, ...) {
    char buf[160];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Text beyond 159 bytes is cut, but the newline is added afterwards, so a cut line still ends
    // properly and the next key starts on its own line.
    out += buf;
    out += '\n';
}

std::string HostFileName() {
    // The port is part of the name, so it must be the same when the file is deleted as when it was
    // written.
    return std::string("host") + Config.gamePort + ".txt";
}

const char* SessionStatus() {
    return GameMode == 2 ? "ingame" : "online";
}

void AddOnlineHostLines(std::string& out) {
    static const char* const kUseMaster[] = {"no", "yes", "hidden"};
    int connections = ConnectionCount();
    AddLine(out, "status=%s", SessionStatus());
    // The connection count includes the host, so 5 connections give guests=4; maxguests leaves the
    // host out in the same way.
    AddLine(out, "guests=%d", connections - 1);
    AddLine(out, "maxguests=%d", Config.maxConns - 1);
    AddLine(out, "host=%s", Config.gameName);
    AddLine(out, "pass=%s", Config.gamePass);
    // The setting indexes the table directly and must be 0, 1 or 2.
    AddLine(out, "usemaster=%s", kUseMaster[Config.connToMaster]);
    char track[8];
    CurrentTrackCode(track);
    AddLine(out, "trackcfg=%s", track);
    char cars[21];
    // Bit 0 becomes the first character: a mask of 5 gives "101" followed by 17 zeros.
    for (int i = 0; i < 20; ++i) cars[i] = (Config.mpRules >> i) & 1 ? '1' : '0';
    cars[20] = 0;
    AddLine(out, "cars=%s", cars);
    AddLine(out, "qual=%d", QualifyingMinutes());
    int length = RaceLengthCode();
    // One length code covers both units: codes up to 190 are converted to laps, higher ones to
    // hours, so just one of the two keys is written.
    if (length <= 190)
        AddLine(out, "laps=%d", RaceLengthToLaps(length));
    else
        AddLine(out, "hours=%d", RaceLengthToHours(length));
    for (int slot = 0; slot < connections; ++slot) AddLine(out, "conn=%s", ConnectionName(slot));
}

} // namespace

// Builds the whole text in memory and writes it in one call. An offline host's file holds only the
// version and status lines.
void WriteHostStatusFile() {
    if (MultiplayerReplayPlaying()) return;
    std::string out;
    AddLine(out, "tvn=%s", VersionText);
    if (SessionIsHosting()) {
        if (!SessionIsOnline())
            AddLine(out, "status=offline");
        else
            AddOnlineHostLines(out);
        platform::WriteWholeFile(HostFileName(), out.data(), out.size(), true);
        return;
    }
    AddLine(out, "status=%s", SessionStatus());
    AddLine(out, "joined=%s", JoinedHostName());
    platform::WriteWholeFile("guest.txt", out.data(), out.size());
}

void DeleteHostStatusFile() {
    if (MultiplayerReplayPlaying()) return;
    // The name is chosen from the session state at the time of the call, so call this while the
    // session still has the role it had when the file was written.
    platform::RemoveFile(SessionIsHosting() ? HostFileName() : "guest.txt");
}
