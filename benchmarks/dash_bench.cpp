// The dashboard's numbers worked out every frame: the lamp word and the
// scales of the dials of a dashboard (speed, revs, fuel, clock).
#include "presentation/dash_lights.h"
#include "presentation/gauges.h"
#include "vehicle/car.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_CarDashLights(benchmark::State& state) {
    auto car = std::make_unique<Car>();
    car->dashLights = 0xFFF;
    car->flags = CarFlagShiftLight;
    car->engine.revLimit = 800;
    car->engine.speed = 500;
    car->progress.indicators = 3;
    for (auto _ : state) {
        car->progress.blinkPhase = (car->progress.blinkPhase + 10) % 1000;
        benchmark::DoNotOptimize(CarDashLights(*car));
    }
}
BENCHMARK(BM_CarDashLights);

void BM_DashboardScales(benchmark::State& state) {
    InitDashGauges();
    DashGauge gauges[4] = {DashGauges[GaugeSpeed], DashGauges[GaugeRev], DashGauges[GaugeFuel],
                           DashGauges[GaugeClock]};
    gauges[0].style = 1;
    gauges[1].style = 2;
    gauges[1].maximum = 9;
    gauges[1].redIndex = 16;
    gauges[2].style = 6;
    gauges[3].style = 5;
    GaugeMark marks[MaxGaugeMarks];
    for (auto _ : state)
        for (const DashGauge& g : gauges) benchmark::DoNotOptimize(GaugeMarks(g, marks));
}
BENCHMARK(BM_DashboardScales);

} // namespace
