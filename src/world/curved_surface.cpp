// Curved surfaces: drivable surfaces lofted between two point strips. A set
// of curves runs across the span from points of strip A to points of strip
// B; neighbouring curves are joined by edges, each with a world material.
//
// Geometry (16.16 world units): the base side runs straight from its A end
// to its B end; a point with span parameter t (0 at strip A, 1 at strip B)
// and across parameter u lies at base(t) + u x across(t), across(t) running
// from the across vector at A to the one at B. Every curve gives u and the
// height z as cubics of t.
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Unit = 65536.0;
constexpr double MaxLeavingAngle = 1.4451327;
constexpr int MaxTessellationSteps = 256;
constexpr int CeilingParts = 16; ///< parts of the span with a height ceiling each
constexpr int AcrossBands = 32;  ///< bands of the across range of each part

struct Ground2 {
    double x, y;
};

Ground2 operator+(Ground2 a, Ground2 b) {
    return {a.x + b.x, a.y + b.y};
}
Ground2 operator-(Ground2 a, Ground2 b) {
    return {a.x - b.x, a.y - b.y};
}
Ground2 operator*(Ground2 a, double k) {
    return {a.x * k, a.y * k};
}
double Dot(Ground2 a, Ground2 b) {
    return a.x * b.x + a.y * b.y;
}
double Cross(Ground2 a, Ground2 b) {
    return a.x * b.y - a.y * b.x;
}
double Length(Ground2 a) {
    return std::sqrt(Dot(a, a));
}

// Derivative of a cubic over t (both 16.16): units per whole span.
double CubicSlope(const CubicSegment& c, double t) {
    return (3.0 * c.c3 * t + 2.0 * c.c2) * t + c.c1;
}

double CubicAt(const CubicSegment& c, double t) {
    return ((double(c.c3) * t + c.c2) * t + c.c1) * t + c.c0;
}

Ground2 V(const double* a) {
    return {a[0], a[1]};
}

} // namespace

// Point strip accessors.

namespace {

const StripPoint* PointAt(const PointStripObject& s, int direction, int i, bool& reversed) {
    int count = int(s.points.size());
    if (i < 0 || i >= count) return nullptr;
    reversed = direction != 1;
    return &s.points[size_t(reversed ? count - 1 - i : i)];
}

} // namespace

int32_t PointStripObject::StripPointHeight(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    return p ? p->height : 0;
}

int32_t PointStripObject::StripPointOffset(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    if (!p) return 0;
    return r ? (p->offset == INT32_MIN ? INT32_MAX : -p->offset) : p->offset;
}

float PointStripObject::StripPointLeavingSlope(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    return p ? (r ? -p->slope : p->slope) : 0.0f;
}

float PointStripObject::StripPointLeavingAngle(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    return p ? p->angle : 0.0f;
}

uint8_t PointStripObject::StripPointTag(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    return p ? p->tag : 0;
}

FixedVector PointStripObject::StripPointWorld(int direction, int i) const {
    bool r;
    const StripPoint* p = PointAt(*this, direction, i, r);
    if (!p) return {x, y, 0};
    return {FixedRound(x + std::cos(heading) * p->offset),
            FixedRound(y + std::sin(heading) * p->offset), p->height};
}

// Curved surfaces.

namespace {

struct SurfaceFrame {
    Ground2 baseA, baseB, acrossA, acrossB;
    Ground2 Base(double t) const { return baseA + (baseB - baseA) * t; }
    Ground2 Across(double t) const { return acrossA + (acrossB - acrossA) * t; }
};

SurfaceFrame Frame(const CurvedSurfaceObject& s) {
    return {V(s.baseA), V(s.baseB), V(s.acrossA), V(s.acrossB)};
}

bool Tagged(const PointStripObject& strip, int direction, int i) {
    return (strip.flags & 1) || strip.StripPointTag(direction, i) != 0;
}

// The across and height cubics of one curve from its two strip points.
void InitSurfaceCurve(SurfaceCurve& c, const CurvedSurfaceObject& s, const double ref[2],
                      const double width[2], Ground2 dA, Ground2 dB) {
    const PointStripObject& A = *s.stripObjectA;
    const PointStripObject& B = *s.stripObjectB;
    double uA = (A.StripPointOffset(s.directionA, c.pointA) - ref[0]) / width[0];
    double uB = (-double(B.StripPointOffset(s.directionB, c.pointB)) - ref[1]) / width[1];
    int32_t hA = A.StripPointHeight(s.directionA, c.pointA);
    int32_t hB = B.StripPointHeight(s.directionB, c.pointB);
    if (c.kind == 2) {
        InitLinearSegment(c.across, ToFixed(uA), ToFixed(uB));
        InitLinearSegment(c.height, hA, hB);
        return;
    }
    double angleA = std::clamp(double(A.StripPointLeavingAngle(s.directionA, c.pointA)) + c.angleA,
                               -MaxLeavingAngle, MaxLeavingAngle);
    double angleB = std::clamp(double(B.StripPointLeavingAngle(s.directionB, c.pointB)) + c.angleB,
                               -MaxLeavingAngle, MaxLeavingAngle);
    double slopeA = double(A.StripPointLeavingSlope(s.directionA, c.pointA)) + c.slopeA;
    double slopeB = double(c.slopeB) - B.StripPointLeavingSlope(s.directionB, c.pointB);
    SurfaceFrame f = Frame(s);
    auto sideA = [&](double u) { return f.baseA + f.acrossA * u; };
    auto sideB = [&](double u) { return f.baseB + f.acrossB * u; };
    Ground2 spanA = sideB(uA) - sideA(uA), spanB = sideB(uB) - sideA(uB);
    double L = Length(sideB(uB) - sideA(uA));
    auto slope = [](Ground2 span, Ground2 d, double angle, double w) {
        return -(std::round(Dot(span, d)) + std::round(Length(span) * std::tan(angle))) / w * Unit;
    };
    InitCubicSegment(c.across, ToFixed(uA), ToFixed(uB),
                     FixedRound(slope(spanA, dA, angleA, width[0])),
                     FixedRound(slope(spanB, dB, angleB, width[1])));
    InitCubicSegment(c.height, hA, hB, FixedRound(L * slopeA), FixedRound(L * slopeB));
}

// Widens the bounds by every tessellation point (16.16): n steps along the
// span, one point per curve that is not degenerate.
template <class Visit> void Tessellate(const CurvedSurfaceObject& s, int n, Visit visit) {
    SurfaceFrame f = Frame(s);
    for (int i = 0; i <= n; ++i) {
        double t = double(i) / n;
        Ground2 base = f.Base(t), across = f.Across(t);
        for (const SurfaceCurve& c : s.curves) {
            if (c.flags & 2) continue;
            Ground2 p = base + across * (CubicAt(c.across, t) / Unit);
            visit(p, CubicAt(c.height, t));
        }
    }
}

} // namespace

