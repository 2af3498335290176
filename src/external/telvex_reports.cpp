// The reports the simulator sends its clients on its own, and the replies
// built the same way: the state packet, message copies, connections,
// players, race events and results. A report carries request id 0 and goes
// to every client; a reply carries the request's id and goes to the asker.
// Layouts: telvex_packets.h.

#include "external/telvex_local.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/packet.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "external/telemetry.h"
#include "external/telvex_buttons.h"
#include "net/net.h"
#include "net/session.h"
#include "race/game_session.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "render/screenshot.h"
#include "render/view.h"
#include "sound/sound.h"
#include "vehicle/car.h"
#include "world/layout_objects.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>

// TelvexStateFlags reports this as bit 0x4000.
bool TelvexInterfaceFlag = false;

namespace {

void Send(const uint8_t* packet, bool viaUdp = false) {
    TelvexSend(packet, viaUdp);
}

// The entry's player id, flags, penalty and pit stops as the race events
// carry them.
struct EntryFacts {
    uint8_t playerId = 0;
    uint16_t flags = 0;
    uint8_t penalty = 0, pitStops = 0;
    uint16_t lapsDone = 0;
};

// Falls back to zeros instead of failing: with no race, or an entry outside 0..playerCount-1, all
// facts are 0, so an event built from them still goes out, with player id 0. An entry without a
// car keeps its id and flags but has penalty, pit stops and laps at 0.
EntryFacts FactsOf(int entry) {
    EntryFacts f;
    const RaceRecord* race = CurrentRace;
    if (!race || entry < 0 || entry >= race->playerCount) return f;
    const RaceEntry& e = race->slots[entry];
    f.playerId = e.info.id;
    f.flags = e.info.controlFlags;
    if (e.car) {
        f.penalty = e.car->progress.penalty;
        f.pitStops = e.car->progress.pitStops;
        f.lapsDone = e.car->progress.lapsDone;
    }
    return f;
}

void SendPlayerOnly(int type, uint8_t playerId) {
    uint8_t p[4];
    TelvexFillHeader(p, sizeof p, type, 0);
    p[3] = playerId;
    Send(p);
}

void SendLap(int entry, uint32_t lapTime, uint32_t totalTime, int lapsDone) {
    const EntryFacts f = FactsOf(entry);
    uint8_t p[20];
    TelvexFillHeader(p, sizeof p, VX_LAP, 0);
    // Starts at byte 3 because the player id takes the header's fourth byte; from there the field
    // order alone fixes the offsets. Here the times land at 4 and 8, and the byte after the pit
    // stops keeps the zero from TelvexFillHeader.
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(f.playerId);
    // The race counts in hundredths of a second and the packet in milliseconds: 9012 goes out as
    // 90120.
    out.U32(lapTime * 10);
    out.U32(totalTime * 10);
    out.U16(uint32_t(lapsDone));
    out.U16(f.flags);
    out.U8(0);
    out.U8(f.penalty);
    out.U8(f.pitStops);
    Send(p);
}

// The split number counts from 1: line 3 is the first split.
void SendSplit(int entry, int line, uint32_t splitTime, uint32_t totalTime) {
    const EntryFacts f = FactsOf(entry);
    uint8_t p[16];
    TelvexFillHeader(p, sizeof p, VX_SPLIT, 0);
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(f.playerId);
    out.U32(splitTime * 10);
    out.U32(totalTime * 10);
    out.U8(uint32_t(line - 2));
    out.U8(f.penalty);
    out.U8(f.pitStops);
    Send(p);
}

// Unlike lap and split times, the two values pass through unscaled. The single zero bytes are
// padding that puts the penalty at 9 and the values at 12 and 16; dropping one would shift all
// that follows. The last four bytes stay as cleared.
void SendPitStop(int entry, uint32_t first, uint32_t second) {
    const EntryFacts f = FactsOf(entry);
    uint8_t p[24];
    TelvexFillHeader(p, sizeof p, VX_PITSTOP, 0);
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(f.playerId);
    out.U16(f.lapsDone);
    out.U16(f.flags);
    out.U8(0);
    out.U8(f.penalty);
    out.U8(f.pitStops);
    out.U8(0);
    out.U32(first);
    out.U32(second);
    Send(p);
}

// Eight-byte events: the player id and up to three bytes.
void SendEight(int type, uint8_t playerId, uint32_t b4, uint32_t b5 = 0, uint32_t b6 = 0) {
    uint8_t p[8];
    TelvexFillHeader(p, sizeof p, type, 0);
    p[3] = playerId;
    // Each value is cut to its low byte, so 256 would arrive as 0. Events with fewer than three
    // values rely on the defaults to send 0 in the rest.
    p[4] = uint8_t(b4);
    p[5] = uint8_t(b5);
    p[6] = uint8_t(b6);
    Send(p);
}

void SendPlayerFlags(int entry) {
    const EntryFacts f = FactsOf(entry);
    uint8_t p[8];
    TelvexFillHeader(p, sizeof p, VX_PLAYERFLAGS, 0);
    p[3] = f.playerId;
    // Low byte first, as the protocol is little-endian: flags 0x1234 go out as 0x34, 0x12.
    p[4] = uint8_t(f.flags);
    p[5] = uint8_t(f.flags >> 8);
    Send(p);
}

void SendPitTime(int entry, uint32_t hundredths) {
    uint8_t p[12];
    TelvexFillHeader(p, sizeof p, VX_PITTIME, 0);
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(FactsOf(entry).playerId);
    out.U32(hundredths * 10);
    Send(p);
}

void SendVote(int action, int connectionId) {
    uint8_t p[8];
    TelvexFillHeader(p, sizeof p, VX_VOTE, 0);
    // The arguments come action first, while the packet has the connection at byte 4 and the
    // action at byte 5.
    p[4] = uint8_t(connectionId);
    p[5] = uint8_t(action);
    Send(p);
}

void SendConnectionLeft(int connection, int left, int reason) {
    uint8_t p[8];
    TelvexFillHeader(p, sizeof p, VX_CONNLEAVE, 0);
    // Takes a connection's index and turns it into its id here; SendVote, SendRename and
    // SendHiddenMessage are given the id itself.
    p[3] = uint8_t(RaceConnectionId(connection));
    p[4] = uint8_t(reason);
    p[5] = uint8_t(left);
    Send(p);
}

void SendRename(int connectionId, const char* nameAndPlate) {
    uint8_t p[36];
    TelvexFillHeader(p, sizeof p, VX_RENAME, 0);
    p[3] = uint8_t(connectionId);
    // Copies a fixed 32 bytes, 24 of name and 8 of plate, without stopping at a zero byte, so the
    // caller's buffer must be at least that long. Null leaves both fields zero.
    if (nameAndPlate) std::memcpy(p + 4, nameAndPlate, 32);
    Send(p);
}

void SendHiddenMessage(int connectionId, int playerId, const char* text) {
    uint8_t p[72];
    TelvexFillHeader(p, sizeof p, VX_HIDDENMSG, 0);
    p[4] = uint8_t(connectionId);
    p[5] = uint8_t(playerId);
    BoundedCopy(reinterpret_cast<char*>(p + 8), text ? text : "", 64);
    Send(p);
}

void SendFinish(int row, int entry) {
    const RaceRecord* race = CurrentRace;
    // Without a race, or with a row outside the results table, no packet is sent at all, since the
    // times and laps come from that row.
    if (!race || row < 0 || row >= MaxRaceResults) return;
    const RaceResult& r = race->results[row];
    uint8_t p[20];
    TelvexFillHeader(p, sizeof p, VX_FINISH, 0);
    PacketWriter out(p + 3, sizeof p - 3);
    // The entry's own id is preferred. When it is 0, as for an entry index outside the race, the
    // id kept in the result row is used, so the finish still names its player.
    out.U8(FactsOf(entry).playerId ? FactsOf(entry).playerId : r.playerId);
    out.U32(r.totalTime * 10);
    out.U32(r.bestLap * 10);
    out.U8(0);
    out.U8(r.pitStops);
    out.U8(r.flags);
    out.U8(0);
    out.U16(r.laps);
    out.U16(r.controlFlags);
    Send(p);
}

// The race's events as the race and the session report them.
void OnReport(const OutsideReport& r) {
    // Comes before the test for an open server, so the prefixes of the ended session are dropped
    // even when no server runs here and none carry over into the next one.
    if (r.event == OutsideEvent::OnlineEnded)
        std::memset(TelvexHostPrefixes, 0, sizeof TelvexHostPrefixes);
    if (!Telvex.open) return;
    // Looked up once for the events that concern one entry; it is 0 when the report has no valid
    // entry. Events that carry their own ids or rows ignore it.
    const uint8_t id = FactsOf(r.entry).playerId;
    switch (r.event) {
    case OutsideEvent::GameEnded:
        // The clients hear that the game ended before the replay code deals with a request that
        // may still be waiting.
        TelvexSendTiny(0, 11);
        return TelvexReplayGameEnded();
    case OutsideEvent::ReplaySeekEnded:
        // A replaySlot equal to kTelvexSlots means that no client waits for a replay reply, and
        // then the end of a seek is not reported.
        if (Telvex.replaySlot < kTelvexSlots) TelvexSendReplayResult(r.a);
        return;
    case OutsideEvent::PlayersCleared:
        return TelvexSendTiny(0, 12);
    case OutsideEvent::LayoutCleared:
        return TelvexSendTiny(0, 21);
    case OutsideEvent::ActionVoteCleared:
        return TelvexSendTiny(0, 5);
    case OutsideEvent::OnlineEnded:
        return TelvexSendTiny(0, 9);
    case OutsideEvent::LayoutLoaded:
        return TelvexSendLayoutInfo(0);
    case OutsideEvent::RaceAction:
        return TelvexSendSmall(0, 3, uint32_t(r.a));
    case OutsideEvent::Vote:
        return SendVote(r.a, r.b);
    case OutsideEvent::RaceStarted:
        // The order goes out ahead of the start packet, so a client already has the new order when
        // it reads of the start.
        TelvexSendRaceOrder(0);
        return TelvexSendRaceStart(0);
    case OutsideEvent::NewPlayer:
        return TelvexSendNewPlayer(r.entry, 0);
    case OutsideEvent::PlayerLeft:
        // The id comes with the report itself and not from the entry, so the packet does not
        // depend on the player still being in the race record.
        return SendPlayerOnly(VX_PLAYERLEAVE, uint8_t(r.a));
    case OutsideEvent::Pitted:
        return SendPlayerOnly(VX_PITTED, id);
    case OutsideEvent::CarReset:
        return SendPlayerOnly(VX_CARRESET, id);
    case OutsideEvent::TimePenalty:
        return SendPlayerOnly(VX_TIMEPENALTY, id);
    case OutsideEvent::Lap:
        return SendLap(r.entry, uint32_t(r.a), uint32_t(r.b), r.c);
    case OutsideEvent::Split:
        return SendSplit(r.entry, r.a, uint32_t(r.b), uint32_t(r.c));
    case OutsideEvent::PitStop:
        return SendPitStop(r.entry, uint32_t(r.a), uint32_t(r.b));
    case OutsideEvent::PitTime:
        return SendPitTime(r.entry, uint32_t(r.a));
    case OutsideEvent::PitLane:
        return SendEight(VX_PITLANE, id, uint32_t(r.a));
    case OutsideEvent::ViewChanged:
        return SendEight(VX_CAMCHANGE, id, uint32_t(r.a));
    case OutsideEvent::Penalty:
        return SendEight(VX_PENALTY, id, uint32_t(r.a), uint32_t(r.b), uint32_t(r.c));
    case OutsideEvent::TakeOver:
        return SendEight(VX_TAKEOVER, id, uint32_t(r.a), uint32_t(r.b));
    case OutsideEvent::RaceFlag:
        return SendEight(VX_FLAG, id, uint32_t(r.a), uint32_t(r.b), uint32_t(r.c));
    case OutsideEvent::PlayerFlags:
        return SendPlayerFlags(r.entry);
    case OutsideEvent::Rename:
        return SendRename(r.a, r.text);
    case OutsideEvent::Finish:
        return SendFinish(r.a, r.entry);
    case OutsideEvent::Result:
        // The first value is the row in the results table, the second the place to report; request
        // id 0 makes it a report to all clients.
        return TelvexSendResult(r.a, r.b, 0);
    case OutsideEvent::NewConnection:
        return TelvexSendNewConnection(r.a, r.b, 0);
    case OutsideEvent::ConnectionLeft:
        return SendConnectionLeft(r.a, r.b, r.c);
    case OutsideEvent::OnlineStarted:
        return TelvexSendMultiplayerInfo(0);
    case OutsideEvent::HiddenMessage:
        return SendHiddenMessage(r.a, r.b, r.text);
    }
}

// The name as a message copy carries it: colour codes dropped unless the
// client keeps them; the text start moves by what was dropped.
void SendMessageCopy(int slot, uint8_t* p, const char* text, int textStart) {
    // The caller passes the same packet buffer for one slot after another, so both branches must
    // set the text and byte 7 anew; what an earlier slot got may differ in both.
    const TelvexSlot& s = Telvex.slots[slot];
    char* out = reinterpret_cast<char*>(p + 8);
    if (s.flags & VxFlagKeepColours) {
        BoundedCopy(out, text, 128);
        p[7] = uint8_t(textStart);
    } else {
        int at = CopyWithoutColours(out, text, 128, textStart);
        // The start is counted in the text as sent: if 2 bytes of colour codes are dropped ahead
        // of a start of 10, the client gets 8. A start of 0 or less is sent as 0 whatever the copy
        // returned.
        p[7] = uint8_t(textStart > 0 ? at : 0);
    }
    // Sent slot by slot and not through TelvexSend, because the contents depend on the client's
    // flags.
    GuestSend(slot, p, false);
}

} // namespace

