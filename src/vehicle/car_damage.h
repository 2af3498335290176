#pragma once
// Damage and body deformation. Impacts leave a short table of packed damage
// points on a car; whenever the table changes the body goes back to its
// undamaged shape and every point of the table is applied in order, moving
// the vertices of the body object's parts (each in its own frame), its named
// parts (wing mirrors, wings, the plate) as a whole, the wheel mounts and the
// contact points. The drawing builds its meshes again from the new shape, so
// the normals follow the dents. The same table travels between the machines,
// so every machine rebuilds the same shape. Repairing restores the undamaged
// shape and empties the table.
//
// DamagePoint (4 bytes, also the wire form in the impact packet): u8 index
// of the contact point hit, u8 strength 0..255, u16 direction (little-
// endian): x in bits 15..11, y in bits 10..6, z in bits 5..1, each a signed
// 5-bit value of fifteenths.

#include "core/base/fixed_math.h"

#include <cstdint>

struct Car;

constexpr int MaxDamagePoints = 16;

struct DamagePoint {
    uint8_t index = 0;
    uint8_t strength = 0;
    uint16_t direction = 0;
};

uint16_t PackDamageDirection(const Vec3& d);
Vec3 UnpackDamageDirection(uint16_t packed);

// 1 added; 0 dropped. A full table loses its first weakest entry to a
// stronger point (the later ones move down); a weaker point is dropped.
// Marks the shape for rebuilding.
int CarAddDamagePoint(Car& car, const DamagePoint& point);
// Room for the shape backup and every object's mirror points, made when the
// body object is set: the first dent, in a race step, then takes nothing
// from the heap. Changes no value.
void CarReserveDamageBuffers(Car& car);
// The undamaged shape: body object vertices and part offsets (from the
// backup, taken on the first call after the body object was set), wheel
// mounts from the definition, contact points from the hull.
void CarRestoreUndamagedShape(Car& car);
// Applies the whole table to the current shape; the caller restores first.
void DeformCarBody(Car& car);
// Restore and deform when the table changed since the last rebuild.
void CarRebuildDamage(Car& car);
// Empties the table and restores the undamaged shape.
void CarClearDamage(Car& car);
