/*
 * Takes this peer into a host's game as a guest, as one state machine whose shared record is
 * GuestJoin and whose clock is GuestJoinFrame, one step a call. A join by name or user search goes
 * through the master, a local address goes straight to the host. The host path then runs through
 * track, skins, queue, UDP probe, session state and first frames to state 30. Packet handlers run
 * inside a step and move the same state, so a step looks at the state again after servicing the
 * network. A failure on the way goes through EndJoin, which stops the network and returns to state
 * 0.
 */
#include "net/guest_join.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/downloads.h"
#include "net/handicap_table.h"
#include "net/handshake.h"
#include "net/join_in_progress.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net/transport.h"
#include "race/layout_net.h"
#include "race/race.h"
#include "race/race_join.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// The start functions replace it whole, so nothing of an earlier attempt carries over. EndJoin
// clears parts of it and leaves the failure text, its kind and a found host to be read afterwards.
GuestJoinRecord GuestJoin;
// Called once a frame in state 15: below 0 the load failed, above 0 it is still going on, 0 it is
// done. When null the track checks are skipped and the join goes on without loading.
int (*JoinTrackLoader)() = nullptr;
// False only brings a warning and the join goes on; null skips the loading of skins.
bool (*JoinSkinLoader)(const char*, const char*) = nullptr;

