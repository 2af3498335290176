// The world services that the program core calls.
#include "world/track_world.h"

#include "world/world_drawing.h"

#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

TrackWorld* CurrentWorld = nullptr;
WorldDrawingServices WorldDrawing;

// Stage 16, mesh generation, does not count as loading, while IsWorldLoaderWorking includes it.
int IsWorldLoading(const TrackWorld* world) {
    return world && world->stage >= 1 && world->stage <= 15 ? 1 : 0;
}

int IsWorldLoaderWorking(const TrackWorld* world) {
    return world && world->stage != 0 ? 1 : 0;
}

void StartWorldPreload() {
    TrackWorld* w = CurrentWorld;
    if (!w || w->stage != 0) return;
    SetLoaderLabel(w, UiTexts[TX_3a_prgprelo]);
    w->stage = 16;
}

// Only arranges the work: LoadTrackWorldStep must be called afterwards to run stage 16.
// StagePathAdjustment uses this to go from loading to mesh generation.
void RebuildWorldMeshes(TrackWorld* world, int flag) {
    world->rebuildLightMap = flag;
    world->meshes.state = 1;
    SetLoaderLabel(world, UiTexts[TX_3a_prgrebld]);
    world->stage = 16;
    if (WorldDrawing.forgetMergedMeshes) WorldDrawing.forgetMergedMeshes(world);
}

void FixAdvertTexture(char*) {}
