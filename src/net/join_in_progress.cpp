/*
 * Moves a running race from the host into a joining guest. The host's Append functions turn cars,
 * timing, results and progress into messages; on the guest, result rows go straight into
 * CurrentRace while car messages collect in `joined`. NoteJoinSessionInfo must come after the car
 * states, since it reads from them which players have a car. JoinedRaceWaiting then holds the
 * session until the local copy runs or the time limit passes, and RestoredRaceStarted applies the
 * kept messages and asks for the start seed.
 */
#include "net/join_in_progress.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/race_random.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_join.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_state_packet.h"

#include <algorithm>
#include <cstring>

namespace {

// Joiner, session lifetime (ResetJoinedRace): the race under way that the
// join found, and the cars' messages kept for the cars.
struct JoinedRace {
    // Set when the session information names a race; cleared when that race starts here or the
    // hold runs out.
    bool waiting = false;
    // Outlasts `waiting`, so JoinedRaceKind still answers once the race runs.
    uint8_t kind = 0;
    uint32_t holdStart = 0;  ///< game clock of the first held frame, 0 none
    bool frameState = false; ///< the race at the join's frame has begun to come
    std::vector<StateMessage> carMessages;
};
JoinedRace joined;

// A joiner's copy of the race that has not started in this long stops
// holding the session's frames back.
constexpr uint32_t kHoldLimitMs = 10000;
// A car brings up to four messages: state, timing and damage with its player, then the timing
// again at the join's frame. The fifth share and the 8 leave room for the progress messages, which
// hold eight cars each.
constexpr int kMaxCarMessages = 5 * MaxRacePlayers + 8;

StateMessage Message(const uint8_t* packet, size_t length) {
    return StateMessage(packet, packet + length);
}

// The order must match ReadResultRow field by field, and the row must fill the 84 bytes behind the
// 4 byte head, because the joiner refuses a message of another size.
void WriteResultRow(PacketWriter& out, const RaceResult& r) {
    out.Bytes(r.name, sizeof r.name);
    out.Bytes(r.car, sizeof r.car);
    out.U16(r.laps);
    out.U16(r.controlFlags);
    out.U8(r.flags);
    out.U8(r.pitStops);
    out.U8(r.penaltySeconds);
    out.U8(r.spare);
    out.U32(r.totalTime);
    out.U32(r.bestLap);
    out.U8(r.playerId);
    out.U8(r.startPosition);
    out.Bytes(r.carBytes, sizeof r.carBytes);
    out.U32(r.userId);
    out.Bytes(r.userName, sizeof r.userName);
}

bool ReadResultRow(PacketReader& in, RaceResult& r) {
    r = RaceResult{};
    in.Bytes(r.name, sizeof r.name);
    in.Bytes(r.car, sizeof r.car);
    r.laps = in.U16();
    r.controlFlags = in.U16();
    r.flags = in.U8();
    r.pitStops = in.U8();
    r.penaltySeconds = in.U8();
    r.spare = in.U8();
    r.totalTime = in.U32();
    r.bestLap = in.U32();
    r.playerId = in.U8();
    r.startPosition = in.U8();
    in.Bytes(r.carBytes, sizeof r.carBytes);
    r.userId = in.U32();
    in.Bytes(r.userName, sizeof r.userName);
    // The names come off the wire and may fill their whole field; the forced zero lets them be
    // used as strings.
    r.name[sizeof r.name - 1] = 0;
    r.userName[sizeof r.userName - 1] = 0;
    return !in.Overflowed();
}

// The car's timing as the lock-step packets left it, in a car timing packet.
StateMessage CarTimingMessage(const Car& car, uint8_t playerId) {
    uint8_t packet[CarTimingPacketSize];
    WriteCarTimingPacket(packet, car, playerId, CarTimingSource::Checked);
    return Message(packet, CarTimingPacketSize);
}

// The car's damage points, in its table's order.
StateMessage ImpactTableMessage(const Car& car, uint8_t playerId) {
    // Zeroed, so the entries behind the last point have strength 0 and ApplyImpactTable passes
    // over them. The head and 16 points of 4 bytes fill the 68 bytes exactly, which is why the
    // count is clamped below.
    uint8_t packet[kImpactTableSize] = {};
    PacketWriter out(packet);
    out.U8(kImpactTableType);
    out.U8(playerId);
    out.Zeros(2);
    const int count = std::clamp(car.damageCount, 0, MaxDamagePoints);
    for (int i = 0; i < count; ++i) {
        const DamagePoint& d = car.damagePoints[i];
        out.U8(d.index);
        out.U8(d.strength);
        out.U16(d.direction);
    }
    return Message(packet, sizeof packet);
}

// Joiner: the host's damage points go onto the car, which has none yet. A
// point of strength 0 is no damage (the table's unused rest).
void ApplyImpactTable(Car& car, const StateMessage& m) {
    PacketReader in(m.data(), m.size());
    in.Skip(4);
    CarClearDamage(car);
    for (int i = 0; i < MaxDamagePoints; ++i) {
        DamagePoint d;
        d.index = in.U8();
        d.strength = in.U8();
        d.direction = in.U16();
        if (!in.Overflowed() && d.strength > 0) CarAddDamagePoint(car, d);
    }
}

// Joiner: the restored race has its cars placed: the host's states, timing
// and progress go onto them, then the host is asked for the start seed.
void RestoredRaceStarted() {
    // Ends the hold in JoinedRaceWaiting, even when there is no race record to fill.
    joined.waiting = false;
    joined.holdStart = 0;
    RaceRecord* race = CurrentRace;
    if (!race) return;
    // Replayed in the order of arrival, so a later message wins: the timing sent at the join's
    // frame replaces the one that came with the player. A car message whose player has no entry or
    // no car here is passed over.
    for (const StateMessage& m : joined.carMessages) {
        const int n = int(m.size());
        switch (m[0]) {
        case FrameCarState:
            if (RaceEntry* e = FindPlayerById(*race, m[1]); e && e->car)
                ApplyCarStatePacket(*e->car, m.data(), n);
            break;
        case FrameCarTiming:
            OnCarTimingPacket(m.data(), n, 0);
            // The rest of the checked timing, which the packet leaves alone
            // in a race.
            if (RaceEntry* e = FindPlayerById(*race, m[1]); e && e->car && n > 5) {
                // Byte 4 holds two flags: 2 means finished without a false start, 3 means both.
                CarCheckedProgress& c = e->car->progress.checked;
                c.falseStart = m[4] & 1;
                c.finished = (m[4] >> 1) & 1;
                c.penalty = m[5];
            }
            break;
        case ImmediateRaceProgress:
            OnRaceProgressPacket(m.data(), n, 0);
            break;
        case kImpactTableType:
            if (RaceEntry* e = FindPlayerById(*race, m[1]); e && e->car)
                ApplyImpactTable(*e->car, m);
            break;
        default:
            break;
        }
    }
    joined.carMessages.clear();
    // The cars' race clocks started at the host's green light.
    for (int i = 0; i < race->playerCount; ++i)
        if (Car* car = race->slots[i].car; car && race->step >= uint32_t(race->countdown) * 100)
            car->raceStartStep = uint32_t(race->countdown) * 100;
    LogPrintf("join: the race under way runs here from step %u", race->step);
    const uint8_t request[4] = {ImmediateStartSeedRequest, 0, 0, 0};
    if (RaceNet.sendToHost) RaceNet.sendToHost(request, sizeof request);
}

// The net frames since the time base give the step to restore at: frame 5400 with a base of 5000
// gives step 400.
uint32_t RestoreStep() {
    return Session.netFrame - Session.timeBase;
}

// Host: a guest whose restored race has started asks for the start seed:
// every peer takes the seed and the running race's start values in the same
// net frame, and the sync checks held since the join may run again.
void OnStartSeedRequest(const uint8_t*, int, int) {
    NetSession& s = Session;
    RaceRecord* race = CurrentRace;
    // A request that comes when no live race is hosted here is dropped without an answer, so a
    // late one cannot reseed a lobby or a replay.
    if (!s.isHost || !s.online || s.replayPlayback || GameMode != GameLive || !CurrentGame || !race)
        return;
    Timing.seed = NextSeed(Timing.seed);
    QueueStartSeed(uint16_t(Timing.seed), race->startValues);
    // The seed and start values are sent before the sync hold is lifted and its timer restarted.
    FlushFramePacket(s);
    s.timing.syncHold = false;
    RestartSyncTimer(s);
}

void OnActionVote(const uint8_t* packet, int length, int) {
    NetSession& s = Session;
    if (length < kActionVoteSize) return;
    // Cleared before the mode checks, so even a vote packet that is refused below ends the
    // connecting state, and with it the refusal of host rules packets.
    s.guestConnecting = false;
    // The packet has 48 vote bytes; connections beyond them keep the values they had.
    const int count = std::min(s.connectionCount, kActionVoteSize - 4);
    if (packet[1] == 0) {
        if (GameMode != GameNone) {
            UiNetworkDebugF(ColourError, "Received entry screen votes in wrong mode");
            return;
        }
        for (int c = 0; c < count; ++c) s.conns[c].ready = packet[4 + c] ? 1 : 0;
        // These flags may be the last ones missing, so the start is tried at once.
        if (s.online && StartGameWhenReady) StartGameWhenReady();
        return;
    }
    if (GameMode != GameLive) {
        UiNetworkDebugF(ColourError, "Received game vote packets in wrong mode");
        return;
    }
    // An action above the known range counts as none, as does a vote below.
    RaceControl.action = packet[2] <= ActionQualify ? packet[2] : uint8_t(ActionNone);
    RaceControl.actionCountdown = int32_t(packet[3]) * 100;
    for (int c = 0; c < count; ++c)
        s.conns[c].actionVote = packet[4 + c] <= ActionQualify ? packet[4 + c] : 0;
}

} // namespace

