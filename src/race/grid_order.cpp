/*
 * Works out the start order of a race as a list of player ids and lets the host queue it for the
 * session. SendGridOrder picks the mode, StartOrderIds writes the ids straight into the packet,
 * and AddMissingPlayerIds completes a list that names only some of the players. A count of zero
 * means that nothing is sent.
 */
#include "race/grid_order.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/packet_types.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

bool Listed(const uint8_t* ids, int count, uint8_t id) {
    return std::memchr(ids, id, size_t(count)) != nullptr;
}

} // namespace

int AddMissingPlayerIds(const RaceRecord& race, uint8_t* ids, int count) {
    const int players = std::min<int>(race.playerCount, MaxRacePlayers);
    for (int i = 0; i < players && count < MaxRacePlayers; ++i) {
        const uint8_t id = race.slots[i].info.id;
        if (!Listed(ids, count, id)) ids[count++] = id;
    }
    return count;
}

int StartOrderIds(const RaceRecord& race, int mode, int& seed, uint8_t ids[32]) {
    const int players = std::min<int>(race.playerCount, MaxRacePlayers);
    if (players < 2) return 0;
    int count = 0;
    switch (mode) {
    case StartRandom:
        // The generator's high byte runs through every value within its
        // period, so each player comes up; the bound only guards the loop.
        for (int draws = 0; draws < 0x10000 && count < players; ++draws) {
            seed = NextSeed(seed);
            // With 5 players and a seed of 0x0D20 the high byte is 13, and 13 % 5 picks slot 3; a
            // repeated pick costs a draw and adds nothing.
            const uint8_t id = race.slots[(seed >> 8) % players].info.id;
            if (!Listed(ids, count, id)) ids[count++] = id;
        }
        return AddMissingPlayerIds(race, ids, count);
    case StartFinish:
    case StartReverse: {
        const int rows = std::min<int>(race.resultCount, MaxRaceResults);
        if (rows == 0) return 0;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < players; ++i) {
                const PlayerInfo& info = race.slots[i].info;
                // The Listed test lets two players of the same name take one row each, the earlier
                // slot first.
                if (strncasecmp(race.results[r].name, info.name, sizeof info.name) == 0 &&
                    !Listed(ids, count, info.id)) {
                    ids[count++] = info.id;
                    break;
                }
            }
        count = AddMissingPlayerIds(race, ids, count);
        // For a grid 1, 2, 3 with result rows for 2 and 1, finish gives 2, 1, 3 and reverse 3, 1,
        // 2, so a player without a row starts first here.
        if (mode == StartReverse) std::reverse(ids, ids + count);
        return count;
    }
    default:
        return 0;
    }
}

void SendGridOrder() {
    const RaceRecord* race = CurrentRace;
    if (!race || !RaceIsHost()) return;
    int mode = std::clamp(Config.raceStart, 0, 3);
    if (RaceControl.qualifyingHeld && race->qualifyingMinutes > 0) mode = StartFinish;
    uint8_t packet[36] = {FrameGridOrder};
    const int count = StartOrderIds(*race, mode, Timing.seed, packet + 4);
    if (count == 0) return;
    packet[1] = uint8_t(count);
    LogPrintf("Race : start order %d for %d players", mode, count);
    QueueRacePacket(packet, sizeof packet, true);
}
