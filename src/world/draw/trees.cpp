// Trees: the trunk and branches as flat quads turned to the viewer, and a
// textured leaf at every branch end that hangs along its swaying point-field
// direction, so the leaves move with the wind.

#include "core/base/fixed_math.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/point_field.h"
#include "world/track_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Float working vector for the quad geometry. Fixed-point positions and directions come in through
// Metres, and only normals go back, through Normal, for shading.
struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector no longer than 1e-6 has no usable direction, so the caller's fallback is returned
// instead of dividing by almost zero.
V3 Unit(V3 a, V3 fallback) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 1e-6f ? a * (1 / l) : fallback;
}
V3 Metres(const FixedVector& p) {
    return {FixedToFloat(p.x), FixedToFloat(p.y), FixedToFloat(p.z)};
}
FixedVector Normal(V3 n) {
    return {ToFixed(n.x), ToFixed(n.y), ToFixed(n.z)};
}
// Packs the first three bytes as 0x00RRGGBB and ignores the fourth: {16, 32, 48} gives 0x102030.
// The top byte stays zero until BatchTreeSink sets it.
uint32_t Rgb(const uint8_t c[4]) {
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// One quad of corners p with their texture coordinates; the first two corners
// take colour first, the last two colour last.
void AddQuad(TreeSink& sink, const V3 (&p)[4], const float (&uv)[4][2], uint32_t first,
             uint32_t last) {
    uint32_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = sink.Vertex(p[i].x, p[i].y, p[i].z, uv[i][0], uv[i][1], i < 2 ? first : last);
    sink.Quad(v[0], v[1], v[2], v[3]);
}

} // namespace

// Gives the unit directions of a leaf's two edges by adding and subtracting a horizontal vector
// square to the direction. For (1, 0, 0) they are about (0.816, 0.577, 0) and (0.816, -0.577, 0),
// some 70 degrees apart with the direction midway.
void TreeLeafCorners(const FixedVector& direction, float corner[2][3]) {
    const V3 d = Metres(direction);
    const float g = std::hypot(d.x, d.y);
    // A vertical direction has no heading on the ground to turn square to, so the x axis stands
    // in.
    const V3 side = g > 1e-6f ? V3{-d.y / g * 0.7071f, d.x / g * 0.7071f, 0} : V3{0.7071f, 0, 0};
    const V3 a = Unit(d + side, {0, 0, 1}), b = Unit(d - side, {0, 0, 1});
    corner[0][0] = a.x, corner[0][1] = a.y, corner[0][2] = a.z;
    corner[1][0] = b.x, corner[1][1] = b.y, corner[1][2] = b.z;
}

// The nodes form a binary tree stored level by level: the parent of node i is (i - 1) / 2. Returns
// the number of quads sent: 7 nodes give 7 branches and, with leaves, 4 more. Without nodes the
// sink is not called at all.
int WalkTree(const TreeObject& tree, const FixedVector& eye, TreeSink& sink) {
    const std::vector<TreeNode>& nodes = tree.nodes;
    if (nodes.empty()) return 0;
    const V3 camera = Metres(eye);
    const uint32_t trunk = Rgb(tree.trunkColour), leaf = Rgb(tree.leafColour);
    int quads = 0;
    // Branches: from the trunk's foot to node 0, then each node from its
    // parent, half as wide (by area) a level further out.
    sink.Begin(0);
    float width = tree.trunkRadius;
    // levelEnd is the index of the first node of the next level: 1, 3, 7, 15. The width therefore
    // shrinks at nodes 1, 3 and 7, so nodes 3 to 6 have half the trunk's.
    for (size_t i = 0, levelEnd = 1; i < nodes.size(); ++i) {
        if (i == levelEnd) {
            levelEnd = 2 * levelEnd + 1;
            width *= 0.7071f;
        }
        const V3 from = i == 0 ? V3{FixedToFloat(tree.x), FixedToFloat(tree.y), tree.baseHeight}
                               : Metres(nodes[(i - 1) / 2].position);
        const V3 to = Metres(nodes[i].position);
        const V3 along = Unit(to - from, {0, 0, 1});
        // Square to both the branch and the line to the eye, so the quad faces the viewer. A
        // branch pointing straight at the eye gives a zero product and takes the x axis. The quad
        // is twice width across.
        const V3 side = Unit(Cross(along, camera - from), {1, 0, 0}) * width;
        const uint32_t left = ShadeVertexColour(Normal(Unit(side, {1, 0, 0})), trunk);
        const uint32_t right = ShadeVertexColour(Normal(Unit(side * -1, {-1, 0, 0})), trunk);
        const V3 p[4] = {from - side, to - side, to + side, from + side};
        static constexpr float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        AddQuad(sink, p, uv, left, right);
        ++quads;
    }
    sink.End();
    if (!TreeHasLeaves(tree)) return quads;
    sink.Begin(1);
    // The children of node i start at 2i + 1, so nodes from size / 2 on have none: with 7 nodes, 3
    // to 6.
    for (size_t i = nodes.size() / 2; i < nodes.size(); ++i) {
        int ring, azimuth;
        TreeLeafPoint(tree, nodes[i], ring, azimuth);
        const SwayPoint& point = PointField.points[ring][azimuth];
        float corner[2][3];
        TreeLeafCorners(point.unit, corner);
        // The branch end is one corner of the leaf. With equal width and height the diagonal from
        // it runs along the point's direction.
        const V3 u = V3{corner[0][0], corner[0][1], corner[0][2]} * (tree.leafWidth * 0.7071f);
        const V3 v = V3{corner[1][0], corner[1][1], corner[1][2]} * (tree.leafHeight * 0.7071f);
        const V3 o = Metres(nodes[i].position);
        const uint32_t colour = ShadeVertexColour(point.unit, leaf);
        const V3 p[4] = {o, o + u, o + u + v, o + v};
        static constexpr float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        AddQuad(sink, p, uv, colour, colour);
        ++quads;
    }
    sink.End();
    return quads;
}

namespace {

// Sends each part as one batch, so every Begin needs its End before the next. Branches use a plain
// white material, which leaves their look to the vertex colours.
struct BatchTreeSink final : TreeSink {
    explicit BatchTreeSink(int leafTexture) : leafTexture(leafTexture) {}
    void Begin(int part) override {
        Material* m = part == 0 ? Builtins.whitePlain : Builtins.leaf[leafTexture];
        Batch3DBegin(m ? m : DefaultMaterial(), 0, 0);
    }
    uint32_t Vertex(float x, float y, float z, float u, float v, uint32_t colour) override {
        return Batch3DVertex(x, y, z, u, v, colour | 0xFF000000u);
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        Batch3DQuad(a, b, c, d);
        Batch3DQuad(d, c, b, a); // seen from both sides
    }
    void End() override { Batch3DFlush(); }
    int leafTexture;
};

} // namespace

void DrawTree(TreeObject& tree) {
    const ViewCamera* c = CurrentCamera;
    if (!c || tree.nodes.empty()) return;
    if (SphereInView(WorldPointInView(tree.boundsCentre), tree.boundsRadius) == kOutsideView)
        return;
    // WalkTree emits world positions, so a transform left by an earlier draw would displace the
    // tree.
    ResetWorldTransform();
    BatchTreeSink sink(std::clamp(tree.leafTexture, 0, 3));
    WalkTree(tree, c->position, sink);
}
