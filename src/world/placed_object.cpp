// Placed objects: instances of the world's library entries (3D objects and
// revolved objects) set down with three angles and a height; and the level
// choice that every model-bearing object makes by the viewer's distance.
#include "world/track_object.h"
#include "world/track_world.h"

#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "render/model/object3d.h"
#include "render/model/object_hull.h"
#include "render/model/revolved.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t MaxLevelRadius = 0x400000; ///< 64 m

// NaN is caught first because std::clamp would let it through and converting it to an integer is
// undefined.
int32_t Round32(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// A full turn is 65536 table units, and 65536 / (2 * pi) is about 10430, so pi / 2 radians gives
// 16383.
int32_t TableAngle(float radians) {
    return Round32(double(radians) * 10430);
}

const Duplicator* EntryOf(const TrackWorld* w, int index) {
    if (!w || index < 0 || index >= int(w->duplicators.size())) return nullptr;
    return &w->duplicators[size_t(index)];
}

} // namespace

void PlacedTransform(const PlacedObject& p, float scale, FixedTransform& t) {
    FixedRotation3(t.m, TableAngle(p.heading), TableAngle(p.angle2), TableAngle(p.angle3));
    // The scale goes into the matrix, so a point is rotated and scaled in one multiplication while
    // the translation stays unscaled.
    for (auto& row : t.m.m)
        for (int32_t& e : row) e = Round32(double(e) * scale);
    t.t = {p.x, p.y, Round32(double(p.height) * 65536)};
}

// Sets the rectangle, bounding sphere and level slots from the library entry. The point-sized
// defaults come first, so an object with no valid entry still has defined bounds at its own
// position.
void PlacedObject::ComputeBounds(TrackWorld* world) {
    rect[0] = rect[1] = x;
    rect[2] = rect[3] = y;
    boundsRadius = 0;
    boundsCentre = {x, y, 0};
    const Duplicator* d = EntryOf(world, duplicator);
    if (!d) return;
    FixedTransform t;
    PlacedTransform(*this, d->scale, t);
    FixedVector centre{0, 0, 0};
    if (d->kind == 0 && d->object) {
        const Object3D& o = *d->object;
        int32_t radius = 0;
        ObjectUsedBounds(&o, &centre, &radius);
        boundsRadius = Round32(double(radius) * d->scale);
        levelCount = uint8_t(std::clamp<int>(o.levelCount, 1, 4));
        // The limit is 256 times the radius: 2 m gives 512 m. Capping the radius at 64 m keeps the
        // result at 0x40000000, which still fits in 32 bits.
        int64_t nearLimit = int64_t(std::min(std::max(boundsRadius, 0), MaxLevelRadius)) * 256;
        for (int i = 0; i < levelCount; ++i) {
            int64_t own = i < o.levelCount ? o.farDistance[i] : 0;
            bool last = i == levelCount - 1;
            // The last level takes the whole limit, and each nearer one its own distance if that
            // is smaller. Beyond the last distance ModelLevelForDistance returns -1.
            slots[i].switchDistance = int32_t(last || nearLimit < own ? nearLimit : own);
        }
        distanceLevels = 1;
    } else if (d->kind == 1 && d->revolved) {
        // This is a reference to the shared library entry, so raising its division count to 5
        // affects every object placed from it.
        RevolvedObject& r = *d->revolved;
        r.divisionCount = std::max(r.divisionCount, 5);
        if (!r.pairs.empty()) {
            float low = r.pairs[0].second, high = low;
            for (const PairValue& v : r.pairs) {
                low = std::min(low, v.second);
                high = std::max(high, v.second);
            }
            // The sphere is centred halfway between the lowest and highest second values. Pairs
            // (1, 0) and (1, 2) give a middle of 1 and a radius of hypot(1, 1), about 1.41, before
            // scaling.
            double mid = (double(low) + high) / 2, far = 0;
            for (const PairValue& v : r.pairs)
                far = std::max(far, std::hypot(double(v.first), v.second - mid));
            centre = {0, 0, Round32(mid * 65536)};
            boundsRadius = Round32(far * d->scale * 65536);
        }
        levelCount = 1;
        slots[0].segments = int16_t(std::min(r.divisionCount, 0x7FFF));
        distanceLevels = 0;
    }
    // The centre is passed unscaled because the matrix in t already carries the scale; the radius
    // doesn't go through it and was scaled by hand.
    ApplyTransform(t, centre, boundsCentre);
}

int ModelLevelForDistance(const ModelTrackObject& o, int32_t d) {
    if (!o.distanceLevels) return 0;
    // Takes the first slot that reaches the distance, which relies on ascending slots. With slots
    // at 100 m and 300 m, 200 m gives level 1 and 301 m gives -1.
    for (int i = 0; i < o.levelCount && i < 4; ++i)
        if (o.slots[i].switchDistance >= d) return i;
    return -1;
}

// The band overlaps its neighbours by 5 percent, so an object near a switch distance doesn't
// flicker between levels. With slots at 100 m and 300 m, level 1 holds from 95 m to 315 m and
// level 0 up to 105 m. The level must index a real slot.
void ModelLevelBand(const ModelTrackObject& o, int level, int32_t& minimum, int32_t& maximum) {
    maximum = Round32(o.slots[level].switchDistance * 1.05);
    minimum = level > 0 ? Round32(o.slots[level - 1].switchDistance * 0.95) : 0;
}

bool ModelKeepsLevel(const ModelTrackObject& o, int level, int32_t d) {
    if (!o.distanceLevels) return true;
    int32_t minimum, maximum;
    ModelLevelBand(o, level, minimum, maximum);
    return d >= minimum && d <= maximum;
}

bool BuildPlacedObject(const TrackWorld* world, PlacedObject& p) {
    // The old hull goes first, so every false return leaves the object without one.
    p.hull.reset();
    const Duplicator* d = EntryOf(world, p.duplicator);
    if (!d || d->physics == 0) return false;
    auto hull = std::make_unique<PhysicsHull>();
    const char* reason = ": No physics - no object";
    if (d->kind == 0 && d->object)
        reason = BuildPhysicsHull(d->object, hull.get(), d->scale, AllLayers);
    else if (d->kind == 1 && d->revolved)
        reason = RevolvedObjectBuildPhysics(d->revolved, hull.get(), d->scale);
    // Success is judged by the hull having points; the reason text matters only for the message.
    // An entry without a matching model keeps the default reason.
    if (hull->points.empty()) {
        const char* name = InstanceObjectName(*d);
        char text[96];
        snprintf(text, sizeof text, "%.16s %s", name ? name : "", reason);
        UiMessage(text, ColourInfo);
        return false;
    }
    p.hull = std::move(hull);
    return true;
}

// Compares squared lengths so that a single root is enough. The radius is measured from the hull's
// origin, not its middle, and is 0 without points.
float PlacedHullRadius(const PhysicsHull& hull) {
    float radius2 = 0;
    for (const Vec3& p : hull.points)
        radius2 = std::max(radius2, p.x * p.x + p.y * p.y + p.z * p.z);
    return std::sqrt(radius2);
}
