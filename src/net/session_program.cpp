// The program's session: its link through the transport, the frame packet
// handlers it fills in the catalogue, and its per-frame entry points.

#include "net/session.h"

#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/car_snapshot.h"
#include "net/handicap_table.h"
#include "net/host_commands.h"
#include "net/host_rules_packets.h"
#include "net/join_in_progress.h"
#include "net/mpr_replay.h"
#include "net/mpr_session.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/player_changes.h"
#include "net/positions.h"
#include "net/restart_refusal.h"
#include "net/session_chat.h"
#include "net/session_game.h"
#include "net/session_join.h"
#include "net/session_skins.h"
#include "net/session_votes.h"
#include "net/setup_exchange.h"
#include "net/track_change.h"
#include "net/transport.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/grid_packets.h"
#include "race/layout_net.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/race_settings.h"
#include "race/replay_range.h"
#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "vehicle/car_position_packet.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// Joins the session to the transport, the race and the packet tables. Outgoing data goes from the
// session through programLink, which turns a connection index into a transport record and frames
// the bytes; incoming packets reach the race or the session through the handler tables. RaceNet
// and SessionGame are two sets of hooks through which race and session call each other, and they
// read shared globals such as Session and CurrentRace at the time of the call.
// InstallSessionHandlers fills the tables and hooks, and NetSessionReset attaches the link and
// starts a fresh offline session. The packet rate below is a starting value, replaced at each
// reset and by OnPacketRate.
int PacketsPerSecond = 4;

