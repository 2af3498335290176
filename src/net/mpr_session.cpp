// The program's session and its multiplayer replay: recording starts with an
// online race, the session's frames, immediate packets and position packets
// feed the recorder, and the game's end writes and (when asked) saves it.
#include "net/mpr_session.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/handicap_table.h"
#include "net/mpr_replay.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/session_join.h"
#include "platform/files.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/missing_skins.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "vehicle/car_position_packet.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

uint32_t RaceStepNow() {
    return CurrentRace ? CurrentRace->step : 0;
}

// A packet's frame in the replay: the net frames since the race start once
// the frame it is applied in has run (the race start's own frame is 1). It
// takes effect ahead of the race step one less, however many net frames one
// game frame steps before its race steps; playback plays frame s + 1 before
// race step s.
uint32_t SessionFrameStep() {
    return Session.netFrame + 1 - Session.timeBase;
}

MprHead HeadOfRace(const RaceRecord& race) {
    MprHead h;
    h.maxGuests = uint8_t(std::clamp(Config.maxConns - 1, 0, 255));
    h.maxCars = uint8_t(std::clamp(Config.carsInRace, 0, 255));
    h.allowedCars = HostRules.allowedCars;
    h.hostFlags = HostRules.flags;
    h.lengthCode = race.lengthCode;
    h.setting2 = race.wind;
    h.setting3 = race.flyingStart;
    h.playerCount = uint8_t(race.playerCount);
    BoundedCopy(h.versionText, VersionText, sizeof h.versionText);
    char code[kTrackCodeSize];
    CurrentTrackCode(code);
    BoundedCopy(h.trackCode, code, sizeof h.trackCode);
    h.recordedAt = uint32_t(std::time(nullptr));
    BoundedCopy(h.trackName, race.trackName, sizeof h.trackName);
    h.configuration = uint8_t(race.configuration);
    h.reversed = uint8_t(race.variant);
    h.lightScheme = uint8_t(race.lightScheme);
    return h;
}

void PutRecord(std::vector<uint8_t>& out, const uint8_t* packet, size_t length) {
    out.push_back(uint8_t(length));
    out.insert(out.end(), packet, packet + length);
}

// What a guest joining now would be told, as the join hands it over: every
// connection in index order (a packet's connection byte names one of them),
// every player with his car, then the session's settings.
std::vector<uint8_t> StateRecords(const RaceRecord& race) {
    std::vector<uint8_t> out;
    for (int c = 0; c < Session.connectionCount; ++c) {
        uint8_t packet[kConnectionInfoSize];
        WriteConnectionInfo(Session.conns[c], packet);
        PutRecord(out, packet, sizeof packet);
    }
    for (int i = 0; i < race.playerCount; ++i) {
        uint8_t player[NewPlayerPacketSize];
        WritePlayerInfo(player, FrameNewPlayer, race.slots[i].info);
        PutRecord(out, player, sizeof player);
        uint8_t car[CarInfoPacketSize];
        PackPlayerCarInfo(race.slots[i], 0, car);
        PutRecord(out, car, sizeof car);
    }
    uint8_t state[kSessionInfoSize];
    PacketWriter w(state);
    w.U8(kSessionInfoType);
    w.U8(0);
    w.U8(race.countdown);
    w.U8(race.qualifyingMinutes);
    w.U8(race.lengthCode);
    w.U8(race.wind);
    w.U8(uint32_t(RaceControl.kind));
    w.U8(uint32_t(PacketsPerSecond));
    w.U8(Session.netDelay);
    w.Zeros(3);
    w.U32(0);
    uint8_t handicaps[kHandicapTableBytes];
    WriteHandicapTable(handicaps);
    w.Bytes(handicaps, sizeof handicaps);
    PutRecord(out, state, sizeof state);
    return out;
}

