/*
 * Queues and applies the small packets that change the start grid, reset a car's setup or pass on
 * horn and flash. The queue functions change nothing themselves; the grid changes when a handler
 * gets the packet. Handlers work on CurrentRace, do nothing without it, and check the length
 * before they use what they read. RemoveConnectionEntries needs no packet and cleans up after a
 * connection that has gone.
 */
#include "race/grid_packets.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/master_reports.h"
#include "race/outside_reports.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Without the hook only connection 0 counts as an admin.
bool Admin(int connection) {
    return connection == 0 || (RaceNet.connectionIsAdmin && RaceNet.connectionIsAdmin(connection));
}

const char* ConnectionName(int connection) {
    return RaceNet.connectionName ? RaceNet.connectionName(connection) : "";
}

// On false the ring had no room for 4 more bytes and nothing was queued.
bool QueueFour(uint8_t type, uint8_t a, uint8_t b, uint8_t c) {
    if (RaceNet.sendRingNearlyFull && RaceNet.sendRingNearlyFull(4)) return false;
    const uint8_t packet[4] = {type, a, b, c};
    QueueRacePacket(packet, 4, true);
    return true;
}

// The driven car of a connection's human player, or null.
Car* DrivenCarOf(int connection) {
    RaceRecord* race = CurrentRace;
    if (!race || !CurrentGame) return nullptr;
    for (int i = 0; i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        if (e.info.connection == connection && e.car &&
            (e.info.type == PlayerLocalDriver || e.info.type == PlayerRemoteDriver))
            return e.car;
    }
    return nullptr;
}

// A player's leaving the grid: named by the remover when it is not the
// player's own connection.
void RemoveFromGrid(RaceRecord& race, int slot, int sender) {
    RaceEntry& e = race.slots[slot];
    char name[25];
    BoundedCopy(name, e.info.name, sizeof name);
    if (sender != e.info.connection) {
        char who[33];
        BoundedCopy(who, ConnectionName(sender), sizeof who);
        UiMessageF(ColourInfo, UiTexts[TX_3h_xremovex], NameForMessage(who), name);
    }
    LogPrintf("Race : %s leaves the grid", name);
    // The report takes the entry, so it has to come before RemovePlayer takes that entry off the
    // grid.
    ReportGridRemovalToMaster(e);
    RemovePlayer(race, slot);
}

} // namespace

bool QueueGridRemove(uint8_t playerId) {
    return QueueFour(FrameGridChange, GridRemove, playerId, 0);
}

bool QueueGridClear() {
    return QueueFour(FrameGridChange, GridClear, 0, 0);
}

bool OnGridChangePacket(const uint8_t* packet, int length, int connection) {
    // A negative length becomes 0 here; cast to size_t as it stands, it would turn into a huge
    // one.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const uint8_t kind = in.U8(), id = in.U8(), second = in.U8();
    RaceRecord* race = CurrentRace;
    // One test covers the three reads above, before their values are used. A change that arrives
    // outside the lobby is dropped.
    if (in.Overflowed() || !race || GameMode != GameNone) return false;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    switch (kind) {
    case GridRemove: {
        const int slot = PlayerIndexById(*race, id);
        // Another connection's player goes only by an admin's hand.
        if (slot < 0 || (race->slots[slot].info.connection != connection && !Admin(connection)))
            return false;
        RemoveFromGrid(*race, slot, connection);
        return true;
    }
    case GridSwap: {
        const int a = PlayerIndexById(*race, id), b = PlayerIndexById(*race, second);
        if (!Admin(connection) || a < 0 || b < 0 || a == b) return false;
        // The players trade places; what the slot holds for the place stays.
        std::swap(race->slots[a].info, race->slots[b].info);
        return true;
    }
    case GridClear:
        if (!Admin(connection)) return false;
        while (race->playerCount > 0) RemovePlayer(*race, race->playerCount - 1);
        LogPrintf("Race : the grid was cleared");
        ReportOutside(OutsideEvent::PlayersCleared);
        ReportGridClearToMaster();
        return true;
    default:
        return false;
    }
}

void OnGridOrderPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const int count = std::min<int>(in.U8(), 32);
    in.Skip(2);
    uint8_t ids[32];
    // All 32 id bytes are read whatever the count says, so a packet cut short is refused as a
    // whole.
    in.Bytes(ids, 32);
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race) return;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    int next = 0;
    // Slots below next already hold their final players. Grid 1, 2, 3, 4 with ids 3, 1: id 3 swaps
    // into slot 0 and gives 3, 2, 1, 4, then id 1 swaps into slot 1 and gives 3, 1, 2, 4. Players
    // the packet does not list end up behind the listed ones.
    for (int i = 0; i < count && next < race->playerCount; ++i) {
        const int slot = PlayerIndexById(*race, ids[i]);
        if (slot < next) continue; // unknown, or already placed
        SwapRaceEntries(*race, slot, next);
        ++next;
    }
    char order[4 * MaxRacePlayers + 1] = {}; // " 255" a player
    for (int i = 0, at = 0; i < race->playerCount; ++i)
        at += std::snprintf(order + at, sizeof order - size_t(at), " %u", race->slots[i].info.id);
    LogPrintf("Race : grid order%s", order);
    // The world steps the cars in slot order, and a car leaving clears its
    // slot's place there.
    if (CurrentGame) RebuildSceneCars(*CurrentGame);
}

void OnCarInfoResetPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const uint8_t id = in.U8();
    RaceRecord* race = CurrentRace;
    int slot = -1;
    RaceEntry* e = race && !in.Overflowed() ? FindPlayerById(*race, id, &slot) : nullptr;
    if (!e) return;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    // The car and its skin stay; the setup and the rest are chosen again.
    uint8_t skin[16];
    std::memcpy(skin, e->carInfo.colour, sizeof skin);
    ClearCarInfo(*e);
    std::memcpy(e->carInfo.colour, skin, sizeof skin);
    // A local AI entry has its choice sent again at once, but only in the lobby.
    if (e->info.type == PlayerLocalAi && GameMode == GameNone) SendOwnCarChoice(*race, slot);
}

void OnHornPacket(const uint8_t* packet, int length, int connection) {
    // The own connection's packet must not write over the controls of the car driven here.
    if (length < 2 || connection == RaceOwnConnection()) return;
    if (Car* car = DrivenCarOf(connection))
        car->controls[CarWordHorn] = std::min<uint16_t>(packet[1], 5);
}

void OnFlashPacket(const uint8_t* packet, int length, int connection) {
    if (length < 2 || connection == RaceOwnConnection()) return;
    if (Car* car = DrivenCarOf(connection))
        car->controls[CarWordFlash] = std::min<uint16_t>(packet[1], 1);
}

// If connection 2 leaves and 5 takes its index, the entries of 2 are removed first and those of 5
// are renumbered to 2 afterwards. The other way round, the removal would take the players of 5 as
// well.
void RemoveConnectionEntries(int connection, int moved) {
    RaceRecord* race = CurrentRace;
    if (!race || connection <= 0) return;
    bool removed = false;
    // Counting down means that entries which close up after a removal have been looked at already.
    for (int i = race->playerCount - 1; i >= 0; --i) {
        if (race->slots[i].info.connection != connection) continue;
        char name[25];
        BoundedCopy(name, race->slots[i].info.name, sizeof name);
        LogPrintf("Race : %s leaves with its connection", name);
        // The car goes first, while slot i still belongs to its player.
        if (CurrentGame && race->slots[i].car) RemovePlayerCar(*CurrentGame, i);
        RemovePlayer(*race, i);
        removed = true;
    }
    for (int i = 0; i < race->playerCount; ++i)
        if (race->slots[i].info.connection == moved)
            race->slots[i].info.connection = uint8_t(connection);
    if (removed && CurrentGame) RebuildSceneCars(*CurrentGame);
}