namespace {

// Session connection c travels on this transport record: a guest hears and
// reaches everyone through its host link (record 0).
int TransportOf(const NetSession& s, int c) {
    // On a guest the index c is not looked at: whatever connection is asked for, the answer is the
    // host link, or -1 while there is no link.
    if (!s.isHost) return Transport.connectionCount > 0 ? 0 : -1;
    // Index 0 is the host itself and has no record. The others are matched by id because the
    // session and the transport number their connections separately.
    if (c <= 0 || c >= s.connectionCount) return -1;
    return FindConnectionById(s.conns[c].id);
}

// Holds no state of its own. Methods given a session index look the record up again on each call,
// so nothing here goes stale when the transport removes a record and others change place.
struct TransportLink final : SessionLink {
    bool SendFrame(int c, const uint8_t* message, int length) override {
        int t = TransportOf(Session, c);
        // The length travels in one byte, hence the limit of 255. With that byte in front, the
        // longest message fills the 256-byte frame exactly.
        if (t < 0 || length < 1 || length > 255) return false;
        if (NetConnections[t].error) {
            UiMessage("Won't send to guest with fatal error", ColourError);
            return false;
        }
        uint8_t frame[256];
        PacketWriter out(frame);
        // The length byte counts the message and not itself: a 10-byte message sends 10 in this
        // byte and 11 bytes in all.
        out.U8(uint32_t(length));
        out.Bytes(message, size_t(length));
        return TCPSend(t, frame, int(out.Length()), false) > 0;
    }
    void Relay(int src, const uint8_t* message, int length) override {
        // The envelope code and the source id count towards the length byte, so 253 is the longest
        // message relayed: it gives 255 in that byte and 256 bytes in the frame. At 254 the
        // message is dropped.
        if (length + 2 > 255) return; // longer than a guest may send
        int from = TransportOf(Session, src);
        uint8_t frame[256];
        PacketWriter out(frame);
        out.U8(uint32_t(length + 2));
        out.U8(EnvelopeForward);
        // The source goes out as its id and not as the index src, which belongs to this peer's own
        // table.
        out.U8(Session.conns[src].id);
        out.Bytes(message, size_t(length));
        // A source is relayed just to the records that existed when ForwardToConnection last set
        // its numToForward. If that was 3 and a fourth guest has a record now, records 0 to 2 are
        // served and record 3 is left out. The min keeps the loop inside the table after records
        // have gone.
        int limit = std::min<int>(Session.conns[src].numToForward, Transport.connectionCount);
        for (int t = 0; t < limit; ++t) {
            // The source must not get its own message back. If it has no record, from is -1 and
            // matches none.
            if (t == from || NetConnections[t].error) continue;
            int c = SessionIndexOfTransport(t);
            // The guest being joined takes no frames yet: those it needs come
            // with its start (SendStartInfo).
            if (c < 0 || Session.conns[c].leaving) continue;
            TCPSend(t, frame, int(out.Length()), false);
        }
    }
    void Broadcast(const char* text, int except, uint8_t exceptCode) override {
        // Type, the code for the one connection told apart (0 for the rest),
        // two zeros, then the text in 64 bytes.
        UiMessage(text, ColourInfo);
        // With except at 0 or below, or without a record, skip is -1. That matches no t, so every
        // recipient gets code 0.
        int skip = except > 0 ? TransportOf(Session, except) : -1;
        for (int t = 0; t < Transport.connectionCount; ++t) {
            if (NetConnections[t].error) continue;
            // One type byte, one code byte, two zeros and 64 bytes of text make exactly 68. A
            // longer text field needs a larger array.
            uint8_t packet[68];
            PacketWriter out(packet);
            out.U8(ImmediateTextMessage);
            out.U8(t == skip ? exceptCode : 0);
            out.Zeros(2);
            out.Text(text, 64);
            SendGamePacket(t, packet, int(out.Length()));
        }
    }
    // Closes the connection but keeps its record with error set, so that Failed can report it and
    // the sends in this link pass over it. Taking the record out of the table is left to Removed.
    void Fail(int c) override {
        int t = TransportOf(Session, c);
        if (t < 0) return;
        CloseConnection(NetConnections[t], false);
        NetConnections[t].error = 1;
    }
    int TransportCount() override { return Transport.connectionCount; }
    bool Failed(int c) override {
        int t = TransportOf(Session, c);
        return t >= 0 && NetConnections[t].error;
    }
    void SendImmediate(int c, const uint8_t* packet, int length) override {
        int t = TransportOf(Session, c);
        if (t >= 0 && !NetConnections[t].error) SendGamePacket(t, packet, length);
    }
    // The packet must hold kPositionPacketSize bytes, as no length is passed. A guest sends it
    // once, to its host; the host sends it to each working record, over TCP for those marked
    // positionsOverTcp and over UDP for the rest.
    void SendPosition(const uint8_t* packet) override {
        if (!Session.isHost) {
            SendUDPToHost(packet, kPositionPacketSize);
            return;
        }
        for (int t = 0; t < Transport.connectionCount; ++t) {
            if (NetConnections[t].error) continue;
            if (NetConnections[t].positionsOverTcp)
                SendPositionsTCP(t, packet, kPositionPacketSize);
            else
                UDPSend(t, t, packet, kPositionPacketSize);
        }
    }
    // The record is found through the id in conns[c], so this has to be called while that entry
    // still describes the connection that is going.
    void Removed(int c) override {
        if (!Session.isHost) return; // a guest's one link is its host's
        int t = TransportOf(Session, c);
        if (t >= 0) RemoveConnection(t);
    }
    // A result of 0 means that the connection has no transport record.
    int UdpPort(int c) override {
        int t = TransportOf(Session, c);
        return t >= 0 ? NetConnections[t].udpAddress.port : 0;
    }
    void ForwardImmediate(int src, int to, const uint8_t* packet, int length) override {
        int t = TransportOf(Session, to);
        // Three bytes of envelope and the length byte come on top of the packet, so 251 is the
        // longest accepted. Such a packet puts 254 in the length byte and sends 255 bytes.
        if (t < 0 || NetConnections[t].error || length < 1 || length + 4 > 255) return;
        uint8_t frame[256];
        PacketWriter out(frame);
        out.U8(uint32_t(length + 3));
        out.U8(EnvelopeForward);
        out.U8(Session.conns[src].id);
        // Two envelopes are nested: the outer one names the source, and the inner one marks what
        // follows as an immediate packet and not as frame data.
        out.U8(EnvelopeImmediate);
        out.Bytes(packet, size_t(length));
        TCPSend(t, frame, int(out.Length()), false);
    }
    // The reverse of TransportOf on a host. The search starts at 1 because index 0 is the host
    // itself, and -1 means that the session has no connection with that record's id.
    static int SessionIndexOfTransport(int t) {
        for (int c = 1; c < Session.connectionCount; ++c)
            if (Session.conns[c].id == NetConnections[t].id) return c;
        return -1;
    }
};

// The session keeps a pointer to this object from NetSessionReset on, so it has to live as long as
// the program does.
TransportLink programLink;

// The small handlers from here on fit the table's signature of packet, size and connection to
// functions that take the session first. Where the connection is left unnamed, the packet is
// applied without regard to who sent it.
void OnNetDelay(const uint8_t* p, int n, int) {
    ApplyNetDelayPacket(Session, p, n);
}
void OnLagReport(const uint8_t* p, int n, int c) {
    ApplyLagReportPacket(Session, c, p, n);
}
void OnSyncRequest(const uint8_t* p, int n, int) {
    ApplySyncRequestPacket(Session, p, n);
}
void OnStateChecksum(const uint8_t* p, int n, int c) {
    ApplyStateChecksumPacket(Session, c, p, n);
}
void OnBye(const uint8_t* p, int n, int c) {
    ApplyByePacket(Session, c, p, n);
}
void OnDistance(const uint8_t* p, int n, int c) {
    MasterReportDistance(Session, c, p, n);
}
void OnChat(const uint8_t* p, int n, int c) {
    ApplyChatPacket(Session, c, p, n);
}
void OnTextMessage(const uint8_t* p, int n, int c) {
    ApplyTextMessagePacket(Session, c, p, n);
}
void OnMessageBlock(const uint8_t* p, int n, int c) {
    ApplyMessageBlockPacket(Session, c, p, n);
}
void OnVote(const uint8_t* p, int n, int c) {
    ApplyVotePacket(Session, c, p, n);
}
void OnVoteState(const uint8_t* p, int n, int c) {
    ApplyVoteStatePacket(Session, c, p, n);
}
void OnConnectionLeaves(const uint8_t* p, int n, int) {
    ApplyConnectionLeavesPacket(Session, p, n);
}
// ReadyPacket (frame type 14, 4 bytes): u8 14, u8 1 ready or 0 not, 2 x u8 0.
// This peer's own request for the garage came back through the session; the
// race setup screen, or the race view in a running game, takes it
// (TakeOwnPitsRequest). Session lifetime.
bool ownPitsRequest = false;

void OnPits(const uint8_t*, int, int c) {
    bool own = c == Session.ownIndex;
    // ApplyPitsPacket stands first in the condition so that it runs for every connection's packet.
    // With own first, the && would skip it for the other drivers. In a live game its result also
    // decides whether this peer's own request counts.
    if (GameMode == GameLive && CurrentGame) own = ApplyPitsPacket(*CurrentGame, c) && own;
    if (own) ownPitsRequest = true;
}

void OnReady(const uint8_t* p, int n, int c) {
    if (n < 2 || c < 0 || c >= Session.connectionCount) return;
    // Any value other than 0 is stored as 1.
    Session.conns[c].ready = p[1] ? 1 : 0;
    RestartSyncTimer(Session);
    // The hook is called after a "not ready" packet too, and nothing here checks the other
    // connections' flags. That decision is left to the hook.
    if (Session.online && !Session.guestConnecting && GameMode == GameNone && StartGameWhenReady)
        StartGameWhenReady();
}
// A grid that changed in the lobby may now have every driver ready.
void OnGridChange(const uint8_t* p, int n, int c) {
    // The packet is applied first in the condition, so the grid changes whatever the session's
    // state. The later tests decide only whether a start is tried.
    if (OnGridChangePacket(p, n, c) && Session.online && !Session.guestConnecting &&
        GameMode == GameNone && StartGameWhenReady)
        StartGameWhenReady();
}
// Every race entry of a connection that leaves goes with it, on every peer
// at the end of the same net frame.
void OnConnectionRemoved(NetSession& s, int c) {
    // Another NetSession may use the same callback, but the race entries belong to the program's
    // own session. The second argument is the last index by the count at the time of the call: 3
    // when there are 4 connections.
    if (&s == &Session) RemoveConnectionEntries(c, s.connectionCount - 1);
}
void OnPacketRate(const uint8_t* p, int n, int) {
    // While a guest is connecting the packet is ignored and the current rate stays.
    if (Session.guestConnecting) return;
    PacketReader in(p, size_t(n));
    in.Skip(1);
    int rate = in.U8();
    // A packet too short to hold the rate byte is dropped before the value is used.
    if (in.Overflowed()) return;
    // The same range as in NetSessionReset: a received 20 becomes 12, and a 1 becomes 3.
    PacketsPerSecond = std::clamp(rate, 3, 12);
    UiMessageF(ColourInfo, "Packs Per Second %d", PacketsPerSecond);
}

// The joiner that a guest may already address while it connects: the one
// whose handshake was accepted.
int AcceptedJoinerRecord() {
    // Joiners occupy the connection table from its top end downwards: joiner 0 is record
    // kNetConnections - 1, joiner 1 the one below it. The first joiner at stage 3 is taken, and -1
    // means that there is none.
    for (int j = 0; j < Transport.joinerCount; ++j)
        if (Joiner(j).handshakeStage == 3) return kNetConnections - 1 - j;
    return -1;
}

} // namespace

