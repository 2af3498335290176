// The state checksum: the host asks every 12 seconds of quiet for a digest of
// the shared state and removes a guest whose digest differs.
//
// StateChecksumPacket (frame type 47, 20 bytes): byte 0 type; bytes 1..15 the
// low byte of each area value (COUNT, MPSYS, CONNS, VOTE, READY, RACE, PLY,
// COL, SET, WIND, OBJS, CAR, WHL, ENG, RES); bytes 16..19 the running main
// value (MAIN).

#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"

#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"

#include <cstdio>
#include <cstring>

// Hook that fills in the game's share of the checked state. While it is null the areas are
// computed from a zeroed SyncState.
void (*FillSyncState)(const NetSession&, SyncState&) = nullptr;

namespace {

// The RACE area covers the surface table and the grip curves whole: both
// longitudinal curves, then both lateral ones, 544 bytes each pair.
static_assert(sizeof SurfaceTable == 204);
static_assert(2 * sizeof(GripCurve) == 544);

constexpr uint32_t kNoTrackCheck = 0x54564E31; ///< RACE area without a game object
constexpr const char* kAreaNames[15] = {" COUNT", " MPSYS", " CONNS", " VOTE", " READY",
                                        " RACE",  " PLY",   " COL",   " SET",  " WIND",
                                        " OBJS",  " CAR",   " WHL",   " ENG",  " RES"};

// The case numbers are the byte order of the packet and the index into kAreaNames, so an area can
// only move in all three together. Host and guest must feed the same values in the same order, or
// equal states give different digests.
uint32_t AreaValues(const NetSession& s, const SyncState& st, int area) {
    switch (area) {
    case 0:
        return CrcAddInt(s.netFrame, s.timeBase);
    case 1: {
        uint32_t r = CrcAddInt(CrcAddInt(st.pendingAction, st.startCountdown), st.actionCountdown);
        for (uint32_t b : {st.gameMode, st.trackLoading, st.sessionKind, st.configuration,
                           st.reversed, st.layout, st.qualifyMinutes, st.raceLength, st.wind})
            r = CrcAddByte(r, b);
        return CrcAddByte(r, uint32_t(s.connectionCount));
    }
    case 2: {
        uint32_t r = 0;
        for (int c = 0; c < s.connectionCount; ++c) {
            r = CrcAddByte(r, s.conns[c].id);
            r = CrcAddByte(r, s.conns[c].admin);
            // The spare byte ends a name that fills all 32 bytes.
            char name[33] = {};
            std::memcpy(name, s.conns[c].name, 32);
            r = CrcAddString(r, name);
        }
        return r;
    }
    case 3: {
        uint32_t r = 0;
        for (int c = 0; c < s.connectionCount; ++c) r = CrcAddByte(r, s.conns[c].actionVote);
        return r;
    }
    case 4: {
        // A plain sum, not a CRC: it shows how many are ready but not which, so two guests that
        // swap their ready state leave it unchanged.
        uint32_t ready = 0;
        for (int c = 0; c < s.connectionCount; ++c) ready += s.conns[c].ready;
        return ready;
    }
    case 5: {
        uint32_t r = CrcAddInt(st.playerCount, st.gameMode == 2 ? st.trackCheck : kNoTrackCheck);
        r = CrcAddInt(r, st.timeScaleBits);
        r = CrcAddBytes(r, SurfaceTable, sizeof SurfaceTable);
        for (int curve : {GripTarmacLong, GripLooseLong, GripTarmacLat, GripLooseLat})
            r = CrcAddBytes(r, &TyreGripCurves[curve], sizeof(GripCurve));
        if (st.gameMode == 2) r = CrcAddInt(CrcAddInt(r, st.startValue1), st.startValue2);
        return r;
    }
    case 6:
        return st.players;
    case 7:
        return st.colours;
    case 8:
        return st.setups;
    case 9:
        return st.gameMode == 2 ? CrcAddInt(CrcAddInt(0, st.startValue1), st.startValue2) : 0;
    case 10:
        return st.layoutObjects;
    case 11:
        return st.gameMode == 2 ? st.cars : 0;
    case 12:
        return st.gameMode == 2 ? st.wheels : 0;
    case 13:
        return st.gameMode == 2 ? st.engines : 0;
    default:
        return st.gameMode == 2 ? st.results : 0;
    }
}

bool AnyConnecting(const NetSession& s) {
    return s.guestConnecting;
}

} // namespace

