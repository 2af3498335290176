// The program's session and its multiplayer replay: recording starts with an
// online race, the session's frames, immediate packets and position packets
// feed the recorder, and the game's end writes and (when asked) saves it.
#include "net/mpr_session.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "net/mpr_replay.h"
#include "net/net.h"
#include "net/positions.h"
#include "net/session.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr uint8_t GameStateType = 19;

uint32_t RaceStepNow() {
    return CurrentRace ? CurrentRace->step : 0;
}

MprHead HeadOfRace(const RaceRecord& race) {
    MprHead h;
    h.maxGuests = uint8_t(std::clamp(Config.maxConns - 1, 0, 255));
    h.maxCars = uint8_t(std::clamp(Config.carsInRace, 0, 255));
    h.allowedCars = uint32_t(Config.mpRules);
    h.hostFlags = RaceControl.hostFlags;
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

// What a guest joining now would be told: every player with his car, then
// the game state (race settings and the step the race is at).
std::vector<uint8_t> StateRecords(const RaceRecord& race) {
    std::vector<uint8_t> out;
    for (int i = 0; i < race.playerCount; ++i) {
        uint8_t player[NewPlayerPacketSize];
        WritePlayerInfo(player, FrameNewPlayer, race.slots[i].info);
        PutRecord(out, player, sizeof player);
        uint8_t car[CarInfoPacketSize];
        PackPlayerCarInfo(race.slots[i], 0, car);
        PutRecord(out, car, sizeof car);
    }
    const uint8_t state[8] = {GameStateType,
                              race.lengthCode,
                              race.qualifyingMinutes,
                              race.wind,
                              uint8_t(race.configuration),
                              uint8_t(race.variant),
                              uint8_t(race.lightScheme),
                              uint8_t(race.playerCount)};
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
    StartMprRecording(HeadOfRace(race), StateRecords(race), race.step);
}

void StashSessionGamePacket(int connection, const uint8_t* packet, int length) {
    if (MprRecording()) StashGuestPacket(RaceStepNow(), connection, packet, length);
}

void StashSessionImmediatePacket(int connection, const uint8_t* packet, int length) {
    if (MprRecording()) StashHostPacket(RaceStepNow(), connection, packet, length);
}

void StashSessionPosition(uint32_t raceStep, const uint8_t* packet) {
    if (!MprRecording()) return;
    const int player = ReadPositionHead(packet, kPositionPacketSize).playerId;
    StashPositionPacket(raceStep, Session.netDelay, player, packet);
}

void FlushSessionMprFrames() {
    if (!MprRecording()) return;
    const uint32_t step = RaceStepNow();
    while (int32_t(step - (MprLastWrittenFrame() + 1)) > 0) MprFlushFrame();
}

void StopSessionMprRecording(bool shortSession) {
    if (!MprRecording() || !CurrentRace) {
        CancelMprRecording();
        return;
    }
    const RaceRecord& race = *CurrentRace;
    if (!StopMprRecording(ClosingHead(race)) || shortSession || Config.mprAutoSave != 2) return;
    char code[kTrackCodeSize], name[96];
    CurrentTrackCode(code);
    MprSaveName(name, sizeof name, code,
                RaceControl.kind == SessionQualifying ? race.qualifyingMinutes : 0, race.lengthCode,
                race.playerCount, race.resultCount);
    SaveMprAs(name, false);
}
