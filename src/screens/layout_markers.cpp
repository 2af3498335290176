// The layout editor's marker shapes and their drawing.
#include "screens/layout_markers.h"

#include "platform/render_states.h"
#include "render/batch.h"
#include "render/material.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cmath>

namespace {

// A local frame on the ground: an origin and two horizontal unit vectors, so a shape can be
// written as distances forward and sideways. At keeps the origin's z, which is why shapes built
// through it lie flat.
struct Frame2 {
    MarkerPoint c;
    float fx, fy, sx, sy;
    // The point along f by a and along s by b.
    MarkerPoint At(float a, float b) const {
        return {c.x + fx * a + sx * b, c.y + fy * a + sy * b, c.z};
    }
};

// Heading 0 gives f = (0, 1) and s = (1, 0); a quarter turn (pi/2) gives f = (-1, 0) and s = (0,
// 1).
Frame2 Axes(MarkerPoint centre, float h) {
    const float sn = std::sin(h), cs = std::cos(h);
    return {centre, -sn, cs, cs, sn};
}

// The corners must follow each other around the outline: the split runs along the diagonal p to r,
// so a crossed order would give two overlapping triangles instead of a filled quad.
void Quad(std::vector<MarkerTriangle>& out, MarkerPoint p, MarkerPoint q, MarkerPoint r,
          MarkerPoint s) {
    out.push_back({p, q, r});
    out.push_back({p, r, s});
}

} // namespace

void ArrowMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float h, float a, float b) {
    const Frame2 f = Axes(centre, h);
    const MarkerPoint tip = f.At(a, 0);
    out.push_back({f.At(0, -b), f.At(0, -b / 2), tip});
    out.push_back({f.At(0, -b / 2), f.At(0, b / 2), tip});
    out.push_back({f.At(0, b / 2), f.At(0, b), tip});
    Quad(out, f.At(0, -b / 2), f.At(0, b / 2), f.At(-a, b / 2), f.At(-a, -b / 2));
}

void ChevronMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float h, float a,
                   float b) {
    const Frame2 f = Axes(centre, h);
    // With a = 1 and b = 6 the bar runs from -5 to 5 and the end squares from 5 to 6 on both
    // sides. At b = a the bar has no width and the two squares meet in the middle.
    const float inner = b - a;
    Quad(out, f.At(0, -inner), f.At(0, inner), f.At(a, inner), f.At(a, -inner));
    Quad(out, f.At(-a, inner), f.At(-a, b), f.At(a, b), f.At(a, inner));
    Quad(out, f.At(-a, -b), f.At(-a, -inner), f.At(a, -inner), f.At(a, -b));
}

void RingMarker(std::vector<MarkerTriangle>& out, MarkerPoint centre, float r) {
    constexpr int Segments = 24;
    // A radius of 1 m or less gives a full disc: the inner points all fall on the centre and one
    // triangle of each quad has no area.
    const float inner = std::fmax(r - 1, 0.0f);
    auto at = [&](float radius, int i) {
        const float angle = 6.2831853f * float(i) / Segments;
        return MarkerPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle),
                           centre.z};
    };
    for (int i = 0; i < Segments; ++i)
        Quad(out, at(inner, i), at(r, i), at(r, i + 1), at(inner, i + 1));
}

void MeasureLineMarker(std::vector<MarkerTriangle>& out, MarkerPoint foot, float h) {
    const Frame2 f = Axes(foot, h);
    MarkerPoint left = f.At(0, -0.02f), right = f.At(0, 0.02f);
    MarkerPoint leftTop = left, rightTop = right;
    leftTop.z += 2;
    rightTop.z += 2;
    Quad(out, left, right, rightTop, leftTop);
}

void MeasureGroundMarker(std::vector<MarkerTriangle>& out, MarkerPoint foot, float h) {
    const Frame2 f = Axes(foot, h);
    Quad(out, f.At(-0.15f, -0.15f), f.At(-0.15f, 0.15f), f.At(0.15f, 0.15f), f.At(0.15f, -0.15f));
}

uint32_t RouteMarkerColour(int kind) {
    switch (kind) {
    case 1:
        return 0xFF64DC3Cu; // (100, 220, 60)
    case 2:
        return 0xFFE66E5Au; // (230, 110, 90)
    case 3:
        return 0xFF0000FFu;
    case 4:
        return 0xFFA0A0FFu;
    case 5:
        return 0xFF00FFFFu;
    default:
        return 0;
    }
}

// Only the bars use w. Their depth a is fixed at 1 m, so the end squares are 1 m wide and 2 m long
// whatever the width.
void RouteMarker(std::vector<MarkerTriangle>& out, int kind, MarkerPoint centre, float h, float w) {
    if (kind == 1)
        ArrowMarker(out, centre, h, 1.0f, 0.5f);
    else if (kind >= 2 && kind <= 5)
        ChevronMarker(out, centre, h, 1.0f, w);
}

void MarkerBatch::Paint(uint32_t colour) {
    // resize fills only the added entries, so earlier shapes keep their colours. Paint must follow
    // the last shape added, as the drawing reads a colour for each triangle.
    colours.resize(triangles.size(), colour);
}

void MarkerBatch::Clear() {
    triangles.clear();
    colours.clear();
}

void DrawMarkerBatch(const MarkerBatch& batch) {
    if (batch.triangles.empty()) return;
    // Three vertices and three indices a triangle within the stream's room.
    constexpr size_t PerDraw = kBatchCapacity / 3;
    // Both states are put back at the end. The flush inside the loop has to come before that, or
    // the triangles would be drawn with the restored states.
    const uint32_t cull = WantedRenderState(rs::kCullMode);
    const uint32_t zWrite = WantedRenderState(rs::kZWriteEnable);
    SetRenderStateCached(rs::kCullMode, cull::kNone);
    SetRenderStateCached(rs::kZWriteEnable, 0);
    ResetWorldTransform();
    for (size_t first = 0; first < batch.triangles.size(); first += PerDraw) {
        const size_t count = std::min(PerDraw, batch.triangles.size() - first);
        Batch3DBegin(DefaultMaterial(), uint32_t(count * 3), uint32_t(count));
        for (size_t i = first; i < first + count; ++i) {
            const MarkerTriangle& t = batch.triangles[i];
            uint32_t k[3];
            for (int j = 0; j < 3; ++j)
                k[j] = Batch3DVertex(t[j].x, t[j].y, t[j].z, 0.5f, 0.5f, batch.colours[i]);
            Batch3DTriangle(k[0], k[1], k[2]);
        }
        Batch3DFlush();
    }
    SetRenderStateCached(rs::kZWriteEnable, zWrite);
    SetRenderStateCached(rs::kCullMode, cull);
}
