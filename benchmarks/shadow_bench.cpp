// The shadow step of a race frame: fitting the projections of 32 slots of
// two car casters each (box corners, or every position of a 600-vertex body),
// the whole atlas pass through the recording device, and the reach of a
// shadow's pass over a track object.
#include "recording_bench.h"
#include "render/device.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/shadow.h"
#include "render/state_cache.h"
#include "render/texture.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A car-sized caster record: box corners, then `positions` body points.
Mesh CarMesh(float x, float y, int positions) {
    Mesh m;
    for (float cz : {0.1f, 1.2f})
        for (float cy : {-2.2f, 2.2f})
            for (float cx : {-0.9f, 0.9f})
                m.boundingPoints.insert(m.boundingPoints.end(), {cx, cy, cz});
    for (int i = 0; i < positions; ++i) {
        float a = float(i) * 0.37f;
        m.boundingPoints.insert(m.boundingPoints.end(), {0.9f * std::cos(a), 2.2f * std::sin(a),
                                                         0.1f + float(i % 11) * 0.1f});
    }
    m.boundingPositionCount = uint32_t(positions);
    MatIdentity(m.matrix);
    m.matrix[12] = x;
    m.matrix[13] = y;
    return m;
}

void FillSlots(Mesh* meshes, bool allPoints) {
    for (int n = 0; n < kMaxShadowSlots; ++n) {
        ShadowSlot& s = ShadowSlots[n];
        s = ShadowSlot{};
        s.sizeClass = uint8_t(n & 1);
        s.allPoints = allPoints;
        s.light[0] = float(n) * 10 + 30;
        s.light[1] = 50;
        s.light[2] = 100;
        s.direction[0] = 0.6f;
        s.direction[1] = 0.8f;
        ShadowAddCaster(s, &meshes[n], 0);
        ShadowAddCaster(s, &meshes[(n + 1) % kMaxShadowSlots], 0);
    }
}

// range(0): 1 fits to every body position.
void BM_ShadowFitProjection(benchmark::State& state) {
    static Mesh meshes[kMaxShadowSlots];
    for (int n = 0; n < kMaxShadowSlots; ++n) meshes[n] = CarMesh(float(n) * 10, 0, 600);
    FillSlots(meshes, state.range(0) != 0);
    for (auto _ : state) {
        for (ShadowSlot& s : ShadowSlots) ShadowFitProjection(s, 32);
        benchmark::DoNotOptimize(ShadowSlots[0].casterProjection[0]);
    }
    state.SetItemsProcessed(state.iterations() * kMaxShadowSlots);
}
BENCHMARK(BM_ShadowFitProjection)->Arg(0)->Arg(1);

void BM_RenderShadowMaps(benchmark::State& state) {
    platform::RecordingDevice* rec = OpenRecordingDevice(state);
    if (!rec) return;
    static Mesh meshes[kMaxShadowSlots];
    for (int n = 0; n < kMaxShadowSlots; ++n) meshes[n] = CarMesh(float(n) * 10, 0, 0);
    FillSlots(meshes, false);
    DevBeginScene();
    for (auto _ : state) {
        for (ShadowSlot& s : ShadowSlots) s.casterCount = 2;
        RenderShadowMaps(kMaxShadowSlots, 32);
        rec->calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * kMaxShadowSlots);
    TexFreeShadowTextures();
    DevRelease();
}
BENCHMARK(BM_RenderShadowMaps);

// The screen rectangle a car's shadow reaches on a track object's box, for
// the three kinds of box a frame meets: one the shadow's texture crosses (the
// faces are cut), one wholly under it and one beside it. A view 20 m above
// the ground looking down, the shadow's texture 4 m square at the origin.
void BM_LightReachRect(benchmark::State& state) {
    const float boxes[3][6] = {
        {-30, -5, -0.5f, 30, 5, 0.5f}, {-1, -1, 0, 1, 1, 0.2f}, {10, 10, 0, 20, 20, 1}};
    float toTexture[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1};
    float toClip[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -0.02f, -1, 0, 0, 0.9f, 20};
    const platform::Viewport viewport{0, 0, 1024, 768, 0, 1};
    const float* box = boxes[state.range(0)];
    for (auto _ : state) {
        platform::Rect r;
        benchmark::DoNotOptimize(LightReachRect(box, toTexture, 1.0f / 64, toClip, viewport, r));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LightReachRect)->Arg(0)->Arg(1)->Arg(2);

} // namespace
