// Drawing the 20 default cars standing on a grid in front of the camera into
// the recording device: the level choice, the lamps, the body's parts and the
// four loaded wheels of every car, without a graphics driver. Items are cars drawn.
// Needs the default data folder beside the program.

#include "recording_bench.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "presentation/car_draw.h"
#include "render/model/car_models.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

constexpr int32_t kOne = 65536;

void BM_DrawTwentyCars(benchmark::State& state) {
    platform::RecordingDevice* rec = OpenRecordingDevice(state);
    if (!rec) return;
    ResetUiTexts();
    InitTrigTables();
    std::filesystem::path data =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
    CarHooks.findBuiltInObject = FindBuiltInObject;
    CarHooks.freeGraphics = FreeCarGraphics;
    if (!platform::ChangeWorkingFolder(data.string()) || LoadCarModels()) {
        state.SkipWithError("no default data folder");
        return;
    }
    // Two columns of ten, 8 m apart, ahead of the camera and facing it.
    std::vector<Car*> cars;
    std::vector<CarViewState> views;
    for (int i = 0; i < CarCount; ++i) {
        Car* car = CreateCarFromFile(CarNameTable[i].code);
        if (!car) continue;
        CarViewState v;
        v.position = {(i % 2 ? 3 : -3) * kOne, (10 + 8 * (i / 2)) * kOne, 0};
        v.orientation = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
        // Standing on level ground: every tyre carries a share of the car.
        for (CarWheel& w : car->wheelStates) {
            w.contactFlags[0] = 1;
            w.load = 3000;
            w.pressure = 200000;
            w.tyreContact.plane.currentPoint = {0, 0, 0};
            w.tyreContact.plane.currentNormal = {0, 0, 1};
        }
        cars.push_back(car);
        views.push_back(v);
    }
    ViewCamera camera;
    InitViewCamera(&camera, {0, 0, 2 * kOne}, {0, -kOne, kOne / 8}, 2 * kOne, {kOne, -kOne, kOne});
    camera.ambient[0] = camera.ambient[1] = camera.ambient[2] = 100;
    camera.sky[0] = camera.sky[1] = camera.sky[2] = 160;
    UpdateCameraLighting();
    BuildViewMatrix();
    SetupCameraView(0, 0, 1024, 768, 0, 0, 2.0f, 1.0f);
    for (auto _ : state) {
        for (size_t i = 0; i < cars.size(); ++i) DrawCar(*cars[i], views[i], CarDrawExternal, 1);
        for (Car* car : cars) TakeCarVisibility(*car);
        rec->calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cars.size()));
    for (Car* car : cars) DestroyCar(car);
    FreeCarModels();
}
BENCHMARK(BM_DrawTwentyCars)->Unit(benchmark::kMicrosecond);

} // namespace
