#pragma once
// Cubic segments: smooth transitions given by the values and slopes at both
// ends, on a parameter t from 0 to 1 (0..65536 in 16.16). A curve segment is a
// pair of them (x and y in 16.16 metres) spanning a run of path nodes, from a
// point across the start node to a point across the end node, leaving and
// arriving along the path's direction; the computer drivers' driving lines
// are made of them.
//
// Curve segment record (in the computer-driver knowledge file), 24 bytes,
// little-endian:
//   u16 kind, u16 reserved, i8 start slope, i8 end slope, 2 bytes reserved,
//   i32 start node, i32 end node, f32 value a, f32 value b

#include <cstddef>
#include <cstdint>

struct TaggedStream;
struct TrackPath;

// value(t) = c3 t^3 + c2 t^2 + c1 t + c0; products in 64 bits shifted right
// by 16.
struct CubicSegment {
    int32_t c3 = 0, c2 = 0, c1 = 0, c0 = 0;
};

struct CubicSegmentFloat {
    float c3 = 0, c2 = 0, c1 = 0, c0 = 0;
};

struct CurveSegment {
    uint16_t kind = 0;
    int8_t startSlope = 0, endSlope = 0; ///< percent: tangents scale by (100 + value) / 100
    int32_t startNode = 0, endNode = 0;  ///< spans start..end going forward, wrapping
    float valueA = 0, valueB = 0;        ///< used by the driving line
    CubicSegment x, y;                   ///< 16.16 positions over t
};

constexpr size_t CurveSegmentRecordBytes = 24;

// From p to q with start slope m and end slope n (all 16.16).
void InitCubicSegment(CubicSegment& c, int32_t p, int32_t q, int32_t m, int32_t n);
void InitCubicSegmentFloat(CubicSegmentFloat& c, float p, float q, float m, float n);
void InitLinearSegment(CubicSegment& c, int32_t p, int32_t q);
int32_t CubicValue(const CubicSegment& c, int32_t t);
float CubicValueFloat(const CubicSegmentFloat& c, float t);

// The node steps the segment spans: (end + count - start) modulo count.
int RingNodeDistance(const CurveSegment& s, const TrackPath& path);
// Reads one record; false when the stream ends inside it.
bool ReadCurveSegment(CurveSegment& s, TaggedStream& stream);
// Sets the span and the cubics from lateral offsets La at node a and Lb at
// node b (kept margin m inside the road); the end directions are the path's
// unless a driving line gives its own (x, y) pairs at a and b. False when a
// node lies outside the path.
bool InitCurveSegmentFromNodes(CurveSegment& s, const TrackPath& path,
                               const float (*lineDirections)[2], int a, int b, float La, float Lb,
                               float m);
// Sets the span and the cubics from end points (16.16 x, y), unit end
// directions and tangent lengths (16.16).
void InitCurveSegment(CurveSegment& s, const TrackPath& path, int startNode, int endNode,
                      const int32_t startPoint[2], const int32_t endPoint[2],
                      const float startDirection[2], const float endDirection[2],
                      int32_t startLength, int32_t endLength);
// The curve's lateral offset (metres along the node's right-hand axis) at
// each inner node of the span into out[node]; out holds one value per node.
void CurveSegmentOffsets(const CurveSegment& s, const TrackPath& path, float* out);
// Whether the segment, a band of half width w (metres) along the curve, is
// not acceptable (1): it leaves the drivable limits, crosses the road's
// edge more than once, crosses the driving line's offsets (lineOffsets, one
// per path node, metres) from one side to the other, or passes over a
// surface of kind 2, 3, 4, 5, 8, 11 or 13 other than allowedKind. A pass
// over a kind-1 surface sets touched. Asks the loaded world's surfaces.
int CheckCurveSegment(const CurveSegment& s, const TrackPath& path, const float* lineOffsets,
                      int* touched, float w, int allowedKind);
// The curve point (16.16 x, y, then 0) of each inner step j into points[j].
void CurveSegmentToLine(const CurveSegment& s, const TrackPath& path, int32_t (*points)[3]);
