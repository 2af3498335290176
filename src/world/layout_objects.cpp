// Layout objects in the world's object array, the circle list beside them,
// and the layout route built from the route objects.
#include "world/layout_objects.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Converts between 8-byte layout records and what stands in the world, and derives the timing
// route from it. An added record is checked by LayoutCheckRecord, set on the ground by
// LayoutObjectUnpack, then joins either the circle list or the end of the object array.
// LayoutObjectPack goes back to a record, which removal uses to find its object. The last
// layoutObjectCount entries of the array are the layout, so both counts must change together.
// LayoutRoute is rebuilt from those entries; after a removal, or an add without rebuildRoute, it
// stays as it was until LayoutBuildRoute runs.
LayoutRouteState LayoutRoute;

namespace {

constexpr double Pi = 3.14159265358979323846;

int32_t Round32(double v) {
    // NaN and infinities become 0, and the clamp comes before the cast because converting an
    // out-of-range double to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

bool IsRouteFlags(uint8_t flags) {
    return (flags & 0x80) != 0;
}
int RouteWidth(uint8_t flags) {
    return (flags >> 2) & 15;
}
// Kind of a route object's flag byte: 1 start (w 0), 2 + k otherwise.
int RouteKind(uint8_t flags) {
    // 0x80 has width 0 and is kind 1; 0x99 has width 6 and low bits 1, so it is kind 3. Kind 2 is
    // the finish line, kinds 3 to 5 are checkpoints 1 to 3.
    return RouteWidth(flags) == 0 ? 1 : 2 + (flags & 3);
}

PlacedObject* LayoutPlaced(TrackWorld* w, int i) {
    TrackObject* o = w->objects[i];
    return o && o->TypeCode() == ObjectPlaced ? static_cast<PlacedObject*>(o) : nullptr;
}
const PlacedObject* LayoutPlaced(const TrackWorld* w, int i) {
    return LayoutPlaced(const_cast<TrackWorld*>(w), i);
}
int FirstLayoutIndex(const TrackWorld* w) {
    return std::max(0, w->objectCount - w->layoutObjectCount);
}

// The ground under (x, y) on the vertical segment from top to bottom (16.16
// heights); false without a hit.
bool FindGround(int32_t x, int32_t y, int32_t top, int32_t bottom, SurfaceHit& hit) {
    FixedVector point{x, y, bottom};
    FixedVector ray{0, 0, bottom - top};
    return WorldRayTest(point, ray, hit) && hit.fraction != 0;
}

// The ground a record stands on: searched down from 2 m above its height to
// 4 m below, or else from 6 m above.
bool RecordGround(int32_t x, int32_t y, int32_t z, SurfaceHit& hit) {
    const int32_t m = 65536;
    // Starting only 2 m up keeps a surface higher than that, such as a bridge, from being taken
    // for the ground. The higher start is tried only when the first search finds nothing.
    return FindGround(x, y, z + 2 * m, z - 4 * m, hit) ||
           FindGround(x, y, z + 6 * m, z - 4 * m, hit);
}

// The record's height (quarter metres) for an object standing at `height`
// (16.16): the quarter metre at or below it, unless the search from there
// finds another surface, one lying less than 2 m above it (ground under a
// road on a hill): then the highest quarter metre below from which the
// search finds this one, so that the record loads where the object stood.
int8_t PackedHeight(const LayoutObjectRecord& r, int32_t height) {
    // The shift rounds down for negative heights too, so the stored height is not above the
    // object.
    const int32_t own = height >> 14;
    const int32_t x = int32_t(uint32_t(int32_t(r.x)) << 12),
                  y = int32_t(uint32_t(int32_t(r.y)) << 12);
    // Ground at 5.3 m gives own = 21 (5.25 m). With another surface at 7.1 m, the search from 21
    // starts at 7.25 m and meets that one; from 20 it starts at 7.0 m and finds the ground at 5.3
    // m, so 20 is stored. The loop goes at most 2 m down and stays within what a signed byte
    // holds.
    for (int32_t z = own; z >= own - 8 && z >= -128 && z <= 127; --z) {
        SurfaceHit hit;
        if (!RecordGround(x, y, int32_t(uint32_t(z) << 14), hit)) break;
        if (hit.point.z == height) return int8_t(z);
    }
    // When no height leads back to this surface, the plain rounded-down one is kept.
    return int8_t(own);
}

bool InsideWorld(const TrackWorld* w, const LayoutObjectRecord& r) {
    const MapSquareGrid& g = w->grid;
    if (g.endX <= g.originX || g.endY <= g.originY) return true; // no area known yet
    int64_t x = int64_t(r.x) * 4096, y = int64_t(r.y) * 4096;
    // The edges themselves count as inside.
    return x >= g.originX && x <= g.endX && y >= g.originY && y <= g.endY;
}

void RouteMessage(const char* text, int colour) {
    UiMessage(text, colour);
}

} // namespace

void LayoutRecordToBytes(const LayoutObjectRecord& r, uint8_t out[LayoutRecordSize]) {
    // The order of fields here and in LayoutRecordFromBytes must stay the same. The circle code
    // also reads flags, index and order directly as bytes 5, 6 and 7.
    PacketWriter w(out, LayoutRecordSize);
    w.S16(r.x);
    w.S16(r.y);
    w.S8(r.z);
    w.U8(r.flags);
    w.U8(r.index);
    w.U8(r.heading);
}

LayoutObjectRecord LayoutRecordFromBytes(const uint8_t in[LayoutRecordSize]) {
    PacketReader p(in, LayoutRecordSize);
    LayoutObjectRecord r;
    r.x = p.S16();
    r.y = p.S16();
    r.z = p.S8();
    r.flags = p.U8();
    r.index = p.U8();
    r.heading = p.U8();
    return r;
}

uint8_t LayoutHeadingByte(float heading) {
    // Maps -Pi..Pi to 0..255 in steps of about 1.4 degrees: heading 0 gives 128, and Pi gives 256,
    // which the mask turns into 0, the same direction as -Pi.
    return uint8_t(Round32((double(heading) + Pi) * 256 / (2 * Pi)) & 255);
}

float LayoutByteHeading(uint8_t byte) {
    return float(byte * 2 * Pi / 256 - Pi);
}

namespace {

LayoutObjectRecord PlaceRecord(double x, double y, double height, float heading) {
    LayoutObjectRecord r;
    r.x = int16_t(std::clamp(Round32(x * 16), -32768, 32767));
    r.y = int16_t(std::clamp(Round32(y * 16), -32768, 32767));
    // Position is rounded to the nearest 1/16 m, but height is rounded down to a quarter metre:
    // 1.99 m is stored as 7, or 1.75 m. Values out of range stop at the limits and do not wrap.
    r.z = int8_t(std::clamp(Round32(height * 65536) >> 14, -128, 127));
    r.heading = LayoutHeadingByte(heading);
    return r;
}

} // namespace

LayoutObjectRecord LayoutLibraryRecord(int entry, double x, double y, double height,
                                       float heading) {
    LayoutObjectRecord r = PlaceRecord(x, y, height, heading);
    // Entries must stay below 255, since that index marks a circle.
    r.index = uint8_t(entry);
    return r;
}

LayoutObjectRecord LayoutRouteRecord(int kind, int halfWidth, double x, double y, double height,
                                     float heading) {
    LayoutObjectRecord r = PlaceRecord(x, y, height, heading);
    // Width 0 is what identifies the start, so other kinds get a half width of at least 1 m.
    int w = kind == 1 ? 0 : std::clamp(halfWidth, 1, 15);
    int k = kind <= 2 ? 0 : (kind - 2) & 3;
    // Kind 3 with half width 6 gives 0x80 | 6 << 2 | 1 = 0x99, which RouteKind reads back as 3.
    r.flags = uint8_t(0x80 | w << 2 | k);
    return r;
}

LayoutObjectRecord LayoutObjectPack(const PlacedObject& o) {
    LayoutObjectRecord r;
    r.x = int16_t(o.x >> 12);
    r.y = int16_t(o.y >> 12);
    // x and y must be filled in first, because PackedHeight searches for ground at the record's
    // rounded position.
    r.z = PackedHeight(r, Round32(double(o.height) * 65536));
    if (o.flagWord & (PlacedMarker | PlacedLayout)) {
        // The same byte as in LayoutRouteRecord: adding 32 before multiplying by 4 sets bit 7.
        // Width 6 and number 1 give (6 + 32) * 4 + 1 = 0x99.
        r.flags = uint8_t(((o.layoutByte & 15) + 32) * 4 + (o.markerNumber & 3));
        r.index = 0;
    } else {
        r.index = uint8_t(o.duplicator);
    }
    r.heading = LayoutHeadingByte(o.heading);
    return r;
}

LayoutUnpacked LayoutObjectUnpack(const LayoutObjectRecord& r) {
    LayoutUnpacked u;
    int32_t z = int32_t(uint32_t(int32_t(r.z)) << 14);
    u.position = {int32_t(uint32_t(int32_t(r.x)) << 12), int32_t(uint32_t(int32_t(r.y)) << 12), z};
    u.height = float(z / 65536.0);
    u.heading = LayoutByteHeading(r.heading);
    SurfaceHit hit;
    // Without ground the result keeps the stored height and heading, and returns before valid is
    // set or a tilt is worked out.
    if (!RecordGround(u.position.x, u.position.y, z, hit)) return u;
    u.valid = true;
    u.position.z = hit.point.z;
    u.height = float(hit.point.z / 65536.0);
    float s = std::sin(u.heading), c = std::cos(u.heading);
    const float* n = hit.normal;
    // The surface normal is projected on the heading's forward axis (-s, c) for pitch and on its
    // sideways axis (c, s) for roll; level ground gives 0 for both. The clamp absorbs rounding
    // just past 1, for which asin would return NaN.
    u.pitch = std::asin(std::clamp(-(n[0] * -s + n[1] * c), -1.0f, 1.0f));
    u.roll = std::asin(std::clamp(n[0] * c + n[1] * s, -1.0f, 1.0f));
    return u;
}

int LayoutObjectKind(const PlacedObject& o) {
    if (o.flagWord & PlacedMarker) return 1;
    // PlacedLayout objects number from 2, which leaves 1 for the marker and 0 for library objects,
    // matching RouteKind.
    if (o.flagWord & PlacedLayout) return 2 + o.markerNumber;
    return 0;
}

bool LayoutHasKind(const TrackWorld* w, int kind) {
    if (!w) return false;
    for (int i = FirstLayoutIndex(w); i < w->objectCount; ++i) {
        const PlacedObject* p = LayoutPlaced(w, i);
        if (p && LayoutObjectKind(*p) == kind) return true;
    }
    return false;
}

bool LayoutHasStart(const TrackWorld* w) {
    return LayoutHasKind(w, 1);
}

LayoutRefusal LayoutCheckRecord(const TrackWorld* w, const LayoutObjectRecord& r) {
    if (!w) return LayoutRefusal::NoWorld;
    // Circles are handled first, as 255 would otherwise be taken for a library index. Overlap is
    // not tested here; LayoutAddObject learns of it from LayoutAddCircle.
    if (r.index == 255) {
        if (LayoutCircles.count >= MaxLayoutCircles - 1) return LayoutRefusal::Full;
        if (!InsideWorld(w, r)) return LayoutRefusal::Outside;
        return LayoutRefusal::None;
    }
    if (r.index >= w->duplicators.size()) return LayoutRefusal::UnknownType;
    if (w->layoutObjectCount >= MaxLayoutObjects || w->objectCount >= MaxWorldObjects)
        return LayoutRefusal::Full;
    // Zero flags mean a library object. Anything else must have bit 7 set and index 0, and a start
    // (width 0) must have its low bits clear, so 0x81 is refused.
    if (r.flags == 0) {
        if (!w->duplicators[r.index].layoutUse) return LayoutRefusal::UnknownType;
    } else {
        if (!IsRouteFlags(r.flags) || r.index != 0 || (RouteWidth(r.flags) == 0 && (r.flags & 3)))
            return LayoutRefusal::BadRouteFlags;
        // A layout holds at most one object of each route kind, so LayoutBuildRoute never has to
        // choose between two.
        if (LayoutHasKind(w, RouteKind(r.flags))) return LayoutRefusal::Duplicate;
    }
    if (!InsideWorld(w, r)) return LayoutRefusal::Outside;
    return LayoutRefusal::None;
}

LayoutAddResult LayoutAddObject(TrackWorld* w, const LayoutObjectRecord& r, bool rebuildRoute,
                                bool report) {
    LayoutAddResult result;
    result.refusal = LayoutCheckRecord(w, r);
    if (result.refusal != LayoutRefusal::None) return result;
    LayoutUnpacked u = LayoutObjectUnpack(r);
    // Missing ground is reported but does not refuse the record; the object then stands at its
    // stored height.
    result.noGround = !u.valid;
    if (r.index == 255) {
        uint8_t bytes[LayoutRecordSize];
        LayoutRecordToBytes(r, bytes);
        // The circle stands on the ground found.
        result.added = LayoutAddCircle(bytes, u.position.z);
        if (!result.added) result.refusal = LayoutRefusal::Overlap;
        return result;
    }
    auto* p =
        static_cast<PlacedObject*>(CreateTrackObject(ObjectPlaced, u.position.x, u.position.y));
    // Here added stays false although refusal is None, so callers should go by added.
    if (!p) return result;
    p->height = u.height;
    p->heading = u.heading;
    p->angle2 = u.pitch;
    p->angle3 = u.roll;
    if (r.flags) {
        p->layoutByte = uint8_t(RouteWidth(r.flags));
        p->markerNumber = uint8_t(r.flags & 3);
        // The width decides between the two flags: 0 makes the start marker, anything else a
        // finish or checkpoint line.
        p->flagWord = p->layoutByte ? PlacedLayout : PlacedMarker;
        // No library entry has index -1, so a route object cannot be grouped with library objects
        // on saving.
        p->duplicator = -1;
        result.start = p->layoutByte == 0;
    } else {
        p->duplicator = r.index;
        result.movable = w->duplicators[r.index].physics != 0;
    }
    p->ComputeBounds(w);
    int index = w->objectCount;
    // Appending at the end keeps the layout objects together as the tail of the array.
    // LayoutCheckRecord has already made sure that there is room.
    w->objects[index] = p;
    w->objectCount += 1;
    w->layoutObjectCount += 1;
    if (!r.flags) AddObjectRefEverywhere(w, index, 1);
    if (r.flags && rebuildRoute) LayoutBuildRoute(w, report);
    result.added = true;
    return result;
}

int LayoutRemoveObject(TrackWorld* w, const LayoutObjectRecord& r) {
    if (!w) return 0;
    if (r.index == 255) {
        LayoutCircleList& list = LayoutCircles;
        for (int i = 0; i < list.count; ++i) {
            LayoutObjectRecord c = LayoutRecordFromBytes(list.circles[i].record);
            // Height is taken out of the comparison, so a record matches by position, flags, index
            // and heading alone.
            c.z = r.z;
            if (!(c == r)) continue;
            // Kind and order are read now, because the copy below overwrites this entry.
            bool routeCheck = !LayoutCircleRestricted(list.circles[i]);
            int order = LayoutCircleOrder(list.circles[i]);
            std::copy(list.circles + i + 1, list.circles + list.count, list.circles + i);
            list.count -= 1;
            list.circles[list.count] = LayoutCircle{};
            for (int j = 0; routeCheck && j < list.count; ++j) {
                // Closes the gap in the orders: removing 2 from 1, 2, 3 leaves 1, 2. Restricted
                // areas are passed over, since their byte 7 is a heading.
                LayoutCircle& o = list.circles[j];
                if (!LayoutCircleRestricted(o) && o.record[7] > order) o.record[7] -= 1;
            }
            return 1;
        }
        return 0;
    }
    // The newest object of that record only: an object withdrawn because it
    // was refused leaves an older one of the same record where it was.
    for (int i = w->objectCount - 1; i >= FirstLayoutIndex(w); --i) {
        const PlacedObject* p = LayoutPlaced(w, i);
        LayoutObjectRecord packed = p ? LayoutObjectPack(*p) : LayoutObjectRecord{};
        // A packed height depends on a ground search and may differ from the one in the request,
        // so it is not compared.
        packed.z = r.z;
        if (!p || !(packed == r)) continue;
        // The object grid is emptied before the array changes and built again only when both the
        // array and the layout count are up to date.
        ClearObjectGrid(w);
        if (LayoutRemovalHook) LayoutRemovalHook();
        RemoveWorldObject(w, i, 1);
        w->layoutObjectCount -= 1;
        BuildObjectGrid(w);
        return 1;
    }
    return 0;
}

void LayoutRouteReset() {
    LayoutRoute = LayoutRouteState{};
}

void LayoutBuildRoute(const TrackWorld* w, bool report) {
    // Starting from an empty route means that nothing of an earlier layout survives, even with a
    // null world.
    LayoutRouteReset();
    if (!w) return;
    LayoutRouteState& route = LayoutRoute;
    for (int i = FirstLayoutIndex(w); i < w->objectCount; ++i) {
        const PlacedObject* p = LayoutPlaced(w, i);
        int kind = p ? LayoutObjectKind(*p) : 0;
        if (kind == 1) {
            route.startPresent = true;
            route.start = {p->x, p->y, Round32(double(p->height) * 65536)};
            route.startHeading = p->heading;
        } else if (kind >= 2 && kind <= 5) {
            LayoutRouteLine& l = route.lines[kind - 2];
            // Unit vectors in 16.16: heading 0 gives the normal (0, 65536) across the line and
            // (65536, 0) along it.
            int32_t s = Round32(std::sin(double(p->heading)) * 65536);
            int32_t c = Round32(std::cos(double(p->heading)) * 65536);
            l.centre = {p->x, p->y, Round32(double(p->height) * 65536)};
            l.normal[0] = -s, l.normal[1] = c;
            l.along[0] = c, l.along[1] = s;
            l.halfWidth = int32_t(p->layoutByte) * 65536;
            // This is the highest line seen, not the number of lines: a finish and checkpoint 2
            // alone give 3, and the gap at index 1 is caught below.
            route.lineCount = std::max(route.lineCount, kind - 1);
        }
    }
    const int grey = ColourInfo, red = ColourError;
    if (route.lineCount == 0) {
        // The message is held back when the world has checkpoints of its own.
        if (w->checkpointCount == 0 && report)
            RouteMessage("No checkpoints - laps will not be timed", grey);
        return;
    }
    // A half width of 0 marks a line that no object filled. Each incomplete route ends with
    // lineCount 0, so a nonzero count means a finish line and at least one checkpoint, without
    // gaps.
    if (route.lines[0].halfWidth == 0) {
        if (report) RouteMessage("No finish line - laps will not be timed", red);
        route.lineCount = 0;
        return;
    }
    if (route.lineCount == 1) {
        if (report) RouteMessage("Finish line but no checkpoints", red);
        route.lineCount = 0;
        return;
    }
    bool missing = false;
    for (int i = 1; i < route.lineCount; ++i) {
        if (route.lines[i].halfWidth) continue;
        missing = true;
        // The loop goes on after a gap, so that a report names each missing checkpoint and not
        // just the first.
        if (!report) continue;
        char text[48];
        std::snprintf(text, sizeof text, "Checkpoint %d not found", i);
        RouteMessage(text, red);
    }
    if (missing) {
        route.lineCount = 0;
        return;
    }
    if (!report) return;
    char text[48];
    if (route.lineCount == 2)
        std::snprintf(text, sizeof text, "Pellard : 1 checkpoint");
    else
        std::snprintf(text, sizeof text, "Pellard : %d checkpoints", route.lineCount - 1);
    RouteMessage(text, grey);
}

void LayoutClearAll(TrackWorld* w) {
    // The circles and the route are global, so they are cleared even when there is no world or it
    // has no layout objects.
    if (w && w->layoutObjectCount > 0) RemoveLayoutObjects(w);
    LayoutClearCircles();
    LayoutRouteReset();
}
