// Reads single-player replays and race grid files from any bytes, the way
// the program reads them: the replay's head, its players into a race record
// (unknown cars refused), then its packets step by step against bare cars
// until it ends; a grid file into a race record over an empty world.
//
// Input: one byte choosing the reader (even: replay, odd: grid), then the
// file's bytes.

#include "core/base/ui_text.h"
#include "race/race_grid.h"
#include "race/race_record.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(const RaceRecord& race) {
    if (race.playerCount < 0 || race.playerCount > MaxRacePlayers) std::abort();
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].info.type > 3) std::abort();
}

void PlayReplay(const uint8_t* data, size_t size) {
    if (OpenSprImage(std::vector<uint8_t>(data, data + size)) != 0) return;
    RaceRecord& race = *InitRace();
    if (LoadSprPlayers(race, MaxRacePlayers) == 0) {
        Check(race);
        for (int i = 0; i < race.playerCount; ++i) race.slots[i].car = ConstructCar();
        for (uint32_t step = 0; step < 4096; ++step) {
            if (PlaySprPackets(race, step)) break;
            race.step = step + 1;
        }
    }
    FreeRace(&race);
    CloseSprFile();
}

void LoadGrid(const uint8_t* data, size_t size) {
    static TrackWorld* world = NewWorld();
    CurrentWorld = world;
    RaceRecord& race = *InitRace();
    LoadRaceGridImage(race, data, size, true);
    Check(race);
    FreeRace(&race);
    CurrentWorld = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        ResetUiTexts();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    if (data[0] & 1)
        LoadGrid(data + 1, size - 1);
    else
        PlayReplay(data + 1, size - 1);
    return 0;
}
