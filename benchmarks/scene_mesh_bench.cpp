// Drawing the visible objects of a scene mesh through the recording device:
// the run search over the marks and the material set-up of each group.

#include "platform/record/recording_device.h"
#include "render/device.h"
#include "render/material.h"
#include "render/mesh.h"

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<platform::GraphicsDevice> MakeRecording() {
    return std::make_unique<platform::RecordingDevice>();
}

// 1024 objects of 16 triangles in 4 material groups; every third object marked.
void BM_DrawSceneMesh(benchmark::State& state) {
    DevSetFactory(&MakeRecording);
    if (DevInit(true, -1, 0) != 0 || DevCreate(nullptr, false, -1) != 0) {
        state.SkipWithError("no recording device");
        return;
    }
    auto* rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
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
    DevBeginScene();
    for (auto _ : state) {
        for (int object = 0; object < 1024; object += 3) MeshSetObjectLights(mesh, object, 0);
        MeshDrawVisible(mesh);
        rec->calls.clear();
    }
    MeshDestroy(mesh);
    DevRelease();
}
BENCHMARK(BM_DrawSceneMesh);

} // namespace
