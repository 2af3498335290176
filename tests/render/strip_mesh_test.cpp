// The strip mesh builder and the meshes of revolved objects.

#include "render/colour.h"
#include "render/mesh_part.h"
#include "render/render_services.h"
#include "render/revolved_mesh.h"
#include "render/strip_mesh.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// One in fixed point with 16 fraction bits, the scale of the positions and lengths below.
constexpr int32_t kOne = 65536;

// The track materials the builder sees in these tests.
std::vector<StripMaterial> Materials;
// What the splitPattern callback reports to the builder: whether a pattern cell names a surface
// for each of its triangles or one for the whole cell.
bool SplitCells = false;

// Stands in for the track's material lookup. The negative check must come before the cast, which
// would turn -1 into a huge index; on failure out is not written.
bool TestMaterial(int index, StripMaterial* out) {
    if (index < 0 || size_t(index) >= Materials.size()) return false;
    *out = Materials[size_t(index)];
    return true;
}

const SurfaceColour kSurfaces[2] = {{200, 200, 200, 0}, {100, 50, 25, 0}};
// The two inner cuts of a segment divided into three, as fractions of its width. Integer division
// rounds them down to 21845 and 43690.
const int32_t kThirds[2] = {kOne / 3, 2 * kOne / 3};

// The material keeps only a pointer to its pattern, so the cell lives in static storage. Eight
// cells are used in turn; a ninth call overwrites the cell of the first material.
StripMaterial Plain(uint32_t cell = 0) {
    static uint32_t cells[8];
    static int used = 0;
    StripMaterial m;
    m.flags0 = 2;
    m.surface = &kSurfaces[0];
    m.uExtent = m.vExtent = 64;
    m.patternRows = 1;
    m.surfaces = kSurfaces;
    m.surfaceCount = 2;
    cells[used % 8] = cell;
    m.pattern = &cells[used++ % 8];
    m.patternCount = 1;
    return m;
}

class StripMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        InitIdentityTransform();
        InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {0, 0, kOne});
        // The callbacks must be saved before they are replaced, since TearDown puts this copy back
        // for other tests.
        saved = RenderCallbacks;
        RenderCallbacks.stripMaterial = TestMaterial;
        RenderCallbacks.splitPattern = [] { return SplitCells ? 1 : 0; };
        Materials.clear();
        SplitCells = false;
        // Starts from default lighting and gives all three channels some ambient and sun light, so
        // the lit colours checked at the end are not black.
        Light = LightState{};
        for (int c = 0; c < 3; ++c) {
            Light.ambientLow[c] = 100;
            Light.sunColour[c] = 200;
        }
    }
    void TearDown() override {
        RenderCallbacks = saved;
        // The fixture's own camera ends with the test, so the global pointer must not be left on
        // it.
        CurrentCamera = &TheViewCamera;
        Light = LightState{};
    }

    // A flat strip of one segment of material 0 from x = 0 to x = width,
    // swept along y in rings `step` apart.
    struct Built {
        std::vector<MeshVertex> vertices;
        std::vector<MeshTriangle> triangles;
    };
    // Gives the builder ring 0 at y = 0 and then adds the given number of rings, so n rings make n
    // strips between n + 1 rings. One buffer serves for all of them, with only y changing. The
    // order is fixed: begin, add the rings, fill the mesh. The builder is global and still holds
    // the strip afterwards.
    Built Sweep(int rings, int32_t width = kOne, int32_t step = kOne, bool track = true) {
        ProfileSegment g;
        g.start = 0, g.end = 1;
        std::vector<FixedVector> ring = {{0, 0, 0}, {width, 0, 0}};
        StripMeshSetup s;
        s.segmentCount = 1;
        s.segments = &g;
        s.pointCount = 2;
        s.firstRing = ring.data();
        s.ringCount = rings;
        s.useTrackMaterials = track;
        EXPECT_TRUE(TheStripBuilder.BeginStripMesh(s));
        for (int r = 1; r <= rings; ++r) {
            for (FixedVector& p : ring) p.y = r * step;
            TheStripBuilder.AddRing(ring.data(), nullptr);
        }
        MeshObject node;
        TheStripBuilder.FillMeshObject(node);
        return {node.vertices, node.triangles};
    }

    ViewCamera camera;
    RenderServices saved;
};

