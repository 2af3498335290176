/*
 * Keeps one heap-allocated 3D object per built-in car model in a file-wide table, which the
 * lookups by code or index read without giving up ownership. Loading fills the slots in order and
 * stops at the first file that fails. A load begins by freeing, so pointers handed out earlier are
 * valid only until the next load or free.
 */
#include "render/model/car_models.h"

#include "core/base/car_table.h"
#include "render/model/object3d.h"

#include <cstdio>
#include <cstring>

namespace {

// Program lifetime: filled by LoadCarModels, emptied by FreeCarModels.
struct CarModelSet {
    Object3D* objects[CarModelCount] = {};
    char failedPath[64] = {};
};
CarModelSet models;

} // namespace

const char* LoadCarModels() {
    FreeCarModels();
    for (int i = 0; i < CarModelCount; ++i) {
        models.objects[i] = NewObject3D();
        snprintf(models.failedPath, sizeof models.failedPath, "data\\veh\\%s.vob",
                 CarModelCodes[i]);
        if (LoadObjectFile(models.objects[i], nullptr, models.failedPath, 1, CarModelCodes[i]) !=
            1) {
            // Freeing resets only the object slots, so the static path still names the failed
            // model when it is returned.
            FreeCarModels();
            return models.failedPath;
        }
    }
    return nullptr;
}

void FreeCarModels() {
    for (int i = 0; i < CarModelCount; ++i) {
        FreeObject3D(models.objects[i]);
        delete models.objects[i];
        models.objects[i] = nullptr;
    }
}

const Object3D* FindBuiltInObject(const char* modelCode) {
    if (!modelCode) return nullptr;
    for (int i = 0; i < CarModelCount; ++i)
        if (models.objects[i] && std::strcmp(CarModelCodes[i], modelCode) == 0)
            return models.objects[i];
    return nullptr;
}

Object3D* CarModelObject(int i) {
    return i >= 0 && i < CarModelCount ? models.objects[i] : nullptr;
}