MprHead ClosingHead(const RaceRecord& race) {
    MprHead h = HeadOfRace(race);
    h.resultCount = std::min<int>(race.resultCount, MprResultRows);
    for (int i = 0; i < h.resultCount; ++i) {
        const RaceResult& r = race.results[i];
        MprResultRow& row = h.results[i];
        CopyWithoutColours(row.name, r.name, 24, 0);
        const int slot = PlayerIndexById(race, r.playerId);
        if (slot >= 0) CopyWithoutColours(row.plate, race.slots[slot].info.plate, 8, 0);
        std::memcpy(row.car, r.car, 4);
        std::memcpy(row.user, r.userName, std::min(sizeof r.userName, sizeof row.user - 1));
        row.laps = r.laps;
        row.controlFlags = r.controlFlags;
        row.flags = r.flags;
        row.pitStops = r.pitStops;
        row.penaltySeconds = r.penaltySeconds;
        row.totalMs = int32_t(r.totalTime * 10);
        row.bestLapMs = int32_t(r.bestLap * 10);
        row.position = uint8_t(i + 1);
        row.addedMass = r.carBytes[0];
        row.intakeRestriction = r.carBytes[1];
    }
    return h;
}

} // namespace

void StartSessionMprRecording() {
    if (!Session.online || Session.replayPlayback || Config.mprAutoSave == 0 || !CurrentRace)
        return;
    const RaceRecord& race = *CurrentRace;
    // The race's steps begin here at step 0 (the start sets the step after
    // this call): the records' frames count from it.
    StartMprRecording(HeadOfRace(race), StateRecords(race), 0);
}

void StashSessionGamePacket(int connection, const uint8_t* packet, int length) {
    if (MprRecording()) StashGuestPacket(SessionFrameStep(), connection, packet, length);
}

void StashSessionImmediatePacket(int connection, const uint8_t* packet, int length) {
    if (MprRecording()) StashHostPacket(SessionFrameStep(), connection, packet, length);
}

void StashSessionPosition(uint32_t raceStep, const uint8_t* packet) {
    if (!MprRecording()) return;
    const int player = ReadPositionHead(packet, kPositionPacketSize).playerId;
    StashPositionPacket(raceStep, Session.netDelay, player, packet);
}

// The frames of the last steps that a late position packet can still be
// applied at (the catch-up's limit) stay open for it; older ones are written.
void FlushSessionMprFrames() {
    if (!MprRecording()) return;
    const uint32_t step = RaceStepNow();
    while (int32_t(step - MaxReplaySteps - (MprLastWrittenFrame() + 1)) > 0) MprFlushFrame();
}

namespace {

// Writes the recording whole as "temp_mpr": every step the race ran is a
// frame of the replay. False when nothing was written.
bool WriteSessionMpr(const RaceRecord& race) {
    while (int32_t(race.step - MprLastWrittenFrame()) > 0) MprFlushFrame();
    return StopMprRecording(ClosingHead(race));
}

} // namespace

void StopSessionMprRecording(bool shortSession) {
    if (!MprRecording() || !CurrentRace) {
        CancelMprRecording();
        return;
    }
    const RaceRecord& race = *CurrentRace;
    if (!WriteSessionMpr(race) || shortSession || Config.mprAutoSave != 2) return;
    char code[kTrackCodeSize], name[96];
    CurrentTrackCode(code);
    MprSaveName(name, sizeof name, code,
                RaceControl.kind == SessionQualifying ? race.qualifyingMinutes : 0, race.lengthCode,
                race.playerCount, race.resultCount);
    SaveMprAs(name, false);
}

bool SaveSessionMprAs(const char* name) {
    if (!MprRecording() || !CurrentRace || !name || !*name) return false;
    return WriteSessionMpr(*CurrentRace) && SaveMprAs(name, false);
}

// ---------------------------------------------------------------- playback

