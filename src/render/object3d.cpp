/*
 * Sets up 3D objects and frees the arrays they own. FreeObject3D calls itself on the sub-objects
 * before it releases the array holding them, and leaves the object's own memory alone, so one made
 * by NewObject3D must still be deleted by its owner.
 */
#include "render/object3d.h"

#include "render/object3d_local.h"

void InitObject3D(Object3D* object) {
    *object = Object3D();
    object->objectClass = ClassStays;
    object->levelCount = 1;
    object->flags = ObjectInitialFlags;
}

void FreeObject3D(Object3D* object) {
    if (!object) return;
    ForgetRadialReplication(object);
    FreePartTable(object->partTable);
    FreeArray(object->points);
    FreeArray(object->triangles);
    for (Object3D& sub : object->subObjects) FreeObject3D(&sub);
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
