#pragma once
// Layout objects: what a user adds to a loaded track (library objects whose
// entry allows it, one start position, one finish line, up to three
// checkpoints, and the circles of layout_circles.h), and the route the
// finish line and checkpoints make.
//
// Every layout object travels as one 8-byte record, the same in layout files
// and in edit packets (little-endian):
//   0 s16 x        1/16 m
//   2 s16 y        1/16 m
//   4 s8  z        1/4 m
//   5 u8  flags    0 a library object; bit 7 set: a route object with
//                  w = bits 2..5 (finish line and checkpoints: half width in
//                  metres, 0 the start position) and k = bits 0..1 (0 finish
//                  line, 1..3 checkpoint number); circles as layout_circles.h
//   6 u8  index    the library entry of a library object, 0 for a route
//                  object, 255 for a circle
//   7 u8  heading  round((heading + pi) x 256 / 2pi), 8 bits
//
// Library and route objects are PlacedObjects appended behind the world's
// own objects (TrackWorld::layoutObjectCount counts them). Nothing edits them
// directly: edits travel as frame packets (layout_edits.h) and apply on every
// machine in the same order.

#include "core/base/fixed_math.h"
#include "world/layout_circles.h"

#include <cstdint>

struct TrackWorld;
class PlacedObject;

constexpr int MaxLayoutObjects = 512;

struct LayoutObjectRecord {
    int16_t x = 0, y = 0; ///< 1/16 m
    int8_t z = 0;         ///< 1/4 m
    uint8_t flags = 0, index = 0, heading = 0;
    bool operator==(const LayoutObjectRecord&) const = default;
};

void LayoutRecordToBytes(const LayoutObjectRecord& record, uint8_t out[LayoutRecordSize]);
LayoutObjectRecord LayoutRecordFromBytes(const uint8_t in[LayoutRecordSize]);

// The heading byte of a heading in radians (-pi..pi) and back.
uint8_t LayoutHeadingByte(float heading);
float LayoutByteHeading(uint8_t byte);

// A record of a library object at (x, y) metres, height metres, heading.
LayoutObjectRecord LayoutLibraryRecord(int entry, double x, double y, double height, float heading);
// A route object: kind 1 start position, 2 finish line, 3..5 checkpoints 1..3
// (halfWidth in whole metres, 1..15, for kinds 2..5).
LayoutObjectRecord LayoutRouteRecord(int kind, int halfWidth, double x, double y, double height,
                                     float heading);

LayoutObjectRecord LayoutObjectPack(const PlacedObject& object);

struct LayoutUnpacked {
    FixedVector position{}; ///< 16.16, z on the ground when found
    float height = 0;       ///< metres
    float heading = 0, pitch = 0, roll = 0;
    bool valid = false; ///< ground found under the record
};
// The record's place; with a world the ground is looked for from 2 m above
// to 4 m below the stored height, then from 6 m above, and the object is set
// on it (pitch and roll from the ground's slope). Without ground the stored
// height stays and valid is false.
LayoutUnpacked LayoutObjectUnpack(const LayoutObjectRecord& record);

// 0 not a route object, 1 start position, 2 finish line, 3..5 checkpoints.
int LayoutObjectKind(const PlacedObject& object);
bool LayoutHasKind(const TrackWorld* world, int kind);
bool LayoutHasStart(const TrackWorld* world);

// Why a record cannot become part of the world. Checked before anything is
// created, so an edit from another machine that fails changes nothing.
enum class LayoutRefusal {
    None,
    NoWorld,
    Full,          ///< 512 layout objects, 16384 world objects or 96 circles
    UnknownType,   ///< no such library entry, or one not allowed in layouts
    BadRouteFlags, ///< a route object whose byte makes no kind
    Duplicate,     ///< a second start, finish line or checkpoint of a number
    Outside,       ///< the position lies outside the world's area
    Overlap,       ///< a circle that overlaps another
};
LayoutRefusal LayoutCheckRecord(const TrackWorld* world, const LayoutObjectRecord& record);

struct LayoutAddResult {
    bool added = false;
    bool movable = false;  ///< a library object whose entry has physics
    bool start = false;    ///< a start position
    bool noGround = false; ///< added at its stored height: no ground under it
    LayoutRefusal refusal = LayoutRefusal::None;
};
// Adds a record to the world (library and route objects) or to the circle
// list. rebuildRoute: single edits rebuild the route at once (report: the
// route's message lines are shown); a streamed layout rebuilds once at its end.
LayoutAddResult LayoutAddObject(TrackWorld* world, const LayoutObjectRecord& record,
                                bool rebuildRoute, bool report);
// Removes the newest layout object whose packed record equals the record (the
// z byte is not compared), or the first circle equal to it. Returns how many
// went (0 or 1). The route is not rebuilt.
int LayoutRemoveObject(TrackWorld* world, const LayoutObjectRecord& record);

// The route of the layout: a start position and up to four timing lines
// (slot 0 the finish line, 1..3 the checkpoints), all 16.16.
struct LayoutRouteLine {
    FixedVector centre{};
    int32_t normal[2] = {}; ///< (-sin h, cos h): the direction of travel
    int32_t along[2] = {};  ///< (cos h, sin h)
    int32_t halfWidth = 0;  ///< 0: the slot is empty
};
struct LayoutRouteState {
    bool startPresent = false;
    FixedVector start{};
    float startHeading = 0;
    int lineCount = 0; ///< 0 no layout route; else 1 + checkpoints
    LayoutRouteLine lines[4];
};
// Process lifetime: outlives a track; LayoutRouteReset empties it (a cleared
// layout, the layout removed).
extern LayoutRouteState LayoutRoute;
void LayoutRouteReset();
// Rebuilds the route from the world's layout objects. A route needs a finish
// line and checkpoints numbered from 1 without gaps; otherwise the line count
// is 0 and lap timing keeps to the track's own lines. report: the message
// lines that say what is missing.
void LayoutBuildRoute(const TrackWorld* world, bool report);

// The world's layout objects and circles all gone; route reset.
void LayoutClearAll(TrackWorld* world);
