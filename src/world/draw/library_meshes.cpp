// The meshes of the object library's entries, built for drawing.
#include "world/draw/world_draw.h"

#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/revolved_mesh.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>

namespace {

// The scale in 16.16, rounded; a scale beyond the 16.16 range is clamped.
int32_t FixedScale(float scale) {
    double v = std::round(double(scale) * 65536.0);
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

void FreeInstanceMesh(Duplicator& d) {
    if (!d.mesh) return;
    DestroyMeshTree(*d.mesh);
    delete d.mesh;
    d.mesh = nullptr;
}

void BuildInstanceMesh(Duplicator& d) {
    if (!(d.kind == 0 && d.object) && !(d.kind == 1 && d.revolved)) return;
    FreeInstanceMesh(d);
    d.mesh = new MeshObject();
    int32_t scale = FixedScale(d.scale);
    if (d.kind == 0) {
        ObjectMeshOptions options;
        options.xScale = options.yzScale = scale;
        LoadObjectTextures(d.object, false, false, 0, AllLayers);
        BuildObjectMeshes(d.object, d.mesh, options);
        return;
    }
    ModelLodSlot slot;
    slot.farDistance = 64 * 65536;
    slot.divisionCount = uint16_t(std::clamp(d.revolved->divisionCount, 0, 65535));
    slot.useTrackMaterials = 1;
    RevolvedObjectBuildMeshObject(d.revolved, d.mesh, slot, scale);
}

void FreeDuplicatorObjects(TrackWorld* world) {
    if (!world) return;
    for (Duplicator& d : world->duplicators) FreeInstanceMesh(d);
}
