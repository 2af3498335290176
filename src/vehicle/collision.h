#pragma once
// Collision tests of the world step. A contact point is in contact when the
// segment from its body's predicted centre of mass to the point's predicted
// position crosses a surface from the front; the crossing nearest the centre
// of mass (the largest hit fraction) wins. A test never moves anything: it
// fills the point's hit record, and FinishCollisions turns the hits into the
// contact planes of the next sub-steps. All tests are 16.16 fixed point with
// 64-bit (or wider) intermediate products.

#include "vehicle/physics_object.h"

// The whole pass of one body: the track's shapes near it (or the ground plane
// z = 0 without a track or without shapes), the hulls of nearby members of the
// active set, then FinishCollisions.
void CollisionPass(PhysicsObject& body, float dt);

// False when every point of b lies beyond one side of a's box along a's body
// x or y axis (predicted poses); height is not tested. Callers test both ways.
bool ObjectsOverlap(const PhysicsObject& a, const PhysicsObject& b);

// The segment from p - d to p against owner's hull: keeps the face it crosses
// from the front with the largest fraction above hit.fraction.
void SegmentHitsHull(PhysicsObject& owner, const FixedVector& p, const FixedVector& d,
                     ContactHit& hit);

// The box of the points that the track's ShapeClearOfPoints takes.
PointsBox BoxOfPoints(const ContactPoint* points, int count);

// One point's segment against the plane z = 0.
void GroundContact(ContactPoint& point);
