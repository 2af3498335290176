// The objects that matter to a race start: the start grid, numbered markers
// and pit boxes, start lights, pit garages, speed-limit and camera areas; and
// the queries on them.
#include "world/path_follower.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/wind_lights.h"

#include "render/model/object3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <strings.h>

// Called when the selected path has nodes and route information but isn't closed; it may stay
// null.
void (*OpenRouteHook)() = nullptr;

namespace {

// Grades the selected configuration's path: currentPath is set for any path, pathWithNodes needs
// nodes, routeInfo also the route flag, and statePath a closed route as well. Configurations count
// from 1, and an invalid number leaves all four null. The pointers lead into the configs vector,
// so they go stale if it reallocates.
void SetPathViews(TrackWorld* w) {
    w->currentPath = w->pathWithNodes = w->statePath = w->routeInfo = nullptr;
    if (w->config < 1 || w->config > int(w->configs.size())) return;
    TrackPath& path = w->configs[size_t(w->config - 1)].path;
    w->currentPath = &path;
    if (path.nodes.empty()) return;
    w->pathWithNodes = &path;
    if (path.flags & PathRouteInfo) {
        w->routeInfo = &path;
        if (path.flags & PathClosed)
            w->statePath = &path;
        else if (OpenRouteHook)
            OpenRouteHook();
    }
}

// The first start-light object's duplicator gives the colour words of the
// four sets: the parts named "l_red1", "l_red2", "l_red3" and "l_green".
void TakeStartLightDuplicator(TrackWorld* w, int index) {
    // Recorded before the model is checked, so an entry without usable parts still counts as the
    // chosen one and its objects are listed.
    w->startLightDuplicator = index;
    Duplicator& d = w->duplicators[size_t(index)];
    if (d.kind != 0 || !d.object) return;
    static const char* const names[4] = {"l_red1", "l_red2", "l_red3", "l_green"};
    for (Object3DPart& part : d.object->partTable.parts) {
        for (int set = 0; set < 4; ++set) {
            if (strcasecmp(part.name, names[set]) != 0) continue;
            StartLightSet& s = w->startLights[set];
            int n = 0;
            while (n < 4 && s.materials[n]) ++n;
            if (n == 4) break; // a set drives at most four parts
            if (n == 0) {
                // A bright lamp colour is dimmed for its off state.
                if (set == 3 && part.green > 96) part.red = 20, part.green = 50, part.blue = 20;
                if (set == 0 && part.red > 96) part.red = 50, part.green = 20, part.blue = 20;
                // Only the first part found for a set supplies its off colour, copied after any
                // dimming above.
                memcpy(s.offColour, &part.red, 4);
            }
            // Points straight into the shared model's part, so the part table must stay in place
            // while the lights are in use.
            s.materials[n] = &part.red;
        }
    }
}

// startLightDuplicator works as a state: -1 means no entry yet, 0 or more is the entry that all
// start lights must share, and -2 means given up. A second entry or a 17th light gives up for
// good, but the objects listed so far stay listed.
void AddStartLight(TrackWorld* w, PlacedObject* p) {
    if (p->duplicator < 0 || p->duplicator >= int(w->duplicators.size())) return;
    if (w->startLightDuplicator == -2) return;
    if ((w->startLightDuplicator >= 0 && w->startLightDuplicator != p->duplicator) ||
        w->startLightObjectCount >= 16) {
        w->startLightDuplicator = -2;
        return;
    }
    if (w->startLightDuplicator == -1) TakeStartLightDuplicator(w, p->duplicator);
    w->startLightObjects[w->startLightObjectCount++] = p;
}

// A start light is never also a marker or pit box. For the others the first object with a number
// keeps the slot, so the counts give filled slots and not the highest number.
void AddStartMarker(TrackWorld* w, PlacedObject* p) {
    if (p->flagWord & PlacedStartLight) {
        AddStartLight(w, p);
        return;
    }
    if (!(p->flagWord & PlacedMarker) || p->markerNumber < 1 || p->markerNumber > 32) return;
    int slot = p->markerNumber - 1;
    if (p->flagWord & PlacedPitBox) {
        if (w->pitBoxes[slot]) return;
        w->pitBoxes[slot] = p;
        ++w->pitBoxCount;
        // This flag makes GetPitPosition keep the box's own heading instead of angling it to the
        // path.
        if (strcmp(w->siteCode, "IJ") == 0) p->flagWord |= PlacedOwnHeading;
    } else if (!w->markers[slot]) {
        w->markers[slot] = p;
        ++w->markerCount;
    }
}

// Keeps the areas sorted from longest to shortest, so FindSpeedLimitArea returns the longest one
// where several overlap. Adding half length 30 to 50 and 20 gives 50, 30, 20. A limit of 0 means
// no speed area, and a ninth area is ignored whatever its length.
void AddSpeedArea(TrackWorld* w, AreaObject* a) {
    if (a->speedLimit == 0 || w->speedAreaCount >= 8) return;
    int at = 0;
    while (at<w->speedAreaCount&& static_cast<AreaObject*>(w->speedAreas[at])->halfLength> a
               ->halfLength)
        ++at;
    // Copied from the back because source and target overlap by all but one slot.
    std::copy_backward(w->speedAreas + at, w->speedAreas + w->speedAreaCount,
                       w->speedAreas + w->speedAreaCount + 1);
    w->speedAreas[at] = a;
    ++w->speedAreaCount;
}

// Lists an area whose camera point lies on the path, with the visibility a
// follower standing there has.
void AddCameraArea(TrackWorld* w, AreaObject* a, PathFollower& follower) {
    // The search resets the follower first, which is why one follower can serve every area in
    // turn.
    int node = PathFollowerFindPosition(follower, a->cameraPoint, true);
    if (node < 0) return;
    w->cameraAreas[w->cameraAreaCount++] = a;
    a->areaFlags |= 2;
    // A copy is needed, as the next area's search overwrites the follower's maps.
    a->visibilityMap.assign(follower.maps[0], follower.maps[0] + FollowerMapSize);
    const PathNode& n = w->currentPath->nodes[size_t(node)];
    double dx = FixedToDouble(int64_t(a->cameraPoint.x) - n.position.x);
    double dy = FixedToDouble(int64_t(a->cameraPoint.y) - n.position.y);
    double L = dx * n.direction[1] - dy * n.direction[0];
    double width = double(n.drivableRight) - n.drivableLeft;
    // Splits the drivable width into eight bands. With limits -4 and 4, a point at 1 gives 5 * 8 /
    // 8 = band 5. Points in the 2 m margin outside the limits are clamped to band 0 or 7 below.
    double band = width > 0 ? std::trunc((L - n.drivableLeft) * 8 / width) : 0;
    a->visibilityBit = int(std::clamp(std::isfinite(band) ? band : 0.0, 0.0, 7.0));
}

void AddArea(TrackWorld* w, AreaObject* a, std::unique_ptr<PathFollower>& follower) {
    // Clears the listed mark and the map from an earlier preparation; AddCameraArea sets them
    // again only if the area qualifies this time.
    a->areaFlags &= ~2;
    a->visibilityMap.clear();
    AddSpeedArea(w, a);
    if (!(a->areaFlags & 1) || w->cameraAreaCount >= 16) return;
    // Made only when a camera area first needs it: its three maps take 48 KB, too much to place on
    // the stack lightly.
    if (!follower) follower = std::make_unique<PathFollower>();
    AddCameraArea(w, a, *follower);
}

// The circle round the speed-limit areas that FindSpeedLimitArea tests first.
void SpeedAreaCircle(TrackWorld* w) {
    int n = w->speedAreaCount;
    w->speedCircleX = w->speedCircleY = 0;
    w->speedCircleRadius2 = 0;
    if (n == 0) return;
    int64_t cx = 0, cy = 0;
    // Each coordinate is divided before adding, which loses a few fixed-point units. The radius is
    // measured from the centre that results, so this doesn't leave an area outside.
    for (int i = 0; i < n; ++i) cx += w->speedAreas[i]->x / n, cy += w->speedAreas[i]->y / n;
    w->speedCircleX = int32_t(cx);
    w->speedCircleY = int32_t(cy);
    double r2 = 0;
    for (int i = 0; i < n; ++i) {
        auto* a = static_cast<const AreaObject*>(w->speedAreas[i]);
        double d = std::hypot(FixedToDouble(int64_t(a->x) - cx), FixedToDouble(int64_t(a->y) - cy));
        // The distance to the area's centre plus half its diagonal covers the area at any heading.
        // Half sizes 3 and 4 at a distance of 10 give 15, so 225 squared.
        double r = d + std::sqrt(double(a->halfWidth) * a->halfWidth +
                                 double(a->halfLength) * a->halfLength);
        r2 = std::max(r2, r * r);
    }
    w->speedCircleRadius2 = float(r2);
}

// Garages: placed objects of a garage entry inside a speed-limit area, the
// furthest ahead of the start grid first. Without a grid they are measured
// from the origin.
void CollectPitGarages(TrackWorld* w) {
    // Needs the start grid, the speed areas and their circle to be ready, since FindSpeedLimitArea
    // uses the last two.
    w->pitGarageCount = 0;
    float g = 0;
    int32_t ox = 0, oy = 0;
    if (w->startGrid) {
        g = static_cast<const StartGridObject*>(w->startGrid)->heading;
        ox = w->startGrid->x;
        oy = w->startGrid->y;
    }
    // Heading 0 looks along +y and grows counter-clockwise, so pi / 2 looks along -x.
    double fx = -std::sin(g), fy = std::cos(g);
    auto ahead = [&](const TrackObject* o) {
        return (double(o->x) - ox) * fx + (double(o->y) - oy) * fy;
    };
    // Stops at 32 garages in object order, so with more than that the ones left out aren't
    // necessarily the furthest back.
    for (int i = 0; i < w->objectCount && w->pitGarageCount < 32; ++i) {
        TrackObject* o = w->objects[i];
        if (o->TypeCode() != ObjectPlaced || !ObjectActive(w, o)) continue;
        auto* p = static_cast<PlacedObject*>(o);
        if (p->duplicator < 0 || p->duplicator >= int(w->duplicators.size()) ||
            !w->duplicators[size_t(p->duplicator)].pitGarage || !FindSpeedLimitArea(w, p->x, p->y))
            continue;
        // Insertion into a list sorted by falling distance ahead; a garage level with another goes
        // in front of it.
        int at = 0;
        while (at < w->pitGarageCount && ahead(w->pitGarages[at]) > ahead(p)) ++at;
        std::copy_backward(w->pitGarages + at, w->pitGarages + w->pitGarageCount,
                           w->pitGarages + w->pitGarageCount + 1);
        w->pitGarages[at] = p;
        ++w->pitGarageCount;
    }
}

} // namespace