namespace {

// The limits count from the last Progress call, not from the start of the join, so a step may last
// longer as long as something keeps arriving.
constexpr uint32_t kWaitLimit = 8000;
constexpr uint32_t kFirstFramesLimit = 20000;
constexpr uint32_t kMasterReplyLimit = 20000;

uint32_t Now() {
    return Timing.clock;
}

void Status(const char* text) {
    BoundedCopy(GuestJoin.status, text, sizeof GuestJoin.status);
}

// The timeouts and the alive packets share this one time, so whatever counts as progress also puts
// off the next alive packet.
void Progress() {
    GuestJoin.lastProgress = Now();
}

// The unsigned difference stays right when the clock wraps: last progress at 0xFFFFFF00 and a
// clock of 0x100 give 0x200, that is 512. The clock must not lie behind lastProgress, or the
// difference becomes huge and the wait ends at once.
bool TimedOut(uint32_t limit) {
    return Now() - GuestJoin.lastProgress > limit;
}

// Connection 0 is the link to the host for a guest.
bool HostLinkClosed() {
    return Transport.connectionCount < 1 || NetConnections[0].socket == platform::kNoSocket;
}

// Ends the join at once and stops the network, leaving state 0. Callers return straight after it
// or look at the state again.
void Fail(const char* text) {
    GuestJoinCancel(text);
}

// The host link closed while the state was waited for: a box titled
// "Lost connection to host" with what was missing.
void LostHost(const char* missing) {
    // EndJoin does not touch the title, so it can be set before the cancel and is still there
    // afterwards.
    BoundedCopy(GuestJoin.failureTitle, "Lost connection to host", sizeof GuestJoin.failureTitle);
    GuestJoinCancel(missing);
}

// Keeps the host from timing the join out while this side works for longer.
void SendAliveIfDue(const char* why) {
    // With the last progress at 10000 nothing is sent at 14000, and the packet goes out from 14001
    // on. Calling this every frame is therefore cheap.
    if (Now() - GuestJoin.lastProgress <= 4000) return;
    UiNetworkDebugF(ColourInfo, "Sent alive packet - %s", why);
    SendHandshakeKind(KindStillAlive, 0);
    Progress();
}

// The welcome text of the long track information: lines split at line ends,
// at most 9 of at most 63 characters; control characters are dropped.
void TakeWelcomeText(PacketReader& in) {
    // One byte more than is read, all zero, so the text ends even when the 200 bytes hold no
    // terminator.
    char text[201] = {};
    in.Bytes(text, 200);
    GuestJoinRecord& g = GuestJoin;
    g.welcomeLines = 0;
    std::memset(g.welcome, 0, sizeof g.welcome);
    int column = 0;
    // "Hi\n\nBye" gives three lines, the middle one empty: each line end closes a line, whether or
    // not it holds text.
    for (const char* c = text; *c && g.welcomeLines < 9; ++c) {
        if (*c == '\n') {
            g.welcomeLines += 1;
            column = 0;
            continue;
        }
        // The cast keeps characters from 128 up, which are negative where char is signed and would
        // be dropped as control characters. Past column 63 the rest of the line is lost up to the
        // next line end, and the zero from the memset closes it.
        if (uint8_t(*c) < 32 || column >= 63) continue;
        g.welcome[g.welcomeLines][column++] = *c;
    }
    // Counts a last line that has no line end; a text that stops right after a line end gets no
    // extra empty line.
    if (g.welcomeLines < 9 && column > 0) g.welcomeLines += 1;
}

// The host's track is the loaded world, whole (a world still loading is
// waited for in state 15).
bool HostTrackLoaded() {
    const TrackWorld* w = CurrentWorld;
    return w && !w->failed && w->stage == 0 && strcasecmp(w->longName, GuestJoin.hostTrack) == 0;
}

// For a message that is known but comes in the wrong state: it is shown and ignored, and the join
// goes on. It does not count as progress, so such messages cannot hold off a timeout.
void Unexpected(const char* word) {
    char line[64];
    std::snprintf(line, sizeof line, "(%s)", word);
    UiMessage(line, ColourError);
}

// The answer is the three sums in order and a zero word, 16 bytes in all. The seed comes from the
// host's scrutineering packet, so the sums cannot be computed before it arrives.
void SendChecksums(uint32_t seed) {
    uint32_t sums[3];
    ComputeDataChecksums(seed, sums);
    uint8_t packet[kChecksumAnswer];
    PacketWriter out(packet);
    for (uint32_t s : sums) out.U32(s);
    out.U32(0);
    if (!SendHandshakeToHost(packet, int(out.Length()))) Fail("Error replying to host");
}

// Asks the host for the next part of its state. JoinStateHandler calls it after a player, after
// layout objects and after the last result row, so the transfer moves on only when the part before
// it was taken.
void RequestJoinState() {
    uint8_t packet[4] = {kStateRequestType, 0, 0, 0};
    NetConnections[0].sendEnabled = 1;
    if (!SendGamePacket(0, packet, 4)) Fail("Error sending connection result");
}

// Splits a listed "car_skin" name; false for one that could not name a file.
bool SplitSkinName(const char* name, char (&code)[4], char (&skin)[16]) {
    // The first underscore splits the name and must stand at index 3: "ABC_MY_SKIN" gives "ABC"
    // and "MY_SKIN", while "AB_RED" is refused.
    const char* bar = std::strchr(name, '_');
    if (!bar || bar - name != 3) return false;
    std::memcpy(code, name, 3);
    code[3] = 0;
    BoundedCopy(skin, bar + 1, sizeof skin);
    // The length is checked on the source text, because the bounded copy would cut a name of 16 or
    // more characters to that of a different skin.
    return std::strlen(bar + 1) < sizeof skin && SkinNameValid(code) && SkinNameValid(skin);
}

// Which listed skins are fetched: those on no disk here, and downloaded
// copies older than both the date the host gave and this run's start, when
// the host lets its guests fetch skins (track flag bit 1); the others are
// loaded as they are (a missing one is drawn in the plain paint).
void CheckJoinSkins() {
    // Needs the complete list, as it also counts the downloads for the "(%d/%d)" of the status
    // line.
    GuestJoinRecord& g = GuestJoin;
    g.skinDownloads = 0;
    for (int i = 0; i < g.skinNames; ++i) {
        char code[4], skin[16];
        g.skinFetch[i] = 0;
        if (!SplitSkinName(g.skinList[i], code, skin) || strcasecmp(skin, "DEFAULT") == 0) {
            // An emptied entry keeps its place, so the parallel arrays still match, and
            // NextJoinSkin steps over it. "DEFAULT" is dropped this way as well as names that
            // cannot be split.
            g.skinList[i][0] = 0;
            continue;
        }
        // 1 is a missing skin, 2 an outdated copy. The age is asked only for a skin that is on
        // disk.
        const uint8_t fetch = !SkinOnDisk(code, skin)                         ? 1
                              : SkinCopyOutdated(code, skin, g.skinStamps[i]) ? 2
                                                                              : 0;
        if (fetch && (g.trackFlags & 2)) {
            g.skinFetch[i] = fetch;
            g.skinDownloads += 1;
        }
    }
    g.skinDownload = 0;
}

// State 17: the next listed skin is fetched (state 18 waits for it) or
// loaded now, one a frame.
void NextJoinSkin() {
    GuestJoinRecord& g = GuestJoin;
    while (g.skinNext < g.skinNames && !g.skinList[g.skinNext][0]) ++g.skinNext;
    // Tested after the emptied entries were stepped over, so a list with nothing usable in it goes
    // straight on to the join request.
    if (g.skinNext >= g.skinNames) {
        g.state = 19;
        return;
    }
    const int i = g.skinNext;
    char code[4], skin[16];
    // The result can be ignored: CheckJoinSkins emptied the entries for which the split fails.
    SplitSkinName(g.skinList[i], code, skin);
    if (g.skinFetch[i]) {
        // Helmets and cars have a setting each; the value 2 asks for the high resolution.
        const int setting =
            strcasecmp(code, HelmetCode) == 0 ? Config.helmetSkins : Config.autoGetSkins;
        // Counted before the request is accepted, so a refused fetch still uses up its number and
        // the position ends at the total.
        g.skinDownload += 1;
        // The host's flag bit 1 already says it is an internet host that lets
        // its guests fetch skins; the session is not online yet, so the
        // fetch is not asked for as an online-only one.
        if (QueueSkinDownload(code, skin, false, setting == 2, false, g.skinFetch[i] == 2)) {
            LogPrintf("join: fetching skin %s", g.skinList[i]);
            StartNextSkinDownload();
            SendAliveIfDue("get skin");
            FormatDownloadStatus(g.status, sizeof g.status, g.skinDownload, g.skinDownloads);
            // skinNext stays on this skin until WaitForJoinSkin moves it on.
            g.state = 18;
            return;
        }
        // Not fetched here (downloads off, blocked or the queue full): the
        // skin is taken as it is.
    }
    SendAliveIfDue("preload skin");
    LogPrintf("join: loading skin %s", g.skinList[i]);
    if (JoinSkinLoader && !JoinSkinLoader(code, skin))
        UiMessageF(ColourSystem, "%s %s", "Can't load skin :", g.skinList[i]);
    std::snprintf(g.status, sizeof g.status, "Skin : %d", i + 1);
    g.skinNext += 1;
}

// State 18: the fetch of the current skin runs; then the next one.
void WaitForJoinSkin() {
    GuestJoinRecord& g = GuestJoin;
    // Shows a download error and clears it; the error does not end the join.
    ReportDownloadError();
    // Waits for the whole queue, not just for this skin. Between two transfers the worker is idle
    // while requests still wait, hence both tests and the repeated start.
    if (DownloadBusy() || SkinQueueCount() > 0) {
        StartNextSkinDownload();
        SendAliveIfDue("download skin");
        if (DownloadBusy())
            FormatDownloadStatus(g.status, sizeof g.status, g.skinDownload, g.skinDownloads);
        return;
    }
    // Reached after a failed fetch too, so one missing skin cannot hold up the join. The fetched
    // skin is not given to JoinSkinLoader here, since installing it is the work of
    // PollSkinDownload.
    g.skinNext += 1;
    g.state = 17;
}

// Messages of the handshake, told apart by their length.
void JoinReplyHandler(int, int length, const uint8_t* data) {
    // Serves the master link in states 5 and 6 and the host link after that. Since the length
    // alone picks the message, each case checks that the state expects it before using the data.
    GuestJoinRecord& g = GuestJoin;
    // A message earlier in the same service call may have ended the join; what follows it is
    // dropped.
    if (g.state == 0) return;
    PacketReader in(data, size_t(length));
    switch (length) {
    // In state 20 position 0 lets the guest in, and a higher one is the place in the queue. Each
    // answer counts as progress, so a long queue does not time out while the host keeps answering.
    case 2: {
        uint8_t kind = in.U8(), position = in.U8();
        if (g.state == 20) {
            Progress();
            g.queuePosition = position;
            DownloadHostKind = kind; // skins come only from internet hosts
            if (position == 0) g.state = 21;
            return;
        }
        // The host has put the guest back into the queue after letting it go on: state 20 resumes
        // and repeats the join request.
        if (g.state == 23 && kind == 0 && position == 1) {
            g.state = 20;
            g.queuePosition = 1;
            return;
        }
        Unexpected("Unexpected OK packet");
        return;
    }
    case 4: {
        if (g.state != 11) return Unexpected("Unexpected request");
        uint32_t challenge = in.U32();
        // An odd challenge means that a password is needed: 7 without a password ends the join, 6
        // is answered all the same. The state stays 11, as the track information is still to come.
        if ((challenge & 1) && !g.password[0]) return Fail(ReasonText(18));
        Progress();
        if (!SendHandshakeKind(KindJoinStep, PasswordAnswer(challenge, g.password)))
            Fail("Error replying to host");
        return;
    }
    case kScrutineeringPacket: {
        if (g.state != 23) return Unexpected("Unexpected guest packet");
        uint32_t cars = in.U32(), rules = in.U32();
        uint8_t reserved = in.U8();
        in.Skip(1);
        uint8_t rule = in.U8();
        in.Skip(1);
        uint32_t seed = in.U32();
        SetAllowedCars(cars, rules);
        LogPrintf("join: host rules %03X, cars %05X", HostRules.flags, HostRules.allowedCars);
        // Stops the repeated UDP probes of state 23. The state itself stays until the game
        // information arrives.
        g.scrutinised = true;
        if (reserved == 0) return Fail("Unexpected server packet");
        g.ruleByte = rule;
        Progress();
        SendChecksums(seed);
        return;
    }
    case 20: {
        if (g.state != 6) return Unexpected("Unexpected server packet");
        in.Skip(2);
        int port = in.U16();
        uint32_t ip = in.U32();
        uint8_t ticket[8];
        in.Bytes(ticket, sizeof ticket);
        // Checked before the address, port and ticket are stored, so a short or empty answer
        // leaves none of them half set.
        if (in.Overflowed() || ip == 0 || port == 0) return Fail("Unexpected server packet");
        platform::FormatIPv4(ip, g.address);
        std::snprintf(g.port, sizeof g.port, "%d", port);
        std::memcpy(GuestTicket, ticket, sizeof GuestTicket);
        Progress();
        // The master link stays open until state 9 closes it in the next frame, outside this
        // handler.
        g.state = 9;
        return;
    }
    case 40: {
        // The master found the searched user at a host.
        if (g.state != 5) return Unexpected("Unexpected size packet");
        char host[33] = {};
        in.Bytes(host, 32);
        if (in.Overflowed()) return Fail("Unexpected size packet");
        CopyWithoutColours(g.foundHost, host, sizeof g.foundHost, -1);
        if (!g.foundHost[0]) return Fail("Unexpected server packet");
        // 2 when the user searched for is this player, 1 for another one.
        g.userFound = strcasecmp(g.searchedUser, Player.name) == 0 ? 2 : 1;
        LogPrintf("join: %.23s is at %.31s", g.searchedUser, g.foundHost);
        CloseMasterLink();
        // The empty reason shows no message; foundHost and userFound outlast EndJoin and carry the
        // result.
        return GuestJoinBackToForm("");
    }
    case 32: {
        // A reason text of the host or the master, shown in the user's
        // language when it is one of the numbered texts.
        char text[33] = {};
        in.Bytes(text, 32);
        int found = 0;
        return Fail(LocaliseKnownText(text, found));
    }
    case kTrackInfoShort:
    case kTrackInfoLong: {
        // Comes twice when the track or the lighting had to change: the first one starts the work,
        // and the second one, asked for in state 15, finds it done and passes both checks.
        if (g.state != 11) return Unexpected("Unexpected track packet");
        uint8_t flags = in.U8();
        int config = in.U8(), reversed = in.U8(), lighting = in.U8();
        const uint32_t skinFlags = in.U32();
        in.Skip(4);
        char track[32];
        in.Bytes(track, sizeof track);
        track[31] = 0;
        bool welcomed = false;
        // The text is taken from the first packet only, so the repeated one does not build it
        // again.
        if (length == kTrackInfoLong && g.welcomeLines == 0) {
            TakeWelcomeText(in);
            welcomed = g.welcomeLines > 0;
        }
        // The host's track becomes the selected one.
        BoundedCopy(g.hostTrack, track, sizeof g.hostTrack);
        // A configuration outside 1 to 12 becomes 1, and the lighting mask keeps 0 to 3, so 6
        // becomes 2.
        g.hostConfig = config >= 1 && config <= 12 ? config : 1;
        g.hostReversed = reversed ? 1 : 0;
        g.hostLighting = lighting & 3;
        g.trackFlags = flags;
        DownloadFlags = uint16_t(skinFlags & 0xFFFFu); // bit 0: the host allows no downloads
        BoundedCopy(SelectedTrack.mapName, track, sizeof SelectedTrack.mapName);
        SelectedTrack.config = g.hostConfig;
        SelectedTrack.flip = g.hostReversed;
        SelectedTrack.lighting = g.hostLighting;
        Progress();
        // HostTrackLoaded compares with hostTrack, which must therefore be stored before this
        // test.
        if (JoinTrackLoader && !HostTrackLoaded()) {
            g.state = 14;
            return;
        }
        // CurrentWorld cannot be null here, because the test above has just found the host's track
        // in it.
        if (JoinTrackLoader && CurrentWorld->scheme != g.hostLighting) {
            g.state = 12;
            return;
        }
        // With the text taken from this packet at clock 50000, the join request waits until 54000.
        // After a track load the text is already there and no pause is added.
        g.welcomePauseEnd = Now() + (welcomed ? 4000 : 0);
        // Bit 0 says that the host has a skin list to send. The count is cleared before state 16,
        // because the list packets append to it.
        if (flags & 1) {
            static const uint8_t request[4] = {1, 0, 0, 0};
            if (!SendHandshakeToHost(request, 4)) return Fail("Error replying to host");
            g.skinNames = 0;
            Status("Waiting for skin info");
            g.state = 16;
            return;
        }
        g.state = 19;
        return;
    }
    case kGameInfoMessage: {
        if (g.state != 23) return Unexpected("Unexpected guest packet");
        char host[32];
        in.Bytes(host, sizeof host);
        host[31] = 0;
        int index = in.U8();
        int config = in.U8(), reversed = in.U8(), lighting = in.U8();
        char track[32];
        in.Bytes(track, sizeof track);
        track[31] = 0;
        // The index is bounded before it becomes the own connection id, which is one higher: index
        // 0 gives id 1.
        if (index > kGameConnections) return Fail("Number of guests out of bounds");
        g.ownId = index + 1;
        std::memcpy(g.hostName, host, sizeof host);
        if (JoinTrackLoader) {
            TrackWorld* w = CurrentWorld;
            // Checked again because the guest may have queued since the track was loaded, and the
            // host's track or this world may have changed meanwhile.
            if (!w || w->failed || w->stage != 0) return Fail("Unknown track error");
            if (strcasecmp(w->longName, track) != 0) return Fail("Unexpected track change");
            SelectTrackConfig(w, config, reversed ? 1 : 0);
            if (w->scheme != (lighting & 3)) SelectLightScheme(w, lighting & 3);
        }
        Progress();
        g.state = 25;
        return;
    }
    // Four bytes of header and eight entries of a 4-byte stamp and a 20-byte name: 4 + 8 * 24 =
    // 196.
    case 196: {
        if (g.state != 16) return Unexpected("Unexpected size packet");
        if (data[0] != 0) return;
        in.Skip(4);
        for (int i = 0; i < 8 && g.skinNames < 64; ++i) {
            const uint32_t stamp = in.U32();
            char name[20];
            in.Bytes(name, sizeof name);
            name[19] = 0;
            // An empty entry takes no place, so names and stamps stay packed under the same index.
            // Beyond 64 skins the rest is left out.
            if (!name[0]) continue;
            g.skinStamps[g.skinNames] = stamp;
            BoundedCopy(g.skinList[g.skinNames++], name, sizeof name);
        }
        Progress();
        // The second byte is set in the last packet of the list; until then the state stays 16 and
        // more names are added.
        if (!data[1]) return;
        CheckJoinSkins();
        g.skinNext = 0;
        g.state = g.skinNames > 0 ? 17 : 19;
        return;
    }
    default:
        // Unlike a known message at the wrong time, an unknown length ends the join.
        return Fail("Unexpected size packet");
    }
}

void AddConnection(const uint8_t* packet, int length) {
    NetSession& s = Session;
    if (AddConnectionInfo(s, packet, length))
        UiNetworkDebugF(ColourInfo, "New connection %d", s.conns[s.connectionCount - 1].id);
}

// The own connection goes last; the session goes online as a guest.
void TakeSessionInfo(const uint8_t* packet, int length) {
    NetSession& s = Session;
    // One place must be free for the own connection. A packet refused here leaves the state at 27,
    // and the wait for driver info runs on towards its timeout.
    if (length != kSessionInfoSize || s.connectionCount >= kGameConnections) return;
    PacketReader in(packet, size_t(length));
    in.Skip(3);
    int qualify = in.U8(), raceLength = in.U8(), wind = in.U8();
    in.Skip(1);
    int rate = in.U8();
    int delay = in.U8();
    uint8_t admin = in.U8();
    in.Skip(6);
    uint8_t handicaps[kHandicapTableBytes];
    in.Bytes(handicaps, sizeof handicaps);
    if (!in.Overflowed()) TakeHandicapTable(handicaps);
    GameConnection& own = s.conns[s.connectionCount];
    std::memset(static_cast<void*>(&own), 0, sizeof own);
    own.id = uint8_t(GuestJoin.ownId);
    own.admin = admin;
    std::memcpy(own.name, Player.name, sizeof Player.name);
    own.name[sizeof Player.name - 1] = 0;
    // FirstFramesIn leaves out the connection at ownIndex, so the index has to name the own entry
    // after the sort as well.
    s.ownIndex = s.connectionCount;
    s.connectionCount += 1;
    SortConnectionsByName(s);
    // A rate outside 3 to 12 is ignored and the present one stays.
    if (rate >= 3 && rate <= 12) PacketsPerSecond = rate;
    // The host's race settings, as its race setup shows them.
    SetQualifyingMinutes(std::min(qualify, MaxQualifyMinutes));
    SetRaceLengthCode(std::min(raceLength, MaxLengthCode));
    SetRaceWind(std::min(wind, MaxRaceWind));
    // The values are read back from the settings, so the race record holds what the setters
    // accepted.
    if (RaceRecord* race = CurrentRace) {
        race->qualifyingMinutes = uint8_t(QualifyingMinutes());
        race->lengthCode = uint8_t(RaceLengthCode());
        race->wind = uint8_t(RaceWind());
    }
    s.netDelay = uint32_t(delay);
    SetSessionOnline(s, false, 50);
    s.isHost = false;
    NetConnections[0].sendEnabled = 1;
    uint8_t join[kJoinPacketSize];
    PacketWriter out(join);
    // The packet is 1 + 1 + 2 + 24 + 8 = 36 bytes long. State 28 follows only once it was sent.
    out.U8(kJoinPacketType);
    out.U8(uint32_t(GuestJoin.ownId));
    out.Zeros(2);
    out.Text(Player.name, 24);
    out.Zeros(8);
    if (!SendGamePacket(0, join, int(out.Length()))) return Fail("Error sending connection result");
    GuestJoin.state = 28;
}

// The state transfer: immediate packets of the host before the guest is a
// connection.
void JoinStateHandler(int, int length, const uint8_t* data) {
    GuestJoinRecord& g = GuestJoin;
    // The top bit of the first byte is masked off before the compare. Other messages are dropped
    // here without counting as progress; the packet proper starts one byte in.
    if (g.state != 27 || length < 2 || (data[0] & 0x7F) != EnvelopeImmediate) return;
    const uint8_t* packet = data + 1;
    int n = length - 1;
    Progress();
    switch (packet[0]) {
    case kConnectionInfoType:
        AddConnection(packet, n);
        return;
    case kSessionInfoType:
        NoteJoinSessionInfo(packet, n);
        TakeSessionInfo(packet, n);
        return;
    case FrameNewPlayer:
        if (!OnJoinPlayerPacket(packet, n)) return Fail("Could not add player");
        std::snprintf(g.status, sizeof g.status, "in race : %d",
                      CurrentRace ? CurrentRace->playerCount : 0);
        RequestJoinState();
        return;
    case FrameLayoutObjects:
        if (!LayoutTakeJoinObjects(packet, n)) return Fail("Could not add layout objects");
        RequestJoinState();
        return;
    case FrameCarInfo:
        // No new request follows car info or car state, and a failure only warns. Players, layout
        // objects and results are needed whole and end the join when they cannot be added.
        if (!OnJoinCarInfoPacket(packet, n))
            UiMessage("Not found - Could not add car info", ColourWarning);
        return;
    case FrameCarState:
    case FrameCarTiming:
    case ImmediateRaceProgress:
    case kImpactTableType:
        if (!TakeJoinRaceMessage(packet, n, nullptr))
            UiMessage("Not found - Could not add car state", ColourWarning);
        return;
    case kResultRowType: {
        bool last = false;
        if (!TakeJoinRaceMessage(packet, n, &last)) return Fail("Could not add result");
        std::snprintf(g.status, sizeof g.status, "results : %d",
                      CurrentRace ? CurrentRace->resultCount : 0);
        // Rows come in a run, and only the last one asks for the next part.
        if (last) RequestJoinState();
        return;
    }
    case ImmediateTextMessage: {
        char text[65] = {};
        PacketReader in(packet, size_t(n));
        in.Skip(4);
        in.Bytes(text, 64);
        // A text message at this stage is the host's reason for refusing, so its words become the
        // failure text.
        return Fail(text);
    }
    default: {
        char line[40];
        std::snprintf(line, sizeof line, "UNEXPECTED PACKET (%d)", packet[0]);
        return Fail(line);
    }
    }
}

// Waiting for the time base: the host's race as the first frame will find
// it comes just before it; everything else is the session's.
void JoinStartHandler(int source, int length, const uint8_t* data) {
    // Once netFrame is set the special path is closed. A message that TakeJoinFrameState does not
    // take goes on to the session as usual.
    if (Session.netFrame == 0 && length >= 2 && (data[0] & 0x7F) == EnvelopeImmediate &&
        TakeJoinFrameState(data + 1, length - 1))
        return;
    HandleSessionMessage(source, length, data);
}

// The handler gets the TCP messages; ServiceUDP takes none.
void Service(FrameHandler handler) {
    HostServiceTCP(nullptr, handler);
    ServiceUDP();
}

bool FirstFramesIn() {
    const NetSession& s = Session;
    if (s.netFrame == 0) return false; // no time base yet
    for (int c = 0; c < s.connectionCount; ++c)
        if (c != s.ownIndex && s.conns[c].framesReceived <= s.netFrame) return false;
    return true;
}

} // namespace

