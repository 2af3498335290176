// Feeds race control, lap, start seed, split and car timing packets from any of four
// connections into the race's handlers, as the session hands them over in
// lock step, with the session logic and the results announcement after
// each: a running game of four players (three with cars) on no track.
//
// Input: records of one connection byte (0..3), one type byte (race control,
// lap, start seed, split or car timing, by value modulo 5) and the packet's
// bytes after its type (3, 11, 11, 7 or 19; missing bytes are 0).

#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_text.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "vehicle/car.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t votes[4];

void InstallSession() {
    RaceNet.online = [] { return true; };
    RaceNet.isHost = [] { return true; };
    RaceNet.connectionCount = [] { return 4; };
    RaceNet.actionVote = [](int c) { return c >= 0 && c < 4 ? votes[c] : uint8_t(0); };
    RaceNet.setActionVote = [](int c, uint8_t v) {
        if (c < 0 || c >= 4) std::abort();
        votes[c] = v;
    };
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
    if (race.resultCount > MaxRaceResults || race.positionCount > race.playerCount) std::abort();
    for (int i = 0; i < race.positionCount; ++i)
        if (race.positions[i] >= race.playerCount) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ResetUiTexts();
        InstallSession();
        ready = true;
    }
    std::memset(votes, 0, sizeof votes);
    ResetRaceControl();
    ResetHostRules();
    GameMode = GameLive;
    RaceControl.kind = SessionRace;
    RaceRecord* race = NewRace();
    auto* game = new GameSession();
    CurrentGame = game;
    static const uint8_t types[5] = {FrameRaceControl, FrameLap, FrameStartSeed, FrameSplit,
                                     FrameCarTiming};
    static const int sizes[5] = {RaceControlPacketSize, LapPacketSize, StartSeedPacketSize,
                                 SplitPacketSize, CarTimingPacketSize};
    size_t at = 0;
    while (at + 2 <= size && CurrentRace) {
        int connection = data[at] & 3;
        int kind = data[at + 1] % 5;
        at += 2;
        uint8_t packet[CarTimingPacketSize] = {types[kind]};
        size_t take = std::min<size_t>(size_t(sizes[kind] - 1), size - at);
        std::memcpy(packet + 1, data + at, take);
        at += take;
        if (kind == 0) OnRaceControlPacket(packet, 4, connection);
        if (kind == 1) OnLapPacket(packet, 12, connection);
        if (kind == 2) OnStartSeedPacket(packet, 12, connection);
        if (kind == 3) OnSplitPacket(packet, SplitPacketSize, connection);
        if (kind == 4) OnCarTimingPacket(packet, CarTimingPacketSize, connection);
        if (GameMode == GameNone) break; // the session ended the game
        RunSessionLogic(*game);
        AnnounceResults(*race);
        SortRacePositions(*race);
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
