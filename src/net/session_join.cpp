#include "net/session_join.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/handicap_table.h"
#include "net/handshake.h"
#include "net/join_in_progress.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/transport.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_join.h"
#include "race/race_record.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Host: the transport of the guest being joined (the last record), -1 when
// none is being joined.
int JoinerTransport() {
    if (!Session.isHost || Transport.guestConnecting < 2 || Transport.connectionCount < 1)
        return -1;
    return Transport.connectionCount - 1;
}

// Host, session lifetime: the joiner's next state stage and, in the players'
// stage, the next player's slot.
int stateStage = 0;
int stateProgress = 0;
// Host, session lifetime: the transport id of the new connection whose start
// waits for the end of the net frame that added it, -1 none.
int startInfoFor = -1;

bool AnyClosing() {
    for (int c = 1; c < Session.connectionCount; ++c)
        if (Session.conns[c].leaving) return true;
    for (int t = 0; t < Transport.connectionCount; ++t)
        if (t != JoinerTransport() && NetConnections[t].error) return true;
    return false;
}

// Sends to a transport that takes no frames yet, let through for the send.
int SendLetThrough(int t, bool immediate, const uint8_t* data, int length) {
    NetConnection& c = NetConnections[t];
    uint8_t enabled = c.sendEnabled;
    c.sendEnabled = 1;
    int sent = immediate ? SendGamePacket(t, data, length) : SendHandshake(t, data, length);
    if (c.sendEnabled) c.sendEnabled = enabled;
    return sent;
}

void SendMessages(int t, const std::vector<StateMessage>& messages) {
    for (const StateMessage& m : messages) SendLetThrough(t, true, m.data(), int(m.size()));
}

void PostponeSync() {
    RestartSyncTimer(Session);
}

