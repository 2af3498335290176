// Cubic segments and the curve segments of driving lines.
#include "world/curve_segment.h"

#include "world/track_materials.h"
#include "world/track_path.h"
#include "world/world_queries.h"

#include "core/base/tagged_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Rounded into 32 bits; not a number gives 0.
// a x t in 16.16, held well inside 64 bits so that sums stay exact: coefficients and positions from
// files may be anything.
int64_t Mul16(int64_t a, int64_t t) {
    // The 128-bit product cannot overflow before the clamp. The shift rounds down, so -1 x 1 gives
    // -1, not 0.
    __int128 v = (__int128(a) * t) >> 16;
    return int64_t(std::clamp<__int128>(v, INT64_MIN / 4, INT64_MAX / 4));
}

// Horizontal distance between two nodes, 16.16.
double GroundDistance(const PathNode& a, const PathNode& b) {
    // Widened before subtracting, so that nodes far apart cannot overflow 32 bits.
    double dx = double(b.position.x) - a.position.x, dy = double(b.position.y) - a.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

// n modulo count into 0..count - 1; node numbers from files may be anything.
int Wrap(int64_t n, int count) {
    // The remainder keeps the sign of n, hence the added count: -1 in a ring of 10 gives -1, then
    // 9. count must not be 0.
    return int(((n % count) + count) % count);
}

} // namespace

// Hermite form: the curve runs from p at t = 0 to q at t = 1, with derivatives m and n there. With
// p = 0, q = 10 and flat ends, c3 = -20 and c2 = 30, so t = 0.5 gives 5.
void InitCubicSegment(CubicSegment& c, int32_t p, int32_t q, int32_t m, int32_t n) {
    c.c3 = int32_t(int64_t(m) + 2 * (int64_t(p) - q) + n);
    c.c2 = int32_t(3 * int64_t(q) - 3 * int64_t(p) - 2 * int64_t(m) - n);
    c.c1 = m;
    c.c0 = p;
}

void InitCubicSegmentFloat(CubicSegmentFloat& c, float p, float q, float m, float n) {
    c.c3 = m + 2 * (p - q) + n;
    c.c2 = 3 * q - 3 * p - 2 * m - n;
    c.c1 = m;
    c.c0 = p;
}

void InitLinearSegment(CubicSegment& c, int32_t p, int32_t q) {
    c.c3 = c.c2 = 0;
    c.c1 = int32_t(int64_t(q) - p);
    c.c0 = p;
}

// Horner's scheme with t in 16.16, 65536 being the end of the segment. Results beyond 32 bits
// stick at the limits instead of wrapping.
int32_t CubicValue(const CubicSegment& c, int32_t t) {
    int64_t v = Mul16(c.c3, t) + c.c2;
    v = Mul16(v, t) + c.c1;
    return int32_t(std::clamp<int64_t>(Mul16(v, t) + c.c0, INT32_MIN, INT32_MAX));
}

float CubicValueFloat(const CubicSegmentFloat& c, float t) {
    return ((c.c3 * t + c.c2) * t + c.c1) * t + c.c0;
}

// Steps forward from start to end across the ring's seam: 98 to 3 among 100 nodes is 5. Equal
// nodes give 0, not a whole lap.
int RingNodeDistance(const CurveSegment& s, const TrackPath& path) {
    int count = int(path.nodes.size());
    if (count == 0) return 0;
    return Wrap(int64_t(s.endNode) - s.startNode, count);
}

// The reads follow the record's layout, so their order matters, and two shorts are skipped. The
// cubics x and y are not filled here; they need one of the Init functions.
bool ReadCurveSegment(CurveSegment& s, TaggedStream& stream) {
    if (TaggedRemaining(stream) < CurveSegmentRecordBytes) return false;
    s.kind = uint16_t(ReadShort(stream));
    ReadShort(stream);
    s.startSlope = int8_t(ReadByte(stream));
    s.endSlope = int8_t(ReadByte(stream));
    ReadShort(stream);
    s.startNode = ReadInt(stream);
    s.endNode = ReadInt(stream);
    s.valueA = ReadFloat(stream);
    s.valueB = ReadFloat(stream);
    return !stream.overrun;
}

void InitCurveSegment(CurveSegment& s, const TrackPath& path, int startNode, int endNode,
                      const int32_t startPoint[2], const int32_t endPoint[2],
                      const float startDirection[2], const float endDirection[2],
                      int32_t startLength, int32_t endLength) {
    s.startNode = startNode;
    s.endNode = endNode;
    // Needs the node numbers stored just above. t covers all e node steps in one unit, so the end
    // derivatives are e times the length per step.
    double e = RingNodeDistance(s, path);
    CubicSegment* axes[2] = {&s.x, &s.y};
    for (int q = 0; q < 2; ++q)
        InitCubicSegment(*axes[q], startPoint[q], endPoint[q],
                         FixedRound(e * startLength * startDirection[q]),
                         FixedRound(e * endLength * endDirection[q]));
}