namespace {
void PlaceEndLines(CurvedSurfaceObject& s);
void ListSolidCurves(CurvedSurfaceObject& s);
void PlaceHeightCeilings(CurvedSurfaceObject& s);
void PlaceAcrossRanges(CurvedSurfaceObject& s);
void PlaceAcrossOrder(CurvedSurfaceObject& s);
void PlaceAcrossBands(CurvedSurfaceObject& s);
} // namespace

void CurvedSurfaceObject::ComputeBounds(TrackWorld* world) {
    ListSolidCurves(*this);
    PlaceEndLines(*this);
    heightCeilings.clear();
    clearHeight = INFINITY;
    acrossExtremes.clear();
    edgeAcrossRanges.clear();
    acrossOrder.clear();
    bandStarts.clear();
    bandScales.clear();
    bandTops.clear();
    rect[0] = rect[1] = x;
    rect[2] = rect[3] = y;
    boundsCentre = {x, y, 0};
    boundsRadius = 0;
    if (!stripObjectA || !stripObjectB) return;
    PointStripObject& A = *stripObjectA;
    PointStripObject& B = *stripObjectB;
    if (surfaceFlags & 2) {
        if (B.flags & 1) {
            surfaceFlags &= uint16_t(~2u);
        } else {
            B.heading = A.heading;
            size_t n = std::min(A.points.size(), B.points.size());
            std::copy_n(A.points.begin(), n, B.points.begin());
        }
    }
    A.ComputeBounds(world);
    B.ComputeBounds(world);
    stripBytes[0] = A.spareByte;
    stripBytes[1] = B.spareByte;
    x = int32_t((int64_t(A.x) + B.x) / 2);
    y = int32_t((int64_t(A.y) + B.y) / 2);
    double hA = A.heading + (directionA != 1 ? std::numbers::pi : 0);
    double hB = B.heading + (directionB != 1 ? std::numbers::pi : 0);
    Ground2 dA{std::cos(hA), std::sin(hA)}, dB{-std::cos(hB), -std::sin(hB)};

    // Which curves are tagged on both ends, and the lateral extents.
    double minA = 0, maxA = 0, minB = 0, maxB = 0;
    for (size_t k = 0; k < curves.size(); ++k) {
        SurfaceCurve& c = curves[k];
        c.flags &= uint8_t(~2u);
        c.kind = Tagged(A, directionA, c.pointA) && Tagged(B, directionB, c.pointB) ? 2 : 0;
        if (c.kind == 2) {
            FixedVector a = A.StripPointWorld(directionA, c.pointA);
            FixedVector b = B.StripPointWorld(directionB, c.pointB);
            if (a.x == b.x && a.y == b.y && a.z == b.z) c.flags |= 2;
        }
        double oA = A.StripPointOffset(directionA, c.pointA);
        double oB = -double(B.StripPointOffset(directionB, c.pointB));
        minA = k ? std::min(minA, oA) : oA;
        maxA = k ? std::max(maxA, oA) : oA;
        minB = k ? std::min(minB, oB) : oB;
        maxB = k ? std::max(maxB, oB) : oB;
    }
    bool low = false, high = false;
    for (const SurfaceCurve& c : curves) {
        if (c.kind != 2) continue;
        double oA = A.StripPointOffset(directionA, c.pointA);
        double oB = -double(B.StripPointOffset(directionB, c.pointB));
        low = low || (oA == minA && oB == minB);
        high = high || (oA == maxA && oB == maxB);
    }
    if (!high) maxA += Unit, maxB += Unit;
    if (!low) minA -= Unit, minB -= Unit;
    if (minA == maxA) minA -= Unit, maxA += Unit;
    if (minB == maxB) minB -= Unit, maxB += Unit;

    // The two sides; the shorter one is the base.
    Ground2 posA{double(A.x), double(A.y)}, posB{double(B.x), double(B.y)};
    double extA[2] = {minA, maxA}, extB[2] = {minB, maxB}, length[2];
    for (int k = 0; k < 2; ++k) length[k] = Length(posB + dB * extB[k] - (posA + dA * extA[k]));
    spanLength = (length[0] + length[1]) / 2;
    int base = length[0] < length[1] ? 0 : 1;
    Ground2 ba = posA + dA * extA[base], bb = posB + dB * extB[base];
    double width[2] = {maxA - minA, maxB - minB};
    const double ref[2] = {extA[base], extB[base]};
    baseA[0] = ba.x, baseA[1] = ba.y, baseB[0] = bb.x, baseB[1] = bb.y;
    acrossA[0] = dA.x * width[0], acrossA[1] = dA.y * width[0];
    acrossB[0] = dB.x * width[1], acrossB[1] = dB.y * width[1];
    PlaceEndLines(*this);
    for (SurfaceCurve& c : curves) InitSurfaceCurve(c, *this, ref, width, dA, dB);
    PlaceHeightCeilings(*this);
    PlaceAcrossRanges(*this);

    // Always drawn and merged at level 0.
    double steps = std::round(spanLength / Unit / segmentLength);
    int n = std::isfinite(steps) ? int(std::clamp(steps, 1.0, double(MaxTessellationSteps))) : 1;
    levelCount = 1;
    distanceLevels = 0;
    slots[0].segments = int16_t(n);
    slots[0].marker = 1;
    slots[0].switchDistance = n > 2 ? 0x400000 : 0x40000000;

    heightRange[0] = heightRange[1] = 0;
    if (curves.empty()) return;
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY}, zr[2] = {INFINITY, -INFINITY};
    Tessellate(*this, n, [&](Ground2 p, double z) {
        box[0] = std::min(box[0], p.x), box[1] = std::max(box[1], p.x);
        box[2] = std::min(box[2], p.y), box[3] = std::max(box[3], p.y);
        zr[0] = std::min(zr[0], z), zr[1] = std::max(zr[1], z);
    });
    if (!(box[0] <= box[1])) return; // every curve degenerate
    for (int k = 0; k < 4; ++k)
        rect[k] = FixedRound(k % 2 ? std::ceil(box[k]) : std::floor(box[k]));
    heightRange[0] = zr[0];
    heightRange[1] = zr[1];
    Ground2 centre{(box[0] + box[1]) / 2, (box[2] + box[3]) / 2};
    double zc = (zr[0] + zr[1]) / 2, far2 = 0;
    Tessellate(*this, n, [&](Ground2 p, double z) {
        Ground2 d = p - centre;
        far2 = std::max(far2, Dot(d, d) + (z - zc) * (z - zc));
    });
    boundsCentre = {FixedRound(centre.x), FixedRound(centre.y), FixedRound(zc)};
    boundsRadius = FixedRound(std::sqrt(far2));
}

