// libFuzzer target for the mesh builders over read data: byte 0 chooses a 3D
// object stream (tagged header, then the record) (built into a mesh tree and a physics hull, every
// material given an engine material) or a revolved object record (its hull); the rest is the
// record.

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/object3d.h"
#include "render/object_mesh.h"
#include "render/revolved.h"

#include <cstddef>
#include <cstdint>

namespace {

Material engineMaterial;

void GiveMaterials(Object3D* object) {
    for (Object3DMaterial& m : object->materials) m.material = &engineMaterial;
    for (Object3D& sub : object->subObjects) GiveMaterials(&sub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (InitTrigTables(), InitIdentityTransform(), true);
    (void)ready;
    if (size < 1) return 0;
    TaggedStream s;
    if (data[0] & 1) {
        OpenBlockMemory(s, data + 1, size - 1);
        RevolvedObject revolved;
        if (RevolvedObjectRead(&revolved, s, 1) >= 0) {
            PhysicsHull hull;
            RevolvedObjectBuildPhysics(&revolved, &hull, 1.5f);
        }
        return 0;
    }
    int version = 0;
    if (!OpenTaggedMemory(s, data + 1, size - 1, version) || version > Object3DVersion) return 0;
    Object3D object;
    InitObject3D(&object);
    if (ReadObject3D(&object, s, version, 1, 1, 1, nullptr) == 1) {
        GiveMaterials(&object);
        MeshObject node;
        ObjectMeshOptions options;
        options.childMode = 1;
        BuildObjectMeshes(&object, &node, options);
        DestroyMeshTree(node);
        PhysicsHull hull;
        BuildPhysicsHull(&object, &hull, 1.0f, AllLayers);
    }
    FreeObject3D(&object);
    return 0;
}
