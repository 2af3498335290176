// One 10 ms race step of the game session with the player's car lapping the
// generated skid pad of Pellard: the start lights and the wind, the world
// step with the car's twenty sub-steps, its progress along the path and the
// timing lines, the cameras' view of it and the race order every 128 steps.
#include "bench_world.h"
#include "core/base/car_table.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race.h"
#include "race/race_record.h"
#include "race/spr_replay.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TrackWorld* LoadedSkidPad() {
    static TrackWorld* world = LoadBenchWorld("Pellard", "IJ", 2, true);
    if (world) CurrentWorld = world;
    return world;
}

// Part throttle in first gear, the steering holding the car on the pad.
void Lapping(PlayerInputState&, Car& car, int) {
    static float previous = 0;
    float lateral = car.progress.lateralOffset;
    float steer = 2200.0f - 100.0f * lateral - 300.0f * (lateral - previous) * 100.0f;
    previous = lateral;
    car.controls[CarWordSteer] = uint16_t(std::clamp(
        CarWordSteerCentre + int(steer), CarWordSteerCentre - 12000, CarWordSteerCentre + 12000));
    car.controls[CarWordThrottle] = 20000;
    car.controls[CarWordShiftUp] = CurrentRace->step >= 100 && CurrentRace->step < 110 ? 1 : 0;
    car.controls[CarWordShifter] = CarWordNoShifterGear;
}

void BM_RaceStep(benchmark::State& state) {
    if (!LoadedSkidPad()) {
        state.SkipWithError("no default data folder");
        return;
    }
    RaceRecord& race = *InitRace();
    SetRaceLength(race, 100);
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    info.id = 1;
    NewPlayerSlot(race, info);
    ApplyCarChoice(race.slots[0].carInfo, CarNameTable[0].fullName);
    RaceControl.kind = SessionRace;
    UpdatePlayerControlsHook = Lapping;
    GameSession* game = StartGame(nullptr, 0, 0);
    if (!game) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state) GameStep(*game, 2, 1);
    state.counters["laps"] = race.slots[0].car->progress.lapsDone;
    EndGame();
    GameFrame(*game);
    FreeRace(&race);
    UpdatePlayerControlsHook = nullptr;
}
BENCHMARK(BM_RaceStep)->Iterations(20000);

// One race step of a single-player replay: the step's packets read from the
// file image (changed control words, the sync check every 256 steps) and
// the same simulation as the live race. The replay is a 21000-step drive
// recorded first.
void BM_ReplayStep(benchmark::State& state) {
    if (!LoadedSkidPad()) {
        state.SkipWithError("no default data folder");
        return;
    }
    RaceRecord* race = InitRace();
    SetRaceLength(*race, 100);
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    info.id = 1;
    NewPlayerSlot(*race, info);
    ApplyCarChoice(race->slots[0].carInfo, CarNameTable[0].fullName);
    RaceControl.kind = SessionRace;
    UpdatePlayerControlsHook = Lapping;
    GameSession* game = StartGame(nullptr, 0, 0);
    for (int i = 0; game && i < 21000; ++i) GameStep(*game, 2, 1);
    // The replay is written where the race ends: a folder of its own.
    std::string previous = std::filesystem::current_path().string();
    std::string folder = std::filesystem::temp_directory_path() / "tvn_replay_bench_XXXXXX";
    bool moved = mkdtemp(folder.data()) && platform::ChangeWorkingFolder(folder) &&
                 platform::MakeDirectory("data");
    EndGame();
    if (game) GameFrame(*game);
    FreeRace(race);
    UpdatePlayerControlsHook = nullptr;
    std::vector<uint8_t> image;
    bool recorded = moved && platform::ReadWholeFile("data/spr/temp_spr.spr", image);
    platform::ChangeWorkingFolder(previous);
    if (moved) std::filesystem::remove_all(folder);
    if (!recorded || OpenSprImage(std::move(image)) != 0) {
        state.SkipWithError("no replay recorded");
        return;
    }
    race = InitRace();
    GameMode = GameReplay;
    game = LoadSprPlayers(*race, StartPositionCount(CurrentWorld)) == 0 ? StartGame(nullptr, 2, 0)
                                                                        : nullptr;
    if (!game || !race->slots[0].car) {
        state.SkipWithError("the replay does not play");
        return;
    }
    for (auto _ : state) GameStep(*game, 2, 1);
    state.counters["laps"] = race->slots[0].car->progress.lapsDone;
    state.counters["ended"] = game->replayEnded;
    EndGame();
    GameFrame(*game);
    CloseSprFile();
}
BENCHMARK(BM_ReplayStep)->Iterations(20000);

} // namespace

namespace {

// A race of computer drivers on the generated long circuit of Harnwick
// without graphics: every race step with all the drivers deciding and their
// cars stepping. Reports simulated seconds per CPU second (on one core) as
// "realtime" and the CPU time per car and 10 ms step as "car_step";
// the grid may hold fewer cars than asked ("cars").
TrackWorld* LoadedCircuit() {
    static TrackWorld* world = LoadBenchWorld("Harnwick", "HY", 1, true);
    if (world) CurrentWorld = world;
    return world;
}

void BM_ComputerDriversRace(benchmark::State& state) {
    if (!LoadedCircuit()) {
        state.SkipWithError("no default data folder");
        return;
    }
    RaceRecord& race = *InitRace();
    SetRaceLength(race, 100);
    race.wind = 0;
    race.aiSkill = 4;
    int cars = std::min(int(state.range(0)), StartPositionCount(CurrentWorld));
    for (int i = 0; i < cars; ++i) {
        PlayerInfo info{};
        info.type = PlayerLocalAi;
        info.id = uint8_t(i + 1);
        info.controlFlags = 0x200;
        NewPlayerSlot(race, info);
        ApplyCarChoice(race.slots[i].carInfo, "Karvel Pica");
    }
    RaceControl.kind = SessionRace;
    GameSession* game = StartGame(nullptr, 0, 0);
    if (!game) {
        state.SkipWithError("no game");
        return;
    }
    // Past the start lights, with the field on its way.
    while (race.step < uint32_t(race.countdown) * 100 + 500) GameStep(*game, 1, 0);
    for (auto _ : state) GameStep(*game, 1, 0);
    state.counters["cars"] = cars;
    state.counters["realtime"] =
        benchmark::Counter(0.01 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["car_step"] =
        benchmark::Counter(double(cars) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndGame();
    GameFrame(*game);
    FreeRace(&race);
}
BENCHMARK(BM_ComputerDriversRace)->Arg(1)->Arg(10)->Arg(20)->Arg(32)->Iterations(3000);

} // namespace