// Passes a message from one guest to one other, wrapped in the same envelope that Relay uses. Both
// ends are named by id, and a message that can't be delivered is dropped, in some cases with a
// note on this side's screen or an answer to the sender.
void ForwardToConnection(int sourceId, int destinationId, const uint8_t* inner, int length) {
    NetSession& s = Session;
    int src = SessionConnectionIndex(sourceId);
    // An index of 0 or below means that the source is no guest of this session. The limit of 253
    // leaves room in the length byte for the envelope code and the source id.
    if (src <= 0 || length < 1 || length > 253) return;
    int dest = destinationId == s.conns[s.ownIndex].id ? -1 : SessionConnectionIndex(destinationId);
    int t = dest > 0 ? FindConnectionById(destinationId) : -1;
    // A guest that is already in the session but has no transport record doesn't come in here,
    // since its dest is not negative. It ends at the message below.
    if (t < 0 && dest < 0 && (s.guestConnecting || Transport.guestConnecting)) {
        // The guest being joined holds its transport record and id before
        // this side takes the packet that makes it a connection: a guest that
        // took that packet first may already address it.
        if (destinationId != s.conns[s.ownIndex].id) t = FindConnectionById(destinationId);
        // Looking up the id comes first. The accepted joiner is the last resort, for when no
        // record carries that id.
        if (t < 0) t = AcceptedJoinerRecord();
    }
    if (t < 0) {
        UiMessageF(ColourInfo, "No guest with UCID %d", destinationId);
        return;
    }
    // The sender still addresses a guest that is on its way out, so it is told again with a bye
    // that names that guest, and its message is not passed on.
    if (dest > 0 && s.conns[dest].leaving) {
        uint8_t bye[4];
        PacketWriter out(bye);
        out.U8(ImmediateBye);
        out.U8(uint32_t(destinationId));
        out.Zeros(2);
        SendGamePacket(FindConnectionById(sourceId), bye, int(out.Length()));
        UiMessage("Sent client leave packet again", ColourInfo);
        return;
    }
    NetConnection& to = NetConnections[t];
    if (to.error) {
        UiMessage("Won't forward to guest with fatal error", ColourError);
        return;
    }
    // From now on Relay also serves this source's messages to every record that exists at this
    // moment: with 5 records, 0 to 4. The cap matters because the field is one byte, where 256
    // would wrap to 0 and stop the relaying.
    s.conns[src].numToForward = uint8_t(std::min(Transport.connectionCount, 255));
    uint8_t frame[256];
    PacketWriter out(frame);
    out.U8(uint32_t(length + 2));
    out.U8(EnvelopeForward);
    out.U8(uint32_t(sourceId));
    out.Bytes(inner, size_t(length));
    // A joiner takes no frames yet: it is let through for this send alone. A
    // failed send leaves the record closed.
    uint8_t enabled = to.sendEnabled;
    // The earlier value is kept so that a joiner goes back to receiving nothing after this one
    // message.
    to.sendEnabled = 1;
    TCPSend(t, frame, int(out.Length()), false);
    // Restored only if the send left the flag set. If it was 1 before and the send cleared it,
    // writing the 1 back would open a failed record again.
    if (to.sendEnabled) to.sendEnabled = enabled;
}

