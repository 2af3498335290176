// The track world's render materials: the textures of its surface materials
// and its sky, environment and reflection materials.
#include "world/draw/world_draw.h"

#include "render/frame.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <strings.h>

namespace {

// The texture detail class of a surface type: the road and the far surfaces
// get the finest.
int DetailClass(int surfaceType) {
    if (surfaceType >= 1 && surfaceType <= 5) return 2;
    if (surfaceType >= 6 && surfaceType <= 11) return 1;
    return 3;
}

} // namespace

void AttachMaterialTexture(TrackMaterial& m) {
    bool sky = strcasecmp(m.texture, "s_sky") == 0, env = strcasecmp(m.texture, "s_env") == 0;
    if (sky || env) {
        m.material =
            sky ? TrackEnvironmentMaterial(CurrentWorld) : TrackReflectionMaterial(CurrentWorld);
    } else if (m.texture[0] && DeviceExists()) {
        m.material = MaterialGet(m.texture, 0, 0, 1, 0, DetailClass(m.surfaceType), nullptr);
        ReportTextureError(m.material, m.texture);
    }
    // Untextured, or a map the world does not have: plain white.
    if (!m.material && (!m.texture[0] || sky || env)) m.material = DefaultMaterial();
}

void ReloadWorldTextures(TrackWorld* world) {
    if (!world) return;
    for (TrackMaterial& m : world->materials.list) LoadMaterialTexture(m);
}

void ReleaseWorldObjectMeshes(TrackWorld* world) {
    if (world) FreeObjectModels(world);
}

Material* TrackSkyMaterial(const TrackWorld* world) {
    return world ? world->skyMaterial : nullptr;
}
Material* TrackEnvironmentMaterial(const TrackWorld* world) {
    return world ? world->environmentMaterial : nullptr;
}
Material* TrackReflectionMaterial(const TrackWorld* world) {
    return world ? world->reflectionMaterial : nullptr;
}
