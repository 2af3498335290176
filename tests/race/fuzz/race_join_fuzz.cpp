// Feeds join request, new player, pits and car info packets from any of four
// connections into a running game of four players (three with cars), as the
// session hands them over: the race record stays within its bounds whatever
// the players' records and cars hold.
//
// Input: records of one connection byte (0..3), one type byte (join request,
// new player, pits or car info, by value modulo 4) and the packet's bytes
// after its type (67, 67, 3 or 211; missing bytes are 0).

#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_text.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void InstallSession() {
    RaceNet.online = [] { return true; };
    RaceNet.isHost = [] { return true; };
    RaceNet.connectionCount = [] { return 4; };
    RaceNet.connectionName = [](int) { return "Guest"; };
}

RaceRecord* NewRace() {
    RaceRecord* race = InitRace();
    race->lengthCode = 2;
    for (int i = 0; i < 4; ++i) {
        PlayerInfo info{};
        std::memcpy(info.name, "Driver", 7);
        info.name[6] = char('A' + i);
        info.connection = uint8_t(i);
        info.type = i == 0 ? PlayerLocalDriver : PlayerRemoteDriver;
        info.id = uint8_t(i + 1);
        int slot = NewPlayerSlot(*race, info);
        if (slot >= 0 && i < 3) race->slots[slot].car = ConstructCar();
    }
    race->countdown = 1;
    race->step = 500;
    return race;
}

void Check(const RaceRecord& race) {
    if (race.playerCount < 0 || race.playerCount > MaxRacePlayers) std::abort();
    for (int i = 0; i < race.playerCount; ++i) {
        const PlayerInfo& info = race.slots[i].info;
        if (info.type > PlayerRemoteAi || info.name[sizeof info.name - 1] != 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ResetUiTexts();
        InstallSession();
        ready = true;
    }
    ResetRaceControl();
    ResetHostRules();
    GameMode = GameLive;
    RaceControl.kind = SessionRace;
    RaceRecord* race = NewRace();
    auto* game = new GameSession();
    CurrentGame = game;
    static const uint8_t types[4] = {ImmediateJoinRequest, FrameNewPlayer, FramePits, FrameCarInfo};
    static const int sizes[4] = {JoinRequestPacketSize, NewPlayerPacketSize, PitsPacketSize,
                                 int(CarInfoPacketSize)};
    size_t at = 0;
    while (at + 2 <= size && CurrentRace) {
        const int connection = data[at] & 3;
        const int kind = data[at + 1] % 4;
        at += 2;
        uint8_t packet[CarInfoPacketSize] = {types[kind]};
        const size_t take = std::min<size_t>(size_t(sizes[kind] - 1), size - at);
        std::memcpy(packet + 1, data + at, take);
        at += take;
        if (kind == 0) OnJoinRequestPacket(packet, sizes[kind], connection);
        if (kind == 1) OnNewPlayerPacket(packet, sizes[kind], connection);
        if (kind == 2) ApplyPitsPacket(*game, connection);
        if (kind == 3) OnCarInfoPacket(packet, sizes[kind], connection);
        Check(*race);
        race->step += 1;
    }
    CurrentGame = nullptr;
    delete game;
    FreeRace(race);
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    ResetGameState();
    return 0;
}