int TelvexViewedPlayerId() {
    const RaceRecord* race = CurrentRace;
    const Car* viewed = GameViewedCar();
    if (!race || !viewed) return 0;
    // The viewed car is matched against the race's slots; a car that belongs to none of them gives
    // 0, the same as no viewed car.
    int slot = FindSlotOfCar(*race, viewed);
    return slot >= 0 ? race->slots[slot].info.id : 0;
}

// Built afresh at each call from the current settings and game state, and shared by the state and
// camera packets so that their flags mean the same. For example a live, paused game with
// SoundState 0 and no other condition met gives 0x1 + 0x4 + 0x1000 = 0x1005.
uint16_t TelvexStateFlags() {
    uint16_t f = 0;
    if (GameMode == GameLive) f |= 0x1;
    if (GameMode == GameReplay) f |= 0x2;
    if (CurrentGame && RaceControl.paused) f |= 0x4;
    if (InLayoutEditor()) f |= 0x8;
    if (Config.screenFlags & 0x400) f |= 0x20;
    if (Config.screenFlags & 0x8) f |= 0x40;
    if (RaceView.raceDisplayMode == 1) f |= 0x80;
    // The hooks are optional: one that was not set is not called, and its bit stays 0.
    if (TelvexHooks.entryIdle && TelvexHooks.entryIdle()) f |= 0x100;
    // A multiplayer replay is left out, so this bit stands for a live connection.
    // TelvexSendMultiplayerInfo uses the same test, and the two should stay in step.
    if (SessionIsOnline() && !MultiplayerReplayPlaying()) f |= 0x200;
    if (Config.mpSpeedupOpt && StartMode.dedicated == kDedicatedNo) f |= 0x400;
    if (TelvexHooks.windowed && TelvexHooks.windowed()) f |= 0x800;
    if (SoundState == 0) f |= 0x1000;
    if (TelvexInterfaceFlag) f |= 0x4000;
    return f;
}

