/*
 * Carries a track change from the request to its end on host and guests. The host checks a
 * request, takes a listed configuration instead where the tracks file calls for one, and queues
 * the result for all; the frame handler then rewrites SelectedTrack and starts the load. The
 * per-frame poll reports the loaded track once, and the closing frame packet clears the flags.
 * Those shared flags hold the stages together: while loading is set, the host refuses further
 * requests and every peer ignores further change packets.
 */
#include "net/track_change.h"

#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/layout_net.h"
#include "race/race.h"
#include "race/race_record.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

void (*NetApplyTrackChoice)() = nullptr;

namespace {

// Session lifetime (ResetTrackChange).
struct TrackChangeState {
    bool pending;   ///< host: a change goes out and is not yet loaded everywhere
    bool loading;   ///< every peer: between the change and its end
    bool readySent; ///< this peer told the host it has the track
};
TrackChangeState Change;

constexpr const char* NotEnabled = "%s is not enabled on this host";
// Row 3 of the track site table, the long oval.
constexpr int PellardSiteRow = 3;

bool OwnTrackLoaded() {
    const TrackWorld* w = CurrentWorld;
    return w && !w->failed && w->stage == 0 && strcasecmp(w->longName, SelectedTrack.mapName) == 0;
}

// The tracks file's lines: at most 256 of at most 7 characters; longer
// lines list nothing.
std::vector<std::string> ReadTracksFile(const char* name) {
    std::vector<std::string> lines;
    std::vector<uint8_t> bytes;
    if (!ReadSmallFile(name, bytes, 1 << 14)) return lines;
    std::string line;
    // Closes a line and empties it whether or not it was kept. With CR LF it runs twice, and the
    // second run finds an empty line and adds nothing.
    auto end = [&] {
        if (!line.empty() && line.size() <= 7 && lines.size() < 256) lines.push_back(line);
        line.clear();
    };
    for (uint8_t b : bytes) {
        // A line stops growing at 8 characters, one over the limit, so end() can tell it was too
        // long: ten letters are held as eight and dropped, not cut down to something that reads as
        // a code.
        if (b == '\n' || b == '\r')
            end();
        else if (b >= ' ' && b < 127 && line.size() < 8)
            line += char(b);
    }
    end();
    return lines;
}

// An error goes back to the guest that asked, or shows here.
void Refuse(int connection, const char* text) {
    if (connection == Session.ownIndex || !Session.isHost) {
        UiMessage(text, ColourError);
        return;
    }
    uint8_t packet[68];
    PacketWriter out(packet);
    out.U8(ImmediateTextMessage);
    out.U8(0);
    out.Zeros(2);
    out.Text(text, 64);
    HostSendToConnection(Session, connection, packet, int(out.Length()));
}

void WriteChange(uint8_t* packet, uint8_t type, const char* site, int configuration, bool reversed,
                 int lighting) {
    PacketWriter out(packet, TrackChangePacketSize);
    out.U8(type);
    out.U8(uint32_t(configuration));
    out.U8(reversed ? 1 : 0);
    out.U8(uint32_t(std::clamp(lighting, 0, 3)));
    char name[32] = {};
    BoundedCopy(name, site, sizeof name);
    out.Bytes(name, sizeof name);
}

struct Request {
    int configuration;
    bool reversed;
    int lighting;
    char name[32];
};

Request ReadRequest(const uint8_t* packet, int length) {
    // A negative length is raised to 0 first, since as size_t it would become a huge buffer size.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    Request r{};
    r.configuration = in.U8();
    r.reversed = in.U8() != 0;
    // Masking keeps the scheme in 0..3: a byte of 6 gives 2.
    r.lighting = in.U8() & 3;
    in.Bytes(r.name, sizeof r.name);
    // A sender may fill all 32 bytes, so the last is forced to zero before the name is used as a
    // string.
    r.name[sizeof r.name - 1] = 0;
    if (in.Overflowed()) r.name[0] = 0;
    return r;
}

// On the host: the request of connection checked, then sent to every peer
// as the frame packet, or refused to the one that asked.
void HostTrackRequest(const Request& r, int connection) {
    char text[96];
    if (GameMode == GameLive) return Refuse(connection, UiTexts[TX_3a_nochrace]);
    if (Change.pending || Change.loading) return Refuse(connection, "Changing track");
    std::vector<std::string> lines;
    std::vector<const char*> pointers;
    if (HostSettings.trackListFile[0]) {
        lines = ReadTracksFile(HostSettings.trackListFile);
        // The pointers are taken only once lines is complete, and lines must outlive the check,
        // because they point into its strings.
        for (const std::string& l : lines) pointers.push_back(l.c_str());
    }
    const TrackChangeCheck check = CheckTrackRequest(
        r.name, r.configuration, r.reversed, SelectedTrack.mapName,
        HostSettings.trackListFile[0] ? pointers.data() : nullptr, int(pointers.size()));
    if (!check.accepted) {
        std::snprintf(text, sizeof text, "%s", check.error);
        return Refuse(connection, text);
    }
    uint8_t change[TrackChangePacketSize];
    WriteChange(change, FrameTrackChange, r.name, check.configuration, check.reversed, r.lighting);
    if (!QueueGamePacketChecked(Session, change, sizeof change)) return;
    FlushFramePacket(Session);
    // Marks left from the last change would let TrackChangeMayFinish end this one before the
    // guests have loaded it.
    for (int c = 0; c < Session.connectionCount; ++c) Session.conns[c].trackReady = 0;
}

// Immediate 10, on the host.
void OnTrackChangeRequest(const uint8_t* packet, int length, int connection) {
    HostTrackRequest(ReadRequest(packet, length), connection);
}

// Frame 10, from the host, on every peer.
void OnTrackChangeFrame(const uint8_t* packet, int length, int) {
    const Request r = ReadRequest(packet, length);
    const int site = FindTrackSite(r.name);
    if (site < 0 || GameMode != GameNone || Change.loading) return;
    if (Session.isHost) Change.pending = true;
    RestartSyncTimer(Session);
    if (TrackWorld* w = CurrentWorld) RemoveLayoutObjects(w);
    Change.loading = true;
    Change.readySent = false;
    // A race on the long oval is measured in its own way: another site
    // starts from the usual length.
    if (FindTrackSite(SelectedTrack.mapName) == PellardSiteRow && site != PellardSiteRow) {
        SetRaceLengthCode(5);
        if (RaceRecord* race = CurrentRace) race->lengthCode = 5;
    }
    // The long oval test above reads the old site from mapName, so this copy must come after it.
    BoundedCopy(SelectedTrack.mapName, TrackSites[site].longName, sizeof SelectedTrack.mapName);
    // The packet's value is fitted to the table here: for a site with 4 configurations, 0 becomes
    // 1 and 9 becomes 4.
    SelectedTrack.config = std::clamp(r.configuration, 1, int(TrackSites[site].configCount));
    SelectedTrack.flip = r.reversed ? 1 : 0;
    SelectedTrack.lighting = r.lighting;
    LogPrintf("track: change to %s %d%s at net frame %u", TrackSites[site].longName,
              SelectedTrack.config, SelectedTrack.flip ? " reversed" : "", Session.netFrame);
    if (NetApplyTrackChoice) NetApplyTrackChoice();
    for (int c = 0; c < Session.connectionCount; ++c) Session.conns[c].ready = 0;
    // Reports at once if the selected track is already in place; loading must be set and readySent
    // cleared by now, or nothing would be sent.
    TrackChangeFrame();
}

// Immediate 23, on the host: the sender has the track.
void OnTrackReadyRequest(const uint8_t*, int, int connection) {
    if (connection >= 0 && connection < Session.connectionCount)
        Session.conns[connection].trackReady = 1;
}

// Frame 23 on every peer: the change is over.
void OnTrackReadyFrame(const uint8_t* packet, int length, int connection) {
    OnLayoutTrackReadyPacket(packet, length, connection);
    Change.pending = false;
    Change.loading = false;
}

} // namespace

