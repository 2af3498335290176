// The records of each object type in the world file, after the object header
// and (for every type but 9) the position pair, version 251 unless noted:
//   4 placed:      f32 heading, f32 angle 2, f32 angle 3, f32 height,
//                  i32 flag word, i16 duplicator index, u8 marker, u8 layout byte
//   5 wind rotor:  f32 height, i32 rotor value, i32 duplicator index
//   6 person:      i32 flags, f32 heading, f32 height
//   7 area:        i32 flags, u8 speed limit, 3 x u8 spare, f32 heading,
//                  f32 spare, f32 half width, f32 half length,
//                  [flags bit 0: 3 x i32 camera point, f32 camera value]
//   8 point strip: u8 flags, u8 spare, u16 material, [flags bit 1: f32],
//                  f32 heading, u8 points, u8 triangles, u8 tag A, u8 tag B,
//                  [flags bit 0: u16 source A, u16 source B],
//                  points x (i32 height, i32 offset, f32 slope, f32 angle,
//                  u8 tag, 3 x u8), triangles x 4 x u8
//   9 surface:     u16 flags, u16 ignored, u16 direction A, u16 direction B,
//                  u16 strip A, u16 strip B, u8 checkpoint, u8 spare,
//                  u8 curves, u8 edges, [checkpoint: i32 mask], curves x
//                  (u8 kind, u8 flags, u8 point A, u8 point B, f32 slope A,
//                  f32 angle A, f32 slope B, f32 angle B), edges x (u16
//                  surface, u8 solid, u8 width, u16 kept, u8 first, u8 second,
//                  [first == second: i32 first, i32 second]), f32 segment
//                  length, f32 second length
//                  version 250: u16 flags, u16 ignored, i32 direction A,
//                  i32 strip A, i32 direction B, i32 strip B, f32 segment
//                  length, f32 second length, i32 curves, curves x (i32 point
//                  A, i32 point B, u8 kind, u8 flags, 2 x u8, 4 x f32), i32
//                  edges, edges, u8 checkpoint, u8 mask flags, u16 bits,
//                  i32 spare, i32 ignored
//  10 camera:      i32 flags, f32 height, f32 heading, f32 pitch, f32 zoom,
//                  [flags bit 2: f32 far distance, f32 near zoom, f32 near distance]
//  11 tree:        i32 leaf texture, i32 leaf ring, f32 trunk length, f32 trunk
//                  radius, f32 branch factor, i32 spread, i32 seed, i32 branches,
//                  f32 leaf width, f32 leaf height, f32 base height, i32 ignored,
//                  i32 flags, 4 x u8 trunk colour, 4 x u8 leaf colour
//  13 crowd:       i32 flags, i32 pose bit, f32 heading, f32 length, f32 start
//                  height, f32 end height, f32 start pose, f32 end pose
//  14 flag:        i32 flags, f32 top height, f32 width, f32 height,
//                  u16 material, u16 ignored
//  15 start grid:  i32 flags, u8 columns, u8 rows, u8 bend row, u8 spare,
//                  f32 heading, f32 height, f32 width, f32 row spacing,
//                  f32 stagger, [flags bit 1: i32 bend x, i32 bend y, f32 bend heading]
#include "world/point_field.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_drawing.h"

#include "core/base/frame_timing.h"
#include "core/base/tagged_stream.h"
#include "render/model/object_hull.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Both versions of the surface record are refused above this many curves, and the refusal comes
// before the curve list is resized.
constexpr int MaxSurfaceCurves = 64;
// Highest checkpoint number a surface may carry. Zero is accepted too and means that the version
// 251 record holds no mask.
constexpr int MaxCheckpoint = 4;

// Shrinks the rectangle to the object's own point (x in the first pair, y in the second) and
// resets the sphere to radius 0 at height 0. It has to run first in a ComputeBounds, because it
// would wipe out a radius or centre height set before it.
void PointBounds(TrackObject& o) {
    o.rect[0] = o.rect[1] = o.x;
    o.rect[2] = o.rect[3] = o.y;
    o.boundsCentre = {o.x, o.y, 0};
    o.boundsRadius = 0;
}

// The z handed back is 0 whatever height the object has. Types without a heading of their own pass
// 0 for it.
void Placement(const TrackObject& o, FixedVector& p, float& h, float heading) {
    p = {o.x, o.y, 0};
    h = heading;
}

void MoveTo(TrackObject& o, int32_t nx, int32_t ny) {
    o.x = nx;
    o.y = ny;
}

// Only the position and heading fields change here. Bounds, cached sines, tree nodes and grid
// curves keep describing the old placement until ComputeBounds runs again.
void MoveTo(TrackObject& o, int32_t nx, int32_t ny, float& heading, float h) {
    MoveTo(o, nx, ny);
    heading = h;
}

float Clamp(float v, float low, float high) {
    return v < low ? low : v > high ? high : v;
}

} // namespace

// Placed objects.

bool PlacedObject::Read(TaggedStream& s, const ObjectReadContext& context) {
    heading = ReadFloat(s);
    angle2 = ReadFloat(s);
    angle3 = ReadFloat(s);
    height = ReadFloat(s);
    flagWord = uint32_t(ReadInt(s));
    // The narrowing makes a stored 0xFFFF come out as -1, the one negative index the range test
    // below lets through.
    duplicator = int16_t(ReadShort(s));
    markerNumber = uint8_t(ReadByte(s));
    layoutByte = uint8_t(ReadByte(s));
    return duplicator >= -1 && duplicator < context.duplicatorCount;
}

void PlacedObject::Write(TaggedStream& s) const {
    WriteFloat(s, heading);
    WriteFloat(s, angle2);
    WriteFloat(s, angle3);
    WriteFloat(s, height);
    WriteInt(s, int32_t(flagWord));
    WriteShort(s, duplicator);
    WriteByte(s, markerNumber);
    WriteByte(s, layoutByte);
}

void PlacedObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void PlacedObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

// Wind rotors.

bool WindRotorObject::Read(TaggedStream& s, const ObjectReadContext& context) {
    height = ReadFloat(s);
    rotorValue = ReadInt(s);
    duplicator = ReadInt(s);
    return duplicator >= -1 && duplicator < context.duplicatorCount;
}

void WindRotorObject::Write(TaggedStream& s) const {
    WriteFloat(s, height);
    WriteInt(s, rotorValue);
    WriteInt(s, duplicator);
}

void WindRotorObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, 0);
}

void WindRotorObject::SetPlacement(int32_t nx, int32_t ny, float) {
    MoveTo(*this, nx, ny);
}

// Only a duplicator entry of kind 0 with an object gives the rotor a real sphere. In the other
// cases the function leaves early, with radius 0, the centre at the world origin, and transform
// and spinAngle as they were.
void WindRotorObject::ComputeBounds(TrackWorld* world) {
    PointBounds(*this);
    boundsCentre = {0, 0, 0};
    const Duplicator* entry =
        world && duplicator >= 0 && duplicator < int(world->duplicators.size())
            ? &world->duplicators[size_t(duplicator)]
            : nullptr;
    if (!entry || entry->kind != 0 || !entry->object) return;
    transform = UnitTransform;
    // The clamp keeps the height inside 32 bits in 16.16 form: 30000 * 65536 is 1,966,080,000,
    // below the limit of 2,147,483,647.
    transform.t = {x, y, ToFixed(Clamp(height, -30000, 30000))};
    FixedVector centre{};
    int32_t radius = 0;
    ObjectUsedBounds(entry->object, &centre, &radius);
    boundsRadius = radius;
    // The object's own centre is shifted by the rotor's position. Adding in 64 bits keeps the sum
    // from overflowing before it is narrowed.
    boundsCentre = {int32_t(int64_t(transform.t.x) + centre.x),
                    int32_t(int64_t(transform.t.y) + centre.y),
                    int32_t(int64_t(transform.t.z) + centre.z)};
    // The starting angle is the low 16 bits of the next value of the shared Timing seed. It
    // therefore depends on the order in which rotors are computed, and computing the same rotor
    // again gives it a new angle. Rotors that left early above take no draw.
    Timing.seed = NextSeed(Timing.seed);
    spinAngle = uint16_t(Timing.seed);
}

// People.

bool PersonObject::Read(TaggedStream& s, const ObjectReadContext&) {
    personFlags = ReadInt(s);
    heading = ReadFloat(s);
    height = ReadFloat(s);
    return true;
}

void PersonObject::Write(TaggedStream& s) const {
    WriteInt(s, personFlags);
    WriteFloat(s, heading);
    WriteFloat(s, height);
}

void PersonObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void PersonObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

void PersonObject::ComputeBounds(TrackWorld*) {
    PointBounds(*this);
    flagByte |= 4;
    // Every person gets the same sphere, radius 2.0 in 16.16, centred at the clamped height and
    // not above it.
    boundsRadius = 2 * 65536;
    boundsCentre.z = ToFixed(Clamp(height, -30000, 30000));
}

// Areas.

bool AreaObject::Read(TaggedStream& s, const ObjectReadContext&) {
    areaFlags = ReadInt(s);
    speedLimit = uint8_t(ReadByte(s));
    // These bytes are kept so that Write can put them back unchanged.
    for (uint8_t& b : spare) b = uint8_t(ReadByte(s));
    heading = ReadFloat(s);
    spareValue = ReadFloat(s);
    halfWidth = ReadFloat(s);
    halfLength = ReadFloat(s);
    // Bit 0 decides whether the camera fields are in the record at all. Write tests the same bit,
    // and the two must agree or everything after this object is read from the wrong place.
    if (areaFlags & 1) {
        cameraPoint = ReadFixedVector(s);
        cameraValue = ReadFloat(s);
    }
    return true;
}

void AreaObject::Write(TaggedStream& s) const {
    WriteInt(s, areaFlags);
    WriteByte(s, speedLimit);
    for (uint8_t b : spare) WriteByte(s, b);
    WriteFloat(s, heading);
    WriteFloat(s, spareValue);
    WriteFloat(s, halfWidth);
    WriteFloat(s, halfLength);
    if (areaFlags & 1) {
        WriteInt(s, cameraPoint.x);
        WriteInt(s, cameraPoint.y);
        WriteInt(s, cameraPoint.z);
        WriteFloat(s, cameraValue);
    }
}

void AreaObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void AreaObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

// Caches the sine and cosine that Contains relies on, so it must run after a change of heading and
// before the first Contains. The sphere stays a point of radius 0. The extent is kept as a squared
// half diagonal instead: half sizes 3 and 4 give 25.
void AreaObject::ComputeBounds(TrackWorld*) {
    PointBounds(*this);
    flagByte |= 4;
    sine = std::sin(heading);
    cosine = std::cos(heading);
    halfDiagonal2 = halfWidth * halfWidth + halfLength * halfLength;
}

// Turns the offset from the centre into the area's own axes and compares it with the half sizes.
// At heading 0 the width lies along x and the length along y; a quarter turn swaps them. The
// comparisons are strict, so a point exactly on the edge is outside. The differences are taken in
// 64 bits because two far apart 32-bit positions could overflow.
bool AreaObject::Contains(int32_t px, int32_t py) const {
    float dx = FixedToFloat(int64_t(px) - x), dy = FixedToFloat(int64_t(py) - y);
    return std::fabs(dy * sine + dx * cosine) < halfWidth &&
           std::fabs(dy * cosine - dx * sine) < halfLength;
}

