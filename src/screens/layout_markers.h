#pragma once
// The layout editor's flat markers in the 3D view: the start position's
// arrow, the bars of the finish line and the checkpoints, the rings of the
// circles. Shapes are triangles in metres, flat at the centre's height; a
// heading h looks along f = (-sin h, cos h) with the side s = (cos h, sin h).

#include <array>
#include <cstdint>
#include <vector>

struct MarkerPoint {
    float x, y, z; ///< metres
};
using MarkerTriangle = std::array<MarkerPoint, 3>;

// Head from centre - b s and centre + b s to the tip centre + a f (three
// triangles through centre +- (b/2) s), shaft from centre +- (b/2) s back to
// centre - a f +- (b/2) s: five triangles.
void ArrowMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float h, float a, float b);
// A bar from centre - (b - a) s to centre + (b - a) s between the line and
// centre + a f, and at each end a square from (b - a) to b reaching from
// centre - a f to centre + a f: six triangles.
void ChevronMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float h, float a, float b);
// 24 quads between radius r - 1 m and r: 48 triangles.
void RingMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float r);

// A measured point at its foot on the ground: an upright line 2 m tall and
// 0.04 m wide across s, and a flat square of 0.3 m side turned with h around
// the foot, two triangles each (apart: they differ in colour). h faces the
// line to a camera of that heading.
void MeasureLineMarker(std::vector<MarkerTriangle>& out, MarkerPoint foot, float h);
void MeasureGroundMarker(std::vector<MarkerTriangle>& out, MarkerPoint foot, float h);

// The colour (ARGB) of a route object's marker by its kind: 1 the start
// position, 2 the finish line, 3..5 the checkpoints; 0 for other kinds.
uint32_t RouteMarkerColour(int kind);
// The triangles of a route object of a kind (1..5) at centre with heading h
// and half width w metres (the lines'; the start position's arrow is 2 m
// long and 1 m wide).
void RouteMarker(std::vector<MarkerTriangle>& out, int kind, MarkerPoint centre, float h, float w);

// Marker triangles with a colour (ARGB) each, gathered to be drawn together.
// A shape may be built straight into `triangles` and then painted.
struct MarkerBatch {
    std::vector<MarkerTriangle> triangles;
    std::vector<uint32_t> colours; ///< one per triangle
    // Gives the triangles that have no colour yet (those built since the
    // last Paint) the colour.
    void Paint(uint32_t colour);
    void Clear();
};
// Draws the batch's triangles into the 3D batch in the order added, both
// faces, without writing depth: one draw while they fit the batch stream.
void DrawMarkerBatch(const MarkerBatch& batch);
