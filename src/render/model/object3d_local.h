#pragma once
// Shared by the 3D object reader and its fixes.

#include "render/model/object3d.h"

// Old part names of some car models take their present names (set 0 only).
void ApplyCompatibilityRenames(Object3D* object, const char* carCode);
// An old wheel record without a texture gets the standard wheel rim.
void ApplyWheelFix(Object3D* object);
// Fixes by object kind for records of older streams.
void ApplyKindFixes(Object3D* object, int version);
// Removes duplicate textures, orders textures by their alpha kind and
// materials by texture; every index follows.
void OrderTexturesAndMaterials(Object3D* object);
// Ends the radial replication of the object without restoring anything, when
// it is the one replicated; called when the object is freed.
void ForgetRadialReplication(const Object3D* object);