// Point strips.

bool PointStripObject::Read(TaggedStream& s, const ObjectReadContext&) {
    flags = uint8_t(ReadByte(s));
    spareByte = uint8_t(ReadByte(s));
    material = uint16_t(ReadShort(s));
    if (flags & 2) extraFloat = ReadFloat(s);
    heading = ReadFloat(s);
    int pointCount = ReadByte(s), triangleCount = ReadByte(s);
    tagA = uint8_t(ReadByte(s));
    tagB = uint8_t(ReadByte(s));
    if (flags & 1) {
        sourceA = uint16_t(ReadShort(s));
        sourceB = uint16_t(ReadShort(s));
    }
    // A point takes 20 bytes (four 4-byte values, the tag and three kept bytes) and a triangle 4,
    // so 3 points and 1 triangle need 64. Checking this before the resizes means a short record
    // fails without filling the lists.
    if (s.overrun || size_t(pointCount) * 20 + size_t(triangleCount) * 4 > TaggedRemaining(s))
        return false;
    points.resize(size_t(pointCount));
    for (StripPoint& p : points) {
        p.height = ReadInt(s);
        p.offset = ReadInt(s);
        p.slope = ReadFloat(s);
        p.angle = ReadFloat(s);
        p.tag = uint8_t(ReadByte(s));
        for (uint8_t& b : p.kept) b = uint8_t(ReadByte(s));
    }
    triangles.resize(size_t(triangleCount) * 4);
    ReadBytes(s, triangles.data(), triangles.size());
    // The first three bytes of a triangle are point indices and must lie below the point count, so
    // a strip without points can have no triangles. The fourth byte is not an index and is kept as
    // it is.
    for (size_t t = 0; t < triangles.size(); t += 4)
        for (size_t c = 0; c < 3; ++c)
            if (triangles[t + c] >= pointCount) return false;
    return true;
}

void PointStripObject::Write(TaggedStream& s) const {
    WriteByte(s, flags);
    WriteByte(s, spareByte);
    WriteShort(s, material);
    if (flags & 2) WriteFloat(s, extraFloat);
    WriteFloat(s, heading);
    // Both counts are stored as single bytes, so neither list may grow past 255 entries if the
    // record is to be read back.
    WriteByte(s, int(points.size()));
    WriteByte(s, int(triangles.size() / 4));
    WriteByte(s, tagA);
    WriteByte(s, tagB);
    if (flags & 1) {
        WriteShort(s, sourceA);
        WriteShort(s, sourceB);
    }
    for (const StripPoint& p : points) {
        WriteInt(s, p.height);
        WriteInt(s, p.offset);
        WriteFloat(s, p.slope);
        WriteFloat(s, p.angle);
        WriteByte(s, p.tag);
        WriteBytes(s, p.kept, 3);
    }
    WriteBytes(s, triangles.data(), triangles.size());
}

void PointStripObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void PointStripObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

// Points lie on a line through the object along (cos, sin) of the heading, which at heading 0 is
// the x axis. The stored offset is already in fixed point, so it is scaled by the cosine and sine
// alone. The index is not checked: i must be from 0 to points.size() - 1. The point's height is
// not part of the result.
void PointStripObject::PointPosition(int i, int32_t& px, int32_t& py) const {
    double offset = points[size_t(i)].offset;
    px = FixedRound(x + std::cos(heading) * offset);
    py = FixedRound(y + std::sin(heading) * offset);
}

// Curved surfaces.

namespace {

bool ReadSurfaceEdge(SurfaceEdge& e, TaggedStream& s) {
    e.surface = uint16_t(ReadShort(s));
    e.solid = uint8_t(ReadByte(s));
    e.width = uint8_t(ReadByte(s));
    e.kept = uint16_t(ReadShort(s));
    e.first = uint8_t(ReadByte(s));
    e.second = uint8_t(ReadByte(s));
    // Equal index bytes are the sign that two full integers follow with the real indices. Only
    // their low bytes are kept, and the caller checks them against the curve count once the whole
    // record is read.
    if (e.first == e.second) {
        e.first = uint8_t(ReadInt(s));
        e.second = uint8_t(ReadInt(s));
    }
    return !s.overrun;
}

void ReadCurveFloats(SurfaceCurve& c, TaggedStream& s) {
    c.slopeA = ReadFloat(s);
    c.angleA = ReadFloat(s);
    c.slopeB = ReadFloat(s);
    c.angleB = ReadFloat(s);
}

} // namespace