namespace {

// The normals of the end lines of the base side (the line through the A end
// along the across direction at A, and the one through the B end along the
// across direction at B), each pointing away from the span; zero for an end
// without an across vector. Also the span terms SolveSpan takes.
void PlaceEndLines(CurvedSurfaceObject& s) {
    SurfaceFrame f = Frame(s);
    Ground2 span = f.baseB - f.baseA;
    auto normal = [&](Ground2 across, double sign, double* out) {
        double w = Length(across);
        Ground2 n{0, 0};
        if (w != 0) {
            n = {-across.y / w, across.x / w};
            if (Dot(n, span) * sign < 0) n = n * -1.0;
        }
        out[0] = n.x;
        out[1] = n.y;
    };
    normal(f.acrossA, -1, s.endNormalA);
    normal(f.acrossB, 1, s.endNormalB);
    Ground2 e = span * (1 / Unit), va = f.acrossA * (1 / Unit),
            dv = (f.acrossB - f.acrossA) * (1 / Unit);
    s.spanSide[0] = e.x, s.spanSide[1] = e.y;
    s.spanAcross[0] = va.x, s.spanAcross[1] = va.y;
    s.spanAcrossChange[0] = dv.x, s.spanAcrossChange[1] = dv.y;
    s.spanTurn = -Cross(e, dv);
}

// The curves that the solid edges name.
void ListSolidCurves(CurvedSurfaceObject& s) {
    s.solidCurves.clear();
    bool named[256] = {};
    for (const SurfaceEdge& e : s.edges) {
        if (!e.solid) continue;
        for (uint8_t k : {e.first, e.second}) {
            if (named[k]) continue;
            named[k] = true;
            s.solidCurves.push_back(k);
        }
    }
}

// The ceilings of the solid edges over sixteenths of the span: a cubic's
// values over an interval lie within the hull of its four Bernstein control
// values there (the ends, and the ends moved a third of the interval along
// their tangents).
double HeightCeiling(const CubicSegment& h, int part) {
    double a = double(part) / CeilingParts, b = double(part + 1) / CeilingParts,
           third = (b - a) / 3;
    double atA = CubicAt(h, a), atB = CubicAt(h, b);
    return std::max({atA, atB, atA + third * CubicSlope(h, a), atB - third * CubicSlope(h, b)});
}

void PlaceHeightCeilings(CurvedSurfaceObject& s) {
    s.heightCeilings.assign(CeilingParts, -INFINITY);
    for (int i = 0; i < CeilingParts; ++i) {
        double& top = s.heightCeilings[size_t(i)];
        for (uint8_t k : s.solidCurves) top = std::max(top, HeightCeiling(s.curves[k].height, i));
    }
    // By the same rule as SurfaceQuery's test of one sixteenth: no ceiling is
    // higher, so a segment above this is above each sixteenth's.
    double highest = -INFINITY;
    bool numbers = true;
    for (double top : s.heightCeilings) {
        numbers = numbers && !std::isnan(top);
        highest = std::max(highest, top);
    }
    s.clearHeight = numbers ? (highest + 128) / Unit + 2e-3 : INFINITY;
}

bool SameCubic(const CubicSegment& a, const CubicSegment& b) {
    return a.c3 == b.c3 && a.c2 == b.c2 && a.c1 == b.c1 && a.c0 == b.c0;
}

// The across ranges of the solid curves over sixteenths of the span, by the
// same control-value hull as the ceilings, each widened by far more than the
// rounding of a cubic's value there; a curve is the lowest of a sixteenth
// when its range lies below every other's, or it has the same cubic.
void PlaceAcrossRanges(CurvedSurfaceObject& s) {
    size_t edgeCount = s.edges.size();
    s.acrossExtremes.assign(2 * CeilingParts, -1);
    s.edgeAcrossRanges.assign(CeilingParts * edgeCount * 2, 0.0);
    double low[256], high[256];
    for (int i = 0; i < CeilingParts; ++i) {
        double a = double(i) / CeilingParts, b = double(i + 1) / CeilingParts, third = (b - a) / 3;
        for (uint8_t k : s.solidCurves) {
            const CubicSegment& c = s.curves[k].across;
            double atA = CubicAt(c, a), atB = CubicAt(c, b);
            double margin = 1e-9 * (std::fabs(double(c.c3)) + std::fabs(double(c.c2)) +
                                    std::fabs(double(c.c1)) + std::fabs(double(c.c0))) +
                            1e-6;
            double inner[2] = {atA + third * CubicSlope(c, a), atB - third * CubicSlope(c, b)};
            low[k] = (std::min({atA, atB, inner[0], inner[1]}) - margin) / Unit;
            high[k] = (std::max({atA, atB, inner[0], inner[1]}) + margin) / Unit;
        }
        auto extreme = [&](bool lowest) {
            for (uint8_t k : s.solidCurves) {
                bool sure = true;
                for (uint8_t j : s.solidCurves)
                    sure = sure && (j == k || SameCubic(s.curves[j].across, s.curves[k].across) ||
                                    (lowest ? high[k] < low[j] : low[k] > high[j]));
                if (sure) return int16_t(k);
            }
            return int16_t(-1);
        };
        s.acrossExtremes[size_t(2 * i)] = extreme(true);
        s.acrossExtremes[size_t(2 * i + 1)] = extreme(false);
        double* range = &s.edgeAcrossRanges[size_t(i) * edgeCount * 2];
        for (size_t j = 0; j < edgeCount; ++j) {
            const SurfaceEdge& e = s.edges[j];
            if (!e.solid) continue;
            range[2 * j] = std::min(low[e.first], low[e.second]);
            range[2 * j + 1] = std::max(high[e.first], high[e.second]);
        }
    }
    PlaceAcrossOrder(s);
    PlaceAcrossBands(s);
}

// The solid edges of each sixteenth in the order of their ranges' tops.
void PlaceAcrossOrder(CurvedSurfaceObject& s) {
    using Entry = CurvedSurfaceObject::AcrossOrderEntry;
    size_t edgeCount = s.edges.size(), solid = 0;
    for (const SurfaceEdge& e : s.edges) solid += e.solid != 0;
    s.acrossOrder.assign(CeilingParts * solid, Entry{});
    for (int i = 0; i < CeilingParts; ++i) {
        const double* range = &s.edgeAcrossRanges[size_t(i) * edgeCount * 2];
        Entry* part = &s.acrossOrder[size_t(i) * solid];
        size_t n = 0;
        for (size_t j = 0; j < edgeCount; ++j) {
            if (!s.edges[j].solid) continue;
            if (!std::isfinite(range[2 * j]) || !std::isfinite(range[2 * j + 1])) {
                s.acrossOrder.clear();
                return;
            }
            part[n++] = {range[2 * j + 1], range[2 * j], 0, uint32_t(j)};
        }
        std::sort(part, part + n, [](const Entry& a, const Entry& b) {
            return a.high < b.high || (a.high == b.high && a.edge < b.edge);
        });
        double later = INFINITY;
        for (size_t k = n; k-- > 0;) {
            later = std::min(later, part[k].low);
            part[k].laterLow = later;
        }
    }
}

// The band of an across parameter: the floor of (u - start) x scale, held to
// the bands. Every step (the subtraction, the product with a positive scale,
// the floor and the clamp) keeps the order of its input, so a range whose
// ends fall in bands i and j reaches only bands i to j, and two ranges that
// overlap share a band; -1 for NaN. From 0 up, the conversion to int of the
// value held to the last band is its floor.
int AcrossBand(double u, double start, double scale) {
    double x = (u - start) * scale;
    if (!(x >= 0)) return x < 0 ? 0 : -1;
    return int(std::min(x, double(AcrossBands - 1)));
}

// The highest solid edge of each across band of each sixteenth: an edge
// counts in every band from the one its range's bottom falls in to the one
// its top falls in, with the higher of its two curves' ceilings there.
void PlaceAcrossBands(CurvedSurfaceObject& s) {
    size_t edgeCount = s.edges.size();
    s.bandStarts.assign(CeilingParts, 0.0);
    s.bandScales.assign(CeilingParts, 0.0);
    s.bandTops.assign(CeilingParts * AcrossBands, -INFINITY);
    s.acrossBounds.assign(CeilingParts, 0.0);
    for (int i = 0; i < CeilingParts; ++i) {
        const double* range = &s.edgeAcrossRanges[size_t(i) * edgeCount * 2];
        double low = INFINITY, high = -INFINITY;
        for (size_t j = 0; j < edgeCount; ++j) {
            if (!s.edges[j].solid) continue;
            if (!std::isfinite(range[2 * j]) || !std::isfinite(range[2 * j + 1])) {
                s.bandStarts.clear();
                s.bandScales.clear();
                s.bandTops.clear();
                s.acrossBounds.clear();
                return;
            }
            low = std::min(low, range[2 * j]);
            high = std::max(high, range[2 * j + 1]);
        }
        double scale = high > low ? AcrossBands / (high - low) : 0;
        if (!std::isfinite(scale)) scale = 0;
        s.bandStarts[size_t(i)] = std::isfinite(low) ? low : 0;
        s.bandScales[size_t(i)] = scale;
        s.acrossBounds[size_t(i)] = std::max(std::fabs(low), std::fabs(high));
        double* tops = &s.bandTops[size_t(i) * AcrossBands];
        for (size_t j = 0; j < edgeCount; ++j) {
            const SurfaceEdge& e = s.edges[j];
            if (!e.solid) continue;
            double top = std::max(HeightCeiling(s.curves[e.first].height, i),
                                  HeightCeiling(s.curves[e.second].height, i));
            int first = std::max(0, AcrossBand(range[2 * j], low, scale));
            int last = AcrossBand(range[2 * j + 1], low, scale);
            for (int b = first; b <= last; ++b) tops[b] = std::max(tops[b], top);
        }
    }
}

// How far (16.16) the point lies beyond each end line of the base side.
void EndLineDistances(const CurvedSurfaceObject& s, Ground2 p, double& beyondA, double& beyondB) {
    SurfaceFrame f = Frame(s);
    beyondA = Dot(p - f.baseA, V(s.endNormalA));
    beyondB = Dot(p - f.baseB, V(s.endNormalB));
}

// The span parameter of a ground point: solves (p - base(t)) x across(t) = 0
// in metres and keeps the root nearest the span; false without one. The
// surface's own terms come from PlaceEndLines.
// The terms of (p - base(t)) x across(t) = a t^2 + b t + c, in metres.
struct SpanTerms {
    double a, b, c;
};

SpanTerms SpanPolynomial(const CurvedSurfaceObject& s, Ground2 p) {
    Ground2 q = (p - V(s.baseA)) * (1 / Unit), e = V(s.spanSide);
    Ground2 va = V(s.spanAcross), dv = V(s.spanAcrossChange);
    return {s.spanTurn, Cross(q, dv) - Cross(e, va), Cross(q, va)};
}

bool SolveSpan(const CurvedSurfaceObject& s, Ground2 p, double& t) {
    auto [a, b, c] = SpanPolynomial(s, p);
    if (std::fabs(a) >= 0.001) {
        double disc = b * b - 4 * a * c;
        if (disc < 0) return false;
        double r = std::sqrt(disc);
        double t1 = (-b + r) / (2 * a), t2 = (-b - r) / (2 * a);
        auto miss = [](double v) { return v < 0 ? -v : v > 1 ? v - 1 : 0; };
        t = miss(t1) <= miss(t2) ? t1 : t2;
        return true;
    }
    if (std::fabs(b) < 0.001) return false;
    t = -c / b;
    return true;
}

// Whether SolveSpan either finds no root for the point or places it within
// the span (0 <= t <= 1), without solving: the polynomial SolveSpan solves
// (the linear one where it drops a) changes sign between t = 1/32 and 31/32
// by far more than these two values' rounding, so one root lies between;
// and the quadratic formula's error for it stays below 1/32. That error
// comes mostly from the discriminant's rounding (at most 2^-52 (b^2 + 4|ac|),
// moving its root by the square root of that) over 2|a|, and
// sqrt(b^2 + 4|ac|) <= |a| + |b| + |c|.
bool SurelyWithinSpan(const CurvedSurfaceObject& s, Ground2 p) {
    constexpr double Inset = 1.0 / 32;
    auto [a, b, c] = SpanPolynomial(s, p);
    double size = std::fabs(a) + std::fabs(b) + std::fabs(c);
    double margin = 1e-14 * size;
    bool quadratic = std::fabs(a) >= 0.001;
    double square = quadratic ? a : 0;
    double nearA = (square * Inset + b) * Inset + c;
    double nearB = (square * (1 - Inset) + b) * (1 - Inset) + c;
    bool between = (nearA > margin && nearB < -margin) || (nearA < -margin && nearB > margin);
    return between && (!quadratic || 5e-8 * size < Inset * std::fabs(a));
}

} // namespace