bool GuestJoinStartByName(const char* hostName, const char* password) {
    GuestJoin = GuestJoinRecord{};
    // The ticket belongs to one attempt. It is cleared so that a later join cannot use an old one,
    // and the master's answer fills it again.
    std::memset(GuestTicket, 0, sizeof GuestTicket);
    BoundedCopy(GuestJoin.hostName, hostName, sizeof GuestJoin.hostName);
    BoundedCopy(GuestJoin.password, password ? password : "", sizeof GuestJoin.password);
    GuestJoin.state = 3;
    Progress();
    return true;
}

bool GuestJoinStartUserSearch(const char* user) {
    GuestJoin = GuestJoinRecord{};
    std::memset(GuestTicket, 0, sizeof GuestTicket);
    BoundedCopy(GuestJoin.searchedUser, user, sizeof GuestJoin.searchedUser);
    // Only the state is set here; the network is first touched by the next GuestJoinFrame.
    GuestJoin.state = 1;
    Progress();
    return true;
}

bool GuestJoinStart(const char* address, const char* port, const char* password) {
    GuestJoin = GuestJoinRecord{};
    std::memset(GuestTicket, 0, sizeof GuestTicket);
    // The direct way is for local addresses only. A refusal fills in the failure without EndJoin,
    // as there is no slot or network of this join to give back.
    if (!IsPrivateAddress(address)) {
        BoundedCopy(GuestJoin.failure, "You must enter a valid local network IP address",
                    sizeof GuestJoin.failure);
        GuestJoin.failureKind = kJoinBackToForm;
        return false;
    }
    BoundedCopy(GuestJoin.address, address, sizeof GuestJoin.address);
    BoundedCopy(GuestJoin.port, port, sizeof GuestJoin.port);
    BoundedCopy(GuestJoin.password, password ? password : "", sizeof GuestJoin.password);
    GuestJoin.state = 7;
    Progress();
    return true;
}

