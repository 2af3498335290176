// The world services that the program core and the render engine call.
#include "world/track_world.h"

#include "world/world_draw.h"

#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

TrackWorld* CurrentWorld = nullptr;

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

void RebuildWorldMeshes(TrackWorld* world, int flag) {
    world->rebuildLightMap = flag;
    world->meshes.state = 1;
    SetLoaderLabel(world, UiTexts[TX_3a_prgrebld]);
    world->stage = 16;
    ForgetMergedMeshes(world);
}

void ReleaseWorldObjectMeshes(TrackWorld* world) {
    if (world) FreeObjectModels(world);
}
void ReloadWorldTextures(TrackWorld* world) {
    if (!world) return;
    for (TrackMaterial& m : world->materials.list) LoadMaterialTexture(m);
}
void FixAdvertTexture(char*) {}
void InitPointField() {}

Material* TrackSkyMaterial(const TrackWorld* world) {
    return world ? world->skyMaterial : nullptr;
}
Material* TrackEnvironmentMaterial(const TrackWorld* world) {
    return world ? world->environmentMaterial : nullptr;
}
Material* TrackReflectionMaterial(const TrackWorld* world) {
    return world ? world->reflectionMaterial : nullptr;
}