int32_t SurfaceBump(const TrackMaterial& material, const TrackWorld* world, double t,
                    double spanLength, const FixedVector& point) {
    int kind = material.bump & 0xFF, amplitude = (material.bump >> 8) & 0xFF;
    int shift = std::min((material.bump >> 16) & 0xFF, 30);
    if (kind == 1 || kind == 2) {
        // Periods of the span length / 2^shift, at least one unit long.
        double period = std::max(1.0, std::floor(spanLength / double(1 << shift)));
        double phase = std::clamp(t, 0.0, 1.0) * spanLength / period;
        double within = phase - std::floor(phase);
        if (kind == 1)
            return int32_t(std::lround(64 * (1 - std::fabs(2 * within - 1)))) * amplitude;
        return world ? world->bumpRow[int(within * 256) & 255] * amplitude : 0;
    }
    if (!world) return 0;
    int column = int((uint32_t(point.x) >> shift) & 255),
        row = int((uint32_t(point.y) >> shift) & 255);
    return world->bumpTexture[row * 256 + column] * amplitude;
}

void FollowBump(int* state, int surface, int32_t value) {
    if (state[0] == surface) {
        state[2] += int32_t((int64_t(value) - state[2]) * state[1] / 65536);
        return;
    }
    state[0] = surface;
    state[1] = 65536;
}