// Computes the digest into s.timing.ownChecksum, where the host keeps it for comparison with the
// replies; a guest queues the same bytes for sending. The host must therefore have run this before
// ApplyStateChecksumPacket can judge anyone.
void SendStateChecksum(NetSession& s, uint16_t seed) {
    SyncState st{};
    if (FillSyncState) FillSyncState(s, st);
    // The type, the low byte of each area's value, then the main check.
    PacketWriter out(s.timing.ownChecksum);
    out.U8(FrameStateChecksum);
    // The main value chains the seed and the full 32 bits of the areas. Area values 0x101 and
    // 0x201 both travel as 01, and it is the main value that still tells them apart.
    uint32_t main = seed;
    for (int area = 0; area < 15; ++area) {
        uint32_t v = AreaValues(s, st, area);
        out.U8(v & 0xFF);
        main = CrcAddInt(main, v);
    }
    out.U32(main);
    s.timing.haveOwnChecksum = true;
    // Every peer logs the check of the same net frame: the logs of a host and
    // its guests can be laid side by side.
    if (s.online) {
        // Fifteen pairs of hex digits and a terminator make 31; the terminator of one pair is
        // overwritten by the next pair.
        char areas[31];
        for (int i = 0; i < 15; ++i)
            std::snprintf(areas + 2 * i, 3, "%02x", s.timing.ownChecksum[1 + i]);
        LogPrintf("sync: net frame %u, race check %08x (%s)", s.netFrame, main, areas);
    }
    if (!s.isHost) QueueGamePacket(s, s.timing.ownChecksum, int(out.Length()));
}

// First marks guests whose reply is overdue, then queues a new request with a fresh seed.
// Returning without moving nextSyncCheck means the check is tried again on the next call.
void PeriodicSyncRequest(NetSession& s) {
    SessionTiming& t = s.timing;
    if (s.netFrame < t.nextSyncCheck) return;
    if (AnyConnecting(s)) {
        RestartSyncTimer(s);
        return;
    }
    if (s.fill >= 64) return;
    for (int c = 1; c < s.connectionCount; ++c) {
        GameConnection& g = s.conns[c];
        // A guest has more than 2000 net frames to answer, counted from the last request.
        if (g.state != 0 || !g.awaitingSync || s.netFrame <= t.lastSyncRequest + 2000) continue;
        g.awaitingSync = 0;
        g.state = 5;
        char text[64];
        std::snprintf(text, sizeof text, "%c %.32s^1 : Sync Late", 155, g.name);
        if (s.link) s.link->Broadcast(text);
        // This moves nextSyncCheck into the future, so the test after the loop ends this call and
        // no new request goes out together with a late notice.
        RestartSyncTimer(s);
    }
    if (s.netFrame < t.nextSyncCheck || t.syncNotBefore >= s.netFrame || t.syncHold) return;
    // The generator is stepped twice and kept to 16 bits: a seed of 1 becomes 31 and then 781.
    Timing.seed = (Timing.seed * 25 + 6) & 0xFFFF;
    Timing.seed = (Timing.seed * 25 + 6) & 0xFFFF;
    uint8_t packet[8];
    PacketWriter out(packet);
    out.U8(FrameSyncRequest);
    out.Zeros(3);
    // Multiplying by 65537 repeats the 16-bit seed in both halves, 0x1234 becoming 0x12341234, so
    // the 16-bit read at byte 4 in ApplySyncRequestPacket yields the seed.
    out.U32(uint32_t(Timing.seed) * 65537u);
    // Guests are marked as owing a reply only if the request was queued; otherwise they would be
    // reported late for something they were not asked.
    if (QueueGamePacketChecked(s, packet, int(out.Length()))) {
        t.lastSyncRequest = s.netFrame;
        for (int c = 1; c < s.connectionCount; ++c) s.conns[c].awaitingSync = 1;
    }
    t.nextSyncCheck = s.netFrame + 1200;
}