// Rebuilds everything here from the object list and can be run again after the configuration
// changes. Paths come first because areas are located on them, then one pass sorts the objects
// into their lists, and the values derived from those lists follow.
void PrepareStartObjects(TrackWorld* w) {
    SetPathViews(w);
    w->startLightDuplicator = -1;
    w->startLightObjectCount = 0;
    w->speedAreaCount = 0;
    w->cameraAreaCount = 0;
    for (StartLightSet& set : w->startLights)
        std::fill(std::begin(set.materials), std::end(set.materials), nullptr);
    std::unique_ptr<PathFollower> follower;
    w->startGrid = nullptr;
    w->markerCount = w->pitBoxCount = 0;
    std::fill(std::begin(w->markers), std::end(w->markers), nullptr);
    std::fill(std::begin(w->pitBoxes), std::end(w->pitBoxes), nullptr);
    // Starting at 0 means the box always includes the world's origin.
    int64_t box[4] = {0, 0, 0, 0};
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->ExtendsExtent()) {
            box[0] = std::min<int64_t>(box[0], o->rect[0]);
            box[1] = std::max<int64_t>(box[1], o->rect[1]);
            box[2] = std::min<int64_t>(box[2], o->rect[2]);
            box[3] = std::max<int64_t>(box[3], o->rect[3]);
        }
        // The extent above counts objects of every configuration, while the lists take only active
        // ones. With configuration 0 nothing but the extent is gathered.
        if (w->config == 0 || !ObjectActive(w, o)) continue;
        switch (o->TypeCode()) {
        case ObjectPlaced:
            AddStartMarker(w, static_cast<PlacedObject*>(o));
            break;
        case ObjectArea:
            if (w->currentPath && !w->currentPath->nodes.empty())
                AddArea(w, static_cast<AreaObject*>(o), follower);
            break;
        case ObjectStartGrid:
            // The first active grid in object order wins.
            if (!w->startGrid) w->startGrid = o;
            break;
        default:
            break;
        }
    }
    FixedVector start;
    float h = 0;
    // Without a grid or marker 1 the heading is 0, which makes the orientation below the identity.
    GetStartPosition(w, start, h, 0);
    float c = std::cos(h), s = std::sin(h);
    float m[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    memcpy(w->startOrientation, m, sizeof m);
    // The circle has to be in place before the garages, because FindSpeedLimitArea rejects every
    // point outside it.
    SpeedAreaCircle(w);
    CollectPitGarages(w);
    w->centreX = int32_t((box[0] + box[1]) / 2);
    w->centreY = int32_t((box[2] + box[3]) / 2);
    // Measured from the origin, not from the centre: a box from -100 to 300 along x has its centre
    // at 100 but an extent of 300.
    int64_t extent = 0;
    for (int64_t b : box) extent = std::max(extent, b < 0 ? -b : b);
    w->extent = int32_t(std::min<int64_t>(extent, INT32_MAX));
    ComputeGridGeometry(w, box);
    // The second and third red sets take both colours from the first, replacing any off colour
    // their own parts gave. This must precede ApplyStartLights, so that it works with the final
    // colours.
    for (int i = 1; i <= 2; ++i) {
        memcpy(w->startLights[i].offColour, w->startLights[0].offColour, 4);
        memcpy(w->startLights[i].onColour, w->startLights[0].onColour, 4);
    }
    ApplyStartLights(w);
}