void TelvexStatePacket(uint8_t* out) {
    // Fills the caller's buffer, which must hold kVxStateSize bytes, and sends nothing. The
    // request id is written as 0, so a caller that uses the packet as a reply has to set byte 2
    // afterwards.
    TelvexFillHeader(out, kVxStateSize, VX_STATE, 0);
    const RaceRecord* race = CurrentRace;
    PacketWriter w(out + 4, kVxStateSize - 4);
    w.F32(TimeScale);
    w.U16(TelvexStateFlags());
    w.U8(uint32_t(RaceView.viewMode));
    w.U8(uint32_t(TelvexViewedPlayerId()));
    // Counts entries that have a car whose progress is marked finished; the && turns each entry
    // into 0 or 1, and the car is tested before it is read.
    int finished = 0;
    if (race)
        for (int i = 0; i < race->playerCount; ++i)
            finished += race->slots[i].car && race->slots[i].car->progress.finished;
    w.U8(race ? uint32_t(race->playerCount) : 0);
    w.U8(uint32_t(RaceConnectionCount()));
    w.U8(uint32_t(finished));
    w.U8(uint32_t(RaceControl.kind));
    w.U8(uint32_t(QualifyingMinutes()));
    w.U8(uint32_t(RaceLengthCode()));
    // Padding that brings the track code to byte 20. The twelve fields around it fill the packet
    // exactly to its 28 bytes.
    w.Zeros(2);
    char code[kTrackCodeSize] = {};
    // The code is fetched into a buffer of its own size, as the packet has room for just 6 bytes
    // of it.
    CurrentTrackCode(code);
    w.Bytes(code, 6);
    w.U8(uint32_t(SelectedTrack.lighting));
    w.U8(uint32_t(RaceWind()));
}