namespace {

// The race's view of the program's session.
void FillRaceNet() {
    // These hooks capture nothing and look at Session on each call, so they stay valid when the
    // session is reset and need filling only once.
    RaceNet.gameFrame = [] { NetSessionGameFrame(false); };
    RaceNet.queuePacket = [](const uint8_t* p, int size) { QueueGamePacket(Session, p, size); };
    RaceNet.flush = [] { FlushFramePacket(Session); };
    RaceNet.netStep = [] { return Session.netFrame; };
    RaceNet.startGameSteps = NetSessionStartGameSteps;
    RaceNet.stopMultiplayerReplay = StopSessionMprRecording;
    RaceNet.readMultiplayerReplay = ReadSessionMprState;
    // A multiplayer replay's steps run from 0 to its recorded length.
    MultiplayerReplayRange = [] {
        return ReplayRange{0, SessionMprPlaying() ? SessionMprHead().length : 0};
    };
    // A later start means less time elapsed and so fewer frames due. At the offline lobby's 10 ms
    // a frame, a delay of 500 ms holds back 50 frames.
    RaceNet.delayStart = [](uint32_t ms) { Session.sessionStart += ms; };
    RaceNet.sessionStart = [] { return Session.sessionStart; };
    RaceNet.online = [] { return Session.online; };
    // An offline program counts as its own host, so race code that asks this takes the host's side
    // without a separate offline case.
    RaceNet.isHost = [] { return !Session.online || Session.isHost; };
    RaceNet.guestConnecting = [] { return Session.guestConnecting; };
    RaceNet.stopping = [] { return Session.ended != 0; };
    RaceNet.connectionCount = [] { return Session.connectionCount; };
    RaceNet.ownConnection = [] { return Session.ownIndex; };
    RaceNet.connectionIsAdmin = ConnectionIsAdmin;
    RaceNet.masterReport = [](uint8_t kind, const uint8_t* data, int size) {
        // The false tells the race that nothing was reported because there is no online link.
        if (!IsOnlineLinked(Session)) return false;
        MasterReportTyped(Session, kind, data, size);
        return true;
    };
    RaceNet.masterTagged = [](const char tag[3], const uint8_t* data, int size) {
        if (!IsOnlineLinked(Session)) return false;
        MasterReportTagged(Session, tag, data, size);
        return true;
    };
    RaceNet.masterSkin = [](int c, int which, const char* skin) {
        MasterReportSkin(Session, c, which, skin);
    };
    // An index outside the table gives a neutral answer here and in the hooks for the vote and the
    // name: 0, 0 and an empty string.
    RaceNet.connectionUserId = [](int c) {
        return c >= 0 && c < Session.connectionCount ? Session.conns[c].masterUserId : 0u;
    };
    RaceNet.actionVote = [](int c) {
        return c >= 0 && c < Session.connectionCount ? Session.conns[c].actionVote : uint8_t(0);
    };
    RaceNet.setActionVote = [](int c, uint8_t vote) {
        if (c >= 0 && c < Session.connectionCount) Session.conns[c].actionVote = vote;
    };
    // The name returned points into the session's table, so it is good only until that entry
    // changes.
    RaceNet.connectionName = [](int c) {
        return c >= 0 && c < Session.connectionCount ? Session.conns[c].name : "";
    };
    RaceNet.restartSyncTimer = [] { RestartSyncTimer(Session); };
    RaceNet.sendRingNearlyFull = [](int size) { return IsSendRingNearlyFull(Session, size); };
    RaceNet.clearReadyFlags = [] {
        for (int c = 0; c < Session.connectionCount; ++c) Session.conns[c].ready = 0;
    };
    RaceNet.connectionId = [](int c) { return SessionConnectionId(c); };
    RaceNet.connectionIndex = [](int id) { return SessionConnectionIndex(id); };
    RaceNet.sendToHost = [](const uint8_t* p, int size) { SendToHost(Session, p, size); };
    RaceNet.sendToConnection = [](int c, const uint8_t* p, int size) {
        HostSendToConnection(Session, c, p, size);
    };
    RaceNet.broadcast = [](const uint8_t* p, int size) { HostBroadcast(Session, p, size); };
    // A kicked or banned guest is told and dropped by the host's next check
    // of its connections.
    RaceNet.removeConnection = [](int c, bool ban) {
        // This only marks the connection, with 4 for a ban and 3 for a kick. Index 0 is refused,
        // so the host can't remove itself, and on a guest the call does nothing.
        if (Session.isHost && c > 0 && c < Session.connectionCount)
            Session.conns[c].state = ban ? 4 : 3;
    };
}

// The running race as the session's frames see it.
void FillGameHooks() {
    // The opposite direction to RaceNet: here the session calls into the race. There may be no
    // race at the time, so the hooks below that read CurrentRace test it on each call.
    SessionGame.raceStep = SessionRaceStep;
    SessionGame.step = SessionGameStep;
    SessionGame.netFrameDone = SessionNetFrameDone;
    // Looks a player up by id, not by slot. On false, out is left as it was, so the caller must
    // not read it.
    SessionGame.findEntry = [](int id, PositionEntry* out) {
        RaceRecord* race = CurrentRace;
        int slot = race ? PlayerIndexById(*race, id) : -1;
        if (slot < 0) return false;
        const RaceEntry& e = race->slots[slot];
        *out = {e.info.connection, e.car != nullptr, e.car && !e.car->driverless};
        return true;
    };
    // Online: every car of a race entry of this connection that is driven
    // here, its own player's and its computer drivers'.
    SessionGame.localCars = [](LocalCar* out, int max) {
        // Offline the race is treated as absent, which ends the loop below at once and gives a
        // count of 0.
        const RaceRecord* race = Session.online ? CurrentRace : nullptr;
        int count = 0;
        // The test against max keeps the writes inside the caller's array; cars beyond it are left
        // out.
        for (int i = 0; race && i < race->playerCount && count < max; ++i) {
            const RaceEntry& e = race->slots[i];
            if (!e.car || e.car->driverless || e.info.connection != Session.ownIndex) continue;
            out[count].playerId = e.info.id;
            out[count].car = SnapshotOfCar(*e.car);
            ++count;
        }
        return count;
    };
    SessionGame.applyToCar = [](int id, const uint8_t* packet, const RemoteCarAge& age) {
        RaceRecord* race = CurrentRace;
        int slot = race ? PlayerIndexById(*race, id) : -1;
        Car* car = slot >= 0 ? race->slots[slot].car : nullptr;
        // A car driven on this peer is not to be moved by a packet: its own physics decides where
        // it is.
        if (!car || !car->driverless) return;
        // Without a loaded world, ordinary earth gravity stands in, in metres per second squared
        // and pointing down.
        float gravity = CurrentWorld ? CurrentWorld->gravity : -9.81f;
        // The frame's full-detail list is not the session's to know: no car
        // counts as in it, so only the viewed car gets the full physics (the
        // car itself says whether the drawing found it near enough).
        RemotePhysicsView view;
        // The view points at this local array, so it is valid for this one call. A slot without a
        // car leaves a null in it, which keeps the array in step with the slots.
        const Car* cars[MaxRacePlayers];
        for (int i = 0; i < race->playerCount; ++i) cars[i] = race->slots[i].car;
        view.cars = cars;
        view.carCount = race->playerCount;
        view.fastMode = CurrentGame && CurrentGame->seekActive;
        view.dedicatedHost = StartMode.dedicated != kDedicatedNo;
        view.speedup = Config.mpSpeedupOpt != 0;
        view.viewMode = RaceView.viewMode;
        view.viewed = CurrentGame ? CurrentGame->viewedCar : nullptr;
        CarApplyPositionPacket(*car, packet, kPositionPacketSize, age.age, gravity, &view);
    };
    SessionGame.resendRaceProgress = SendRaceProgress;
    SessionGame.stashPosition = [](uint32_t step, int, const uint8_t* packet) {
        StashSessionPosition(step, packet);
    };
    SessionGame.actionDue = [] {
        // An action is due once its countdown is below 200: 199 counts and 200 does not.
        return RaceControl.action != ActionNone && RaceControl.actionCountdown < 200;
    };
}

} // namespace