// Reads either layout into the same fields, so the rest of the code need not know the version. The
// two orders differ: version 250 has the lengths before the curves and the checkpoint data after
// the edges, while 251 has them the other way round.
bool CurvedSurfaceObject::Read(TaggedStream& s, const ObjectReadContext& context) {
    surfaceFlags = uint16_t(ReadShort(s));
    ignored = uint16_t(ReadShort(s));
    int curveCount, edgeCount;
    if (context.version >= 251) {
        directionA = uint16_t(ReadShort(s));
        directionB = uint16_t(ReadShort(s));
        stripA = uint16_t(ReadShort(s));
        stripB = uint16_t(ReadShort(s));
        checkpoint = uint8_t(ReadByte(s));
        spare = uint8_t(ReadByte(s));
        curveCount = ReadByte(s);
        edgeCount = ReadByte(s);
        // Without a checkpoint no mask is stored, and all bits are set in its place. Write leaves
        // the mask out under the same condition.
        checkpointMask = checkpoint ? uint32_t(ReadInt(s)) : 0xFFFFFFFF;
        if (s.overrun || curveCount > MaxSurfaceCurves ||
            size_t(curveCount) * 20 + size_t(edgeCount) * 10 > TaggedRemaining(s))
            return false;
        curves.resize(size_t(curveCount));
        for (SurfaceCurve& c : curves) {
            c.kind = uint8_t(ReadByte(s));
            c.flags = uint8_t(ReadByte(s));
            c.pointA = uint8_t(ReadByte(s));
            c.pointB = uint8_t(ReadByte(s));
            ReadCurveFloats(c, s);
        }
        edges.resize(size_t(edgeCount));
        for (SurfaceEdge& e : edges)
            if (!ReadSurfaceEdge(e, s)) return false;
        segmentLength = ReadFloat(s);
        secondLength = ReadFloat(s);
    } else {
        // Here each direction is followed by its strip, unlike the two directions and then two
        // strips of version 251. The values are stored as 32-bit integers but only the low 16 bits
        // are kept.
        directionA = uint16_t(ReadInt(s));
        stripA = uint16_t(ReadInt(s));
        directionB = uint16_t(ReadInt(s));
        stripB = uint16_t(ReadInt(s));
        segmentLength = ReadFloat(s);
        secondLength = ReadFloat(s);
        curveCount = ReadInt(s) & 0xFF;
        // An old curve takes 28 bytes: two 4-byte indices, four single bytes and four floats.
        if (s.overrun || curveCount > MaxSurfaceCurves ||
            size_t(curveCount) * 28 > TaggedRemaining(s))
            return false;
        curves.resize(size_t(curveCount));
        for (SurfaceCurve& c : curves) {
            c.pointA = uint8_t(ReadInt(s));
            c.pointB = uint8_t(ReadInt(s));
            c.kind = uint8_t(ReadByte(s));
            c.flags = uint8_t(ReadByte(s));
            // These two bytes are dropped, but they must still be consumed or the four floats
            // after them would be read out of step.
            ReadByte(s);
            ReadByte(s);
            ReadCurveFloats(c, s);
        }
        edgeCount = ReadInt(s) & 0xFF;
        if (s.overrun || size_t(edgeCount) * 10 > TaggedRemaining(s)) return false;
        edges.resize(size_t(edgeCount));
        for (SurfaceEdge& e : edges)
            if (!ReadSurfaceEdge(e, s)) return false;
        checkpoint = uint8_t(ReadByte(s));
        int maskFlags = ReadByte(s);
        // Masking removes any sign extension, so bit 15 cannot spill into the upper half when the
        // mask is put together.
        uint32_t bits = uint32_t(ReadShort(s)) & 0xFFFF;
        // The two flag bits choose which halves of the mask receive the 16 stored bits. With bits
        // 0x0003, flags 1 give 0x00000003, flags 2 give 0x00030000, flags 3 give 0x00030003, and
        // flags 0 leave the mask empty.
        checkpointMask = 0;
        if (maskFlags & 1) checkpointMask |= bits;
        if (maskFlags & 2) checkpointMask |= bits << 16;
        spare = uint8_t(ReadInt(s));
        // The last integer is read only to leave the stream at the start of what follows.
        ReadInt(s);
    }
    if (checkpoint > MaxCheckpoint) return false;
    // Done after both layouts, so that a surface that was accepted has edges whose indices can be
    // used on the curve list directly. A surface with edges but no curves fails here.
    for (const SurfaceEdge& e : edges)
        if (e.first >= curves.size() || e.second >= curves.size()) return false;
    return !s.overrun;
}

// Writes the version 251 layout whichever version the object was read from, so the result must be
// read back as 251.
void CurvedSurfaceObject::Write(TaggedStream& s) const {
    WriteShort(s, surfaceFlags);
    WriteShort(s, ignored);
    WriteShort(s, directionA);
    WriteShort(s, directionB);
    WriteShort(s, stripA);
    WriteShort(s, stripB);
    WriteByte(s, checkpoint);
    WriteByte(s, spare);
    WriteByte(s, int(curves.size()));
    WriteByte(s, int(edges.size()));
    if (checkpoint) WriteInt(s, int32_t(checkpointMask));
    for (const SurfaceCurve& c : curves) {
        WriteByte(s, c.kind);
        WriteByte(s, c.flags);
        WriteByte(s, c.pointA);
        WriteByte(s, c.pointB);
        WriteFloat(s, c.slopeA);
        WriteFloat(s, c.angleA);
        WriteFloat(s, c.slopeB);
        WriteFloat(s, c.angleB);
    }
    for (const SurfaceEdge& e : edges) {
        WriteShort(s, e.surface);
        WriteByte(s, e.solid);
        WriteByte(s, e.width);
        WriteShort(s, e.kept);
        WriteByte(s, e.first);
        WriteByte(s, e.second);
        // An edge that names the same curve twice has to be followed by the two integers, because
        // the reader takes equal bytes as the sign that they are there.
        if (e.first == e.second) {
            WriteInt(s, e.first);
            WriteInt(s, e.second);
        }
    }
    WriteFloat(s, segmentLength);
    WriteFloat(s, secondLength);
}

void CurvedSurfaceObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, 0);
}

void CurvedSurfaceObject::SetPlacement(int32_t nx, int32_t ny, float) {
    MoveTo(*this, nx, ny);
}

// Cameras.

bool CameraObject::Read(TaggedStream& s, const ObjectReadContext&) {
    cameraFlags = ReadInt(s);
    height = ReadFloat(s);
    heading = ReadFloat(s);
    pitch = ReadFloat(s);
    zoom = ReadFloatClamped(s, 0.05f, 4.0f);
    // Bit 2 announces three more floats. Without it the three fields keep their earlier values,
    // and Write leaves them out in the same way.
    if (cameraFlags & 4) {
        farDistance = ReadFloat(s);
        nearZoom = ReadFloatClamped(s, 0.05f, 4.0f);
        nearDistance = ReadFloat(s);
    }
    return true;
}