void TelvexSendVersion(uint8_t reqI) {
    uint8_t p[20];
    TelvexFillHeader(p, sizeof p, VX_VER, reqI);
    BoundedCopy(reinterpret_cast<char*>(p + 4), VersionText, 8);
    // Three letters in a 6-byte field; the zeros after them come from TelvexFillHeader.
    std::memcpy(p + 12, "TVN", 3);
    // Only the low byte of the 16-bit field is written, the high one being zero already. This
    // holds while the version is below 256.
    p[18] = kVxProtocolVersion;
    Send(p);
}

void TelvexSendTiny(uint8_t reqI, int subtype) {
    uint8_t p[4];
    TelvexFillHeader(p, sizeof p, VX_TINY, reqI);
    p[3] = uint8_t(subtype);
    Send(p);
}

void TelvexSendSmall(uint8_t reqI, int subtype, uint32_t value) {
    uint8_t p[8];
    TelvexFillHeader(p, sizeof p, VX_SMALL, reqI);
    p[3] = uint8_t(subtype);
    PacketWriter(p + 4, 4).U32(value);
    Send(p);
}

void TelvexSendMultiplayerInfo(uint8_t reqI) {
    uint8_t p[40];
    TelvexFillHeader(p, sizeof p, VX_ISM, reqI);
    // Offline, or during a multiplayer replay, the packet is still sent, with byte 4 and the name
    // zero. A guest has 0 in byte 4 too, so the name is what sets the two cases apart.
    if (SessionIsOnline() && !MultiplayerReplayPlaying()) {
        p[4] = SessionIsHosting() ? 1 : 0;
        BoundedCopy(reinterpret_cast<char*>(p + 8),
                    SessionIsHosting() ? Config.gameName : JoinedHostName(), 32);
    }
    Send(p);
}