// A grid of 3 by 12 gives 36 places and is cut to 32. Without a grid the count is at least 1, and
// GetStartPosition then falls back to the origin if there is no marker.
int StartPositionCount(const TrackWorld* world) {
    if (world->startGrid) {
        auto* g = static_cast<const StartGridObject*>(world->startGrid);
        return std::min(g->columns * g->rows, 32);
    }
    return std::clamp(world->markerCount, 1, 32);
}

// Positions count from 0, so n = 0 is marker number 1. A grid replaces the markers altogether: a
// number outside it gives the origin and heading 0, even if a marker with that number exists.
void GetStartPosition(const TrackWorld* w, FixedVector& position, float& heading, int n) {
    position = {0, 0, 0};
    heading = 0;
    if (w->startGrid) {
        auto* g = static_cast<const StartGridObject*>(w->startGrid);
        if (n >= 0 && n < g->columns * g->rows) g->ElementPosition(n, position, heading);
        return;
    }
    if (n < 0 || n >= 32 || !w->markers[n]) return;
    auto* m = static_cast<const PlacedObject*>(w->markers[n]);
    position = {m->x, m->y, 0};
    heading = m->heading;
}

// Returns true when this call asked the follower to find its position, which doesn't promise that
// it succeeded; check its lost flag. With keepFollower the follower is only read, and the result
// is false.
bool GetPitPosition(const TrackWorld* w, FixedVector& position, float& heading, int n,
                    PathFollower* follower, bool keepFollower) {
    const PlacedObject* box =
        n >= 0 && n < 32 ? static_cast<const PlacedObject*>(w->pitBoxes[n]) : nullptr;
    if (!box) {
        // Without a pit box of that number, the start position of the same number stands in.
        GetStartPosition(w, position, heading, n);
        if (!follower || !w->routeInfo || keepFollower) return false;
        PathFollowerEnsurePosition(*follower, position);
        return true;
    }
    position = {box->x, box->y, 0};
    heading = box->heading;
    if (!follower || !w->routeInfo) return false;
    if (!keepFollower) PathFollowerEnsurePosition(*follower, position);
    // The box keeps its own heading when it is flagged to, or when the follower has no usable node
    // to measure against.
    if (follower->node < 0 || (box->flagWord & PlacedOwnHeading) || !follower->path ||
        follower->node >= int(follower->path->nodes.size()))
        return !keepFollower;
    const PathNode& node = follower->path->nodes[size_t(follower->node)];
    double dx = node.direction[0], dy = node.direction[1];
    // Turns the direction back into a heading, the reverse of (-sin, cos): direction (0, 1) gives
    // 0.
    double a = std::atan2(-dx, dy);
    double ox = FixedToDouble(int64_t(box->x) - node.position.x);
    double oy = FixedToDouble(int64_t(box->y) - node.position.y);
    double L = ox * dy - oy * dx;
    // Turns the heading 30 degrees towards the path. For direction (0, 1), a box on the right has
    // L > 0 and heading pi / 6, which looks along (-0.5, 0.87), back to the left.
    heading = float(L > 0 ? a + std::numbers::pi / 6 : a - std::numbers::pi / 6);
    return !keepFollower;
}