// Has to run before packets are handed out, since the tables decide where each type goes.
// NetSessionReset sets the link and the removal callback but fills none of these entries.
void InstallSessionHandlers() {
    FillRaceNet();
    FillGameHooks();
    FramePacketHandlers[FrameRaceControl] = OnSessionRaceControl;
    FramePacketHandlers[FrameSplit] = OnSplitPacket;
    FramePacketHandlers[FrameLap] = OnLapPacket;
    FramePacketHandlers[FrameCarTiming] = OnCarTimingPacket;
    FramePacketHandlers[FramePenalty] = OnPenaltyPacket;
    FramePacketHandlers[FrameTimePenalty] = OnTimePenaltyPacket;
    FramePacketHandlers[FrameCarReset] = OnCarResetPacket;
    FramePacketHandlers[FrameResetRefused] = OnResetRefusedPacket;
    FramePacketHandlers[FramePitPlan] = OnPitPlanPacket;
    FramePacketHandlers[FrameLayoutEdit] = OnLayoutEditPacket;
    FramePacketHandlers[FrameLayoutObjects] = OnLayoutObjectsPacket;
    FramePacketHandlers[FrameRaceLengthReset] = OnRaceLengthResetPacket;
    FramePacketHandlers[FramePitStop] = OnPitStopPacket;
    FramePacketHandlers[FramePitStopTimes] = OnPitWorkPacket;
    FramePacketHandlers[FramePitTime] = OnPitTimePacket;
    FramePacketHandlers[FramePitLane] = OnPitLanePacket;
    FramePacketHandlers[FrameCarSetup] = OnCarSetupPacket;
    FramePacketHandlers[FrameInCarAdjust] = OnInCarAdjustPacket;
    FramePacketHandlers[FrameView] = OnViewPacket;
    FramePacketHandlers[FrameTakeOver] = OnTakeOverPacket;
    FramePacketHandlers[FrameQualifyLength] = OnQualifyLengthPacket;
    FramePacketHandlers[FrameRaceLength] = OnRaceLengthPacket;
    FramePacketHandlers[FrameWind] = OnRaceWindPacket;
    FramePacketHandlers[FrameReady] = OnReady;
    FramePacketHandlers[FramePits] = OnPits;
    FramePacketHandlers[FrameNewPlayer] = OnNewPlayerPacket;
    FramePacketHandlers[FrameCarInfo] = OnCarInfoPacket;
    // The local wrapper is entered here, not OnGridChangePacket itself, so that a grid change in
    // the lobby can also set off the start. OnPits wraps its race function in a similar way, to
    // note this peer's own request.
    FramePacketHandlers[FrameGridChange] = OnGridChange;
    FramePacketHandlers[FrameGridOrder] = OnGridOrderPacket;
    FramePacketHandlers[FrameCarInfoReset] = OnCarInfoResetPacket;
    FramePacketHandlers[FrameHorn] = OnHornPacket;
    FramePacketHandlers[FrameFlash] = OnFlashPacket;
    ImmediatePacketHandlers[ImmediateJoinRequest] = OnJoinRequestPacket;
    ImmediatePacketHandlers[ImmediateCarResetRequest] = OnCarResetRequestPacket;
    ImmediatePacketHandlers[ImmediateWarning] = OnWarningPacket;
    ImmediatePacketHandlers[ImmediateRaceProgress] = OnRaceProgressPacket;
    ImmediatePacketHandlers[ImmediateDistance] = OnDistance;
    FramePacketHandlers[FrameRaceFlag] = OnRaceFlagPacket;
    FramePacketHandlers[FrameImpact] = OnImpactPacket;
    FramePacketHandlers[FramePlayerFlags] = OnPlayerFlagsPacket;
    FramePacketHandlers[FrameStartSeed] = OnStartSeedPacket;
    FramePacketHandlers[FrameNetDelay] = OnNetDelay;
    FramePacketHandlers[FrameLagReport] = OnLagReport;
    FramePacketHandlers[FrameSyncRequest] = OnSyncRequest;
    FramePacketHandlers[FramePacketRate] = OnPacketRate;
    FramePacketHandlers[FrameStateChecksum] = OnStateChecksum;
    FramePacketHandlers[FrameConnectionLeaves] = OnConnectionLeaves;
    ImmediatePacketHandlers[ImmediateBye] = OnBye;
    ImmediatePacketHandlers[ImmediateChat] = OnChat;
    FramePacketHandlers[FrameMessageBlock] = OnMessageBlock;
    ImmediatePacketHandlers[ImmediateTextMessage] = OnTextMessage;
    ImmediatePacketHandlers[ImmediateVote] = OnVote;
    ImmediatePacketHandlers[ImmediateVoteState] = OnVoteState;
    ImmediatePacketHandlers[ImmediateTcpPositionsRequest] = HostTcpPositionsRequest;
    InstallJoinHandlers();
    InstallHostAdminHandlers();
    InstallTrackChangeHandlers();
    InstallSetupExchangeHandlers();
    InstallPlayerChangeHandlers();
    InstallSessionSkinHandlers();
    InstallJoinInProgressHandlers();
    InstallHostRulesHandlers();
    InstallHandicapHandlers();
    InstallSessionLinks();
    FillSyncState = FillProgramSyncState;
}