// Hands in one message directly, with the choice of handler that the frame steps make: state 27
// takes race state, the others handshake messages.
void GuestJoinReceive(int length, const uint8_t* data) {
    if (GuestJoin.state == 27)
        JoinStateHandler(0, length, data);
    else
        JoinReplyHandler(0, length, data);
}

// 0 is ended or not begun and 30 is joined, so both count as not running.
bool GuestJoinRunning() {
    return GuestJoin.state != 0 && GuestJoin.state != 30;
}

namespace {

void EndJoin(const char* why, int kind) {
    GuestJoinRecord& g = GuestJoin;
    // A slot of 0 or more still belongs to this join. State 22 sets it to -1 when the connect has
    // finished or failed, so that it is not released here.
    if (g.slot >= 0) ReleaseThreadSlot(g.slot);
    BoundedCopy(g.failure, why ? why : "", sizeof g.failure);
    g.failureKind = kind;
    if (why && why[0]) UiMessage(why, ColourError);
    // Logged before the state is cleared, so the line names the step that failed.
    LogPrintf("join: ended in state %d: %.63s", g.state, why ? why : "");
    // The password is not kept in memory after the join has ended; success wipes it in state 28.
    std::memset(g.password, 0, sizeof g.password);
    g.state = 0;
    g.slot = -1;
    g.queuePosition = 0;
    g.welcomeLines = 0;
    StopNetwork();
    NetSessionReset();
}

} // namespace