void AppendRunningCarState(const RaceEntry& e, std::vector<StateMessage>& out) {
    // The missing state message is itself information: NoteJoinSessionInfo takes a player without
    // one as having no car on the track.
    if (!e.car) return;
    uint8_t state[CarStatePacketSize];
    BuildCarStatePacket(*e.car, state, e.info.id);
    out.push_back(Message(state, sizeof state));
    out.push_back(CarTimingMessage(*e.car, e.info.id));
    if (e.car->damageCount > 0) out.push_back(ImpactTableMessage(*e.car, e.info.id));
}

void AppendResultRows(const RaceRecord& race, std::vector<StateMessage>& out) {
    const int rows = std::min<int>(race.resultCount, MaxRaceResults);
    for (int i = 0; i < rows; ++i) {
        uint8_t packet[kResultRowSize];
        PacketWriter w(packet);
        w.U8(kResultRowType);
        // Of three rows the third carries 1 and the others 0. An empty table sends no message, so
        // then no row marks the end.
        w.U8(i + 1 == rows ? 1 : 0);
        w.Zeros(2);
        WriteResultRow(w, race.results[i]);
        out.push_back(Message(packet, w.Length()));
    }
}

void AppendRaceProgress(const RaceRecord& race, std::vector<StateMessage>& out) {
    // Byte 1 is the first slot of the message. Twenty players give messages from slots 0, 8 and
    // 16, the last with four records; a slot without a car leaves its record zero.
    for (int first = 0; first < race.playerCount; first += RaceProgressPerPacket) {
        uint8_t packet[RaceProgressPacketSize] = {ImmediateRaceProgress, uint8_t(first)};
        for (int k = 0; k < RaceProgressPerPacket && first + k < race.playerCount; ++k)
            if (const Car* car = race.slots[first + k].car)
                WriteRaceProgress(*car, packet + 4 + k * RaceProgressRecordSize);
        out.push_back(Message(packet, sizeof packet));
    }
}