// The lowest limit of all the listed areas, or 255 when there are none.
int PitSpeedLimit(const TrackWorld* w) {
    int limit = 255;
    for (int i = 0; i < w->speedAreaCount; ++i)
        limit = std::min<int>(limit, static_cast<const AreaObject*>(w->speedAreas[i])->speedLimit);
    return limit;
}

const AreaObject* FindSpeedLimitArea(const TrackWorld* w, int32_t x, int32_t y) {
    if (w->speedAreaCount == 0) return nullptr;
    double dx = FixedToDouble(int64_t(x) - w->speedCircleX),
           dy = FixedToDouble(int64_t(y) - w->speedCircleY);
    // A cheap test that rejects most of the track before any single area is checked.
    // SpeedAreaCircle must have run since the areas last changed.
    if (dx * dx + dy * dy > w->speedCircleRadius2) return nullptr;
    for (int i = 0; i < w->speedAreaCount; ++i) {
        auto* a = static_cast<const AreaObject*>(w->speedAreas[i]);
        if (a->Contains(x, y)) return a;
    }
    return nullptr;
}

const AreaObject* FindCameraArea(const TrackWorld* w, int32_t x, int32_t y) {
    for (int i = 0; i < w->cameraAreaCount; ++i) {
        auto* a = static_cast<const AreaObject*>(w->cameraAreas[i]);
        if (a->Contains(x, y)) return a;
    }
    return nullptr;
}

