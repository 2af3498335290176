/*
 * Loads the built-in car models from their files into a static set and, on request, builds a mesh
 * tree and a hull for each. Loading is all or nothing: one bad file empties the whole set. Lookups
 * by code hand out pointers into the set, which stay valid until the next load or free.
 */
#include "render/car_models.h"

#include "core/base/car_table.h"
#include "core/base/log.h"
#include "render/mesh_object.h"
#include "render/object3d.h"
#include "render/object_mesh.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Program lifetime: filled by LoadCarModels, emptied by FreeCarModels.
struct CarModelSet {
    Object3D* objects[CarModelCount] = {};
    MeshObject* meshes[CarModelCount] = {};
    PhysicsHull hulls[CarModelCount];
    char failedPath[64] = {};
};
CarModelSet models;

// The model's mesh tree (textures only with a device) and its hull.
void BuildCarModelMesh(int i) {
    // Overwrites the slot's mesh pointer, so the slot must be empty and its object already loaded.
    Object3D* model = models.objects[i];
    LoadObjectTextures(model, false, false, 0, AllLayers);
    models.meshes[i] = new MeshObject();
    ObjectMeshOptions options;
    options.childMode = 1;
    BuildObjectMeshes(model, models.meshes[i], options);
    const char* report = BuildPhysicsHull(model, &models.hulls[i], 1.0f, AllLayers);
    LogLine((std::string(model->name) + report).c_str());
}

} // namespace

const char* LoadCarModels(bool meshes) {
    FreeCarModels();
    for (int i = 0; i < CarModelCount; ++i) {
        models.objects[i] = NewObject3D();
        // Written before every load, so on failure it already names the file at fault.
        snprintf(models.failedPath, sizeof models.failedPath, "data\\veh\\%s.vob",
                 CarModelCodes[i]);
        if (LoadObjectFile(models.objects[i], nullptr, models.failedPath, 1, CarModelCodes[i]) !=
            1) {
            FreeCarModels();
            // FreeCarModels leaves failedPath alone, so the returned text lasts until the next
            // load.
            return models.failedPath;
        }
        if (meshes) BuildCarModelMesh(i);
    }
    return nullptr;
}

void FreeCarModels() {
    for (int i = 0; i < CarModelCount; ++i) {
        if (models.meshes[i]) DestroyMeshTree(*models.meshes[i]);
        delete models.meshes[i];
        models.meshes[i] = nullptr;
        models.hulls[i] = PhysicsHull{};
        FreeObject3D(models.objects[i]);
        delete models.objects[i];
        models.objects[i] = nullptr;
    }
}

const Object3D* FindBuiltInObject(const char* modelCode) {
    if (!modelCode) return nullptr;
    // The match is exact and case-sensitive; empty slots are passed over.
    for (int i = 0; i < CarModelCount; ++i)
        if (models.objects[i] && std::strcmp(CarModelCodes[i], modelCode) == 0)
            return models.objects[i];
    return nullptr;
}
