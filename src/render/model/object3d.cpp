/*
 * Creates, clears and releases 3D object records, and sorts texture names into the kinds that have
 * a material of their own. Releasing empties a record in place, sub-objects included, and leaves
 * its scalar fields as they were, so a record from NewObject3D still needs delete afterwards.
 */
#include "render/model/object3d.h"

#include "render/model/object3d_local.h"

#include <strings.h>

void InitObject3D(Object3D* object) {
    *object = Object3D();
    object->objectClass = ClassStays;
    object->levelCount = 1;
    object->flags = ObjectInitialFlags;
}

void FreeObject3D(Object3D* object) {
    if (!object) return;
    // Drops the saved arrays if this object is the replicated one; otherwise ReplicateRadially
    // would go on refusing every object.
    ForgetRadialReplication(object);
    FreePartTable(object->partTable);
    FreeArray(object->points);
    FreeArray(object->mirrorPoints);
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
    // Zero counts make lookups such as MappingOfPart see no parts; FreePartTable leaves the counts
    // standing.
    table.setCount = table.partsPerSet = 0;
    FreeArray(table.parts);
}

SpecialTexture SpecialTextureOf(const char* name) {
    static const char* const clockNames[] = {"s_clock",    "s_clock_white", "s_clock_formula",
                                             "s_clock_p1", "s_clock_f3",    "s_clock_phs"};
    if (strcasecmp(name, "s_mirr") == 0) return SpecialTexture::Mirror;
    for (const char* c : clockNames)
        if (strcasecmp(name, c) == 0) return SpecialTexture::Clock;
    if (strcasecmp(name, "s_plate") == 0) return SpecialTexture::Plate;
    if (strcasecmp(name, "s_plate_atest") == 0) return SpecialTexture::PlateAlphaTest;
    return SpecialTexture::None;
}
