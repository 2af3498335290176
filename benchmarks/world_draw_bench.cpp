// The track view of the generated Dunmere on the OpenGL device (the software
// renderer under a virtual display): one frame is the sky, the world meshes
// and the objects drawn from the first grid place, and the present. Items per
// second (real time) are frames per second. Needs a display; the default data folder
// beside the program.

#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/native_window.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/render_services.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void PlaceOnGrid(const TrackWorld* w, ViewCamera& c) {
    FixedVector p;
    float heading = 0;
    GetStartPosition(w, p, heading, 0);
    auto* g = static_cast<const StartGridObject*>(w->startGrid);
    int32_t ground = VerticalRayHit(p.x, p.y, p.z, true);
    c.position = {p.x, p.y, std::max(ground, p.z) + 78643};
    c.backDirection = {g ? -g->forward[0] : 0, g ? -g->forward[1] : -65536, 3276};
    c.viewWidth = 2 * 65536;
}

void BM_DrawDunmereFromTheGrid(benchmark::State& state) {
    ResetUiTexts();
    std::filesystem::path data =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
    if (!platform::ChangeWorkingFolder(data.string())) {
        state.SkipWithError("no default data folder");
        return;
    }
    platform::NativeWindowDesc desc;
    desc.width = 800;
    desc.height = 600;
    desc.hidden = true;
    desc.resizable = false;
    platform::NativeWindow* window = platform::CreateNativeWindow(desc);
    if (!window) {
        state.SkipWithError("no display");
        return;
    }
    DevSetFactory(platform::CreateGlGraphicsDevice);
    if (DevInit(true, -1, 0) != 0 || DevCreate(window, false, -1) != 0) {
        state.SkipWithError("no OpenGL device");
        platform::DestroyNativeWindow(window);
        return;
    }
    RenderCallbacks.stripMaterial = LoadedStripMaterial;
    RenderCallbacks.splitPattern = LoadedSplitPattern;
    InstallWorldDeviceListener();
    InstallWorldDrawing();
    ViewCamera camera;
    ViewCamera* saved = CurrentCamera;
    CurrentCamera = &camera;
    TrackWorld* w = NewWorld();
    if (OpenTrackWorld(w, "Dunmere", "UO", 1, 1, 1, 0, 0)) {
        while (!LoadTrackWorldStep(w)) {
        }
        PlaceOnGrid(w, camera);
        for (auto _ : state) {
            Frame.begun = false;
            DrawTrackScene(w, true);
            DevEndScene();
            DevPresent();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["meshes"] = w->meshes.count;
    } else {
        state.SkipWithError("Dunmere does not open");
    }
    DeleteWorld(w);
    CurrentCamera = saved;
    DevRelease();
    platform::DestroyNativeWindow(window);
}
BENCHMARK(BM_DrawDunmereFromTheGrid)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