void TelvexSendMessageOut(int connectionId, int playerId, int userType, int textStart,
                          const char* text) {
    if (!TelvexActive() || !text) return;
    uint8_t p[136];
    TelvexFillHeader(p, sizeof p, VX_MSGOUT, 0);
    p[4] = uint8_t(connectionId);
    p[5] = uint8_t(playerId);
    p[6] = uint8_t(userType);
    // A prefix line goes only to the clients of that prefix, on a host or
    // alone; a guest passes every line on.
    const char said = textStart >= 0 && textStart < int(std::strlen(text)) ? text[textStart] : 0;
    // For "abc : !go" with a text start of 6 the character is '!', and a user type 2 line reaches
    // just the slots whose prefix is '!'. A start outside the text gives 0, which matches slots
    // without a prefix.
    const bool toPrefix = userType == 2 && !(SessionIsOnline() && !SessionIsHosting());
    // Held for the whole loop, so that a message line written while sending is not copied to the
    // clients in turn and does not lead back here.
    TelvexQuiet quiet;
    for (int i = 0; i < kTelvexSlots; ++i) {
        const TelvexSlot& s = Telvex.slots[i];
        if (!s.Ready() || (toPrefix && s.prefix != said)) continue;
        SendMessageCopy(i, p, text, textStart);
    }
}

void TelvexSendNewConnection(int c, int connections, uint8_t reqI) {
    uint8_t p[56];
    TelvexFillHeader(p, sizeof p, VX_NCN, reqI);
    p[3] = uint8_t(RaceConnectionId(c));
    const char* name = ConnectionName(c);
    BoundedCopy(reinterpret_cast<char*>(p + 4), name, 24);
    BoundedCopy(reinterpret_cast<char*>(p + 28), name, 24);
    // Connection 0 counts as admin without a look at the table. For the others the index is
    // checked against the connection count before the table is read, so that order matters.
    p[52] = c == 0 || (c < Session.connectionCount && Session.conns[c].admin) ? 1 : 0;
    p[53] = uint8_t(connections);
    p[54] = c == RaceOwnConnection() ? 0 : 4;
    Send(p);
}