TrackChangeCheck CheckTrackRequest(const char* name, int configuration, bool reversed,
                                   const char* currentSite, const char* const* lines,
                                   int lineCount) {
    TrackChangeCheck out{};
    out.configuration = configuration;
    out.reversed = reversed;
    // The tests below rely on their order: a negative site must fail before it indexes TrackSites,
    // and a configuration out of range before it indexes reversible.
    const int site = FindTrackSite(name);
    // Only what the track table holds, in its configurations and directions.
    if (site < 0 || configuration < 1 || configuration > TrackSites[site].configCount ||
        (reversed && !TrackSites[site].reversible[configuration - 1])) {
        std::snprintf(out.error, sizeof out.error, NotEnabled,
                      site < 0 ? name : TrackSites[site].longName);
        return out;
    }
    if (!lines) {
        out.accepted = true;
        return out;
    }
    char code[kTrackCodeSize];
    FormatTrackCode(code, TrackSites[site].code, configuration, reversed);
    // The comparison ignores case anyway; the capitals matter where the code stands in the refusal
    // text.
    for (char* c = code; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    for (int i = 0; i < lineCount; ++i)
        if (strcasecmp(lines[i], code) == 0) {
            out.accepted = true;
            return out;
        }
    // An unlisted configuration of the current site is not swapped for a listed one; the refusal
    // then names the code, not the site.
    const bool current = FindTrackSite(currentSite) == site;
    if (!current) {
        for (int i = 0; i < lineCount; ++i) {
            const char* l = lines[i];
            // With at least 3 characters, l[2] is the digit's place and l[3] at worst the ending
            // zero. For a site coded XY, "xy3r" gives listed 3 and back true; if the third
            // configuration is not reversible there, the next line is tried.
            if (std::strlen(l) < 3 || strncasecmp(l, TrackSites[site].code, 2) != 0) continue;
            const int listed = l[2] - '0';
            const bool back = l[3] != 0;
            if (listed < 1 || listed > TrackSites[site].configCount ||
                (back && !TrackSites[site].reversible[listed - 1]))
                continue;
            out.accepted = true;
            out.configuration = listed;
            out.reversed = back;
            return out;
        }
    }
    std::snprintf(out.error, sizeof out.error, NotEnabled,
                  current ? code : TrackSites[site].longName);
    return out;
}

bool RequestTrackChange(const char* site, int configuration, bool reversed, int lighting) {
    if (!Session.online) return false;
    if (CheckBusyJoining("change track")) return false;
    uint8_t packet[TrackChangePacketSize];
    WriteChange(packet, ImmediateTrackChange, site, configuration, reversed, lighting);
    SendToHost(Session, packet, sizeof packet);
    return true;
}

bool RequestTrackChangeFor(int connection, const char* site, int configuration, bool reversed,
                           int lighting) {
    if (!Session.online || !Session.isHost)
        return RequestTrackChange(site, configuration, reversed, lighting);
    if (connection < 0 || connection >= Session.connectionCount) return false;
    if (CheckBusyJoining("change track")) return false;
    Request r{configuration, reversed, std::clamp(lighting, 0, 3), {}};
    BoundedCopy(r.name, site, sizeof r.name);
    // The result says only that the request was taken up: one refused by the host's check still
    // returns true, and the refusal travels as text.
    HostTrackRequest(r, connection);
    return true;
}

bool TrackChangeInProgress() {
    return Change.pending || Change.loading;
}

bool TrackLoadingForChange() {
    return Change.loading;
}

bool TrackChangeMayFinish() {
    if (!Change.pending) return true;
    if (!OwnTrackLoaded()) return false;
    // Connection 0 is left out, as the own track test above stands for the host.
    for (int c = 1; c < Session.connectionCount; ++c)
        if (!Session.conns[c].trackReady) return false;
    return true;
}

void TrackChangeFrame() {
    if (!Change.loading || Change.readySent || !OwnTrackLoaded()) return;
    // The poll runs on after this, so the flag keeps it to one packet; OnTrackChangeFrame clears
    // it for the next change.
    Change.readySent = true;
    const uint8_t ready[4] = {ImmediateTrackReady, 0, 0, 0};
    SendToHost(Session, ready, sizeof ready);
}

void ResetTrackChange() {
    // Only the flags are cleared here; HostTrackRequest clears the trackReady marks for each
    // change it queues.
    Change = TrackChangeState{};
}

void InstallTrackChangeHandlers() {
    ImmediatePacketHandlers[ImmediateTrackChange] = OnTrackChangeRequest;
    ImmediatePacketHandlers[ImmediateTrackReady] = OnTrackReadyRequest;
    FramePacketHandlers[FrameTrackChange] = OnTrackChangeFrame;
    FramePacketHandlers[FrameTrackReady] = OnTrackReadyFrame;
}