TEST_F(StripMeshTest, VerticesAreSharedWithinOneSegmentAndSurface) {
    struct Case {
        bool split;
        uint32_t cell;
        bool track;
        uint8_t flags0;
        size_t vertices, triangles;
    } cases[] = {
        {false, 0, true, 0, 4, 2},          // one surface: the diagonal's ends are shared
        {false, 255, true, 0, 0, 0},        // an empty cell
        {true, 0xFFFF0100u, true, 0, 6, 2}, // two surfaces: the shared edge is doubled
        {true, 0x00000000u, true, 0, 4, 4}, // all four triangles of one surface
        {false, 0, false, 2, 4, 2},         // no track materials: a quad strip
        {false, 0, false, 0, 0, 0},         // ... only when the material asks for it
    };
    for (const Case& c : cases) {
        SplitCells = c.split;
        Materials = {Plain(c.cell)};
        // Replaces the 2 that Plain sets. Only the last two cases, without track materials, depend
        // on this flag.
        Materials[0].flags0 = c.flags0;
        Built node = Sweep(1, kOne, kOne, c.track);
        EXPECT_EQ(node.vertices.size(), c.vertices) << std::hex << c.cell;
        EXPECT_EQ(node.triangles.size(), c.triangles) << std::hex << c.cell;
    }
}

// At ring 4 the tile before ends with v = 0 and the next begins with v = 1. A vertex holds one v,
// so the ring is stored twice; with a single copy, the triangles on one side would run through
// most of the texture backwards.
TEST_F(StripMeshTest, TilingMaterialsDoubleARingAtEverySeam) {
    Materials = {Plain()};
    Materials[0].tiling = 1;
    Materials[0].repeat = 4;
    Built node = Sweep(8);
    // Nine rings of two vertices and a second copy of ring 4 (ring 8 ends).
    ASSERT_EQ(node.vertices.size(), 20u);
    ASSERT_EQ(node.triangles.size(), 16u);
    for (const MeshTriangle& t : node.triangles) {
        // Both start outside the range of v, so the first corner replaces them.
        float lo = 2, hi = -1;
        int32_t y0 = INT32_MAX, y1 = INT32_MIN;
        for (uint16_t c : t.corner) {
            lo = std::min(lo, node.vertices[c].v), hi = std::max(hi, node.vertices[c].v);
            y0 = std::min(y0, node.vertices[c].position.y);
            y1 = std::max(y1, node.vertices[c].position.y);
        }
        // Within a tile v falls by a quarter per ring, from 1 to 0.
        EXPECT_NEAR(hi - lo, 0.25f, 1e-5f);
        // The triangle's lower ring. For ring 5, the second of its tile, the highest v is 1 - 0.25
        // x 1 = 0.75.
        int ring = y0 / kOne;
        EXPECT_NEAR(hi, 1 - 0.25f * float(ring % 4), 1e-5f) << ring;
        EXPECT_EQ(y1 - y0, kOne);
    }
}

TEST_F(StripMeshTest, SubdivisionsSplitTheSegmentIntoCells) {
    Materials = {Plain()};
    static const uint32_t cells[3] = {0, 0, 0};
    Materials[0].subdivisions = 3;
    Materials[0].subdivisionPositions = kThirds;
    Materials[0].pattern = cells;
    Materials[0].patternCount = 3;
    Built node = Sweep(1, 3 * kOne);
    // Three cells need four points on each of the two rings, and each cell gives two triangles.
    EXPECT_EQ(node.vertices.size(), 8u);
    EXPECT_EQ(node.triangles.size(), 6u);
    std::set<int32_t> xs;
    for (const MeshVertex& v : node.vertices) xs.insert(v.position.x);
    // The cuts are rounded down before they are scaled by the width: 3 x 21845 = 65535, one less
    // than kOne, and 3 x 43690 = 131070, two less than 2 kOne.
    EXPECT_EQ(xs, (std::set<int32_t>{0, kOne - 1, 2 * kOne - 2, 3 * kOne}));
}

