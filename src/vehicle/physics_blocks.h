#pragma once
// Movable blocks: the rigid boxes of a driver body, each a body of kind 2
// with eight corner points and no hull, kept together in an ObjectArray.
// ObjectStates capture a whole rig's pose, restore it, or blend two captured
// poses for drawing between animation frames.

#include "vehicle/physics_object.h"

#include <cstdint>
#include <memory>

class MovableObject : public PhysicsObject {
public:
    // Collides and awake, no owner; 18000 N/m, friction 0.5, 250 N·s/m (the
    // driver body builder replaces stiffness and damping); eight cleared
    // points whose body positions the builder sets.
    MovableObject();
    int32_t Kind() const override { return 2; }

    Vec3 halfSizes{}; ///< m
    uint8_t colour[4] = {};
};

struct ObjectArray {
    int32_t blockCount = 0;
    MovableObject* blocks = nullptr; ///< owned
    int32_t spare[2] = {};
};

// A block's pose: orientation and position in 16.16.
struct ObjectState {
    FixedMatrix orientation;
    FixedVector position;
};

void InitObjectArray(ObjectArray& array);
void FreeObjectArray(ObjectArray& array);
// One state per block, owned by the caller.
std::unique_ptr<ObjectState[]> CaptureObjectStates(const ObjectArray& array);
void SaveObjectStates(const ObjectArray& array, ObjectState* states);
void RestoreObjectStates(ObjectArray& array, const ObjectState* states);
// Entry by entry between the two poses (the blended matrix is not
// re-orthonormalised; drawing uses it as it is); positions rounded.
void InterpolateObjectStates(ObjectArray& array, const ObjectState* a, const ObjectState* b,
                             float t);
