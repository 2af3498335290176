/*
 * Lets the host turn down a guest's vote to restart a running race. OnSessionRaceControl notes
 * whether the packet is such a vote, passes every packet on to the race, and only then asks
 * RestartRefusal for a reason. If there is one, the votes are cancelled through a queued race
 * control packet and the voter alone gets the text.
 */
#include "net/restart_refusal.h"

#include "core/base/game_state.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "net/handshake.h"
#include "net/host_commands.h"
#include "net/session.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/session_logic.h"
#include "vehicle/car.h"

namespace {

constexpr uint8_t kRestartSub = 1;
constexpr uint8_t kCancelVotesSub = 8;
// The reason texts, sent in English and shown in the guest's language.
constexpr int kTooEarly = 55;
constexpr int kStillRacing = 56;

// A car still in the race: placed on the grid, not finished, not driving
// the wrong way, and moving.
bool StillRacing(const Car& car) {
    const CarRaceProgress& p = car.progress;
    return p.onGrid && !p.finished && car.wrongWay[0] == 0 && car.speed > p.movingThreshold;
}

int ConnectionsWithPlayers(const RaceRecord& race, const NetSession& s) {
    int count = 0;
    for (int c = 0; c < s.connectionCount; ++c)
        for (int i = 0; i < race.playerCount; ++i)
            if (race.slots[i].info.connection == c) {
                ++count;
                // Stops at the first player found, so a connection with three players counts once.
                break;
            }
    return count;
}

} // namespace

const char* RestartRefusal(const RaceRecord& race, int minSeconds, int afterEndSeconds) {
    // Signed 64-bit, so the time is negative during the countdown instead of wrapping. At step
    // 1300 with a countdown of 3 it is 1000, or 10 seconds, too early for a minimum of 15.
    const int64_t since = int64_t(race.step) - int64_t(race.countdown) * 100;
    if (race.resultCount == 0)
        return since < int64_t(minSeconds) * 100 ? ReasonText(kTooEarly) : nullptr;
    if (since - int64_t(race.results[0].totalTime) < int64_t(afterEndSeconds) * 100)
        return ReasonText(kTooEarly);
    int racing = 0;
    for (int i = 0; i < race.playerCount; ++i)
        if (const Car* car = race.slots[i].car; car && StillRacing(*car)) ++racing;
    // A single car still racing does not hold up a restart; it takes two.
    return racing >= 2 ? ReasonText(kStillRacing) : nullptr;
}

void OnSessionRaceControl(const uint8_t* packet, int length, int connection) {
    NetSession& s = Session;
    const RaceRecord* race = CurrentRace;
    // Decided before the race handles the packet, because the action state must be the one the
    // vote met. Connection 0, the host itself, is not judged, nor is any vote while fewer than two
    // connections have players.
    const bool judge = length >= 4 && packet[1] == kRestartSub && s.isHost && s.online &&
                       !s.replayPlayback && connection > 0 && GameMode == GameLive && CurrentGame &&
                       race && RaceControl.action == ActionNone && IsRaceSession() &&
                       ConnectionsWithPlayers(*race, s) >= 2;
    OnRaceControlPacket(packet, length, connection);
    if (!judge) return;
    const char* why =
        RestartRefusal(*race, HostSettings.restartMinSeconds, HostSettings.restartEndSeconds);
    if (!why) return;
    QueueRaceControl(kCancelVotesSub, 0, 0, true);
    // 4 bytes of head and 64 of text.
    uint8_t text[68];
    PacketWriter out(text);
    out.U8(ImmediateTextMessage);
    out.Zeros(3);
    out.Text(why, 64);
    if (s.link) s.link->SendImmediate(connection, text, int(out.Length()));
}