// Catches the offline session up with the clock and returns the number of steps made. Online it
// does nothing and returns 0.
int NetSessionLobbyFrame() {
    if (Session.online) return 0;
    int stepped = 0;
    // With the clock at 1055, a start at 1000 and net frame 3, five frames are due and the loop
    // runs until the net frame is 5. The signed cast matters when delayStart has put the start
    // ahead of the clock: the difference is then negative and no step is made. GameMode is tested
    // on every pass because a step may bring on a game.
    while (int32_t(Timing.clock - Session.sessionStart) / 10 > int32_t(Session.netFrame) &&
           GameMode == GameNone) {
        OfflineSessionStep(Session);
        ++stepped;
    }
    return stepped;
}

// Null until some other part of the program sets it, so the handlers above test it before calling.
void (*StartGameWhenReady)() = nullptr;

bool ConnectionReady(int c) {
    return c >= 0 && c < Session.connectionCount && Session.conns[c].ready;
}

bool AllConnectionsReady() {
    for (int c = 0; c < Session.connectionCount; ++c)
        if (!Session.conns[c].ready) return false;
    // A session without connections is not ready, although the loop finds nobody missing.
    return Session.connectionCount > 0;
}

// Notes the net frame at which the game begins, before the recording is started.
void NetSessionStartGameSteps() {
    Session.timeBase = Session.netFrame;
    StartSessionMprRecording();
}