bool CurvedSurfaceObject::PassesAbove(int32_t lowX, int32_t highX, int32_t lowY, int32_t highY,
                                      double lowest) const {
    if (!(lowest > clearHeight)) return false;
    // SolveSpan's polynomial, exactly: the cross product with the across
    // vector at t is linear in the point, so over the box it lies between the
    // values its corners give. Both that and SolveSpan's own terms round by
    // a few 2^-52 of scale, far below the margin.
    Ground2 e = V(spanSide), va = V(spanAcross), dv = V(spanAcrossChange);
    double qx[2] = {(lowX - baseA[0]) / Unit, (highX - baseA[0]) / Unit};
    double qy[2] = {(lowY - baseA[1]) / Unit, (highY - baseA[1]) / Unit};
    double reach =
        std::max(std::fabs(qx[0]), std::fabs(qx[1])) + std::max(std::fabs(qy[0]), std::fabs(qy[1]));
    double side = std::fabs(e.x) + std::fabs(e.y);
    double acrossSize = std::fabs(va.x) + std::fabs(va.y) + std::fabs(dv.x) + std::fabs(dv.y);
    double margin = 1e-12 * (reach + side) * acrossSize;
    bool quadratic = std::fabs(spanTurn) >= 0.001;
    double turn = Cross(e, va);
    auto range = [&](double t, double& low, double& high) {
        Ground2 across = va + dv * t;
        double k = (quadratic ? spanTurn * t : 0) * t - turn * t;
        double x0 = qx[0] * across.y, x1 = qx[1] * across.y;
        double y0 = qy[0] * across.x, y1 = qy[1] * across.x;
        low = std::min(x0, x1) - std::max(y0, y1) + k;
        high = std::max(x0, x1) - std::min(y0, y1) + k;
    };
    constexpr double Inset = 1.0 / 32;
    double lowA, highA, lowB, highB;
    range(Inset, lowA, highA);
    range(1 - Inset, lowB, highB);
    if (!((lowA > margin && highB < -margin) || (highA < -margin && lowB > margin))) return false;
    if (!quadratic) return true;
    double size = std::fabs(spanTurn) + reach * acrossSize + std::fabs(turn);
    return 5e-8 * size < Inset * std::fabs(spanTurn);
}

