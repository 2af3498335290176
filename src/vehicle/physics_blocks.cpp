/*
 * Sets up and frees arrays of blocks, and copies their poses to and from 16.16 states. A state
 * array carries no length, so it must hold at least as many entries as the array has blocks. Only
 * orientation and position are transferred; velocities, momenta and contacts stay as they were.
 */
#include "vehicle/physics_blocks.h"

#include <cmath>

MovableObject::MovableObject() {
    InitPhysicsObject(*this, 1, 1, nullptr);
    stiffness = 18000;
    friction = 0.5f;
    damping = 250;
    AllocateContactPoints(*this, 8, 0);
}

// Drops the pointer without freeing it, so an array that already owns blocks must go through
// FreeObjectArray instead.
void InitObjectArray(ObjectArray& array) {
    array = ObjectArray{};
}

// The reset leaves a null pointer and a count of 0, so a second call is harmless.
void FreeObjectArray(ObjectArray& array) {
    delete[] array.blocks;
    array = ObjectArray{};
}

std::unique_ptr<ObjectState[]> CaptureObjectStates(const ObjectArray& array) {
    auto states = std::make_unique<ObjectState[]>(size_t(array.blockCount));
    SaveObjectStates(array, states.get());
    return states;
}

void SaveObjectStates(const ObjectArray& array, ObjectState* states) {
    for (int i = 0; i < array.blockCount; ++i) {
        MatrixToFixed(array.blocks[i].orientation, states[i].orientation);
        states[i].position = array.blocks[i].position;
    }
}

void RestoreObjectStates(ObjectArray& array, const ObjectState* states) {
    for (int i = 0; i < array.blockCount; ++i) {
        MatrixFromFixed(array.blocks[i].orientation, states[i].orientation);
        array.blocks[i].position = states[i].position;
    }
}

void InterpolateObjectStates(ObjectArray& array, const ObjectState* a, const ObjectState* b,
                             float t) {
    // The difference is taken in double because it can exceed 32 bits. From 65536 to 131072 at t =
    // 0.25 gives 81920.
    auto blend = [t](int32_t from, int32_t to) {
        return FixedRound(double(from) + double(t) * (double(to) - double(from)));
    };
    for (int i = 0; i < array.blockCount; ++i) {
        Matrix3 ma, mb;
        MatrixFromFixed(ma, a[i].orientation);
        MatrixFromFixed(mb, b[i].orientation);
        Matrix3& out = array.blocks[i].orientation;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.m[r][c] = ma.m[r][c] + (mb.m[r][c] - ma.m[r][c]) * t;
        FixedVector& p = array.blocks[i].position;
        p = {blend(a[i].position.x, b[i].position.x), blend(a[i].position.y, b[i].position.y),
             blend(a[i].position.z, b[i].position.z)};
    }
}
