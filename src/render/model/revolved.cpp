// Revolved objects: reading and the collision hull. The stored layout is in
// revolved.h.

#include "render/model/revolved.h"

#include "core/base/tagged_stream.h"
#include "render/model/object_hull.h"

#include <cmath>
#include <cstring>

void RevolvedObject::ResetRevolvedObject() {
    ClearPairList();
    segmentCount = 0;
    segments.clear();
    divisionCount = 5;
    memset(name, 0, sizeof name);
}

void RevolvedObject::DestroyRevolvedObject() {
    // Swapping with an empty vector gives the memory back; clear() alone would keep the capacity.
    std::vector<ProfileSegment>().swap(segments);
    segmentCount = 0;
    FreePairList();
}

ProfileSegment ReadProfileSegment(TaggedStream& s) {
    ProfileSegment g;
    g.material = uint16_t(ReadShort(s));
    g.physics = uint8_t(ReadByte(s));
    g.stretch = uint8_t(ReadByte(s));
    g.phase = uint16_t(ReadShort(s));
    g.start = uint8_t(ReadByte(s));
    g.end = uint8_t(ReadByte(s));
    // Equal end bytes announce the long form, in which the real indices follow as two 32-bit
    // values. Both are cut to 8 bits again.
    if (g.start == g.end) {
        g.start = uint8_t(ReadInt(s));
        g.end = uint8_t(ReadInt(s));
    }
    return g;
}

int RevolvedObjectRead(RevolvedObject* object, TaggedStream& s, int version) {
    object->ResetRevolvedObject();
    for (char& c : object->name) c = char(ReadByte(s));
    object->divisionCount = ReadInt(s);
    ReadInt(s);
    bool ok = object->ReadPairList(s, version);
    int32_t count = ReadInt(s);
    // The count is checked before the loop, so a damaged value cannot start a long run of reads.
    ok = ok && !s.overrun && count >= 0 && count <= kMaxProfileSegments;
    for (int32_t i = 0; ok && i < count; ++i) {
        ProfileSegment g = ReadProfileSegment(s);
        // Both ends must name a pair already read, as the hull builder indexes pairs with them
        // unchecked.
        ok = !s.overrun && g.start < object->count && g.end < object->count;
        object->segments.push_back(g);
    }
    if (!ok) {
        // Marking the stream as overrun makes the failure visible to whoever goes on reading it,
        // and the reset leaves no half-read segments. An object without segments is valid and
        // returns 0, not -1.
        s.overrun = true;
        object->ResetRevolvedObject();
        return -1;
    }
    object->segmentCount = count;
    return count;
}

void WriteRevolvedObject(const RevolvedObject* object, TaggedStream& s) {
    for (char c : object->name) WriteByte(s, uint8_t(c));
    WriteInt(s, object->divisionCount);
    WriteInt(s, 0);
    // The reader finds the segment count by stepping over this many pairs, so count must equal the
    // size of pairs.
    WriteInt(s, object->count);
    for (const PairValue& p : object->pairs) {
        WriteFloat(s, p.first);
        WriteFloat(s, p.second);
    }
    WriteInt(s, object->segmentCount);
    for (const ProfileSegment& g : object->segments) {
        WriteShort(s, int16_t(g.material));
        WriteByte(s, g.physics);
        WriteByte(s, g.stretch);
        WriteShort(s, int16_t(g.phase));
        // Equal ends have to use the long form, since the reader expects it after any equal bytes:
        // 4 and 4 become bytes 0, 0 and then two 32-bit 4s.
        bool same = g.start == g.end;
        WriteByte(s, same ? 0 : g.start);
        WriteByte(s, same ? 0 : g.end);
        if (same) {
            WriteInt(s, g.start);
            WriteInt(s, g.end);
        }
    }
}