void AppendJoinFrameState(const RaceRecord& race, std::vector<StateMessage>& out) {
    // The progress first: its laps are the driving peer's own, which the
    // checked timing after it puts right.
    AppendRaceProgress(race, out);
    for (int i = 0; i < race.playerCount; ++i)
        if (const Car* car = race.slots[i].car)
            out.push_back(CarTimingMessage(*car, race.slots[i].info.id));
    AppendResultRows(race, out);
}

bool TakeJoinFrameState(const uint8_t* packet, int length) {
    if (length < 1) return false;
    const uint8_t type = packet[0];
    if (type != FrameCarTiming && type != ImmediateRaceProgress && type != kResultRowType)
        return false;
    RaceRecord* race = CurrentRace;
    // Rows may have come already with the earlier stages; without this reset three finishers would
    // stand in the table as six rows.
    if (!joined.frameState && race) race->resultCount = 0;
    joined.frameState = true;
    if (!TakeJoinRaceMessage(packet, length, nullptr))
        UiNetworkDebugF(ColourWarning, "Could not add the race at the join (%d)", type);
    // True even when the message was refused: its type belongs to this stage, so the session must
    // not try it as something else.
    return true;
}

bool TakeJoinRaceMessage(const uint8_t* packet, int length, bool* last) {
    if (last) *last = false;
    if (length < 1) return false;
    switch (packet[0]) {
    case kResultRowType: {
        RaceRecord* race = CurrentRace;
        if (length != kResultRowSize || !race || race->resultCount >= MaxRaceResults) return false;
        PacketReader in(packet, size_t(length));
        in.Skip(1);
        const bool end = in.U8() != 0;
        in.Skip(2);
        // Read into a local first, so a row that fails leaves the table and its count as they
        // were.
        RaceResult row;
        if (!ReadResultRow(in, row)) return false;
        race->results[race->resultCount++] = row;
        UiNetworkDebugF(ColourInfo, "New result %d", race->resultCount);
        if (last) *last = end;
        return true;
    }
    case FrameCarState:
        if (length != CarStatePacketSize) return false;
        break;
    case FrameCarTiming:
        if (length != CarTimingPacketSize) return false;
        break;
    case ImmediateRaceProgress:
        if (length != RaceProgressPacketSize) return false;
        break;
    case kImpactTableType:
        if (length != kImpactTableSize) return false;
        break;
    default:
        return false;
    }
    // The size checks above guarantee the player id at byte 1, which NoteJoinSessionInfo and
    // RestoredRaceStarted read without a test.
    if (int(joined.carMessages.size()) >= kMaxCarMessages) return false;
    joined.carMessages.push_back(Message(packet, size_t(length)));
    return true;
}

