#pragma once
// Ray and probe queries against the drivable surfaces of the loaded world.
// The map-square grid picks the surfaces near the point; each surface answers
// through its SurfaceQuery. None of these allocates: the physics, the race
// rules and the computer drivers ask them every step.

#include "core/base/fixed_math.h"

#include <cstdint>

struct TrackMaterial;
struct TrackWorld;

// The hit part of a contact point: the segment from position - centreToPoint
// to position is tested; a surface it crosses fills the rest. A larger
// fraction (the share of the segment beyond the surface) replaces a smaller.
struct SurfaceHit {
    FixedVector position{};      ///< 16.16
    FixedVector centreToPoint{}; ///< 16.16
    FixedVector point{};         ///< where the segment crosses the surface
    float normal[3] = {0, 0, 0}; ///< unit normal of that surface
    const TrackMaterial* material = nullptr;
    const void* object = nullptr; ///< another body; none for track surfaces
    int32_t fraction = 0;         ///< 16.16; 0 no hit
    int32_t spare = 0;            ///< the surface's checkpoint number, when it counts
};

// Whether a tyre surface type is road (0, 1, 6, 7, 12, 14, 15, 16).
bool IsRoadSurfaceKind(int kind);

// Tests the segment from point - centreToPoint to point against the surfaces
// listed in the map square holding point whose bounds hold it (edges
// included); true on a hit. The hit record is
// filled (its fraction cleared first). A wheel passes its bump state (surface
// identity, blend factor, bump value; see FollowBump): the surfaces then take
// its height minus the bump value and move the state on.
bool WorldRayTest(const FixedVector& point, const FixedVector& centreToPoint, SurfaceHit& hit,
                  int* bump = nullptr);
// The height (16.16) of the surface under (x, y): a short probe from z + 2 m
// down to z - 2 m, a long one from 60 m down to -20 m; 0 without a hit.
int32_t VerticalRayHit(int32_t x, int32_t y, int32_t z, bool longProbe);