void TelvexSendNewPlayer(int entry, uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    if (!race || entry < 0 || entry >= race->playerCount) return;
    const RaceEntry& e = race->slots[entry];
    uint8_t p[76];
    TelvexFillHeader(p, sizeof p, VX_NPL, reqI);
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(e.info.id);
    out.U8(uint32_t(RaceConnectionId(e.info.connection)));
    static const uint8_t kindBits[4] = {0, 4, 2, 6};
    // Moves the type's bit 0 to bit 2 and leaves bit 1 in place: type 1 gives 4, type 2 gives 2,
    // type 3 gives 6. The mask keeps the index within the four entries.
    out.U8(kindBits[e.info.type & 3]);
    out.U16(e.info.controlFlags);
    out.Text(e.info.name, 24);
    out.Bytes(e.info.plate, 8);
    char car[5] = {};
    if (e.car) std::memcpy(car, e.car->carCode, 4);
    out.Bytes(car, 4);
    out.Bytes(e.carInfo.colour, 16); // the skin name leads the colour record
    // An entry may have no car yet; then the setup stored with the entry is reported, while the
    // car code stays zero.
    const CarSetup& setup = e.car ? e.car->setup : e.carInfo.setup;
    // The packet has a byte for each wheel but the setup a type for each axle, so each is written
    // twice; axle 0 fills the rear pair, which comes first.
    for (int axle = 0; axle < 2; ++axle) {
        out.U8(setup.axles[axle].tyreType);
        out.U8(setup.axles[axle].tyreType);
    }
    out.U8(setup.addedMass);
    out.U8(setup.intakeRestriction);
    out.U8(e.car ? uint32_t(e.car->driverModel & 0xFF) : e.info.figure);
    out.U8(setup.passengers);
    out.Zeros(4);
    // The top bit is kept from the clients: 0x85 goes out as 0x05.
    out.U8(setup.flags & 0x7Fu);
    out.U8(uint32_t(race->playerCount));
    Send(p);
}

void TelvexSendResult(int row, int place, uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    if (!race || row < 0 || row >= MaxRaceResults) return;
    const RaceResult& r = race->results[row];
    uint8_t p[84];
    TelvexFillHeader(p, sizeof p, VX_RES, reqI);
    PacketWriter out(p + 3, sizeof p - 3);
    out.U8(r.playerId);
    out.Text(r.userName, 24);
    out.Text(r.name, 24);
    // The plate is read from the player's present entry, found by id. When the player is no longer
    // in the race, eight zero bytes take its place so that the later fields keep their offsets.
    int slot = PlayerIndexById(*race, r.playerId);
    out.Bytes(slot >= 0 ? race->slots[slot].info.plate : "\0\0\0\0\0\0\0\0", 8);
    out.Bytes(r.car, 4);
    out.U32(r.totalTime * 10);
    out.U32(r.bestLap * 10);
    out.U8(0);
    out.U8(r.pitStops);
    out.U8(r.flags);
    out.U8(0);
    out.U16(r.laps);
    out.U16(r.controlFlags);
    // Cut to a byte, so a place of -1 arrives as 255, the value for a result that was not entered.
    out.U8(uint32_t(place));
    out.U8(race->resultCount);
    out.U16(r.penaltySeconds);
    Send(p);
}

void TelvexSendRaceOrder(uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    uint8_t p[36];
    TelvexFillHeader(p, sizeof p, VX_REO, reqI);
    // Without a race the packet still goes out with count 0, so a request gets its reply.
    if (race) {
        p[3] = race->positionCount;
        // The positions hold entry indexes, which are turned into player ids: positions 2, 0 send
        // the id of entry 2, then that of entry 0.
        for (int i = 0; i < race->positionCount && i < MaxRacePlayers; ++i)
            p[4 + i] = race->slots[race->positions[i]].info.id;
    }
    Send(p);
}

