// The world services that the program core and the render engine call.
#include "world/track_world.h"

#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

TrackWorld* CurrentWorld = nullptr;

int IsWorldLoading(const TrackWorld* world) {
    return world && world->stage >= 1 && world->stage <= 15 ? 1 : 0;
}

void StartWorldPreload() {
    TrackWorld* w = CurrentWorld;
    if (!w || w->stage != 0) return;
    SetLoaderLabel(w, UiTexts[TX_3a_prgprelo]);
    w->stage = 16;
}

void RebuildWorldMeshes(TrackWorld* world, int flag) {
    world->rebuildLightMap = flag;
    SetLoaderLabel(world, UiTexts[TX_3a_prgrebld]);
    world->stage = 16;
}

// The world is not drawn yet: there are no meshes or textures to build,
// release or light.
void ReleaseWorldObjectMeshes(TrackWorld*) {}
void ReloadWorldTextures(TrackWorld*) {}
void FixAdvertTexture(char*) {}
void ForgetSkyMeshes() {}
void InitPointField() {}

Material* TrackSkyMaterial(const TrackWorld*) {
    return nullptr;
}
Material* TrackEnvironmentMaterial(const TrackWorld*) {
    return nullptr;
}
Material* TrackReflectionMaterial(const TrackWorld*) {
    return nullptr;
}