// Reading the request clears it, so each is handed out once. Several that arrive before the next
// call count as one.
bool TakeOwnPitsRequest() {
    return std::exchange(ownPitsRequest, false);
}

// Leaves the program in an offline session with its own player as connection 0. The order matters
// at the top: what depends on having been online comes before NetSessionClear.
void NetSessionReset() {
    if (Session.online) {
        // While the session still says whether it hosted: that names the file.
        if (NetDeleteStatusFile) NetDeleteStatusFile();
        ReportOutside(OutsideEvent::OnlineEnded);
    }
    ownPitsRequest = false;
    ResetTrackChange();
    ResetJoinedRace();
    ClearRecentPlayerIds();
    ClearHandicapTable();
    Session.link = &programLink;
    Session.apply = nullptr;
    Session.connectionRemoved = OnConnectionRemoved;
    ClearStoredPositions();
    NetSessionClear(Session, 1, 0, Timing.clock);
    ClearVoteState(Session);
    GameMode = GameNone;
    // The whole of Player is copied byte for byte into the name field, so the two sizes must
    // agree; the assertion stops the build if either changes alone. The copy follows the clear so
    // that the name is written into the fresh entry.
    static_assert(sizeof Player == sizeof Session.conns[0].name);
    std::memcpy(Session.conns[0].name, &Player, sizeof Player);
    // A rate received in an earlier session doesn't carry over: the configured one returns, held
    // to 3 to 12.
    PacketsPerSecond = std::clamp(Config.packsPerSec, 3, 12);
}