void CameraObject::Write(TaggedStream& s) const {
    WriteInt(s, cameraFlags);
    WriteFloat(s, height);
    WriteFloat(s, heading);
    WriteFloat(s, pitch);
    WriteFloat(s, zoom);
    if (cameraFlags & 4) {
        WriteFloat(s, farDistance);
        WriteFloat(s, nearZoom);
        WriteFloat(s, nearDistance);
    }
}

void CameraObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void CameraObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

void CameraObject::ComputeBounds(TrackWorld*) {
    PointBounds(*this);
    flagByte |= 4;
}

// Trees.

bool TreeObject::Read(TaggedStream& s, const ObjectReadContext&) {
    leafTexture = ReadInt(s);
    leafRing = ReadInt(s);
    trunkLength = ReadFloat(s);
    trunkRadius = ReadFloat(s);
    branchFactor = ReadFloat(s);
    spread = ReadInt(s);
    seed = ReadInt(s);
    // Branch count, spread and leaf ring are stored as they come, even when out of range. GrowTree
    // and TreeLeafPoint limit them at the point of use, so saving writes back the numbers that
    // were read.
    branchCount = ReadInt(s);
    leafWidth = ReadFloat(s);
    leafHeight = ReadFloat(s);
    baseHeight = ReadFloat(s);
    ignored = ReadInt(s);
    treeFlags = ReadInt(s);
    ReadBytes(s, trunkColour, 4);
    ReadBytes(s, leafColour, 4);
    return true;
}

void TreeObject::Write(TaggedStream& s) const {
    WriteInt(s, leafTexture);
    WriteInt(s, leafRing);
    WriteFloat(s, trunkLength);
    WriteFloat(s, trunkRadius);
    WriteFloat(s, branchFactor);
    WriteInt(s, spread);
    WriteInt(s, seed);
    WriteInt(s, branchCount);
    WriteFloat(s, leafWidth);
    WriteFloat(s, leafHeight);
    WriteFloat(s, baseHeight);
    WriteInt(s, ignored);
    WriteInt(s, treeFlags);
    WriteBytes(s, trunkColour, 4);
    WriteBytes(s, leafColour, 4);
}

void TreeObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, 0);
}

void TreeObject::SetPlacement(int32_t nx, int32_t ny, float) {
    MoveTo(*this, nx, ny);
}

namespace {

// Bounds the node list too: ten levels make (2 << 10) - 1 = 2047 nodes.
constexpr int MaxTreeLevels = 10; ///< 1024 leaf branches
constexpr int MaxTreeSpread = 12;

// Steps a 16-bit sequence and returns the new state, for example 0, 1, 6, 31, 156. The multiplier
// and increment make it pass through all 65536 values before it repeats. Each call moves the
// sequence on, so adding, removing or reordering calls changes the shape of existing trees.
int TreeDraw(int32_t& seed) {
    seed = (seed * 5 + 1) & 0xFFFF;
    return seed;
}

const FixedVector& RestDirection(int ring, int azimuth) {
    return PointFieldRest(ring, azimuth);
}

// Moves one coordinate a distance along a direction whose component is in 16.16: base 65536, 2
// metres and unit 32768 give 131072. The result stops at the ends of the 32-bit range instead of
// wrapping round.
int32_t Along(int32_t base, double metres, int32_t unit) {
    return int32_t(
        std::clamp<int64_t>(int64_t(base) + std::llround(metres * unit), INT32_MIN, INT32_MAX));
}

} // namespace

