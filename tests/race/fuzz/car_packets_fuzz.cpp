// Feeds the cars' announcement packets (pit plan, pit stop, pit work, car
// setup, live settings, view, take-over, reset refused, pit time, pit lane)
// and the immediate warning, race progress and reset request packets from any
// of four connections into the race's handlers, as the session hands them
// over: a running online game of four players (three with cars) on no track.
//
// Input: records of one connection byte (0..3), one kind byte (by value
// modulo the kinds) and the packet's bytes after its type (missing bytes are
// 0).

#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/ui_text.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "vehicle/car_state_packet.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Kind {
    uint8_t type;
    int size;
    void (*handler)(const uint8_t*, int, int);
};

const Kind kinds[] = {
    {FramePitPlan, PitPlanPacketSize, OnPitPlanPacket},
    {FramePitStop, 4, OnPitStopPacket},
    {FramePitStopTimes, PitWorkPacketSize, OnPitWorkPacket},
    {FrameCarSetup, CarSetupPacketSize, OnCarSetupPacket},
    {FrameInCarAdjust, InCarAdjustPacketSize, OnInCarAdjustPacket},
    {FrameView, 4, OnViewPacket},
    {FrameTakeOver, 4, OnTakeOverPacket},
    {FrameResetRefused, 4, OnResetRefusedPacket},
    {ImmediateWarning, WarningPacketSize, OnWarningPacket},
    {ImmediateRaceProgress, RaceProgressPacketSize, OnRaceProgressPacket},
    {ImmediateCarResetRequest, CarResetRequestSize, OnCarResetRequestPacket},
    {FramePitTime, 8, OnPitTimePacket},
    {FramePitLane, 4, OnPitLanePacket},
};
constexpr int KindCount = int(sizeof kinds / sizeof kinds[0]);

void InstallSession() {
    RaceNet.online = [] { return true; };
    RaceNet.isHost = [] { return true; };
    RaceNet.connectionCount = [] { return 4; };
    RaceNet.connectionName = [](int) { return "Guest"; };
    RaceNet.connectionId = [](int c) { return c; };
    RaceNet.connectionIndex = [](int id) { return id >= 0 && id < 4 ? id : -1; };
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
        if (slot >= 0 && i < 3) {
            race->slots[slot].car = ConstructCar();
            race->slots[slot].car->driverless = i == 0 ? 0 : 1;
        }
    }
    race->countdown = 1;
    race->step = 500;
    return race;
}

void Check(const RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i) {
        const RaceEntry& e = race.slots[i];
        if (e.info.connection > 3) std::abort();
        for (uint8_t b : e.info.strategy)
            if (b > 100) std::abort();
        if (e.car && e.car->progress.penalty > Penalty45Seconds) std::abort();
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
    HostRules.flags = HostFlagCanReset;
    RaceRecord* race = NewRace();
    auto* game = new GameSession();
    CurrentGame = game;
    game->ownCar = race->slots[0].car;
    size_t at = 0;
    while (at + 2 <= size) {
        int connection = data[at] & 3;
        const Kind& kind = kinds[data[at + 1] % KindCount];
        at += 2;
        uint8_t packet[RaceProgressPacketSize] = {kind.type};
        size_t take = std::min<size_t>(size_t(kind.size - 1), size - at);
        std::memcpy(packet + 1, data + at, take);
        at += take;
        kind.handler(packet, kind.size, connection);
        Check(*race);
    }
    CurrentGame = nullptr;
    delete game;
    FreeRace(race);
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    ResetGameState();
    return 0;
}
