// A full grid of computer drivers races three laps without a display on three
// circuits of the default data folder: 19 cars on the 1.2 km circuit of Kelby
// and on the 3.7 km one of Harnwick, where the field stays close through the
// long corners, and 8 (all its places) on Harnwick's short one. Each race is
// one iteration; a race where a car does not finish is reported as an error.
// The tests race the first circuit only.
#include "airace.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/world.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>

namespace {

bool Ready() {
    static bool ready = [] {
        std::filesystem::path data =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
        if (!platform::ChangeWorkingFolder(data.string())) return false;
        InitCrcTable();
        ResetUiTexts();
        BuildTyreSurfaceTable();
        BuildTyreGripCurves();
        if (LoadCarModels()) return false;
        CarHooks.findBuiltInObject = FindBuiltInObject;
        Config.sprAutoSave = 0; // the races leave no replay in the data folder
        return true;
    }();
    return ready;
}

void FullGridRace(benchmark::State& state, const char* code, int config, int cars) {
    if (!Ready()) {
        state.SkipWithError("no default data folder or car models");
        return;
    }
    AIRaceSettings s;
    for (const TrackSiteRow& row : TrackSites)
        if (std::strcmp(row.code, code) == 0) s.site = row.longName;
    s.code = code;
    s.config = config;
    s.cars = cars;
    s.laps = 3;
    AIRaceFigures f;
    for (auto _ : state) f = RunAIRace(s);
    if (f.finished < f.cars) state.SkipWithError("a car did not finish");
    state.counters["cars"] = f.cars;
    state.counters["finished"] = f.finished;
    state.counters["contacts"] = f.contacts;
    state.counters["race_steps"] = f.endStep;
}

} // namespace

BENCHMARK_CAPTURE(FullGridRace, Kelby1, "IM", 1, 19)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(FullGridRace, Harnwick1, "HY", 1, 19)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(FullGridRace, Harnwick3, "HY", 3, 8)->Unit(benchmark::kSecond)->Iterations(1);
