#include "render/object3d.h"

void InitObject3D(Object3D* object) {
    *object = Object3D();
    object->objectClass = ClassStays;
    object->levelCount = 1;
    object->flags = ObjectInitialFlags;
}

void FreeObject3D(Object3D* object) {
    if (!object) return;
    FreePartTable(object->partTable);
    FreeArray(object->points);
    FreeArray(object->triangles);
    FreeArray(object->subObjects);
    FreeArray(object->textures);
    FreeArray(object->materials);
    FreeArray(object->mappings);
}

Object3D* NewObject3D() {
    Object3D* object = new Object3D;
    InitObject3D(object);
    return object;
}

void FreePartTable(Object3DPartTable& table) {
    FreeArray(table.parts);
}

void ClearCountedArray(Object3DPartTable& table) {
    table.setCount = table.partsPerSet = 0;
    FreeArray(table.parts);
}