namespace {

// BandsBelow's test, inlined into EdgesQuery.
bool BandsClear(const CurvedSurfaceObject& s, int part, double lowU, double highU, double lowest) {
    if (part < 0 || part >= CeilingParts || s.bandTops.size() != CeilingParts * AcrossBands)
        return false;
    double start = s.bandStarts[size_t(part)], scale = s.bandScales[size_t(part)];
    int first = AcrossBand(lowU, start, scale), last = AcrossBand(highU, start, scale);
    if (first < 0 || last < 0 || first > last) return false; // NaN, or an empty range
    const double* tops = &s.bandTops[size_t(part) * AcrossBands];
    double top = -INFINITY;
    for (int b = first; b <= last; ++b) top = std::max(top, tops[b]);
    return lowest > (top + 128) / Unit + 2e-3;
}

} // namespace

bool CurvedSurfaceObject::BandsBelow(int part, double lowU, double highU, double lowest) const {
    return BandsClear(*this, part, lowU, highU, lowest);
}

bool CurvedSurfaceObject::ContainsPoint(int32_t px, int32_t py, int32_t margin) {
    double beyondA, beyondB;
    EndLineDistances(*this, {double(px), double(py)}, beyondA, beyondB);
    return beyondA <= margin && beyondB <= margin;
}

namespace {

// Whether the segment from p to p - d along one axis stays clear of the
// edge's extent from 0 to e widened by reach (metres, the across-height
// plane): a segment clear of it on either axis can't cross the edge.
bool ClearOfEdge(double p, double d, double e, double reach) {
    double low = std::min(p, p - d), high = std::max(p, p - d);
    return high < std::min(0.0, e) - reach || low > std::max(0.0, e) + reach;
}

} // namespace

int CurvedSurfaceObject::SurfaceQuery(const FixedVector& P, const FixedVector& D, SurfaceHit* hit,
                                      int* bump) {
    if (curves.empty() || !hit || !CurvedSurfaceObject::ContainsPoint(P.x, P.y, 655)) return 0;
    double height = double(P.z) - (bump ? bump[2] : 0);
    double lowest = std::min(height, height - D.z) / Unit;
    Ground2 ground{double(P.x), double(P.y)};
    // Above the ceilings of the whole span, a segment within it ends below
    // whichever sixteenth it is in, without placing it there.
    if (lowest > clearHeight && SurelyWithinSpan(*this, ground)) return 0;
    double t;
    if (!SolveSpan(*this, ground, t)) return 0;
    double t16 = ToFixed(t);
    // A segment that stays above every solid edge here misses them all: each
    // edge would pass it over below (its reach is the tolerance and at most a
    // few tenths of a millimetre of rounding). Most of the body's points end
    // here, before the across position is worked out.
    double along = t16 / Unit;
    if (heightCeilings.size() == CeilingParts && along >= 0 && along <= 1) {
        double top = heightCeilings[size_t(std::min(CeilingParts - 1, int(along * CeilingParts)))];
        if (lowest > (top + 128) / Unit + 2e-3) return 0;
    }
    return EdgesQuery(P, D, hit, bump, t16, height);
}

