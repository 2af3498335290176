/*
 * Turns a new qualifying length, race length or wind into a 4-byte packet, and applies such
 * packets when they arrive. The Step functions only compute a value and the Queue functions clamp
 * and send it; the settings change when a packet handler runs. A handler drops a packet that is
 * too short, limits the value again, then writes the program's setting and the current race
 * record, if there is one, so that both hold the same value.
 */
#include "race/race_settings.h"

#include "core/base/log.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "race/game_session.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>

namespace {

// A big step near the end of the range lands on the limit: 55 minutes up by 10 gives 60, and 4
// down by 10 gives 0.
int Step(int value, bool up, int by, int high) {
    return std::clamp(up ? value + by : value - by, 0, high);
}

// The callers clamp before they narrow to uint8_t or uint16_t, so the casts cannot wrap a value
// round.
void Queue(uint8_t type, uint8_t byte1, uint16_t word) {
    uint8_t packet[4];
    PacketWriter out(packet);
    out.U8(type);
    out.U8(byte1);
    out.U16(word);
    QueueRacePacket(packet, int(out.Length()), true);
}

void LogSettings() {
    LogPrintf("Race settings : qualifying %d, length %d, wind %d", QualifyingMinutes(),
              RaceLengthCode(), RaceWind());
}

// Byte 1 and the 16-bit word at 2 of a 4-byte settings packet; false when short.
bool ReadSettings(const uint8_t* packet, int length, int& byte1, int& word) {
    // A negative length counts as 0, since cast straight to size_t it would become a huge size and
    // the overflow test would miss a short packet.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    byte1 = int(in.U8());
    word = int(in.U16());
    return !in.Overflowed();
}

} // namespace

int StepQualifyMinutes(int minutes, bool up, bool big) {
    return Step(minutes, up, big ? 10 : 1, MaxQualifyMinutes);
}

int StepRaceLength(int code, bool up, bool big) {
    return Step(code, up, big ? 10 : 1, MaxLengthCode);
}

int StepRaceWind(int wind, bool up) {
    return Step(wind, up, 1, MaxRaceWind);
}

void QueueQualifyLength(int minutes) {
    Queue(FrameQualifyLength, uint8_t(std::clamp(minutes, 0, MaxQualifyMinutes)), 0);
}

void QueueRaceLength(int code) {
    Queue(FrameRaceLength, 0, uint16_t(std::clamp(code, 0, MaxLengthCode)));
}

void QueueRaceWind(int wind) {
    Queue(FrameWind, uint8_t(std::clamp(wind, 0, MaxRaceWind)), 0);
}

void QueueRaceLengthReset(int code) {
    Queue(FrameRaceLengthReset, uint8_t(std::clamp(code, 0, MaxResetLengthCode)), 0);
}

void OnQualifyLengthPacket(const uint8_t* packet, int length, int) {
    int minutes = 0, word = 0;
    if (!ReadSettings(packet, length, minutes, word)) return;
    minutes = std::min(minutes, MaxQualifyMinutes);
    SetQualifyingMinutes(minutes);
    if (RaceRecord* race = CurrentRace) race->qualifyingMinutes = uint8_t(minutes);
    LogSettings();
}

void OnRaceLengthPacket(const uint8_t* packet, int length, int) {
    int zero = 0, code = 0;
    if (!ReadSettings(packet, length, zero, code)) return;
    code = std::min(code, MaxLengthCode);
    // A race whose length changed under it cannot be replayed.
    CancelReplayRecording();
    if (RaceRecord* race = CurrentRace) {
        // A world may force its own length (an open route is one lap).
        if (CurrentWorld)
            SetRaceLength(*race, code);
        else
            race->lengthCode = uint8_t(code);
        // SetRaceLength may have stored another code than the one sent, so the program's setting
        // is taken back from the record.
        code = race->lengthCode;
    }
    SetRaceLengthCode(code);
    LogSettings();
}

void OnRaceWindPacket(const uint8_t* packet, int length, int) {
    int wind = 0, word = 0;
    if (!ReadSettings(packet, length, wind, word)) return;
    wind = std::min(wind, MaxRaceWind);
    SetRaceWind(wind);
    if (RaceRecord* race = CurrentRace) race->wind = uint8_t(wind);
    LogSettings();
}

void OnRaceLengthResetPacket(const uint8_t* packet, int length, int) {
    int code = 0, zero = 0;
    if (!ReadSettings(packet, length, code, zero) || zero != 0) return;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    const TrackWorld* w = CurrentWorld;
    const bool noFinish = w && w->routeInfo && w->routeInfo->finishNode < 0;
    // With no world or no route the limit stays 190, so a code of 200 becomes 190; on a route with
    // a negative finishNode it becomes 1.
    code = std::min(code, noFinish ? 1 : MaxResetLengthCode);
    SetQualifyingMinutes(0);
    SetRaceLengthCode(code);
    if (RaceRecord* race = CurrentRace) {
        ClearRaceResults(*race);
        race->qualifyingMinutes = 0;
        race->lengthCode = uint8_t(code);
    }
    LogSettings();
}