// Orientation 1 gives (v, 1 - u), so (0.25, 0) becomes (0, 0.75). Orientation 2 mirrors u, and 5
// and 7 move u into v, unchanged or mirrored.
TEST_F(StripMeshTest, OrientationTableTurnsTextureCoordinates) {
    struct Case {
        int orientation;
        float u, v, outU, outV;
    } cases[] = {{0, 0.25f, 0, 0.25f, 0},
                 {1, 0.25f, 0, 0, 0.75f},
                 {2, 0.25f, 0.5f, 0.75f, 0.5f},
                 {5, 0.25f, 0.5f, 0.5f, 0.25f},
                 {7, 0.25f, 0.5f, 0.5f, 0.75f}};
    for (const Case& c : cases) {
        float u, v;
        OrientTexture(c.orientation, c.u, c.v, u, v);
        EXPECT_FLOAT_EQ(u, c.outU) << c.orientation;
        EXPECT_FLOAT_EQ(v, c.outV) << c.orientation;
    }
}

TEST_F(StripMeshTest, TrianglesSmallerThanAQuarterMillimetreAreLeftOut) {
    Materials = {Plain()};
    // Width and ring step shrink together. At 255 units nothing is left; at 256 all three strips
    // keep both their triangles.
    EXPECT_TRUE(Sweep(3, 255, 255).triangles.empty());
    EXPECT_EQ(Sweep(3, 256, 256).triangles.size(), 6u);
}

TEST_F(StripMeshTest, SplitTrianglesShareTheMidpointOfTheirCommonEdge) {
    Materials = {Plain()};
    // The result is not needed; the call leaves the strip in the builder for FinishMeshPart.
    Sweep(1); // (Q0, Q2, Q1) and (Q2, Q3, Q1) share the edge Q2-Q1
    std::unique_ptr<MeshPart> part;
    // Each entry is a triangle and its code, and the split cuts the two edges that meet at one
    // corner. Code 3 does this at corner c, which is Q1 in the second triangle. Each triangle
    // becomes a tip and two more pieces, so there are six. Two midpoints each would make four, but
    // the one on Q2-Q1 is shared: 4 + 3 = 7 vertices.
    const StripSplit splits[2] = {{0, 2}, {1, 3}};
    TheStripBuilder.FinishMeshPart(part, splits, 2, 3);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->vertices.size(), 7u);
    ASSERT_EQ(part->triangles.size(), 6u);
    ASSERT_EQ(part->groups.size(), 1u);
    EXPECT_EQ(part->groups[0].vertexCount, 7);
    EXPECT_EQ(part->groups[0].triangleCount, 6);
    // Code 2 keeps corner b (Q2 = (1, 0)) at the tip of the first triangle.
    const MeshPartTriangle& tip = part->triangles[0];
    EXPECT_EQ(part->vertices[size_t(tip.corner[0])].position.x, kOne);
    EXPECT_EQ(part->vertices[size_t(tip.corner[0])].position.y, 0);
    std::set<std::pair<int32_t, int32_t>> mids;
    // The midpoints follow the four original vertices.
    for (size_t i = 4; i < 7; ++i)
        mids.insert({part->vertices[i].position.x, part->vertices[i].position.y});
    EXPECT_EQ(mids, (std::set<std::pair<int32_t, int32_t>>{
                        {kOne / 2, kOne / 2}, {kOne / 2, 0}, {kOne / 2, kOne}}));
    // The pieces cover the two triangles: twice the area of the unit square.
    double area = 0;
    for (const MeshPartTriangle& t : part->triangles) {
        const FixedVector &a = part->vertices[size_t(t.corner[0])].position,
                          &b = part->vertices[size_t(t.corner[1])].position,
                          &c = part->vertices[size_t(t.corner[2])].position;
        // Half the cross product over kOne squared is the area of a piece in unit squares. The
        // factors are doubles because a product of two sides reaches 2^32. The two source
        // triangles are 0.5 each, so a gap or an overlap would move the sum away from 1.
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) -
                          (double(b.y) - a.y) * (double(c.x) - a.x)) /
                2 / kOne / kOne;
    }
    EXPECT_NEAR(area, 1.0, 1e-6);
}

