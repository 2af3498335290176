// The meshes of the object library's entries, built for drawing.
#include "world/draw/world_draw.h"

#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/revolved_mesh.h"
#include "render/view.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>

// Builds an object library entry's mesh when it is first drawn and keeps it on the entry until it
// is freed. A draw by index checks the index, fills in a missing mesh, combines the pose with the
// view and draws. Knocked objects take the same route, with their poses supplied by callbacks. The
// entry holds its mesh as a raw pointer, so freeing clears that pointer, which lets a later draw
// build the mesh again.
void FreeInstanceMesh(Duplicator& d) {
    if (!d.mesh) return;
    DestroyMeshTree(*d.mesh);
    delete d.mesh;
    d.mesh = nullptr;
}

void BuildInstanceMesh(Duplicator& d) {
    // An entry without a source for its kind returns before the old mesh is freed, so it keeps
    // what it had.
    if (!(d.kind == 0 && d.object) && !(d.kind == 1 && d.revolved)) return;
    FreeInstanceMesh(d);
    d.mesh = new MeshObject();
    int32_t scale = ToFixed(d.scale);
    if (d.kind == 0) {
        ObjectMeshOptions options;
        options.childMode = 1; // the sub-objects as children, as a rotor turns its first
        options.xScale = options.yzScale = scale;
        LoadObjectTextures(d.object, false, false, 0, AllLayers);
        BuildObjectMeshes(d.object, d.mesh, options);
        return;
    }
    ModelLodSlot slot;
    slot.farDistance = 64 * 65536;
    // The clamp comes before the cast, which alone would wrap 65536 to 0 and -1 to 65535.
    slot.divisionCount = uint16_t(std::clamp(d.revolved->divisionCount, 0, 65535));
    slot.useTrackMaterials = 1;
    RevolvedObjectBuildMeshObject(d.revolved, d.mesh, slot, scale);
}

KnockedObjectSource KnockedObjects;

void DrawDisplacedPlacedObject(PlacedObject& o, const FixedTransform& pose) {
    DrawLibraryEntry(CurrentWorld, o.duplicator, pose);
}

void DrawLibraryEntry(TrackWorld* w, int entry, const FixedTransform& pose) {
    if (!w || entry < 0 || size_t(entry) >= w->duplicators.size()) return;
    Duplicator& d = w->duplicators[size_t(entry)];
    if (!d.mesh) BuildInstanceMesh(d);
    if (!d.mesh) return;
    // The mesh nodes cull and draw in view space.
    FixedTransform inView;
    ComposeTransform(ViewTransform, pose, inView);
    d.mesh->Draw(true, inView);
}

void DrawKnockedObjects(TrackWorld* world) {
    if (!world || !KnockedObjects.count || !KnockedObjects.pose) return;
    const int n = KnockedObjects.count();
    for (int i = 0; i < n; ++i) {
        PlacedObject* o = nullptr;
        FixedTransform pose;
        if (KnockedObjects.pose(i, o, pose) && o) DrawDisplacedPlacedObject(*o, pose);
    }
}

void FreeDuplicatorObjects(TrackWorld* world) {
    if (!world) return;
    for (Duplicator& d : world->duplicators) FreeInstanceMesh(d);
}