int FindCameraTriangle(const TrackWorld* w, const FixedVector& p) {
    int best = -1;
    float bestHeight = 0;
    double z = FixedToDouble(p.z);
    for (int i = 0; i < w->cameraTriangleCount; ++i) {
        const CameraTriangle& t = w->cameraTriangles[i];
        // Only triangles whose height limit is strictly below the point count, and among those the
        // highest wins. On equal limits the earlier one is kept.
        if (!(t.heightLimit < z) || (best >= 0 && !(t.heightLimit > bestHeight))) continue;
        bool inside = true;
        for (int j = 0; j < 3 && inside; ++j) {
            int a = t.points[(j + 2) % 3], b = t.points[j];
            // A triangle with a point index out of range is skipped whole.
            if (a < 0 || b < 0 || a >= w->groundPointCount || b >= w->groundPointCount) {
                inside = false;
                break;
            }
            const int32_t* A = w->groundPoints[a];
            const int32_t* B = w->groundPoints[b];
            // Zero or negative means the point is on the edge or to its left, so corners have to
            // run counter-clockwise seen from above; a clockwise triangle contains nothing. The
            // 64-bit products keep fixed-point coordinates from overflowing.
            int64_t cross = (int64_t(p.x) - A[0]) * (int64_t(B[1]) - A[1]) -
                            (int64_t(p.y) - A[1]) * (int64_t(B[0]) - A[0]);
            inside = cross <= 0;
        }
        if (!inside) continue;
        best = i;
        bestHeight = t.heightLimit;
    }
    return best < 0 ? -1 : w->cameraTriangles[best].cameraObject;
}