// Turns the segments marked for physics around the z axis in six steps, whatever divisionCount
// says. A pair holds the distance from the axis and the height. Sizes are counted first, so a
// refusal leaves the hull untouched.
const char* RevolvedObjectBuildPhysics(const RevolvedObject* object, PhysicsHull* hull,
                                       float scale) {
    // Point types: 0 not in the hull, 1 on the axis (one for all rings), 6 one per ring.
    std::vector<int> type(size_t(object->count), 0);
    int triangles = 0;
    for (const ProfileSegment& g : object->segments) {
        if (!g.physics) continue;
        bool axisA = object->pairs[g.start].first == 0, axisB = object->pairs[g.end].first == 0;
        if (axisA && axisB) return ": No Physics - Unusable surface found";
        type[g.start] = axisA ? 1 : 6;
        type[g.end] = axisB ? 1 : 6;
        // A segment touching the axis gives one triangle per step, others a quad of two. A closed
        // cylinder has 6 + 12 + 6 = 24.
        triangles += (axisA || axisB) ? 6 : 12;
    }
    if (triangles > kHullMaxFaces) return ": No physics - More than 42 triangles";
    if (triangles == 0) return ": No physics - No triangles";
    int points = 0;
    // The type values double as point counts, and a point shared by segments counts once: the
    // closed cylinder has 1 + 6 + 6 + 1 = 14.
    for (int t : type) points += t;
    if (points > kHullMaxPoints) return ": No physics - More than 24 points";

    hull->points.clear();
    hull->faces.clear();
    // ring[k][i]: the contact point of profile point i on ring k (ring 6 is ring 0).
    std::vector<std::vector<int>> ring(7, std::vector<int>(type.size(), -1));
    for (size_t i = 0; i < type.size(); ++i) {
        if (!type[i]) continue;
        ring[0][i] = int(hull->points.size());
        hull->points.push_back(
            {0, scale * object->pairs[i].first, scale * object->pairs[i].second});
    }
    float angle = 0;
    for (int k = 1; k <= 5; ++k) {
        // A sixth of a full turn, 60 degrees.
        angle += 2 * float(M_PI) * 0.16666667f;
        for (size_t i = 0; i < type.size(); ++i) {
            if (!type[i]) continue;
            // An axis point does not move when turned, so each ring reuses its index from ring 0.
            if (type[i] == 1) {
                ring[size_t(k)][i] = ring[size_t(k) - 1][i];
                continue;
            }
            float r = object->pairs[i].first;
            ring[size_t(k)][i] = int(hull->points.size());
            hull->points.push_back({-scale * std::sin(angle) * r, scale * std::cos(angle) * r,
                                    scale * object->pairs[i].second});
        }
    }
    // Reusing the indices of ring 0 closes the surface exactly, without a second set of points
    // that differ by rounding.
    ring[6] = ring[0];
    // The normal is the cross product of two edges scaled to length 1; a triangle without area
    // gets a zero normal. The points are read from the hull, so all rings must be in place before
    // the first call.
    auto face = [&](int a, int b, int c) {
        HullFace f;
        f.corner[0] = a, f.corner[1] = b, f.corner[2] = c;
        const Vec3 &p0 = hull->points[size_t(a)], &p1 = hull->points[size_t(b)],
                   &p2 = hull->points[size_t(c)];
        float e[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        float g[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        float n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2],
                      e[0] * g[1] - e[1] * g[0]};
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int a2 = 0; a2 < 3; ++a2) f.normal[a2] = len > 0 ? n[a2] / len : 0;
        hull->faces.push_back(f);
    };
    for (size_t k = 1; k <= 6; ++k) {
        const std::vector<int>&P = ring[k - 1], &Q = ring[k];
        for (const ProfileSegment& g : object->segments) {
            if (!g.physics) continue;
            int a = g.start, b = g.end;
            // On the axis P[a] and Q[a] are the same point, so the quad shrinks to one triangle.
            if (type[size_t(a)] == 1) {
                face(P[a], P[b], Q[b]);
            } else if (type[size_t(b)] == 1) {
                face(P[a], P[b], Q[a]);
            } else {
                // The quad is split along P[b] to Q[a] with the same winding in both halves.
                // Swapping a segment's start and end would turn its normals to the other side.
                face(P[a], P[b], Q[a]);
                face(P[b], Q[b], Q[a]);
            }
        }
    }
    return ": OK";
}