TEST_F(StripMeshTest, RingsBeyondTheStoresAreDropped) {
    Materials = {Plain()};
    static uint32_t cells[16] = {};
    static int32_t ends[15];
    // Sixteen cells need only the fifteen cuts between them; the segment's ends are implied.
    for (int i = 0; i < 15; ++i) ends[i] = (i + 1) * kOne / 16;
    Materials[0].subdivisions = 16;
    Materials[0].subdivisionPositions = ends;
    Materials[0].pattern = cells;
    Materials[0].patternCount = 16;
    // 4096 / 32 = 128 of the 300 rings fit. The later ones are left out and flagged, and the mesh
    // built so far stays usable.
    Built node = Sweep(300, 16 * kOne);
    EXPECT_TRUE(TheStripBuilder.RingsDropped());
    // 32 triangles per ring: the rings that fit in 4096 triangles.
    EXPECT_EQ(node.triangles.size(), 4096u);
    EXPECT_LE(node.vertices.size(), size_t(kStripMaxVertices));
}

TEST_F(StripMeshTest, RevolvedObjectsMakeOneRingPerDivision) {
    Materials = {Plain()};
    RevolvedObject o;
    o.pairs = {{1, 2}, {1, 0}};
    o.count = 2;
    ProfileSegment g;
    g.start = 0, g.end = 1;
    o.segments = {g};
    o.segmentCount = 1;
    ModelLodSlot slot;
    slot.divisionCount = 5;
    slot.useTrackMaterials = 1;
    MeshObject full, half;
    RevolvedObjectBuildMeshObject(&o, &full, slot, kOne);
    RevolvedObjectBuildMeshObject(&o, &half, slot, kOne / 2);
    // Five rings (the closing ring reuses ring 0) and two triangles each.
    ASSERT_EQ(full.vertices.size(), 10u);
    EXPECT_EQ(full.triangles.size(), 10u);
    std::set<int> angles;
    for (const MeshVertex& v : full.vertices) {
        double a = std::atan2(-double(v.position.x), double(v.position.y)) * 180 / M_PI;
        // Angles run from 0 to 360, starting on the y axis. The limit is -1 rather than 0 so that
        // a vertex at 0 with a slight rounding error does not come out as 360.
        angles.insert(int(std::lround(a < -1 ? a + 360 : a)));
        // The normal points away from the axis.
        EXPECT_GT(int64_t(v.normal.x) * v.position.x + int64_t(v.normal.y) * v.position.y, 0);
    }
    EXPECT_EQ(angles, (std::set<int>{0, 72, 144, 216, 288}));
    ASSERT_EQ(half.vertices.size(), full.vertices.size());
    for (size_t i = 0; i < full.vertices.size(); ++i) {
        // Compared index by index, so both scales must produce the vertices in the same order.
        // Rounding may cost one unit.
        EXPECT_NEAR(half.vertices[i].position.x, full.vertices[i].position.x / 2, 1);
        EXPECT_NEAR(half.vertices[i].position.y, full.vertices[i].position.y / 2, 1);
        EXPECT_NEAR(half.vertices[i].position.z, full.vertices[i].position.z / 2, 1);
    }
    EXPECT_NEAR(half.radius, full.radius / 2, 2);

    // The placed form: a MeshPart moved by the transform, lit from the camera.
    FixedTransform at;
    // No rotation, only a shift of 10 along x. The object reaches one unit from its axis, so each
    // x lies within 10 plus or minus 1, with one step for rounding.
    FixedMatDiagonal(at.m, kOne);
    at.t = {10 * kOne, 0, 0};
    std::unique_ptr<MeshPart> part;
    RevolvedObjectBuildMesh(&o, at, 0, slot, nullptr, &part);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->vertices.size(), 10u);
    for (const MeshPartVertex& v : part->vertices) {
        EXPECT_NEAR(v.position.x, 10 * kOne, kOne + 1);
        EXPECT_NE(v.litColour, 0u);
    }
}

} // namespace
