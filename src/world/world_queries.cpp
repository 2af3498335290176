// Ray and probe queries against the surfaces of the loaded world.
#include "world/world_queries.h"

#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"

bool IsRoadSurfaceKind(int kind) {
    switch (kind) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 12:
    case 14:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

bool WorldRayTest(const FixedVector& point, const FixedVector& centreToPoint, SurfaceHit& hit,
                  int* bump) {
    // Only these three fields are reset. The crossing point, normal and material can be left over
    // from an earlier query, so they count only when the result is true.
    hit.position = point;
    hit.centreToPoint = centreToPoint;
    hit.fraction = 0;
    TrackWorld* w = CurrentWorld;
    if (!w) return false;
    const MapSquareGrid& g = w->grid;
    // Tested before dividing, because integer division rounds toward zero: a point 5 units left of
    // the origin would otherwise land in column 0. The 64-bit differences below cannot overflow.
    if (point.x < g.originX || point.y < g.originY) return false;
    int64_t i = (int64_t(point.x) - g.originX) / g.sizeX;
    int64_t j = (int64_t(point.y) - g.originY) / g.sizeY;
    if (i >= MapSquareColumns || j >= MapSquareColumns) return false;
    int count;
    const TrackObject* const* list = SquareBoundsEntries(w, int(j * MapSquareColumns + i), count);
    // The loop does not stop at the first hit, since a later surface with a larger fraction
    // replaces it.
    for (int k = 0; k < count; ++k) {
        TrackObject* o = const_cast<TrackObject*>(list[k]);
        // Bounds hold their edges: a point on the edge two surfaces share
        // belongs to both.
        if (o->rect[0] <= point.x && point.x <= o->rect[1] && o->rect[2] <= point.y &&
            point.y <= o->rect[3])
            o->SurfaceQuery(point, centreToPoint, &hit, bump);
    }
    return hit.fraction != 0;
}

int32_t VerticalRayHit(int32_t x, int32_t y, int32_t z, bool longProbe) {
    SurfaceHit hit;
    // The segment starts at point minus down: for z = 10 m, the short probe ends at 8 m and starts
    // at 8 + 4 = 12 m.
    FixedVector point = longProbe ? FixedVector{x, y, -20 * 65536}
                                  : FixedVector{x, y, int32_t(int64_t(z) - 2 * 65536)};
    FixedVector down = {0, 0, longProbe ? -80 * 65536 : -4 * 65536};
    return WorldRayTest(point, down, hit) ? hit.point.z : 0;
}
