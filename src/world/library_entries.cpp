// The object library's entries: collision hulls for the placed objects that
// get a physics body.

#include "render/model/object3d.h"
#include "render/model/object_hull.h"
#include "render/model/revolved.h"
#include "world/track_world.h"

const char* BuildInstanceHull(const Duplicator& d, PhysicsHull* hull) {
    if (!d.physics) return nullptr;
    if (d.kind == 0 && d.object) return BuildPhysicsHull(d.object, hull, d.scale, AllLayers);
    if (d.kind == 1 && d.revolved) return RevolvedObjectBuildPhysics(d.revolved, hull, d.scale);
    return nullptr;
}