namespace {

constexpr size_t MprFileLimit = 512u << 20;
constexpr int MaxCatchUpSteps = 100; ///< steps a frame runs before the clock is let go
constexpr int MaxSeekSteps = 1024;   ///< the same while seeking

// Session lifetime: OpenSessionMpr fills it, CloseSessionMpr clears it whole.
struct Playback {
    bool open = false;
    std::vector<uint8_t> image; ///< the whole file, kept for each restart
    MprReader reader;
    bool ended = false; ///< the records ran out: no step runs until the restart
};
Playback playback;

// The records go to the handlers of live traffic. Each game packet is
// checked against the catalogue first, as a received frame is; the file is
// outside data.
struct SessionSink final : MprRecordSink {
    void GamePacket(int c, const uint8_t* data, int length) override {
        if (c < 0 || c >= Session.connectionCount) return;
        HandleGamePacket(c, data, length);
    }
    void ImmediatePacket(int c, const uint8_t* data, int length) override {
        if (c < 0 || c >= Session.connectionCount) return;
        HandleImmediatePacket(data, c, length);
    }
    void Position(uint32_t frame, int, const uint8_t* packet) override {
        StorePositionPacket(packet, frame, -1, "MPR");
    }
};

// A connection record of the state: appended in file order, so that the
// records' connection indices name the same connections.
void AddReplayConnection(const uint8_t* packet, int length) {
    AddConnectionInfo(Session, packet, length);
}

// The session settings close the state: the race's settings, and this
// peer joins as a watcher on a connection of its own, last, that no record
// names.
void TakeReplaySettings(const uint8_t* packet, int length) {
    NetSession& s = Session;
    if (length != kSessionInfoSize) return;
    PacketReader in(packet, size_t(length));
    in.Skip(3);
    const int qualify = in.U8(), raceLength = in.U8(), wind = in.U8(), kind = in.U8();
    in.Skip(1);
    const int delay = in.U8();
    in.Skip(7);
    uint8_t handicaps[kHandicapTableBytes];
    in.Bytes(handicaps, sizeof handicaps);
    if (!in.Overflowed()) TakeHandicapTable(handicaps);
    if (RaceRecord* race = CurrentRace) {
        race->qualifyingMinutes = uint8_t(std::min(qualify, MaxQualifyMinutes));
        SetRaceLength(*race, std::min(raceLength, MaxLengthCode));
        race->wind = uint8_t(std::min(wind, MaxRaceWind));
    }
    RaceControl.kind = kind == SessionQualifying ? SessionQualifying : SessionRace;
    if (s.connectionCount < kGameConnections) {
        GameConnection& own = s.conns[s.connectionCount];
        std::memset(static_cast<void*>(&own), 0, sizeof own);
        own.id = 255;
        s.ownIndex = s.connectionCount;
        s.connectionCount += 1;
    }
    s.netDelay = uint32_t(std::clamp(delay, 0, 255));
}

void ApplyStateRecord(const uint8_t* packet, int length, void*) {
    switch (packet[0]) {
    case kConnectionInfoType:
        AddReplayConnection(packet, length);
        return;
    case FrameNewPlayer:
        if (!OnJoinPlayerPacket(packet, length)) LogLine("MP Replay : a player record refused");
        return;
    case FrameCarInfo:
        if (!OnJoinCarInfoPacket(packet, length)) LogLine("MP Replay : a car record refused");
        return;
    case kSessionInfoType:
        TakeReplaySettings(packet, length);
        return;
    default:
        return; // kinds this program does not hand over
    }
}

} // namespace

int OpenSessionMpr(const char* name) {
    CloseSessionMpr();
    char path[128];
    std::vector<uint8_t> image;
    if (!MprPath(path, sizeof path, name) || !platform::ReadWholeFile(path, image, MprFileLimit)) {
        char line[200];
        std::snprintf(line, sizeof line, "%s %s", UiTexts[TX_3a_cnocolon], name);
        UiMessageError(line);
        return 6;
    }
    MprReader probe;
    const int code = OpenMprImage(probe, image);
    if (code) {
        const char* error = nullptr;
        MprHead head;
        ParseMprHead(image.data(), image.size(), head, &error);
        UiMessageError(code == 8 || !error ? UiTexts[TX_3a_corruptf] : error);
        return code;
    }
    playback.image = std::move(image);
    playback.reader.head = probe.head;
    playback.open = true;
    SetCurrentReplay(1, name);
    ReadMissingSkins(playback.image.data() + MprMissingSkinsAt, MissingSkinEntries);
    LogPrintf("MP Replay : %s, %s, %u frames", name, probe.head.trackName, probe.head.length);
    return 0;
}

