#pragma once
// Revolved objects: track shapes made by turning a profile about the vertical
// axis (posts, cones, tyre stacks, towers), kept in the track's object library
// and placed many times. The pairs of the list are the profile points
// (radius, height in metres).
//
// Stored form (tagged stream): name (16 bytes), division count (s32), an
// ignored s32, the pair list, segment count (s32), then each segment: material
// index (s16), physics flag (u8), stretch mode (u8), phase (s16), start (u8),
// end (u8); when start equals end two s32 follow and replace them (low bytes).

#include "core/base/pair_list.h"

#include <cstdint>
#include <vector>

struct TaggedStream;
struct PhysicsHull;

// One segment of a swept profile, joining two of its points. The revolved
// objects store their segments so (8 bytes); the track's curved surfaces and
// the strip mesh builder use the same record.
struct ProfileSegment {
    uint16_t material = 0; ///< index into the track materials
    uint8_t physics = 0;   ///< non-zero: part of the collision hull
    uint8_t stretch = 0;   ///< 0 none, 1 from the start, 2 anchored at the end
    uint16_t phase = 0;    ///< ring at which the tiling and pattern start
    uint8_t start = 0, end = 0;
};

// Reads one segment record; shared with the track's curved surfaces.
ProfileSegment ReadProfileSegment(TaggedStream& s);

// More segments than a profile may have are refused by the reader.
constexpr int32_t kMaxProfileSegments = 64;

class RevolvedObject final : public PairList {
public:
    RevolvedObject() { ResetRevolvedObject(); }
    ~RevolvedObject() override { DestroyRevolvedObject(); }

    // No points or segments, five divisions, the name all zero.
    void ResetRevolvedObject();
    void DestroyRevolvedObject();

    int32_t segmentCount = 0;
    std::vector<ProfileSegment> segments;
    char name[16] = {};
    int32_t divisionCount = 5; ///< sides of the render mesh
};

// Reads the stored form; returns the segment count, or -1 when the stream ran
// out or a count or point index does not fit (the object is then reset).
int RevolvedObjectRead(RevolvedObject* object, TaggedStream& s, int version);

// Writes the stored form (the ignored s32 as 0; start and end as stored when
// they differ, else with the two s32 that replace them).
void WriteRevolvedObject(const RevolvedObject* object, TaggedStream& s);

// The six-sided collision hull of the physics segments, scaled by scale.
// Returns ": OK" or the reason there is none; then the hull is left as it was.
const char* RevolvedObjectBuildPhysics(const RevolvedObject* object, PhysicsHull* hull,
                                       float scale);