void NoteJoinSessionInfo(const uint8_t* packet, int length) {
    if (length != kSessionInfoSize) return;
    const uint8_t countdown = packet[2], kind = packet[6];
    // A kind beyond the known ones counts as none, and then there is no race to wait for.
    joined.kind = kind <= SessionQualifying ? kind : uint8_t(SessionNone);
    joined.waiting = joined.kind != SessionNone;
    joined.holdStart = 0;
    if (!joined.waiting) {
        // Without a race the kept messages have no cars to go to, and a later race must not
        // receive them.
        joined.carMessages.clear();
        return;
    }
    RaceRecord* race = CurrentRace;
    if (!race) return;
    race->countdown = countdown;
    // A player whose car state did not come has no car on the host: his
    // car stays off the track here too.
    for (int i = 0; i < race->playerCount; ++i) {
        RaceEntry& e = race->slots[i];
        // Taken as off the track until a car state with the player's id is found among the kept
        // messages.
        e.pitted = 1;
        for (const StateMessage& m : joined.carMessages)
            if (m[0] == FrameCarState && m[1] == e.info.id) e.pitted = 0;
    }
}

bool JoinedRaceWaiting() {
    // An existing game ends the hold here without waiting for RestoredRaceStarted to clear the
    // flag.
    if (!joined.waiting || CurrentGame) return false;
    // The time runs from the first call that holds. A clock of 0 is stored as 1, because 0 means
    // that the hold has not begun.
    if (joined.holdStart == 0) joined.holdStart = Timing.clock ? Timing.clock : 1;
    if (Timing.clock - joined.holdStart <= kHoldLimitMs) return true;
    LogLine("join: the race under way did not start here");
    // Giving up also drops the car messages, so a race that starts later is not given old states.
    joined.waiting = false;
    joined.carMessages.clear();
    return false;
}

int JoinedRaceKind() {
    return joined.kind;
}

void ResetJoinedRace() {
    // A fresh record also clears frameState, without which the next join would not empty the
    // result table.
    joined = JoinedRace{};
}

void QueueActionVotePacket() {
    NetSession& s = Session;
    uint8_t packet[kActionVoteSize] = {FrameActionVote};
    const bool race = GameMode == GameLive;
    packet[1] = race ? 1 : 0;
    if (race) {
        packet[2] = RaceControl.action;
        // Rounded up to the next whole second: a countdown of 250 goes out as 3 and is read back
        // as 300, and 0 goes out as 1.
        packet[3] = uint8_t(std::clamp(RaceControl.actionCountdown / 100 + 1, 0, 255));
    }
    const int count = std::min(s.connectionCount, kActionVoteSize - 4);
    for (int c = 0; c < count; ++c) packet[4 + c] = race ? s.conns[c].actionVote : s.conns[c].ready;
    QueueGamePacket(s, packet, kActionVoteSize);
    FlushFramePacket(s);
}

void InstallJoinInProgressHandlers() {
    FramePacketHandlers[FrameActionVote] = OnActionVote;
    ImmediatePacketHandlers[ImmediateStartSeedRequest] = OnStartSeedRequest;
    RaceNet.restoreStep = RestoreStep;
    RaceNet.restoredRaceStarted = RestoredRaceStarted;
}