const MprHead& SessionMprHead() {
    return playback.reader.head;
}

int ReadSessionMprState() {
    if (!playback.open || !CurrentRace) return 6;
    Session.online = false; // never online to the outside: cleared quietly
    NetSessionReset();
    NetSession& s = Session;
    s.connectionCount = 0;
    SetAllowedCars(playback.reader.head.allowedCars, playback.reader.head.hostFlags);
    BoundedCopy(CurrentRace->trackName, playback.reader.head.trackName,
                sizeof CurrentRace->trackName);
    if (OpenMprImage(playback.reader, playback.image, ApplyStateRecord) != 0 ||
        s.connectionCount < 1 || CurrentRace->playerCount < 1) {
        UiMessageError(UiTexts[TX_3a_corruptf]);
        Session.online = false;
        NetSessionReset();
        return 8;
    }
    s.online = true;
    s.isHost = false;
    s.replayPlayback = true;
    for (int c = 0; c < s.connectionCount; ++c) s.conns[c].ready = 0;
    SortConnectionsByName(s);
    playback.ended = false;
    RaceView.multiplayerReplayPlayback = 1;
    LogPrintf("MP Replay : %d connections, %d players", s.connectionCount - 1,
              CurrentRace->playerCount);
    return 0;
}

int MprPlaybackFrame() {
    NetSession& s = Session;
    GameSession* game = CurrentGame;
    if (!playback.open || !game || !CurrentRace || !SessionGame.step) return 0;
    UpdateSendFrameTarget(s, Timing.clock);
    int steps = 0;
    while (CurrentGame == game && game->alive && CurrentRace && !playback.ended) {
        const uint32_t step = CurrentRace->step;
        const int32_t due = int32_t(s.sendTarget - s.timeBase - step);
        // A pause, or a frame far behind, lets the clock go: the replay goes
        // on from where it stands. A seek runs as many as its clock asks.
        const int limit = game->seekActive ? MaxSeekSteps : MaxCatchUpSteps;
        if (due > 0 && (RaceControl.paused || steps >= limit)) s.sessionStart += uint32_t(due) * 10;
        if (due <= 0 || RaceControl.paused || steps >= limit) break;
        s.netFrame = s.timeBase + step;
        SessionSink sink;
        const bool end = PlayMprFrame(playback.reader, step + 1, &sink) != 0;
        s.netFrame += 1;
        for (int c = s.connectionCount - 1; c >= 0; --c)
            if (c != s.ownIndex && s.conns[c].removeRequest) RemoveGameConnection(s, c);
        if (SessionGame.netFrameDone) SessionGame.netFrameDone();
        if (end) {
            playback.ended = true;
            LogPrintf("MP Replay : ended at step %u", step);
            MultiplayerReplayEnded(*game);
            break;
        }
        DeliverDuePositions(step);
        const int remaining = due;
        ++steps;
        if (SessionGame.step(remaining > 1 ? 0 : steps == 1 ? 2 : 1, remaining)) break;
    }
    return steps;
}

bool SessionMprPlaying() {
    return playback.open;
}

void CloseSessionMpr() {
    const bool wasOpen = playback.open;
    playback = Playback{};
    RaceView.multiplayerReplayPlayback = 0;
    if (!wasOpen) return;
    // The session was never online to the outside: it goes quietly.
    Session.online = false;
    Session.replayPlayback = false;
    NetSessionReset();
}