// Differs from GuestJoinBackToForm only in the failure kind it leaves for the caller.
void GuestJoinCancel(const char* why) {
    EndJoin(why, kJoinCancelled);
}

void GuestJoinBackToForm(const char* why) {
    EndJoin(why, kJoinBackToForm);
}

void GuestJoinLeaveQueue() {
    EndJoin("", kJoinBackToForm);
}

// Does one step and returns the state after it: 30 when joined, 0 when ended, with the reason in
// failure and failureKind. It has to be called every frame while the join runs, because the waits
// and the alive packets depend on it.
int GuestJoinFrame() {
    GuestJoinRecord& g = GuestJoin;
    switch (g.state) {
    case 1: // a user search, then as a join by name
    case 3: {
        Status(UiTexts[TX_3a_connmast]);
        if (!InitNetwork(false, nullptr)) {
            GuestJoinBackToForm("Could not start the network");
            break;
        }
        const bool search = g.state == 1;
        // The request text must be complete before the thread starts, since the thread works from
        // it.
        BoundedCopy(Master.requestText, search ? g.searchedUser : g.hostName,
                    sizeof Master.requestText);
        if (!StartMasterRequestThread(search ? MasterFindUser : MasterJoinByName)) {
            GuestJoinBackToForm("Could not create master thread");
            break;
        }
        Progress();
        g.state = search ? 2 : 4;
        break;
    }
    case 2:
    case 4:
        // The connected flag and the error are looked at only after the thread has ended, when it
        // no longer changes them.
        if (Master.threadRunning) break;
        if (!Master.connected) {
            GuestJoinBackToForm(MasterErrorText(Master.error));
            break;
        }
        Status("Waiting for host info");
        Progress();
        g.state = g.state == 2 ? 5 : 6;
        break;
    case 5:
    case 6: {
        const int waiting = g.state;
        if (!MasterReceive(JoinReplyHandler)) {
            // A false result counts as an error only if the state has not moved: the reply may
            // have been handled in the same call, just before the link closed.
            if (g.state == waiting) GuestJoinBackToForm("Error while waiting for reply");
            break;
        }
        if (g.state == waiting && TimedOut(kMasterReplyLimit))
            GuestJoinBackToForm(UiTexts[TX_3a_mnoreply]);
        break;
    }
    case 9:
        CloseMasterLink();
        Status("Connecting to host");
        g.state = 10;
        break;
    case 7:
        Status("Connecting to host");
        g.state = 8;
        break;
    case 8:
    case 10:
        // The way by address has had no network until now; the way through the master started it
        // in state 3.
        if (!InitNetwork(false, nullptr)) {
            GuestJoinBackToForm("Could not start the network");
            break;
        }
        g.slot = FindFreeThreadSlot();
        if (g.slot < 0) {
            GuestJoinBackToForm("No connection slots available");
            break;
        }
        // State 10 comes with a ticket from the master and opens with KindJoinStep, state 8
        // without one and opens with KindLogin.
        if (!StartClientConnect(g.slot, g.address, g.port, 0, true,
                                g.state == 10 ? KindJoinStep : KindLogin)) {
            GuestJoinBackToForm("Could not create connection thread");
            break;
        }
        Progress();
        g.state = 22;
        break;
    case 22: {
        ConnectSlot& slot = ConnectSlots[g.slot];
        if (slot.result == 2) {
            // The link is now connection 0 and the slot no longer this join's, so EndJoin must not
            // release it.
            g.slot = -1;
            NetConnections[0].lastActivity = Now();
            Transport.guestConnecting = 1;
            Status("Waiting for track info");
            Progress();
            g.state = 11;
        } else if (slot.error) {
            // The text is looked up through the slot number, so it has to be fetched before the
            // number is dropped.
            const char* text = ConnectErrorText(g.slot);
            g.slot = -1;
            GuestJoinBackToForm(text);
        } else if (TimedOut(kWaitLimit)) {
            GuestJoinBackToForm("Connect timed out");
        }
        break;
    }
    case 11:
        Service(JoinReplyHandler);
        // Tested after the service call, so track information that arrived together with the
        // closing of the link is still used.
        if (g.state == 11 && (HostLinkClosed() || TimedOut(kWaitLimit)))
            GuestJoinBackToForm("Did not receive track info");
        break;
    case 12:
        Status("Changing lighting");
        g.state = 13;
        break;
    case 13:
        if (HostTrackLoaded()) SelectLightScheme(CurrentWorld, g.hostLighting);
        g.state = 15;
        break;
    case 14:
        // The text is set a frame before the loader is first called in state 15, so it can be seen
        // before the work begins.
        Status("Loading track");
        g.state = 15;
        break;
    case 15: {
        Service(JoinReplyHandler);
        if (g.state != 15) break;
        int loading = JoinTrackLoader ? JoinTrackLoader() : 0;
        if (loading < 0) {
            Fail("Could not load track");
        } else if (loading > 0) {
            // This step has no timeout of its own: a slow load may take as long as it needs, and
            // the alive packets keep the host waiting.
            SendAliveIfDue("loading track");
        } else {
            // The host's track is in: the track information comes again.
            if (!SendHandshakeKind(KindJoinStep, 0)) {
                Fail("Error replying to host");
                break;
            }
            Progress();
            Status("Waiting for track info");
            g.state = 11;
        }
        break;
    }
    case 16:
        Service(JoinReplyHandler);
        if (g.state == 16 && TimedOut(kWaitLimit)) Fail("Did not receive skin info");
        break;
    case 17:
        NextJoinSkin();
        break;
    case 18:
        WaitForJoinSkin();
        break;
    case 19:
        // The signed difference also works across a wrap of the clock. With an end of 54000 it is
        // 4000 at 50000, and 0 at 54000, where the join goes on.
        if (int32_t(g.welcomePauseEnd - Now()) > 0) {
            SendAliveIfDue("welcome pause");
            break;
        }
        if (!SendHandshakeKind(KindJoin, 0)) {
            GuestJoinBackToForm("Did not receive OK");
            break;
        }
        g.lastRequest = Now();
        Status("Waiting for OK");
        g.state = 20;
        break;
    case 20:
        Service(JoinReplyHandler);
        if (g.state != 20) break;
        if (g.queuePosition > 0) {
            std::snprintf(g.status, sizeof g.status, "Queue position : %d", g.queuePosition);
            // The request is repeated while queued. At 3000 apart, two more go out before the
            // limit of 8000 without an answer is reached.
            if (Now() - g.lastRequest >= 3000) {
                SendHandshakeKind(KindJoin, 0);
                g.lastRequest = Now();
            }
        }
        if (HostLinkClosed() || TimedOut(kWaitLimit)) GuestJoinBackToForm("Did not receive OK");
        break;
    case 21:
        if (!UDPConnect(g.address, g.port)) {
            GuestJoinBackToForm("Could not create UDP connection");
            break;
        }
        if (SendUDPToHost(reinterpret_cast<const uint8_t*>(kUdpProbe), 4) != 4) {
            GuestJoinBackToForm("Could not send UDP packet");
            break;
        }
        UiNetworkDebugF(ColourInfo, "UDP : Send");
        g.lastProbe = Now();
        Progress();
        Status("Waiting for guest info");
        g.state = 23;
        break;
    case 23:
        Service(JoinReplyHandler);
        if (g.state != 23) break;
        // A UDP packet can be lost without notice, so the probe is repeated every 200 until the
        // scrutineering packet shows that the host has gone on.
        if (!g.scrutinised && Now() - g.lastProbe >= 200) {
            SendUDPToHost(reinterpret_cast<const uint8_t*>(kUdpProbe), 4);
            UiNetworkDebugF(ColourInfo, "UDP : Send Again");
            g.lastProbe = Now();
        }
        if (HostLinkClosed())
            LostHost("Did not receive guest info");
        else if (TimedOut(kWaitLimit))
            Fail("Did not receive guest info");
        break;
    case 25:
        // Session and race are emptied before the first request goes out, because the host's
        // answers are added to them.
        NetSessionReset();
        InitRace(); // the host's players come into a new race record
        // The host's layout objects come with the state; none of this
        // peer's own stay.
        if (TrackWorld* w = CurrentWorld) RemoveLayoutObjects(w);
        Session.connectionCount = 0;
        Session.guestConnecting = true;
        RequestJoinState();
        // A failed send has already ended the join, and going on would overwrite state 0 with 27.
        if (g.state != 25) break;
        Status("Waiting for driver info");
        Progress();
        g.state = 27;
        break;
    case 27:
        Service(JoinStateHandler);
        if (g.state != 27) break;
        if (HostLinkClosed())
            LostHost("Did not receive driver info");
        else if (TimedOut(kWaitLimit))
            Fail("Did not receive driver info");
        break;
    case 28: {
        Status("Waiting for first messages");
        // Read before the service call, which may set the time base, so that the change can be
        // seen below.
        bool hadTimeBase = Session.netFrame != 0;
        Service(JoinStartHandler);
        if (g.state != 28) break;
        // Taking the host's time base may move the game clock on by as long
        // as the host's session has run: the wait for every connection's
        // first frames counts from then, not from the clock before it.
        if (!hadTimeBase && Session.netFrame != 0) Progress();
        if (FirstFramesIn()) {
            Status("Ready...");
            LogPrintf("join: joined as connection %d", g.ownId);
            // Both connecting flags are cleared together, and only when every other connection has
            // been heard.
            Session.guestConnecting = false;
            Transport.guestConnecting = 0;
            std::memset(g.password, 0, sizeof g.password);
            g.state = 30;
        } else if (HostLinkClosed()) {
            LostHost("Did not receive messages from all guests");
        } else if (TimedOut(kFirstFramesLimit)) {
            Fail("Did not receive messages from all guests");
        }
        break;
    }
    default:
        break;
    }
    return g.state;
}