// Builds the branch end points as a full binary tree, stored level by level. Node 0 is the top of
// the trunk, the children of node p are 2p + 1 and 2p + 2, and the last level holds the leaves.
// The same tree settings give the same nodes each time, since the random sequence starts from the
// tree's own seed. Positions are absolute, so a moved tree must be grown again.
void GrowTree(const TreeObject& t, std::vector<TreeNode>& nodes, int32_t& levelCount) {
    int levels = 0;
    // Halving rounds the branch count down to a power of two: 5 goes to 2 and then 1, which is two
    // levels, 4 leaf branches and 7 nodes. A count of 1, 0 or less leaves just the trunk node.
    for (int32_t n = t.branchCount; n > 1 && levels < MaxTreeLevels; n /= 2) ++levels;
    levelCount = levels;
    const int count = (2 << levels) - 1;
    nodes.assign(size_t(count), TreeNode{});
    int32_t seed = t.seed & 0xFFFF;
    const int spread = std::clamp(t.spread, 0, MaxTreeSpread), choices = 2 * spread + 1;
    const FixedVector& up = RestDirection(0, 0);
    // The trunk goes straight up by the z part of the rest direction at ring 0, and takes no
    // random draw.
    nodes[0].position = {t.x, t.y, Along(ToFixed(t.baseHeight), t.trunkLength, up.z)};
    double length = t.trunkLength;
    // The first index of a level runs 1, 3, 7 and so on. At level 2 it is 3 and the parents start
    // at 1, so nodes 3 and 4 hang on node 1, and nodes 5 and 6 on node 2.
    for (int level = 1, first = 1; level <= levels; ++level, first = 2 * first + 1) {
        length *= t.branchFactor;
        const int parents = first / 2; // index of the previous level's first node
        for (int k = 0; k < (1 << level); ++k) {
            const TreeNode& parent = nodes[size_t(parents + k / 2)];
            TreeNode& node = nodes[size_t(first + k)];
            // The second of a pair turns away from its sibling; a tree that
            // cannot (no spread) keeps the direction it drew.
            for (int attempt = 0; attempt < 16; ++attempt) {
                // Each draw becomes a step from -spread to +spread: with spread 3 there are 7
                // choices, and taking 3 off the remainder gives -3 to 3. Azimuth is drawn before
                // ring, in separate statements, so the order of draws is fixed. Both draws happen
                // even when spread is 0.
                int azimuth = parent.azimuth + TreeDraw(seed) % choices - spread;
                int ring = parent.ring + TreeDraw(seed) % choices - spread;
                // The remainder of a negative number is negative in C++, so the count is added and
                // the remainder taken again to bring the azimuth into range.
                azimuth = (azimuth % PointFieldAzimuths + PointFieldAzimuths) % PointFieldAzimuths;
                if (ring < 0) ring = -ring;
                // A step past the last ring is folded back and comes out on the opposite side:
                // with N rings, ring N becomes N - 1 and N + 1 becomes N - 2, both with the
                // azimuth half way round.
                if (ring >= PointFieldRings) {
                    ring = 2 * PointFieldRings - 1 - ring;
                    azimuth = (azimuth + PointFieldAzimuths / 2) % PointFieldAzimuths;
                }
                node.ring = ring;
                node.azimuth = azimuth;
                if (k % 2 == 0 || spread == 0) break;
                const TreeNode& sibling = nodes[size_t(first + k - 1)];
                const int dr = std::abs(ring - sibling.ring);
                // Azimuths are circular, so the first and the last are neighbours although their
                // difference is the count less 1. The pair counts as too close only if both ring
                // and azimuth are within one step. If all 16 attempts are too close, the last one
                // stays.
                const int da = std::abs(azimuth - sibling.azimuth);
                if (!(dr < 2 && (da < 2 || da == PointFieldAzimuths - 1))) break;
            }
            double l = length;
            // Shortens this branch by a random factor from 7/14 to 14/14, that is half to full
            // length. Only the local copy changes, so the next level still starts from the
            // unshortened length. The extra draw is taken only with this flag, so switching it
            // also changes the directions of later branches.
            if (t.treeFlags & 2) l *= double((TreeDraw(seed) & 7) + 7) / 14;
            const FixedVector& d = RestDirection(node.ring, node.azimuth);
            node.position = {Along(parent.position.x, l, d.x), Along(parent.position.y, l, d.y),
                             Along(parent.position.z, l, d.z)};
        }
    }
}

// With flag bit 0 the leaves share one ring, taken from the tree and limited to the valid range.
// Without it they follow their own branch. The azimuth is the branch's in both cases.
void TreeLeafPoint(const TreeObject& t, const TreeNode& node, int& ring, int& azimuth) {
    ring = (t.treeFlags & 1) ? std::clamp(t.leafRing, 0, PointFieldRings - 1) : node.ring;
    azimuth = node.azimuth;
}

// Distance from a leaf's centre to its corner, in 16.16: a leaf 0.6 by 0.8 gives 0.5, or 32768.
int32_t TreeLeafHalfDiagonal(const TreeObject& t) {
    return int32_t(
        std::lround(std::hypot(double(t.leafHeight) / 2, double(t.leafWidth) / 2) * 65536));
}

// Both sizes must exceed 0.01, so a very small or negative width or height alone is enough to
// leave the tree bare.
bool TreeHasLeaves(const TreeObject& t) {
    return t.leafWidth > 0.01f && t.leafHeight > 0.01f;
}

void TreeObject::Draw() {
    // Drawing goes through a hook that may be unset, in which case nothing is drawn.
    if (WorldDrawing.drawTree) WorldDrawing.drawTree(*this);
}

// Regrows the nodes and then fits a sphere round the foot and the leaves. It must run after a
// change to the tree's position or settings, since the nodes are kept on the object.
void TreeObject::ComputeBounds(TrackWorld*) {
    rect[0] = rect[1] = x;
    rect[2] = rect[3] = y;
    // Zero means no obstacle and is left alone. Otherwise the trunk radius is stored in
    // hundredths, so 0.2 becomes 20. The lower limit of 1 matters: a thin trunk rounded to 0 would
    // count as no obstacle the next time this runs.
    if (obstacleRadius != 0)
        obstacleRadius = uint8_t(std::clamp<long>(std::lround(trunkRadius * 100), 1, 255));
    GrowTree(*this, nodes, levelCount);
    const bool leaves = TreeHasLeaves(*this);
    const int64_t half = leaves ? TreeLeafHalfDiagonal(*this) : 0;
    const FixedVector foot{x, y, ToFixed(baseHeight)};
    // The leaves hang half their width to the side of their nodes.
    std::vector<FixedVector> centres;
    // A full binary tree has its leaves in the second half of the list: of 7 nodes they are 3 to
    // 6. With a single node this is 0, and the trunk top itself carries the leaf.
    const size_t firstLeaf = nodes.size() / 2;
    for (size_t i = firstLeaf; leaves && i < nodes.size(); ++i) {
        int ring, azimuth;
        TreeLeafPoint(*this, nodes[i], ring, azimuth);
        const FixedVector& d = RestDirection(ring, azimuth);
        // The sideways direction is the horizontal part of the leaf's direction turned by a
        // quarter and scaled to length 1. A vertical direction has no horizontal part, so the x
        // axis is used and the division by zero avoided.
        const double g = std::hypot(double(d.x), double(d.y));
        const double sx = g > 0 ? -d.y / g : 1, sy = g > 0 ? d.x / g : 0;
        const double w = leafWidth / 2;
        centres.push_back({Along(nodes[i].position.x, w * sx, 65536),
                           Along(nodes[i].position.y, w * sy, 65536), nodes[i].position.z});
    }
    int64_t lo[3] = {foot.x, foot.y, foot.z}, hi[3] = {foot.x, foot.y, foot.z};
    for (const FixedVector& c : centres) {
        const int64_t v[3] = {c.x, c.y, c.z};
        for (int k = 0; k < 3; ++k) {
            // Each leaf counts as a cube reaching half a diagonal from its centre, which covers it
            // however it is turned. The sums are in 64 bits because they can pass the 32-bit range
            // at the edge of the world.
            lo[k] = std::min(lo[k], v[k] - half);
            hi[k] = std::max(hi[k], v[k] + half);
        }
    }
    boundsCentre = {int32_t((lo[0] + hi[0]) / 2), int32_t((lo[1] + hi[1]) / 2),
                    int32_t((lo[2] + hi[2]) / 2)};
    // Far enough to hold the foot and every leaf.
    int64_t radius = IntHypot3(int32_t(int64_t(foot.x) - boundsCentre.x),
                               int32_t(int64_t(foot.y) - boundsCentre.y),
                               int32_t(int64_t(foot.z) - boundsCentre.z));
    // Half a diagonal is added to the distance of each leaf centre, so that the corners lie inside
    // the sphere as well.
    for (const FixedVector& c : centres)
        radius = std::max(radius, IntHypot3(int32_t(int64_t(c.x) - boundsCentre.x),
                                            int32_t(int64_t(c.y) - boundsCentre.y),
                                            int32_t(int64_t(c.z) - boundsCentre.z)) +
                                      half);
    boundsRadius = int32_t(std::min<int64_t>(radius, INT32_MAX));
}

