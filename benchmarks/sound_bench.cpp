// The car sound mixer's cost per 10 ms step: one block of 441 frames made
// from 1, 5, 20 and 32 default cars on the generated Dunmere (the nearest
// five are heard: engine synthesis, wind, skids, mechanical sounds; the rest
// are stepped silent), with the echo lines, effect voices and limiter. The
// cars' engines first run for two seconds at full throttle (out of gear, so
// they rev high), and the field then stays in that state.
#include "platform/audio.h"
#include "sound/car/car_sound.h"
#include "sound/car_mixer.h"
#include "sound/sound.h"

#include "bench_field.h"
#include "bench_world.h"

#include <benchmark/benchmark.h>

namespace {

TrackWorld* LoadedDunmere() {
    static TrackWorld* world = LoadBenchWorld("Dunmere", "UO", 1, true);
    if (world) CurrentWorld = world;
    return world;
}

void BM_CarSoundBlock(benchmark::State& state) {
    TrackWorld* world = LoadedDunmere();
    if (!world) {
        state.SkipWithError("the generated Dunmere cannot be loaded");
        return;
    }
    platform::UseAudioDriver(platform::AudioDriver::Manual);
    InitSound(); // the effect samples of the data folder
    BenchField field(world, int(state.range(0)), 32767);
    for (int step = 0; step < 200; ++step) PhysicsWorldStep(field.set, 2);
    ResetCarSoundStates();
    InitSoundDelayLines();
    ListenerView ear;
    ear.viewedCar = field.cars.empty() ? nullptr : field.cars[0];
    if (ear.viewedCar) ear.position = ear.viewedCar->position;
    ear.position.z += 3 * 65536;
    ear.viewMode = 1; // from above: every car heard from outside
    SetSoundListener(ear);
    int16_t out[2 * MixFrames];
    for (auto _ : state) {
        UpdateCarSounds(out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["cars"] = double(field.cars.size());
    state.counters["sources"] = double(SoundMix.activeCount);
    if (ear.viewedCar) {
        state.counters["rpm"] = double(ear.viewedCar->engine.speed * 60 / 6.2831853f);
    }
    ResetSoundListener();
    CloseSound();
}

BENCHMARK(BM_CarSoundBlock)->Arg(1)->Arg(5)->Arg(20)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