// Names compared as shown: colour codes (^ and a digit) are left out, case
// is kept.
void WithoutColours(char* out, const char* name, size_t size) {
    size_t n = 0;
    for (const char* p = name; *p && n + 1 < size; ++p) {
        if (p[0] == '^' && std::isdigit(static_cast<unsigned char>(p[1]))) {
            ++p;
            continue;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

// A name from the network: printable characters only, not empty.
bool NameAcceptable(const char* name) {
    if (!name[0]) return false;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32) return false;
    return true;
}

void OnGuestConnecting(const uint8_t*, int, int) {
    UiMessage("A new guest is connecting", ColourInfo);
    Session.guestConnecting = true;
    PostponeSync();
    if (!Session.isHost || Session.replayPlayback) return;
    int t = JoinerTransport();
    if (t < 0 || Transport.guestConnecting != 2) {
        UiMessage("New guest but wrong state", ColourError);
        return;
    }
    NetConnection& c = NetConnections[t];
    uint8_t info[kGameInfoMessage];
    PacketWriter out(info);
    out.Text(Config.gameName, 32);
    out.U8(uint32_t(c.id - 1));
    out.U8(uint32_t(SelectedTrack.config));
    out.U8(uint32_t(SelectedTrack.flip));
    out.U8(0);
    out.Text(SelectedTrack.mapName, 32);
    bool sent = SendLetThrough(t, false, info, int(out.Length())) > 0 && !c.error;
    if (sent && !AnyClosing()) {
        Transport.guestConnecting = 3;
        stateStage = 0;
        stateProgress = 0;
        UiMessage("Sent guest list to new guest", ColourInfo);
        c.lastActivity = Timing.clock;
        UDPSend(t, t, reinterpret_cast<const uint8_t*>(kUdpProbe), sizeof kUdpProbe);
        return;
    }
    UiMessageF(ColourError, "Removed joiner - %s",
               sent ? "player disconnecting" : "error sending guest list");
    CancelJoin();
}

void OnJoinFailed(const uint8_t*, int, int) {
    UiMessage("New guest failed to connect", ColourInfo);
    if (Session.isHost) Transport.guestConnecting = 0;
    Session.guestConnecting = false;
    PostponeSync();
}

// The frames of session connection c that the host holds but has not yet
// applied, from the net frame about to run: its own, which it has sent the
// others, and each guest's, which it has relayed to them. Each goes as a
// frame message (a guest's forwarded from that guest) whose number puts it at
// its place in the joiner's ring (a frame numbered n lands n + frame lead - 1
// frames on) with no blank frames after it.
void SendHeldFrames(int t, int c) {
    NetSession& s = Session;
    const GameConnection& held = s.conns[c];
    uint32_t at = held.ringRead;
    for (uint32_t frame = s.netFrame; frame < held.framesReceived && at != held.ringWrite;
         ++frame) {
        const int length = held.ring[at];
        uint8_t message[2 + 5 + 255];
        PacketWriter out(message);
        if (c != s.ownIndex) {
            out.U8(EnvelopeForward);
            out.U8(held.id);
        }
        out.U8(EnvelopeFrame);
        out.U16(uint32_t(frame - s.frameLead + 1));
        out.S16(0);
        at = (at + 1) & (kRingSize - 1);
        for (int i = 0; i < length; ++i, at = (at + 1) & (kRingSize - 1)) out.U8(held.ring[at]);
        SendLetThrough(t, false, message, int(out.Length()));
    }
}

// The joiner's start, once the net frame that made it a connection has run
// whole: the race as it stands now, the time base of the next frame, and
// every frame of this host and of each other guest from that one on. Their
// frames then follow as they go out, the guests' relayed.
void SendStartInfo(int t) {
    NetConnection& c = NetConnections[t];
    if (c.error) {
        UiMessage("Won't send start info to guest with fatal error", ColourError);
        return;
    }
    const RaceRecord* race = CurrentRace;
    if (GameMode == GameLive && CurrentGame && race) {
        std::vector<StateMessage> state;
        AppendJoinFrameState(*race, state);
        SendMessages(t, state);
    }
    uint8_t timeBase[12];
    PacketWriter out(timeBase);
    out.U8(ImmediateTimeBase);
    out.Zeros(3);
    out.U32(Session.netFrame);
    out.U32(Session.timeBase);
    SendLetThrough(t, true, timeBase, int(out.Length()));
    for (int g = 0; g < Session.connectionCount; ++g) {
        if (Session.conns[g].id == c.id) continue;
        SendHeldFrames(t, g);
        // The guest's later frames are relayed to the joiner too.
        if (g != Session.ownIndex)
            Session.conns[g].numToForward = uint8_t(std::min(Transport.connectionCount, 255));
    }
    c.sendEnabled = 1;
    if (GameMode == GameLive) Session.timing.syncHold = true;
}

void OnNewConnection(const uint8_t* packet, int length, int) {
    NetSession& s = Session;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t id = in.U8();
    uint8_t admin = in.U8();
    in.Skip(1);
    char name[32], user[24];
    in.Bytes(name, sizeof name);
    in.Bytes(user, sizeof user);
    name[31] = 0;
    user[23] = 0;
    if (in.Overflowed() || s.connectionCount >= kGameConnections) return;
    UiMessageF(ColourInfo, "%s^8 connected (%s^8)", name, user);
    int index = s.connectionCount;
    GameConnection& g = s.conns[index];
    std::memset(static_cast<void*>(&g), 0, sizeof g);
    g.id = id;
    g.admin = admin;
    g.numToForward = uint8_t(Transport.connectionCount);
    std::memcpy(g.name, name, sizeof name);
    g.framesReceived = s.netFrame + 1;
    if (s.isHost && !s.replayPlayback) {
        int t = JoinerTransport();
        if (t >= 0 && NetConnections[t].id == id) {
            g.masterUserId = NetConnections[t].masterUserId;
            MasterReportJoin(s, g.masterUserId);
            // The rest of this net frame may still change the race: the
            // start goes once it has run (SendPendingStartInfo).
            if (Transport.guestConnecting != 5)
                startInfoFor = id;
            else
                UiMessage("JS_P_ERROR - won't try to send start info", ColourError);
            NetConnections[t].lastActivity = Timing.clock;
        }
    } else if (!s.isHost) {
        // The host hands the joiner this guest's frames it holds with its
        // start, and relays the rest.
        UiNetworkDebugF(ColourInfo, "New User UCID %d", id);
    }
    s.connectionCount += 1;
    ReportOutside(OutsideEvent::NewConnection, -1, index, s.connectionCount);
    SortConnectionsByName(s);
    if (NetWriteStatusFile) NetWriteStatusFile();
    if (s.isHost) Transport.guestConnecting = 0;
    s.guestConnecting = false;
    PostponeSync();
    LastJoinDoneTime = Timing.clock;
    JoinDoneNoted = true;
    if (s.isHost && s.online && !s.replayPlayback) QueueActionVotePacket();
}

void JoinPacket(int t, const uint8_t* packet, int length) {
    NetConnection& c = NetConnections[t];
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t id = in.U8();
    in.Skip(2);
    char name[32];
    in.Bytes(name, sizeof name);
    name[23] = 0;
    c.joinerState = 0;
    int reason = -1;
    if (TrackChangeBusy())
        reason = 1;
    else if (AnyClosing())
        reason = 3;
    else if (GameMode != GameNone && GameMode != GameLive)
        reason = 4;
    else if (!NameAcceptable(name))
        reason = 46;
    if (reason < 0) {
        char plain[32], other[32];
        WithoutColours(plain, name, sizeof plain);
        bool used = id == 0 || id != c.id;
        for (int i = 0; i < Session.connectionCount && !used; ++i) {
            WithoutColours(other, Session.conns[i].name, sizeof other);
            used = std::strcmp(plain, other) == 0 || Session.conns[i].id == id;
        }
        if (used) reason = 34;
    }
    if (reason >= 0) {
        UiMessageF(ColourError, "Can't add guest - %s", ReasonText(reason));
        uint8_t text[68];
        PacketWriter out(text);
        out.U8(ImmediateTextMessage);
        out.U8(0);
        out.U8(1);
        out.U8(0);
        out.Text(ReasonText(reason), 64);
        SendLetThrough(t, true, text, int(out.Length()));
        CloseConnection(c, false);
        c.error = 1;
        return;
    }
    uint8_t announce[60];
    PacketWriter out(announce);
    out.U8(FrameNewConnection);
    out.U8(id);
    out.U8(c.adminJoin);
    out.U8(0);
    out.Text(name, 32);
    out.Text(c.userName, 24);
    QueueGamePacket(Session, announce, int(out.Length()));
    UiMessage("Sent new user packet", ColourInfo);
    Transport.guestConnecting = 4;
}

// One player of the state transfer: its record and, once it chose a car,
// its car info (the cipher's value made of the frame seed and the net frame).
void SendPlayerState(int t, const RaceEntry& e) {
    uint8_t player[NewPlayerPacketSize];
    WritePlayerInfo(player, FrameNewPlayer, e.info);
    SendLetThrough(t, true, player, int(sizeof player));
    if (!e.carInfo.carName[0]) return;
    Timing.seed = NextSeed(Timing.seed);
    uint32_t value = (uint32_t(Timing.seed) & 0xFFFF) * 65536u + Session.netFrame;
    uint8_t car[CarInfoPacketSize];
    PackPlayerCarInfo(e, value, car);
    SendLetThrough(t, true, car, int(sizeof car));
    std::vector<StateMessage> running;
    AppendRunningCarState(e, running);
    SendMessages(t, running);
}

void ConnectionsAndSettings(int t) {
    for (int i = 0; i < Session.connectionCount; ++i) {
        uint8_t packet[kConnectionInfoSize];
        WriteConnectionInfo(Session.conns[i], packet);
        SendLetThrough(t, true, packet, kConnectionInfoSize);
    }
    // A race under way: its progress, its kind and its start countdown.
    const RaceRecord* race = CurrentRace;
    const bool running = GameMode == GameLive && CurrentGame && race;
    if (running) {
        std::vector<StateMessage> progress;
        AppendRaceProgress(*race, progress);
        SendMessages(t, progress);
    }
    uint8_t packet[kSessionInfoSize];
    PacketWriter out(packet);
    out.U8(kSessionInfoType);
    out.U8(0); // no player id: the joiner comes without a car
    out.U8(running ? race->countdown : 0);
    out.U8(uint32_t(QualifyingMinutes()));
    out.U8(uint32_t(RaceLengthCode()));
    out.U8(uint32_t(RaceWind()));
    out.U8(running ? uint32_t(RaceControl.kind) : 0);
    out.U8(uint32_t(PacketsPerSecond));
    out.U8(Session.netDelay);
    out.U8(NetConnections[t].adminJoin);
    out.Zeros(2);
    out.U32(0);
    uint8_t handicaps[kHandicapTableBytes];
    WriteHandicapTable(handicaps);
    out.Bytes(handicaps, sizeof handicaps);
    SendLetThrough(t, true, packet, int(out.Length()));
}

// Lines connection g's ring up with the first frame: the ring's first entry
// stands for frame firstFrame (16 bits), which may lie before or after it.
void AlignRing(GameConnection& g, uint32_t first) {
    int16_t d = int16_t(uint16_t(g.firstFrame) - uint16_t(first));
    UiNetworkDebugF(ColourInfo, "Difference %d", d);
    uint32_t held = uint32_t(uint16_t(g.framesReceived - g.firstFrame));
    static uint8_t saved[kRingSize];
    int savedBytes = 0;
    uint8_t frame[256];
    for (uint32_t k = 0; k < held; ++k) {
        int n = RingTake(g, frame);
        if (int32_t(k) < -d) continue; // frames before the first one
        saved[savedBytes++] = uint8_t(n);
        std::memcpy(saved + savedBytes, frame, size_t(n));
        savedBytes += n;
    }
    g.ringRead = g.ringWrite = 0;
    for (int k = 0; k < d; ++k) {
        g.ring[g.ringWrite] = 0;
        g.ringWrite = (g.ringWrite + 1) & (kRingSize - 1);
    }
    for (int i = 0; i < savedBytes && int(g.ringWrite) < kRingSize - 1; ++i)
        g.ring[g.ringWrite++] = saved[i];
    int32_t kept = int32_t(held) + d;
    g.framesReceived = first + uint32_t(kept > 0 ? kept : 0);
    UiNetworkDebugF(ColourInfo, "USE Deduct %d", int(held) - kept);
}

void OnTimeBase(const uint8_t* packet, int length, int) {
    NetSession& s = Session;
    if (s.isHost || s.netFrame != 0) return;
    PacketReader in(packet, size_t(length));
    in.Skip(4);
    uint32_t first = in.U32();
    uint32_t timeBase = in.U32();
    if (in.Overflowed()) return;
    UiNetworkDebugF(ColourInfo, "RXPacket %u", first);
    uint32_t least = first * 10 + 8000;
    if (Timing.clock < least) Timing.clock = least;
    s.sessionStart = Timing.clock - first * 10;
    for (int c = 0; c < s.connectionCount; ++c) {
        GameConnection& g = s.conns[c];
        if (c != s.ownIndex && g.framesReceived != 0)
            AlignRing(g, first);
        else
            g.framesReceived = first;
    }
    s.netFrame = s.frameCounter = s.sendTarget = first;
    s.timeBase = timeBase;
}

} // namespace

void SendStateStage(int t) {
    // Stage 0 sends the layout objects 16 a request, stage 1 one player per
    // request, stage 2 every result row.
    RaceRecord* race = CurrentRace;
    if (stateStage == 0) {
        const std::vector<LayoutObjectRecord> layout = LayoutRecords(CurrentWorld);
        if (stateProgress < int(layout.size())) {
            uint8_t packet[LayoutObjectsPacketSize] = {FrameLayoutObjects};
            const int n = std::min<int>(int(layout.size()) - stateProgress, LayoutRecordsPerPacket);
            packet[1] = uint8_t(n);
            for (int i = 0; i < n; ++i)
                LayoutRecordToBytes(layout[size_t(stateProgress + i)],
                                    packet + 4 + i * LayoutRecordSize);
            stateProgress += n;
            const bool last = stateProgress >= int(layout.size());
            packet[2] = last ? 1 : 0;
            SendLetThrough(t, true, packet, int(sizeof packet));
            if (last) {
                stateStage = 1;
                stateProgress = 0;
            }
            return;
        }
        stateStage = 1;
        stateProgress = 0;
    }
    const bool results = race && race->resultCount > 0;
    if (stateStage == 1 && (!race || stateProgress >= race->playerCount))
        stateStage = results ? 2 : 3;
    if (stateStage == 1) {
        SendPlayerState(t, race->slots[stateProgress]);
        if (++stateProgress >= race->playerCount) stateStage = results ? 2 : 3;
        return;
    }
    if (stateStage == 2 && !results) stateStage = 3;
    if (stateStage == 2) {
        std::vector<StateMessage> rows;
        AppendResultRows(*race, rows);
        SendMessages(t, rows);
        stateStage = 3;
        return;
    }
    if (stateStage == 3) {
        ConnectionsAndSettings(t);
        stateStage = 4;
    }
}

void HandleJoinerPacket(int transportId, const uint8_t* packet, int length) {
    int t = JoinerTransport();
    if (t < 0 || NetConnections[t].id != transportId || length < 1) return;
    switch (packet[0]) {
    case kJoinPacketType:
        if (length == kJoinPacketSize && Transport.guestConnecting == 3)
            JoinPacket(t, packet, length);
        return;
    case kStateRequestType:
        if (length != 4) return;
        NetConnections[t].lastActivity = Timing.clock;
        SendStateStage(t);
        return;
    default:
        return;
    }
}

void SendPendingStartInfo() {
    if (startInfoFor < 0) return;
    const int t = FindConnectionById(std::exchange(startInfoFor, -1));
    if (t >= 0) SendStartInfo(t);
}

void CancelJoin() {
    if (!Session.isHost || Session.replayPlayback) {
        Transport.guestConnecting = 0;
        return;
    }
    uint8_t failed[4] = {FrameJoinFailed, 0, 0, 0};
    QueueGamePacket(Session, failed, 4);
    UiMessage("Cancelled join", ColourInfo);
    int t = JoinerTransport();
    if (t >= 0) RemoveConnection(t);
    Transport.guestConnecting = 0;
}

void CheckJoinerTransport() {
    int t = JoinerTransport();
    if (t < 0 || !NetConnections[t].error) return;
    switch (Transport.guestConnecting) {
    case 4:
        UiMessage("Joiner Fatal Error while JS_PROTECTED", ColourError);
        Transport.guestConnecting = 5;
        return;
    case 5:
        return;
    default:
        UiMessage("Joiner Fatal Error", ColourError);
        CancelJoin();
        return;
    }
}

void StartHostSession() {
    NetSessionReset();
    SetSessionOnline(Session, true, 50);
    stateStage = 0;
    startInfoFor = -1;
    JoinDoneNoted = false;
}

void InstallJoinHandlers() {
    FramePacketHandlers[FrameGuestConnecting] = OnGuestConnecting;
    FramePacketHandlers[FrameJoinFailed] = OnJoinFailed;
    FramePacketHandlers[FrameNewConnection] = OnNewConnection;
    ImmediatePacketHandlers[ImmediateTimeBase] = OnTimeBase;
    JoinerFrameHandler = HandleHandshakePacket;
}

void WriteConnectionInfo(const GameConnection& g, uint8_t* packet) {
    PacketWriter out(packet, kConnectionInfoSize);
    out.U8(kConnectionInfoType);
    out.U8(g.id);
    out.U8(g.admin);
    out.U8(0);
    out.Text(g.name, 32);
    out.Zeros(24);
}

bool AddConnectionInfo(NetSession& s, const uint8_t* packet, int length) {
    if (length != kConnectionInfoSize || s.connectionCount >= kGameConnections - 1) return false;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    GameConnection& c = s.conns[s.connectionCount];
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.id = uint8_t(in.U8());
    c.admin = uint8_t(in.U8());
    in.Skip(1);
    in.Bytes(c.name, sizeof c.name);
    c.name[sizeof c.name - 1] = 0;
    s.connectionCount += 1;
    return true;
}