// Crowds.

bool CrowdObject::Read(TaggedStream& s, const ObjectReadContext&) {
    crowdFlags = ReadInt(s);
    poseBit = ReadInt(s);
    heading = ReadFloat(s);
    length = ReadFloat(s);
    startHeight = ReadFloat(s);
    endHeight = ReadFloat(s);
    startPose = ReadFloat(s);
    endPose = ReadFloat(s);
    return true;
}

void CrowdObject::Write(TaggedStream& s) const {
    WriteInt(s, crowdFlags);
    WriteInt(s, poseBit);
    WriteFloat(s, heading);
    WriteFloat(s, length);
    WriteFloat(s, startHeight);
    WriteFloat(s, endHeight);
    WriteFloat(s, startPose);
    WriteFloat(s, endPose);
}

void CrowdObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void CrowdObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

void CrowdObject::ComputeBounds(TrackWorld*) {
    PointBounds(*this);
    flagByte |= 4;
    const double rise = std::fabs(double(endHeight) - startHeight);
    // Takes half the length but the full difference in height, plus a margin of 1, so the sphere
    // is generous. A length of 6 with heights 0 and 4 gives hypot(3, 4) + 1 = 6, centred at height
    // 2.
    boundsRadius = ToFixed(Clamp(float(std::hypot(double(length) / 2, rise) + 1), 0, 30000));
    boundsCentre.z = ToFixed(Clamp((startHeight + endHeight) / 2, -30000, 30000));
}

// Flags.

bool FlagObject::Read(TaggedStream& s, const ObjectReadContext&) {
    flagFlags = ReadInt(s);
    topHeight = ReadFloat(s);
    width = ReadFloat(s);
    height = ReadFloat(s);
    // Written as a negated comparison so that a NaN also ends up at the minimum, which width > 1
    // being false achieves for it too.
    if (!(width > 1)) width = 1;
    if (!(height > 0.5f)) height = 0.5f;
    // A wide flag is scaled in both directions to keep its proportions: 6 by 3 becomes 4 by 2. The
    // height must be scaled first, while width still holds the old value. The limited sizes are
    // what Write later stores.
    if (width > 4) {
        height *= 4 / width;
        width = 4;
    }
    if (height > 3) height = 3;
    material = uint16_t(ReadShort(s));
    ignored = uint16_t(ReadShort(s));
    return true;
}

void FlagObject::Write(TaggedStream& s) const {
    WriteInt(s, flagFlags);
    WriteFloat(s, topHeight);
    WriteFloat(s, width);
    WriteFloat(s, height);
    WriteShort(s, material);
    WriteShort(s, ignored);
}

void FlagObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, 0);
}

void FlagObject::SetPlacement(int32_t nx, int32_t ny, float) {
    MoveTo(*this, nx, ny);
}

void FlagObject::ComputeBounds(TrackWorld* world) {
    PointBounds(*this);
    flagByte |= 4;
    boundsCentre.z = ToFixed(Clamp(topHeight - height / 2, -30000, 30000));
    // The centre lies at the object's own x and y, half the flag's height below its top. The
    // radius reaches a corner a full width away: width 2 and height 3 give sqrt(4 + 2.25) = 2.5.
    boundsRadius = ToFixed(std::sqrt(width * width + height * height / 4));
    // Without a world a default of -9.81 is used. ResetCloth comes last, so the object it receives
    // already has its bounds and gravity filled in.
    gravity = world ? world->gravity : -9.81f;
    ResetCloth(*this);
}

// Start grids.

bool StartGridObject::Read(TaggedStream& s, const ObjectReadContext& context) {
    gridFlags = ReadInt(s);
    columns = uint8_t(ReadByte(s));
    rows = uint8_t(ReadByte(s));
    bendRow = uint8_t(ReadByte(s));
    spare = uint8_t(ReadByte(s));
    heading = ReadFloat(s);
    height = ReadFloat(s);
    width = ReadFloat(s);
    rowSpacing = ReadFloat(s);
    stagger = ReadFloat(s);
    if (gridFlags & 2) {
        bendX = ReadInt(s);
        bendY = ReadInt(s);
        bendHeading = ReadFloat(s);
    }
    // For this site code in version 250 the row count from the file is replaced by 16, and Write
    // then stores 16. The null test must come before strcmp, which needs a real string.
    if (context.version == 250 && context.siteCode && strcmp(context.siteCode, "IM") == 0)
        rows = 16;
    return true;
}