// Marks the view as set only once a usable direction is known, so callers have to check that
// before using it. An index that isn't a camera returns the view untouched.
CameraView CameraObjectView(const TrackWorld* w, const FixedVector& target, int index) {
    CameraView view;
    if (index < 0 || index >= w->objectCount || w->objects[index]->TypeCode() != ObjectCamera)
        return view;
    auto* c = static_cast<const CameraObject*>(w->objects[index]);
    // This zoom stays in force for fixed-zoom cameras and for targets at or beyond the far
    // distance.
    view.fov = c->zoom;
    // The clamp keeps the height inside the 16.16 range, which ends just below 32768 m.
    FixedVector P{c->x, c->y, ToFixed(std::clamp(c->height, -30000.0f, 30000.0f))};
    // A camera with this flag looks along its own heading and pitch and ignores the target.
    if (c->cameraFlags & 1) {
        view.set = true;
        view.position = P;
        view.direction[0] = -std::sin(c->heading) * std::cos(c->pitch);
        view.direction[1] = std::cos(c->heading) * std::cos(c->pitch);
        view.direction[2] = std::sin(c->pitch);
        return view;
    }
    double D[3] = {double(target.x) - P.x, double(target.y) - P.y, double(target.z) - P.z};
    double ground = std::round(std::hypot(D[0], D[1]));
    double length = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    // Gives up on a target nearly straight above or below, steeper than 16 to 1 or about 86
    // degrees, and on one within 256 units, or 1/256 m, where the direction means little.
    if (std::fabs(D[2]) / 16 >= ground || length <= 256) return view;
    view.set = true;
    view.position = P;
    for (int k = 0; k < 3; ++k) view.direction[k] = float(D[k] / length);
    bool fixedZoom = c->cameraFlags & 2, byDistance = c->cameraFlags & 4;
    if (!fixedZoom && !byDistance) {
        // Magnification falls as the distance grows. Zoom 1 gives 1.5 at 10 m and reaches the cap
        // of 6 at 2.5 m.
        view.fov = float(std::min(6.0, 15.0 * c->zoom * 65536 / length));
    } else if (!fixedZoom) {
        double d = length / 65536;
        if (d < c->farDistance) {
            // Blends linearly between the two distances: near 10 with zoom 1 and far 50 with zoom
            // 3 give 2 at 30 m.
            if (d < c->nearDistance || c->farDistance <= c->nearDistance)
                view.fov = c->nearZoom;
            else
                view.fov = float(c->nearZoom + (c->zoom - c->nearZoom) * (d - c->nearDistance) /
                                                   (c->farDistance - c->nearDistance));
        }
    }
    return view;
}