void ApplySyncRequestPacket(NetSession& s, const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(length));
    in.Skip(4);
    uint16_t seed = in.U16();
    if (in.Overflowed()) return;
    // On the host the late limit now runs from the frame in which the request is applied, not from
    // the one in which it was queued.
    if (s.isHost) s.timing.lastSyncRequest = s.netFrame;
    SendStateChecksum(s, seed);
}

// Compares a guest's digest with the host's own and settles on one of three results: in sync, a
// resend of the race results, or removal. A reply counts once, because awaitingSync is cleared
// before anything is compared.
void ApplyStateChecksumPacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (!s.isHost || !s.online || s.replayPlayback || c <= 0 || c >= s.connectionCount) return;
    GameConnection& g = s.conns[c];
    if (!g.awaitingSync) {
        UiMessageF(ColourInfo, "%.32s^8 - Unexpected Sync Reply", g.name);
        return;
    }
    g.awaitingSync = 0;
    SessionTiming& t = s.timing;
    // A reply that arrives during a hold is accepted but not judged, so the guest is not reported
    // late either.
    if (!t.haveOwnChecksum || s.netFrame <= t.syncNotBefore || t.syncHold) return;
    PacketReader theirs(packet, size_t(length)), own(t.ownChecksum, sizeof t.ownChecksum);
    theirs.Skip(1);
    own.Skip(1);
    char words[128] = {};
    bool onlyResults = true;
    for (int area = 0; area < 15; ++area) {
        if (theirs.U8() == own.U8()) continue;
        std::strncat(words, kAreaNames[area], sizeof words - std::strlen(words) - 1);
        if (area != 14) onlyResults = false;
    }
    // MAIN is looked at only when the fifteen bytes agree; both readers then stand at byte 16.
    if (!words[0] && theirs.U32() != own.U32()) std::strcpy(words, " MAIN"), onlyResults = false;
    // A short packet is dropped before its missing bytes can count as a difference.
    if (theirs.Overflowed()) return;
    if (!words[0]) {
        g.inSync = 1;
        return;
    }
    // A guest that has not yet matched gets up to five resends when RES alone differs. Once inSync
    // is set, the same difference leads to removal.
    if (onlyResults && !g.inSync && g.resyncCount < 5) {
        g.resyncCount += 1;
        UiMessageF(ColourInfo, "JOOS : Resync RES (%d)", g.resyncCount);
        if (SessionGame.resendRaceProgress) SessionGame.resendRaceProgress(c);
        // The next check follows 200 frames from now, so the effect of the resend is tested soon.
        RestartSyncTimer(s);
        return;
    }
    if (IsOnlineLinked(s)) {
        SyncState st{};
        if (FillSyncState) FillSyncState(s, st);
        // The report carries the user id in the low bits and three flags in bits 28 to 30, which
        // holds as long as the id stays below 2^28.
        uint32_t value = g.masterUserId;
        if (s.link && s.link->UdpPort(c) == 4954) value |= 1u << 30;
        if (st.gameMode != 2) value |= 1u << 29;
        if (!g.inSync) value |= 1u << 28;
        MasterReportOutOfSync(s, value);
    }
    g.state = 5;
    char text[200];
    std::snprintf(text, sizeof text, "%c %.32s^1 : %s -%s", 155, g.name, g.inSync ? "OOS" : "JOOS",
                  words);
    // The guest itself learns which of the two it was: 3 lost, 2 never held.
    if (s.link)
        s.link->Broadcast(text, c, g.inSync ? 3 : 2);
    else
        UiMessage(text, ColourError);
}
