// Drawing a scene mesh through the recording device: the run search over the
// marks and the material set-up of each group, and the light passes of lit
// objects.

#include "platform/record/recording_device.h"
#include "render/device.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/shadow.h"

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<platform::GraphicsDevice> MakeRecording() {
    return std::make_unique<platform::RecordingDevice>();
}

// 1024 objects of 16 triangles in 4 material groups.
Mesh* BuildBenchMesh() {
    Mesh* mesh = MeshCreate("bench");
    MeshInitGroups(mesh, 4, 1024);
    for (int g = 0; g < 4; ++g) {
        MeshSetGroupMaterial(mesh, g, MaterialCreate(nullptr, uint8_t(g & 1), 0, 1, 0, nullptr),
                             14);
    }
    for (int object = 0; object < 1024; ++object) {
        MeshBeginObject(mesh);
        MeshGroup* group = &mesh->groups[size_t(object % 4)];
        for (int t = 0; t < 16; ++t) {
            int a = GroupAddVertex(group, {float(object), float(t), 0});
            int b = GroupAddVertex(group, {float(object), float(t), 1});
            int c = GroupAddVertex(group, {float(object), float(t) + 1, 1});
            GroupAddTriangle(group, a, b, c);
        }
        MeshEndObject(mesh);
    }
    MeshFinish(mesh, false);
    return mesh;
}

platform::RecordingDevice* StartDevice(benchmark::State& state) {
    DevSetFactory(&MakeRecording);
    if (DevInit(true, -1, 0) != 0 || DevCreate(nullptr, false, -1) != 0) {
        state.SkipWithError("no recording device");
        return nullptr;
    }
    DevBeginScene();
    return static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
}

// Every third object marked visible.
void BM_DrawSceneMesh(benchmark::State& state) {
    platform::RecordingDevice* rec = StartDevice(state);
    if (!rec) return;
    Mesh* mesh = BuildBenchMesh();
    for (auto _ : state) {
        for (int object = 0; object < 1024; object += 3) MeshSetObjectLights(mesh, object, 0);
        MeshDrawVisible(mesh);
        rec->calls.clear();
    }
    MeshDestroy(mesh);
    DevRelease();
}
BENCHMARK(BM_DrawSceneMesh);

// Every 32nd object lit by three of four shadow slots (two main), the others
// around it visible: a frame near a few cars.
void BM_DrawSceneMeshLightPasses(benchmark::State& state) {
    platform::RecordingDevice* rec = StartDevice(state);
    if (!rec) return;
    Mesh* mesh = BuildBenchMesh();
    ShadowFrameSlotCount = 4;
    for (auto _ : state) {
        for (int object = 0; object < 1024; ++object)
            MeshSetObjectLights(mesh, object, object % 32 == 0 ? 0xBu : 0u);
        MeshDrawLightPasses(mesh, 2);
        MeshDrawVisible(mesh);
        rec->calls.clear();
    }
    ShadowFrameSlotCount = 0;
    MeshDestroy(mesh);
    DevRelease();
}
BENCHMARK(BM_DrawSceneMeshLightPasses);

} // namespace
