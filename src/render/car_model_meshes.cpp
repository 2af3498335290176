/*
 * Keeps one mesh tree and one physics hull for each car model that CarModelObject returns, in a
 * single static set indexed like the car table. Building starts by freeing the old set, so it can
 * be repeated without leaking.
 */
#include "render/car_model_meshes.h"

#include "core/base/car_table.h"
#include "core/base/log.h"
#include "render/mesh_object.h"
#include "render/model/car_models.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"

#include <string>

namespace {

// Program lifetime: filled by BuildCarModelMeshes, emptied by FreeCarModelMeshes.
struct CarModelMeshes {
    MeshObject* meshes[CarModelCount] = {};
    PhysicsHull hulls[CarModelCount];
};
CarModelMeshes built;

} // namespace

void BuildCarModelMeshes() {
    FreeCarModelMeshes();
    for (int i = 0; i < CarModelCount; ++i) {
        Object3D* model = CarModelObject(i);
        // A model that isn't loaded leaves its slot with a null mesh and a blank hull.
        if (!model) continue;
        LoadObjectTextures(model, false, false, 0, AllLayers);
        built.meshes[i] = new MeshObject();
        ObjectMeshOptions options;
        options.childMode = 1;
        BuildObjectMeshes(model, built.meshes[i], options);
        const char* report = BuildPhysicsHull(model, &built.hulls[i], 1.0f, AllLayers);
        LogLine((std::string(model->name) + report).c_str());
    }
}

void FreeCarModelMeshes() {
    for (int i = 0; i < CarModelCount; ++i) {
        // DestroyMeshTree takes the root by reference, so the root is tested for null first and
        // deleted separately.
        if (built.meshes[i]) DestroyMeshTree(*built.meshes[i]);
        delete built.meshes[i];
        built.meshes[i] = nullptr;
        built.hulls[i] = PhysicsHull{};
    }
}