// Reads s.startSlope and s.endSlope, which must be set beforehand. A node number out of range
// returns false and leaves s untouched.
bool InitCurveSegmentFromNodes(CurveSegment& s, const TrackPath& path,
                               const float (*lineDirections)[2], int a, int b, float La, float Lb,
                               float m) {
    int count = int(path.nodes.size());
    if (a < 0 || b < 0 || a >= count || b >= count) return false;
    const PathNode& na = path.nodes[size_t(a)];
    const PathNode& nb = path.nodes[size_t(b)];
    FixedVector p0 = PathNodeSidePoint(na, m, La), p1 = PathNodeSidePoint(nb, m, Lb);
    // Step lengths on the inner side of each end: from a to its successor, and from b's
    // predecessor to b.
    double ga = GroundDistance(na, path.nodes[size_t(Wrap(int64_t(a) + 1, count))]);
    double gb = GroundDistance(path.nodes[size_t(Wrap(int64_t(b) - 1, count))], nb);
    float d0[2] = {na.direction[0], na.direction[1]}, d1[2] = {nb.direction[0], nb.direction[1]};
    if (lineDirections) {
        d0[0] = lineDirections[0][0];
        d0[1] = lineDirections[0][1];
        d1[0] = lineDirections[1][0];
        d1[1] = lineDirections[1][1];
    }
    s.startNode = a;
    s.endNode = b;
    double e = RingNodeDistance(s, path);
    // The slopes are percentages added to 100: 20 stretches the end derivative by 1.2, -100 makes
    // it zero.
    double f0 = (100 + s.startSlope) * 0.01, f1 = (100 + s.endSlope) * 0.01;
    const int32_t start[2] = {p0.x, p0.y}, end[2] = {p1.x, p1.y};
    CubicSegment* axes[2] = {&s.x, &s.y};
    for (int q = 0; q < 2; ++q)
        InitCubicSegment(*axes[q], start[q], end[q], FixedRound(ga * f0 * e * d0[q]),
                         FixedRound(gb * f1 * e * d1[q]));
    return true;
}

// Writes only the nodes strictly between the ends, indexed by node number, so out needs room for
// the whole path.
void CurveSegmentOffsets(const CurveSegment& s, const TrackPath& path, float* out) {
    int count = int(path.nodes.size());
    int e = RingNodeDistance(s, path);
    for (int j = 1; j < e; ++j) {
        int i = Wrap(int64_t(s.startNode) + j, count);
        // Nodes are spread evenly in t: with e = 4, j = 1 gives 16384. The product is 64-bit
        // because j x 65536 passes 32 bits from j = 32768.
        int32_t t = int32_t(int64_t(j) * 65536 / e);
        const PathNode& n = path.nodes[size_t(i)];
        double x = FixedToDouble(int64_t(CubicValue(s.x, t)) - n.position.x);
        double y = FixedToDouble(int64_t(CubicValue(s.y, t)) - n.position.y);
        // Cross product with the node's direction: the part along the path drops out, and right is
        // positive. Direction (0, 1) and x = 2 give 2.
        out[i] = float(x * n.direction[1] - y * n.direction[0]);
    }
}

namespace {

bool BlockingKind(int kind) {
    switch (kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
    case 13:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns 1 when the curve is refused, 0 when it passes; with fewer than two steps there is
// nothing to test. touched is only ever set, so the caller must clear it.
int CheckCurveSegment(const CurveSegment& s, const TrackPath& path, const float* lineOffsets,
                      int* touched, float w, int allowedKind) {
    int count = int(path.nodes.size());
    int e = RingNodeDistance(s, path);
    bool firstRoad = false, changed = false, greater = false;
    for (int j = 1; j < e; ++j) {
        int i = Wrap(int64_t(s.startNode) + j, count);
        int32_t t = int32_t(int64_t(j) * 65536 / e);
        const PathNode& n = path.nodes[size_t(i)];
        int32_t x = CubicValue(s.x, t), y = CubicValue(s.y, t);
        // Probes both edges of a strip reaching w to either side of the curve. A probe that finds
        // no surface or material does not refuse it.
        for (int v : {-1, 1}) {
            FixedVector p{FixedRound(double(x) + ToFixed(v * n.direction[1] * w)),
                          FixedRound(double(y) - ToFixed(v * n.direction[0] * w)), -20 * 65536};
            SurfaceHit hit;
            if (!WorldRayTest(p, {0, 0, -80 * 65536}, hit) || !hit.material) continue;
            int kind = hit.material->surfaceType;
            if (kind == 1 && touched) *touched = 1;
            if (kind != allowedKind && BlockingKind(kind)) return 1;
        }
        double dx = FixedToDouble(int64_t(x) - n.position.x),
               dy = FixedToDouble(int64_t(y) - n.position.y);
        double L = dx * n.direction[1] - dy * n.direction[0];
        double left = L - w, right = L + w;
        if (left < n.drivableLeft || right > n.drivableRight) return 1;
        // The whole width must fit: L = 3 and w = 1 with roadRight = 3.5 counts as off the road.
        bool onRoad = left >= n.roadLeft && right <= n.roadRight;
        double line = lineOffsets ? lineOffsets[i] : 0;
        // The first inner node sets the road state and the side of the line that later nodes are
        // held to.
        if (j == 1) {
            firstRoad = onRoad;
            greater = L > line;
            continue;
        }
        // One change between on and off the road is allowed; the second refuses the curve.
        if (onRoad != firstRoad) {
            if (changed) return 1;
            changed = true;
            firstRoad = onRoad;
        }
        // Meeting the line is allowed, crossing it is not. Without lineOffsets the line is the
        // path's own nodes, offset 0.
        if (greater ? L < line : L > line) return 1;
    }
    return 0;
}

// Indexed by step, not node number: entries 1 to e - 1 are written, and entry 0 is left to the
// caller.
void CurveSegmentToLine(const CurveSegment& s, const TrackPath& path, int32_t (*points)[3]) {
    int e = RingNodeDistance(s, path);
    for (int j = 1; j < e; ++j) {
        int32_t t = int32_t(int64_t(j) * 65536 / e);
        points[j][0] = CubicValue(s.x, t);
        points[j][1] = CubicValue(s.y, t);
        points[j][2] = 0;
    }
}
