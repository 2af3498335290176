// Drawing a lit mesh object through the view camera into the recording
// device: the view test, the fixed-point transform and lighting of every
// vertex and the batch pushes, without a graphics driver.

#include "recording_bench.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/mesh_object.h"
#include "render/view.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kOne = 65536;

// A grid of side x side quads, 2 cm apart, facing the camera.
void FillGrid(MeshObject& node, int side, const SurfaceColour* colour) {
    for (int z = 0; z <= side; ++z) {
        for (int x = 0; x <= side; ++x) {
            MeshVertex v;
            v.position = {(x - side / 2) * 1311, 0, (z - side / 2) * 1311};
            v.normal = {0, -kOne, 0};
            v.colour = colour;
            node.vertices.push_back(v);
        }
    }
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            uint16_t a = uint16_t(z * (side + 1) + x), b = uint16_t(a + 1);
            uint16_t c = uint16_t(a + side + 1), d = uint16_t(c + 1);
            node.triangles.push_back({{a, c, d}});
            node.triangles.push_back({{a, d, b}});
        }
    }
    node.groups = {{0, nullptr, int32_t(node.vertices.size()), int32_t(node.triangles.size())}};
    node.local.t = {0, 5 * kOne, 0};
    node.UpdateRadius();
}

void BM_DrawLitMeshObject(benchmark::State& state) {
    platform::RecordingDevice* rec = OpenRecordingDevice(state);
    if (!rec) return;
    InitTrigTables();
    ViewCamera camera;
    InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {kOne, -kOne, kOne});
    camera.ambient[0] = camera.ambient[1] = camera.ambient[2] = 100;
    camera.sky[0] = camera.sky[1] = camera.sky[2] = 160;
    UpdateCameraLighting();
    BuildViewMatrix();
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);

    const SurfaceColour colour{200, 120, 60, 0};
    MeshObject node;
    FillGrid(node, int(state.range(0)), &colour);
    for (auto _ : state) {
        benchmark::DoNotOptimize(node.Draw(false, ViewTransform));
        rec->calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(node.vertices.size()));
    state.counters["triangles"] = double(node.triangles.size());
    CurrentCamera = &TheViewCamera;
    DevRelease();
}
BENCHMARK(BM_DrawLitMeshObject)->Arg(16)->Arg(64);

} // namespace