// The race's state as every peer holds it: the voted action and the
// countdowns, the session kind, the race settings, the start's wind, the
// per-player checks and the cars' checks in slot order.
void FillProgramSyncState(const NetSession&, SyncState& out) {
    // Starting from an empty state keeps values from an earlier check out of the fields that the
    // paths below don't fill.
    out = SyncState{};
    out.gameMode = uint8_t(GameMode);
    out.trackLoading = TrackLoadingForChange() ? 1 : 0;
    out.configuration = uint8_t(SelectedTrack.config);
    out.reversed = uint8_t(SelectedTrack.flip);
    // The lobby's settings go in first. If there is a race, its own minutes, length and wind
    // replace them further down.
    out.qualifyMinutes = uint8_t(QualifyingMinutes());
    out.raceLength = uint8_t(RaceLengthCode());
    out.wind = uint8_t(RaceWind());
    out.sessionKind = uint8_t(RaceControl.kind);
    out.pendingAction = RaceControl.action;
    out.actionCountdown = uint32_t(RaceControl.actionCountdown);
    out.playerCount = uint32_t(RacePlayerCount());
    // The bits of the float are taken as they are, so that no rounding hides a difference: 1.0
    // gives 0x3F800000.
    out.timeScaleBits = std::bit_cast<uint32_t>(TimeScale);
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    out.startCountdown = race->countdown;
    out.qualifyMinutes = race->qualifyingMinutes;
    out.raceLength = race->lengthCode;
    out.wind = race->wind;
    out.startValue1 = race->startValues[0];
    out.startValue2 = race->startValues[1];
    // One object is handed to each car's check in turn and read after the loop, so the slots must
    // be visited in the same order on every peer.
    CarChecks cars;
    for (int i = 0; i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        // Entries are checked whether or not they have a car, and in any game mode. The cars' own
        // checks are limited to a live game.
        PlayerChecksums(e, out.players, out.colours, out.setups);
        if (GameMode == GameLive && e.car) ComputeCarChecksums(*e.car, cars);
        // Where each car is at the check's net frame: beside another peer's
        // log, it shows a car driven there moving here.
        if (GameMode == GameLive && e.car && Session.online) {
            char name[25];
            BoundedCopy(name, e.info.name, sizeof name);
            LogPrintf("cars: net frame %u, %s at %.0f %.0f", Session.netFrame, name,
                      FixedToFloat(e.car->position.x), FixedToFloat(e.car->position.y));
        }
    }
    out.cars = cars.body;
    out.wheels = cars.wheels;
    out.engines = cars.engine;
    out.results = cars.progress;
}
