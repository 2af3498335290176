// Feeds grid change, grid order, car info reset, horn and flash packets from
// any of four connections into their handlers, and connections leaving, on
// a lobby grid of six players of four connections.
//
// Input: records of one connection byte (0..3), one kind byte (by value
// modulo 6: grid change, grid order, car info reset, horn, flash, a
// connection leaves) and the packet's bytes after its type (3, or 35 for
// the grid order; missing bytes are 0).

#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_text.h"
#include "race/grid_packets.h"
#include "race/race_net.h"
#include "race/race_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int connections = 4;

RaceRecord* NewGrid() {
    RaceRecord* race = InitRace();
    for (int i = 0; i < 6; ++i) {
        RaceEntry& e = race->slots[race->playerCount++];
        e.info.id = uint8_t(i + 1);
        e.info.connection = uint8_t(i % 4);
        e.info.type = uint8_t(i % 4 == 0 ? PlayerLocalDriver : PlayerRemoteAi);
        std::memcpy(e.info.name, "Driver", 7);
        std::memcpy(e.carInfo.carName, "Car", 4);
    }
    return race;
}

void Check(const RaceRecord& race) {
    if (race.playerCount < 0 || race.playerCount > 6) std::abort();
    for (int i = 0; i < race.playerCount; ++i) {
        if (race.slots[i].info.connection >= connections) std::abort();
        for (int j = i + 1; j < race.playerCount; ++j)
            if (race.slots[i].info.id == race.slots[j].info.id) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ResetUiTexts();
        RaceNet.connectionIsAdmin = [](int c) { return c == 1; };
        RaceNet.connectionName = [](int) { return "Guest"; };
        ready = true;
    }
    GameMode = GameNone;
    connections = 4;
    RaceRecord* race = NewGrid();
    size_t at = 0;
    while (at + 2 <= size) {
        const int connection = data[at] % 4;
        const int kind = data[at + 1] % 6;
        at += 2;
        uint8_t packet[36] = {};
        const size_t body = kind == 1 ? 35 : 3;
        const size_t n = std::min(body, size - at);
        std::memcpy(packet + 1, data + at, n);
        at += n;
        switch (kind) {
        case 0:
            packet[0] = FrameGridChange;
            OnGridChangePacket(packet, 4, connection);
            break;
        case 1:
            packet[0] = FrameGridOrder;
            OnGridOrderPacket(packet, 36, connection);
            break;
        case 2:
            packet[0] = FrameCarInfoReset;
            OnCarInfoResetPacket(packet, 4, connection);
            break;
        case 3:
            packet[0] = FrameHorn;
            OnHornPacket(packet, 4, connection);
            break;
        case 4:
            packet[0] = FrameFlash;
            OnFlashPacket(packet, 4, connection);
            break;
        default:
            // The last connection moves into the one that leaves.
            if (connection > 0 && connection < connections) {
                RemoveConnectionEntries(connection, connections - 1);
                connections -= 1;
            }
            break;
        }
        Check(*race);
    }
    FreeRace(race);
    return 0;
}