void StartGridObject::Write(TaggedStream& s) const {
    WriteInt(s, gridFlags);
    WriteByte(s, columns);
    WriteByte(s, rows);
    WriteByte(s, bendRow);
    WriteByte(s, spare);
    WriteFloat(s, heading);
    WriteFloat(s, height);
    WriteFloat(s, width);
    WriteFloat(s, rowSpacing);
    WriteFloat(s, stagger);
    if (gridFlags & 2) {
        WriteInt(s, bendX);
        WriteInt(s, bendY);
        WriteFloat(s, bendHeading);
    }
}

void StartGridObject::GetPlacement(FixedVector& p, float& h) const {
    Placement(*this, p, h, heading);
}

void StartGridObject::SetPlacement(int32_t nx, int32_t ny, float h) {
    MoveTo(*this, nx, ny, heading, h);
}

// Prepares what ElementPosition uses: the forward vector, the chord and the two cubics. It must
// run before the first call and again after the grid is moved or edited. Heading 0 faces +y, and
// the cubics run from the rear of the grid towards its front.
void StartGridObject::ComputeBounds(TrackWorld*) {
    PointBounds(*this);
    flagByte |= 4;
    forward[0] = ToFixed(-std::sin(heading));
    forward[1] = ToFixed(std::cos(heading));
    double bx, by, sx = x, sy = y;
    if (gridFlags & 2) {
        // The rows ahead of the bend row stay straight, so the curve ends that far behind the
        // front: bend row 4 with spacing 8 puts its end 32 back. Forward is in 16.16 and the
        // distance is not, so the product is already in fixed point.
        double back = double(bendRow) * rowSpacing;
        sx = FixedRound(x - forward[0] * back);
        sy = FixedRound(y - forward[1] * back);
        bx = bendX;
        by = bendY;
    } else {
        // Without a bend the rear tangent takes the grid's own heading and the rear point lies
        // straight behind, at the full depth of all rows, so the curve is a straight line. This
        // overwrites any earlier bendHeading.
        bendHeading = heading;
        double back = double(rows) * rowSpacing;
        bx = FixedRound(x - forward[0] * back);
        by = FixedRound(y - forward[1] * back);
    }
    int64_t L = FixedRound(std::hypot(sx - bx, sy - by));
    chord = int32_t(L);
    // Both end tangents are unit directions scaled by the chord length. The product of two 16.16
    // numbers needs 64 bits, and the shift by 16 brings it back: 65536 times 131072 gives 131072
    // again.
    int64_t tb[2] = {ToFixed(-std::sin(bendHeading)), ToFixed(std::cos(bendHeading))};
    InitCubicSegment(curveX, FixedRound(bx), FixedRound(sx), int32_t((tb[0] * L) >> 16),
                     int32_t((int64_t(forward[0]) * L) >> 16));
    InitCubicSegment(curveY, FixedRound(by), FixedRound(sy), int32_t((tb[1] * L) >> 16),
                     int32_t((int64_t(forward[1]) * L) >> 16));
}

// Gives the place and heading of slot n, counting from 0 along the columns and then back row by
// row: with 2 columns, slot 5 is row 2, column 1. A column count of 0 is treated as 1 so that the
// division works. All slots share the grid's height.
void StartGridObject::ElementPosition(int n, FixedVector& p, float& h) const {
    int cols = std::max<int>(columns, 1);
    int r = n / cols, c = n % cols;
    p.z = ToFixed(height);
    double a = 0;
    // Spreads the columns evenly from one edge to the other, and flag bit 0 mirrors them: width 10
    // with 3 columns gives -5, 0 and 5, or the reverse. A single column stays on the centre line,
    // which also avoids dividing by zero.
    if (cols > 1) {
        double share = double(c) / (cols - 1);
        a = width * ((gridFlags & 1) ? 0.5 - share : share - 0.5);
    }
    if ((gridFlags & 2) && r >= bendRow && chord > 0) {
        double L = FixedToDouble(chord);
        // The curve parameter is 1 at the bend row and falls to 0 one chord length further back.
        // With chord 40, spacing 8 and stagger 4, column 1 of the row after the bend row gets (40
        // - 8 - 4) / 40 = 0.7. The chord test above guards this division.
        double t = (L - (r - bendRow) * double(rowSpacing) - c * double(stagger)) / L;
        // Rows past the bend point continue the curve a little way at most.
        int32_t t16 = ToFixed(std::clamp(t, -4.0, 4.0));
        // Derivative of the cubic along one axis. Only the ratio of the two axes is used, so its
        // scale does not matter. Since forward is (-sin, cos), atan2 of minus the x slope and the
        // y slope gives the heading back.
        auto slope = [&](const CubicSegment& k) {
            double u = FixedToDouble(t16);
            return (3.0 * k.c3 * u + 2.0 * k.c2) * u + k.c1;
        };
        h = float(std::atan2(-slope(curveX), slope(curveY)));
        p.x = FixedRound(double(CubicValue(curveX, t16)) + ToFixed(std::cos(h) * a));
        p.y = FixedRound(double(CubicValue(curveY, t16)) + ToFixed(std::sin(h) * a));
        return;
    }
    // Distance behind the front of the grid. The stagger sets each column further back than the
    // one before: row 2, column 1 with spacing 8 and stagger 4 lies 20 back.
    double b = r * double(rowSpacing) + c * double(stagger);
    p.x = FixedRound(double(x) - FixedRound(forward[0] * b) + ToFixed(std::cos(heading) * a));
    p.y = FixedRound(double(y) - FixedRound(forward[1] * b) + ToFixed(std::sin(heading) * a));
    h = heading;
}