// Kept out of line: most queries end at the quick tests above, which then
// need none of this part's saved registers and stack.
__attribute__((noinline)) int CurvedSurfaceObject::EdgesQuery(const FixedVector& P,
                                                              const FixedVector& D, SurfaceHit* hit,
                                                              int* bump, double t16,
                                                              double height) {
    SurfaceFrame f = Frame(*this);
    double along = t16 / Unit;
    Ground2 base = f.Base(t16 / Unit), across = f.Across(t16 / Unit);
    double W = Length(across); // 16.16
    if (W == 0) return 0;
    Ground2 unit = across * (1 / W);
    double pu = Dot(Ground2{double(P.x), double(P.y)} - base, across) / (W * W);
    bool placed = along >= 0 && along <= 1 && acrossExtremes.size() == 2 * CeilingParts &&
                  edgeAcrossRanges.size() == CeilingParts * edges.size() * 2;
    int part = placed ? std::min(CeilingParts - 1, int(along * CeilingParts)) : 0;
    // Across distances and heights in metres from here on.
    double Wm = W / Unit, dAcross = Dot(Ground2{double(D.x), double(D.y)}, unit) / Unit;
    double dz = D.z / Unit;
    const double tolerance = 128 / Unit;
    // An edge whose box the segment misses, across or in height, by more than
    // the tolerance along the edge and far more than any rounding is passed
    // over before its length is taken; across, in the across parameter.
    const double reach =
        tolerance + 1e-3 +
        1e-9 * (std::fabs(pu * Wm) + std::fabs(height / Unit) + std::fabs(dAcross) + std::fabs(dz));
    // The edges the segment reaches across, those whose range here overlaps
    // lowSeg to highSeg (below), all lie in its bands. testEdge passes each
    // over by height (ClearOfEdge) unless the segment's lower end comes within
    // reach of the higher of the edge's two curves here, z1 or z2 <= top /
    // Unit: so a lower end above (top + 128) / Unit + 2e-3 clears them all
    // when 1e-3 exceeds the rest of reach (1e-9 times the across, height and
    // segment sizes, and z1's) plus the rounding of pz and pz - dz: within
    // the +-32768 m of 16.16 coordinates those stay below 4e-4. The bands are
    // tested before the curves are placed, over a range no narrower: the
    // sixteenth's across bound in place of the lowest and highest curves'
    // magnitudes only widens each rounded step of lowSeg to highSeg.
    if (placed && acrossBounds.size() == CeilingParts) {
        double bound = acrossBounds[size_t(part)];
        double wideU = (reach + 1e-9 * (bound + bound) * Wm) / Wm;
        if (BandsClear(*this, part, std::min(pu, pu - dAcross / Wm) - wideU,
                       std::max(pu, pu - dAcross / Wm) + wideU,
                       std::min(height, height - D.z) / Unit))
            return 0;
    }
    // The across position of the curves of the solid edges here. Within the
    // span, where one curve surely lies lowest and one highest, those two give
    // the across extent, and the edges out of the segment's reach are passed
    // over by their ranges there; an edge's curves are placed when it is
    // tested. Otherwise every curve is placed first, once for all the edges
    // that share it; edges name their curves by a byte.
    auto acrossOf = [&](int k) { return CubicAt(curves[size_t(k)].across, t16 / Unit) / Unit; };
    double acrossAt[256];
    double lowU = INFINITY, highU = -INFINITY;
    const double* ranges = nullptr;
    if (placed && acrossExtremes[size_t(2 * part)] >= 0 &&
        acrossExtremes[size_t(2 * part + 1)] >= 0) {
        lowU = acrossOf(acrossExtremes[size_t(2 * part)]);
        highU = acrossOf(acrossExtremes[size_t(2 * part + 1)]);
        ranges = &edgeAcrossRanges[size_t(part) * edges.size() * 2];
    } else {
        for (uint8_t k : solidCurves) {
            double u = acrossOf(k);
            acrossAt[k] = u;
            lowU = std::min(lowU, u);
            highU = std::max(highU, u);
        }
    }
    if (lowU > highU) return 0;
    // Nothing here when the whole segment, the point and the centre of mass
    // alike, lies beside the solid curves. Not the point alone: a point
    // pressed deeper into a thin wall than the wall is thick lies beyond its
    // back, while the way from the centre of mass still crosses its face.
    double startU = pu - dAcross / Wm;
    if (W > 255 && (std::max(pu, startU) < lowU - 1 / W || std::min(pu, startU) > highU + 1 / W))
        return 0;
    double reachU = (reach + 1e-9 * (std::fabs(lowU) + std::fabs(highU)) * Wm) / Wm;
    double lowSeg = std::min(pu, pu - dAcross / Wm) - reachU,
           highSeg = std::max(pu, pu - dAcross / Wm) + reachU;
    const TrackWorld* world = CurrentWorld;
    int found = 0;
    const SurfaceEdge* hitEdge = nullptr;
    // One solid edge j that the ranges leave in reach.
    auto testEdge = [&](size_t j) {
        const SurfaceEdge& e = edges[j];
        double u1 = ranges ? acrossOf(e.first) : acrossAt[e.first];
        double u2 = ranges ? acrossOf(e.second) : acrossAt[e.second];
        if (std::max(u1, u2) < lowSeg || std::min(u1, u2) > highSeg) return;
        const SurfaceCurve& c1 = curves[e.first];
        const SurfaceCurve& c2 = curves[e.second];
        double ex = (u2 - u1) * Wm, px = (pu - u1) * Wm;
        double z1 = CubicAt(c1.height, t16 / Unit) / Unit,
               z2 = CubicAt(c2.height, t16 / Unit) / Unit;
        double ez = z2 - z1, pz = height / Unit - z1;
        if (ClearOfEdge(pz, dz, ez, reach + 1e-9 * std::fabs(z1))) return;
        double len = std::hypot(ex, ez);
        if (len * Unit <= 255) return;
        double nx = -ez / len, nz = ex / len; // the edge's upper side
        double side = px * nx + pz * nz;
        if (!(side < 0)) return;
        double S = dAcross * nx + dz * nz;
        if (!(S < -1.0 / 256) || !(S < side)) return;
        double fraction = side / S;
        int32_t f16 = ToFixed(fraction);
        if (f16 <= hit->fraction) return;
        // Where along the edge the segment crosses it.
        double cx = px - dAcross * fraction, cz = pz - dz * fraction;
        double along = (cx * ex + cz * ez) / len;
        if (along < -tolerance || along > len + tolerance) return;
        double s = std::clamp(along / len, 0.0, 1.0);
        // Surface normal from the tangents along the span and across the edge.
        double du = CubicSlope(c1.across, t16 / Unit) / Unit * (1 - s) +
                    CubicSlope(c2.across, t16 / Unit) / Unit * s;
        double dzdt =
            (CubicSlope(c1.height, t16 / Unit) * (1 - s) + CubicSlope(c2.height, t16 / Unit) * s) /
            Unit;
        double u = u1 + (u2 - u1) * s;
        Ground2 spanT =
            (f.baseB - f.baseA + across * du + (f.acrossB - f.acrossA) * u) * (1 / Unit);
        double ta[3] = {spanT.x, spanT.y, dzdt};
        double tb[3] = {unit.x * ex, unit.y * ex, ez};
        double n[3] = {ta[1] * tb[2] - ta[2] * tb[1], ta[2] * tb[0] - ta[0] * tb[2],
                       ta[0] * tb[1] - ta[1] * tb[0]};
        double up[3] = {unit.x * nx, unit.y * nx, nz};
        double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (nl == 0) {
            for (int k = 0; k < 3; ++k) n[k] = up[k];
            nl = 1;
        }
        if (n[0] * up[0] + n[1] * up[1] + n[2] * up[2] < 0) nl = -nl;
        for (int k = 0; k < 3; ++k) hit->normal[k] = float(n[k] / nl);
        hit->point = {FixedRound(P.x - D.x * fraction), FixedRound(P.y - D.y * fraction),
                      FixedRound(P.z - D.z * fraction)};
        hit->material = world && e.surface < world->materials.list.size()
                            ? &world->materials.list[e.surface]
                            : nullptr;
        hit->object = nullptr;
        hit->fraction = f16;
        if (checkpoint && world && world->config > 0) {
            int bit = world->config + (world->reversed ? 16 : 0);
            if (bit < 32 && (checkpointMask >> bit) & 1) hit->spare = checkpoint;
        }
        found = 1;
        hitEdge = &e;
    };
    // Within the span, the edges the segment may reach across come from the
    // sixteenth's order of range tops, and are tested in their own order (at
    // the same fraction the first one keeps the hit).
    constexpr size_t MaxNearEdges = 64;
    uint32_t nearEdges[MaxNearEdges];
    size_t nearCount = 0;
    bool ordered = ranges && !acrossOrder.empty() && !std::isnan(lowSeg) && !std::isnan(highSeg);
    if (ordered) {
        size_t solid = acrossOrder.size() / CeilingParts;
        const AcrossOrderEntry* order = &acrossOrder[size_t(part) * solid];
        const AcrossOrderEntry* it = std::partition_point(
            order, order + solid, [&](const AcrossOrderEntry& o) { return o.high < lowSeg; });
        for (; it != order + solid && it->laterLow <= highSeg; ++it) {
            if (it->low > highSeg) continue;
            if (nearCount == MaxNearEdges) {
                ordered = false;
                break;
            }
            nearEdges[nearCount++] = it->edge;
        }
    }
    // Seldom more than one or two: sorted in place.
    for (size_t k = 1; ordered && k < nearCount; ++k) {
        uint32_t edge = nearEdges[k];
        size_t m = k;
        for (; m > 0 && nearEdges[m - 1] > edge; --m) nearEdges[m] = nearEdges[m - 1];
        nearEdges[m] = edge;
    }
    // One call of testEdge, so that it is compiled in here rather than called
    // with its many captured values in memory.
    size_t count = ordered ? nearCount : edges.size();
    for (size_t k = 0; k < count; ++k) {
        size_t j = ordered ? nearEdges[k] : k;
        if (!ordered && (!edges[j].solid ||
                         (ranges && (ranges[2 * j + 1] < lowSeg || ranges[2 * j] > highSeg))))
            continue;
        testEdge(j);
    }
    if (bump && hitEdge && hit->material)
        FollowBump(bump, hitEdge->surface + 1,
                   SurfaceBump(*hit->material, world, t16 / Unit, spanLength, hit->point));
    return found;
}