void TelvexSendRaceStart(uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    uint8_t p[28];
    TelvexFillHeader(p, sizeof p, VX_RST, reqI);
    // Just one of the two bytes is written and the other stays 0, which is how a client tells a
    // race from qualifying.
    if (RaceControl.kind == SessionRace)
        p[4] = race->lengthCode;
    else
        p[5] = race->qualifyingMinutes;
    p[6] = uint8_t(race->playerCount);
    char code[kTrackCodeSize] = {};
    CurrentTrackCode(code);
    std::memcpy(p + 8, code, 6);
    p[14] = uint8_t(SelectedTrack.lighting);
    p[15] = race->wind;
    PacketWriter out(p + 16, 12);
    out.U16(HostRules.flags);
    // With no world or no path the node count, finish and splits are all sent as 0; the packet
    // keeps its size.
    const TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
    out.U16(path ? uint32_t(path->nodes.size()) : 0);
    out.U16(path ? uint32_t(path->finishNode) : 0);
    for (int i = 0; i < 3; ++i) out.U16(path ? uint32_t(path->checkpointNodes[i]) : 0);
    Send(p);
}

void TelvexSendLayoutInfo(uint8_t reqI) {
    if (!CurrentWorld) return;
    uint8_t p[40];
    TelvexFillHeader(p, sizeof p, VX_AXI, reqI);
    p[4] = LayoutRoute.startPresent ? 1 : 0;
    // One less than the line count, but never below 0: 3 lines give 2, while 1 line and none both
    // give 0.
    p[5] = uint8_t(LayoutRoute.lineCount > 0 ? LayoutRoute.lineCount - 1 : 0);
    PacketWriter(p + 6, 2).U16(uint32_t(CurrentWorld->layoutObjectCount));
    Send(p);
}

void TelvexSendCameraPosition(uint8_t reqI) {
    // A dedicated start sends nothing here, so a request for the camera gets no reply.
    if (StartMode.dedicated != kDedicatedNo) return;
    uint8_t p[32];
    TelvexFillHeader(p, sizeof p, VX_CPP, reqI);
    PacketWriter out(p + 22, 10);
    out.U8(uint32_t(TelvexViewedPlayerId()));
    out.U8(uint32_t(RaceView.viewMode));
    out.F32(FovInUse());
    out.U16(0);
    out.U16(TelvexStateFlags());
    Send(p);
}

void TelvexSendReplayState(uint8_t reqI, int code) {
    uint8_t p[80];
    TelvexFillHeader(p, sizeof p, VX_RIP, reqI);
    p[3] = uint8_t(code);
    Send(p);
}

void TelvexSendScreenshotCode(uint8_t reqI, int code) {
    uint8_t p[40];
    TelvexFillHeader(p, sizeof p, VX_SSH, reqI);
    p[3] = uint8_t(code);
    Send(p);
}

void TelvexSendScreenshotReply(int client, int result) {
    // The reply goes out only if this client is still the one waiting and its slot is ready. The
    // bound test must precede the slot access, because shotSlot is kTelvexSlots when none waits,
    // one past the last slot.
    if (client == Telvex.shotSlot && client < kTelvexSlots && Telvex.slots[client].Ready()) {
        uint8_t p[40];
        TelvexFillHeader(p, sizeof p, VX_SSH, Telvex.shotReqI);
        p[3] = uint8_t(result);
        BoundedCopy(reinterpret_cast<char*>(p + 8), TelvexScreenshot.name, 32);
        // The request id was kept from when the shot was asked for, and TelvexReply sets the
        // requester around the send, since the shot ends outside the handling of that request.
        TelvexReply(client, p);
    }
    // Cleared whether or not a reply went out, so one request gets at most one reply from here and
    // a closed client leaves nothing waiting.
    Telvex.shotSlot = kTelvexSlots;
}

namespace {

// Joins two listeners, as OutsideReports has one gameStarted hook: telemetry is told first, then a
// waiting replay request.
void GameStarted() {
    TelemetryGameStarted();
    TelvexReplayStarted();
}

} // namespace

void InstallExternal() {
    OutsideReports.report = OnReport;
    // Reads the flag at each call, so the server can open and close later without the hooks being
    // installed again.
    OutsideReports.listening = [] { return Telvex.open; };
    OutsideReports.afterStep = TelvexPeriodicSend;
    OutsideReports.frameOutputs = TelemetryFrame;
    OutsideReports.gameStarted = GameStarted;
    OutsideReports.gameEnded = TelemetryGameEnded;
    InstallButtonRelays();
}
