/*
 * Checks how a tree of mesh nodes is measured, pruned, drawn and turned into engine meshes, using
 * a recording device instead of a real one. The drawing tests place small fixed-point meshes
 * before a camera at the origin, call a draw method, then read the logged device calls and the
 * bytes left in the batch's vertex buffer. Camera, light, map scale and batch are globals, so the
 * fixture sets them before each drawing test and puts several back afterwards. The radius and
 * pruning tests need no device. The last group builds engine meshes from nodes and reads back
 * their index and vertex buffers.
 */
#include "recording_fixture.h"

#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_object.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/view.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One metre, or 1.0, in 16.16 fixed point. A node placed at 5 * kOne shows up as 5.0f in the
// uploaded vertices.
constexpr int32_t kOne = 65536;
const FixedTransform kIdentity = {{{{kOne, 0, 0}, {0, kOne, 0}, {0, 0, kOne}}}, {0, 0, 0}};

// Only the offset differs from kIdentity; the rotation stays as it is, so a vertex at the origin
// lands exactly on (x, y, z).
FixedTransform Translation(int32_t x, int32_t y, int32_t z) {
    FixedTransform t = kIdentity;
    t.t = {x, y, z};
    return t;
}

// A square of side 2h in the x-z plane facing -y, drawn clockwise from the
// camera, as one group.
std::unique_ptr<MeshObject> Square(int32_t h, const SurfaceColour* colour = nullptr) {
    // The colour record is stored as a pointer in each vertex, so the caller's SurfaceColour must
    // outlive the node. Null is allowed and draws as white.
    auto node = std::make_unique<MeshObject>();
    const FixedVector corners[4] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    for (const FixedVector& c : corners) {
        MeshVertex v;
        v.position = c;
        v.normal = {0, -kOne, 0};
        v.colour = colour;
        node->vertices.push_back(v);
    }
    // Both triangles start at corner 0 and share the edge to corner 2. First use therefore runs 0,
    // 3, 2, 1, the order in which the draw tests find the vertices in the buffer.
    node->triangles = {{{0, 3, 2}}, {{0, 2, 1}}};
    // The fields are flags, material, vertex count and triangle count. A group stores no start:
    // its vertices and triangles follow on from those of the groups before it.
    node->groups = {{0, nullptr, 4, 2}};
    // Must come after the vertices are in place, because the view test in Draw uses the stored
    // radius rather than the vertices.
    node->UpdateRadius();
    return node;
}

// A strip of quads in the node's x-z plane: 2 (quads + 1) vertices and
// 2 quads triangles, one group.
std::unique_ptr<MeshObject> Strip(int quads) {
    auto node = std::make_unique<MeshObject>();
    for (int i = 0; i <= quads; ++i) {
        for (int32_t z : {0, 64}) {
            MeshVertex v;
            // Positions are raw units, not multiples of kOne, so even 3000 quads span less than
            // 0.05 m and the whole strip stays in front of the camera.
            v.position = {i, 0, z};
            node->vertices.push_back(v);
        }
    }
    for (int i = 0; i < quads; ++i) {
        // Quad i uses vertices 2i to 2i + 3, sharing two with the next quad. The highest index is
        // 2 * quads + 1, so 16-bit indices hold for up to 32767 quads.
        uint16_t a = uint16_t(2 * i);
        node->triangles.push_back({{a, uint16_t(a + 1), uint16_t(a + 3)}});
        node->triangles.push_back({{a, uint16_t(a + 3), uint16_t(a + 2)}});
    }
    node->groups = {{0, nullptr, int32_t(node->vertices.size()), int32_t(node->triangles.size())}};
    node->UpdateRadius();
    return node;
}

// Mirrors the 24-byte vertex the batch writes to its buffer. Uploaded copies raw bytes into it, so
// the order and size of the fields must match the batch's layout.
struct WorldVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A camera at the origin looking along +y with a plain grey ambient light.
class MeshDrawTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {0, 0, kOne});
        // A scale other than 0 makes Draw take the direct path, which skips the view test, so the
        // ordinary drawing tests need it at 0.
        MapViewScale = 0;
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        Light = LightState{};
        for (int c = 0; c < 3; ++c) Light.ambientLow[c] = 100;
        // Runs last, so that the device calls made during setup don't count in a test's log.
        rec->calls.clear();
    }
    void TearDown() override {
        // The fixture's camera dies with the test, so the global pointer is moved back to the
        // lasting one before that happens.
        CurrentCamera = &TheViewCamera;
        MapViewScale = 0;
        Light = LightState{};
        RecordingFixture::TearDown();
    }
    // Reads from the start of the buffer, where each flushed batch begins, so it shows the latest
    // draw only and must be called before another draw overwrites it. The count must not exceed
    // what the buffer holds.
    std::vector<WorldVertex> Uploaded(uint32_t count) {
        std::vector<WorldVertex> v(count);
        std::memcpy(v.data(), rec->BufferBytes(Batch3D.vertexBuffer->device).data(),
                    count * sizeof(WorldVertex));
        return v;
    }
    // Finds the first logged call at or after from that begins with prefix, or -1. Passing an
    // earlier result + 1 finds the next one. A -1 handed to calls.at() as a size_t throws, which
    // fails the test instead of reading outside the log.
    int IndexOf(const std::string& prefix, int from = 0) {
        for (size_t i = size_t(from); i < rec->calls.size(); ++i)
            if (rec->calls[i].compare(0, prefix.size(), prefix) == 0) return int(i);
        return -1;
    }
    ViewCamera camera;
};

// One quad covers four colour cases: plain, shaded, unlit and without a record. Six triangle
// corners must give only four pushed vertices. In the logged draw the third number is the vertex
// count and the last the triangle count.
TEST_F(MeshDrawTest, SharedVerticesArePushedOnceInViewSpaceAndLit) {
    const SurfaceColour orange{200, 100, 50, 0};
    const SurfaceColour fixed{10, 20, 30, SurfaceUnlit};
    auto node = Square(kOne, &orange);
    node->vertices[1].flags = 0x40; // shade level 1
    node->vertices[2].colour = &fixed;
    node->vertices[3].colour = nullptr;
    node->local.t = {0, 5 * kOne, 0};
    EXPECT_EQ(node->Draw(false, ViewTransform), 0);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 4 0 2"));
    // Pushed in first-use order: corners 0, 3, 2, 1.
    std::vector<WorldVertex> v = Uploaded(4);
    EXPECT_FLOAT_EQ(v[0].x, -1);
    EXPECT_FLOAT_EQ(v[0].y, -1);
    EXPECT_FLOAT_EQ(v[0].z, 5);
    EXPECT_FLOAT_EQ(v[1].y, 1);
    // Light 100: channel = 100 x base >> 8, one bit further per shade level.
    EXPECT_EQ(v[0].colour, PackColour(78, 39, 19));
    // Corner 3 comes second in the buffer. White under light 100 gives 255 * 100 >> 8 = 99.
    EXPECT_EQ(v[1].colour, PackColour(99, 99, 99)); // no colour record: white
    EXPECT_EQ(v[2].colour, PackColour(10, 20, 30)); // unlit
    // Corner 1 comes last. Shade level 1 shifts by 9 instead of 8: 200 * 100 >> 9 = 39, against 78
    // for corner 0.
    EXPECT_EQ(v[3].colour, PackColour(39, 19, 9));
    // The view transform is reset for the draw and the camera's restored.
    EXPECT_EQ(std::memcmp(Xform.view, CameraMatrix, sizeof CameraMatrix), 0);
}

// The cut falls after 5120 triangles, or 2560 quads, which use 2 * 2561 = 5122 vertices. The
// remaining 440 quads use 882, so the two batches push 6004 vertices for a strip of 6002.
TEST_F(MeshDrawTest, AGroupOfMoreThan5120TrianglesIsDrawnInSeveralBatches) {
    auto node = Strip(3000); // 6002 vertices, 6000 triangles
    node->local.t = {0, 5 * kOne, 0};
    node->Draw(false, ViewTransform);
    ASSERT_EQ(rec->Count("DrawIndexed"), 2);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 5122 0 5120"));
    // The second batch pushes again the two vertices it shares with the first.
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 882 0 880"));
}

TEST_F(MeshDrawTest, ANodeOutsideTheViewDrawsNeitherItselfNorItsChildren) {
    auto root = Square(kOne);
    root->local.t = {0, -10 * kOne, 0}; // behind the eye
    auto child = Square(kOne);
    child->local.t = {0, 20 * kOne, 0}; // 10 m ahead
    // Taken before the move. The child stays at the same address once the root owns it, so the
    // pointer holds for as long as the root does.
    MeshNode* visibleChild = child.get();
    root->children.push_back(std::move(child));
    root->UpdateRadius();
    EXPECT_EQ(root->radius, 20 * kOne + visibleChild->radius);
    // The true radius, over 21 m, would reach from 10 m behind the eye to well in front of it.
    // Cutting it to 1 m puts the sphere wholly behind, and the child must then be skipped although
    // it would be visible by itself.
    root->radius = kOne;
    EXPECT_EQ(root->Draw(true, ViewTransform), kNodeOutside);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);
    // Seen from the root's place, the child alone is visible.
    EXPECT_EQ(visibleChild->Draw(false, root->composed), 0);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
}

TEST_F(MeshDrawTest, ChildrenDrawBeforeTheirParent) {
    auto root = Square(kOne);
    root->local.t = {0, 5 * kOne, 0};
    auto child = Square(kOne);
    // With one triangle left, {0, 3, 2}, the child draws 3 vertices and its parent 4, so the log
    // tells them apart. The group still claims four vertices, but only those used by a triangle
    // are pushed.
    child->triangles.pop_back();
    child->groups[0].triangleCount = 1;
    root->children.push_back(std::move(child));
    root->UpdateRadius();
    root->Draw(true, ViewTransform);
    int first = IndexOf("DrawIndexed");
    EXPECT_EQ(rec->calls.at(size_t(first)), "DrawIndexed 4 0 3 0 1");
    EXPECT_EQ(rec->calls.at(size_t(IndexOf("DrawIndexed", first + 1))), "DrawIndexed 4 0 4 0 2");
}

TEST_F(MeshDrawTest, GroupsFromTheFirstAlphaGroupOnAreBlended) {
    auto node = Square(kOne);
    node->vertices.insert(node->vertices.end(), node->vertices.begin(), node->vertices.begin() + 3);
    // Triangle indices count through the whole node, not the group: the second group owns vertices
    // 4 to 6.
    node->triangles.push_back({{4, 6, 5}});
    node->groups = {{0, nullptr, 4, 2}, {GroupAlpha, nullptr, 3, 1}};
    // Blending starts at this group index, and the opaque group before it must be drawn first.
    node->firstAlphaGroup = 1;
    node->local.t = {0, 5 * kOne, 0};
    node->Draw(false, ViewTransform);
    int opaque = IndexOf("DrawIndexed");
    int blendOn = IndexOf("SetRenderState 27 1");
    int blended = IndexOf("DrawIndexed", opaque + 1);
    // Needed because IndexOf gives -1 for a missing draw, which would let the comparison with
    // blendOn pass.
    ASSERT_GE(opaque, 0);
    EXPECT_LT(opaque, blendOn);
    EXPECT_LT(blendOn, blended);
    // Blending must be off again afterwards, or the next opaque draw would inherit it.
    EXPECT_EQ(WantedRenderState(rs::kAlphaBlendEnable), 0u);
}

// A group whose counts exceed the node's arrays, or are negative, is skipped whole. The three bad
// groups ask for 3 of 2 triangles, 5 of 4 vertices and -1 vertices, and between them they go
// through all three draw methods.
TEST_F(MeshDrawTest, GroupsBeyondTheArraysDrawNothing) {
    auto node = Square(kOne);
    node->local.t = {0, 5 * kOne, 0};
    node->groups[0].triangleCount = 3;
    node->Draw(false, ViewTransform);
    node->groups[0] = {0, nullptr, 5, 2};
    node->Draw(false, ViewTransform);
    node->groups[0] = {0, nullptr, -1, 2};
    node->DrawPosed(ViewTransform, nullptr, 0);
    node->DrawDirect(false, ViewTransform, nullptr, 0, false);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0);

    // A triangle using another group's vertex is left out.
    node->groups = {{0, nullptr, 3, 2}, {0, nullptr, 1, 0}};
    node->Draw(false, ViewTransform);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 3 0 1"));
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
}

TEST_F(MeshDrawTest, PosedVerticesFollowTheirBones) {
    // With side 0 every vertex sits at the origin, so each uploaded position is simply the offset
    // of the transform that moved it.
    auto node = Square(0);
    node->vertices.resize(3);
    node->triangles = {{{0, 1, 2}}};
    node->groups = {{0, nullptr, 3, 1}};
    node->vertices[0].bone = 0;
    node->vertices[1].bone = 1;
    node->vertices[2].bone = 7; // beyond the given transforms: follows the node
    for (MeshVertex& v : node->vertices) v.normal = {0, 0, kOne};
    node->local.t = {0, 0, 5 * kOne};
    const FixedTransform bones[2] = {Translation(kOne, 0, 0), Translation(0, 0, 2 * kOne)};
    Light.sunDirection = {0, 0, kOne};
    for (int32_t& c : Light.sunColour) c = 100;
    node->DrawPosed(kIdentity, bones, 2);
    ASSERT_TRUE(rec->Has("DrawIndexed 4 0 3 0 1"));
    std::vector<WorldVertex> v = Uploaded(3);
    EXPECT_FLOAT_EQ(v[0].x, 1);
    // The node's own 5 m offset is absent here: a vertex with a valid bone takes the bone's
    // transform in place of the node's.
    EXPECT_FLOAT_EQ(v[0].z, 0);
    EXPECT_FLOAT_EQ(v[1].z, 2);
    EXPECT_FLOAT_EQ(v[2].z, 5);
    // Ambient 100 + sun 100 along the normal, times white, >> 8.
    EXPECT_EQ(v[0].colour, PackColour(199, 199, 199));

    // Under blend2x the same light is written at half strength, 99 instead of 199.
    Light.blend2x = true;
    node->DrawPosed(kIdentity, bones, 2);
    EXPECT_EQ(Uploaded(1)[0].colour, PackColour(99, 99, 99));
}

TEST_F(MeshDrawTest, DirectDrawsSkipTheViewTestAndLieAThousandMetresDeeper) {
    Material white;
    // The global points at a local material, so it is set back to null before the test ends.
    Builtins.whitePlain = &white;
    auto node = Square(kOne);
    node->groups[0].flags = GroupWhiteMirror;
    node->local.t = {0, -50 * kOne, 0}; // behind the eye
    node->DrawDirect(false, ViewTransform, nullptr, 0, true);
    EXPECT_EQ(Batch3D.material, &white);
    // -50 m along the view axis plus the 1000 m push gives 950.
    EXPECT_FLOAT_EQ(Uploaded(1)[0].z, 950);

    // In the map view the ordinary draw is the direct one, without the mirror.
    MapViewScale = 10 * kOne;
    rec->calls.clear();
    // In the ordinary view a node behind the eye returns kNodeOutside. Here it returns 0 and
    // draws.
    EXPECT_EQ(node->Draw(false, ViewTransform), 0);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_NE(Batch3D.material, &white);
    Builtins.whitePlain = nullptr;
}

// Joined, nodes drawn one after another share a draw while their groups keep
// one material and stay opaque; the joined draw holds exactly the vertices
// and triangles of the separate draws, in their order.
TEST_F(MeshDrawTest, JoinedDrawsShareADrawWhileTheMaterialStays) {
    Material a{}, b{};
    // Each node: its material ('a' or 'b'), '*' for an alpha group, 'p' for a
    // posed draw.
    const struct {
        const char* nodes;
        std::vector<std::string> draws;
    } cases[] = {
        {"aaa", {"DrawIndexed 4 0 12 0 6"}},
        {"aab", {"DrawIndexed 4 0 8 0 4", "DrawIndexed 4 0 4 0 2"}},
        {"aba", {"DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2"}},
        {"a*a", {"DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2"}},
        {"apa", {"DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2", "DrawIndexed 4 0 4 0 2"}},
    };
    for (const auto& k : cases) {
        std::vector<std::unique_ptr<MeshObject>> nodes;
        for (const char* c = k.nodes; *c; ++c) {
            nodes.push_back(Square(kOne));
            MeshObject& n = *nodes.back();
            n.groups[0].material = *c == 'b' ? &b : &a;
            if (*c == '*') n.firstAlphaGroup = 0;
            // Nodes stand 1, 2 and 3 m to the right, so their vertices differ and the byte
            // comparison would notice a changed order.
            n.local.t = {int32_t(nodes.size()) * kOne, 5 * kOne, 0};
        }
        auto draw = [&](size_t i) {
            if (k.nodes[i] == 'p')
                nodes[i]->DrawPosed(ViewTransform, nullptr, 0);
            else
                nodes[i]->Draw(false, ViewTransform);
        };
        // The reference pass runs before BeginJoinedDraws, so each node is flushed alone and its
        // four vertices can be copied before the next draw replaces them.
        std::vector<WorldVertex> separate;
        for (size_t i = 0; i < nodes.size(); ++i) {
            draw(i);
            for (const WorldVertex& v : Uploaded(4)) separate.push_back(v);
        }
        rec->calls.clear();
        BeginJoinedDraws();
        for (size_t i = 0; i < nodes.size(); ++i) draw(i);
        // Whatever is still waiting in the batch is drawn here, so the log and buffer are complete
        // only after this call.
        EndJoinedDraws();
        std::vector<std::string> draws;
        for (const std::string& c : rec->calls)
            if (c.rfind("DrawIndexed", 0) == 0) draws.push_back(c);
        EXPECT_EQ(draws, k.draws) << k.nodes;
        if (k.draws.size() == 1) {
            const std::vector<WorldVertex> joined = Uploaded(12);
            EXPECT_EQ(std::memcmp(joined.data(), separate.data(), 12 * sizeof(WorldVertex)), 0);
        }
        // The blend is on for the alpha group's draw alone.
        const int blendOn = IndexOf("SetRenderState 27 1");
        // Blending must be switched on exactly when the case contains an alpha group. In "a*a"
        // that must also come after the first opaque draw.
        EXPECT_EQ(blendOn >= 0, std::strchr(k.nodes, '*') != nullptr) << k.nodes;
        if (blendOn >= 0) {
            EXPECT_GT(blendOn, IndexOf("DrawIndexed")) << k.nodes;
        }
        EXPECT_EQ(std::memcmp(Xform.view, CameraMatrix, sizeof CameraMatrix), 0) << k.nodes;
        // Nothing may stay pending in the batch, or it would leak into the next case's draws.
        EXPECT_EQ(Batch3D.vertexCount, 0u) << k.nodes;
        // After the last case this also empties the log for the count of 2 below.
        rec->calls.clear();
    }
    // Without a begin every node draws alone.
    auto one = Square(kOne);
    one->local.t = {0, 5 * kOne, 0};
    one->Draw(false, ViewTransform);
    one->Draw(false, ViewTransform);
    EXPECT_EQ(rec->Count("DrawIndexed"), 2);
}

// The radius is the larger of the farthest vertex and, over the children, the child's distance
// plus its own radius. UpdateRadius returns 0 for a node with nothing to measure and 1 for the
// nodes with vertices checked here.
TEST(MeshObjectTree, RadiusCoversVerticesAndChildSpheres) {
    MeshObject empty;
    EXPECT_EQ(empty.UpdateRadius(), 0);
    EXPECT_EQ(empty.radius, 0);

    auto node = Square(3 * kOne); // corners at 3 sqrt 2 m
    EXPECT_EQ(node->radius, std::llround(std::sqrt(18.0f) * 65536.0f));
    auto child = Square(kOne);
    child->local.t = {3 * kOne, 4 * kOne, 0};
    // Copied now because child is null once it has been moved into the tree.
    int32_t childRadius = child->radius;
    node->children.push_back(std::move(child));
    EXPECT_EQ(node->UpdateRadius(), 1);
    // The offset (3, 4, 0) is 5 m long, so the child sphere reaches about 6.41 m, beyond the
    // node's own corners at 4.24 m.
    EXPECT_EQ(node->radius, 5 * kOne + childRadius);

    // Without vertices, the farthest child sphere.
    empty.children.push_back(std::move(node->children[0]));
    empty.UpdateRadius();
    EXPECT_EQ(empty.radius, 5 * kOne + childRadius);
}

TEST(MeshObjectTree, NodesWithin64UnitsOfOneHeightMarkTheirTexturesFlat) {
    for (int32_t spread : {64, 65}) {
        // Made afresh on each pass, so the mark set for a spread of 64 can't carry over to 65.
        Texture texture;
        Material material;
        material.texture = &texture;
        auto node = Square(kOne);
        for (MeshVertex& v : node->vertices) v.position.z = v.position.x > 0 ? spread : 0;
        node->groups[0].material = &material;
        // Square measured the node before it had a material or a slope, so it takes this second
        // call to mark the texture.
        node->UpdateRadius();
        EXPECT_EQ(texture.detailClass, spread == 64 ? 3 : 0) << spread;
    }
}

TEST(MeshObjectTree, PruningKeepsMovingPartsAndTheOrder) {
    MeshObject root;
    // The two empty nodes of kind 5 are removed, while 6 and 9 stay although they are empty too.
    // Kind 1 is given a triangle below and is kept.
    for (uint16_t kind : {5, 6, 1, 9, 5}) {
        auto child = std::make_unique<MeshObject>();
        child->kind = kind;
        root.children.push_back(std::move(child));
    }
    static_cast<MeshObject&>(*root.children[2]).triangles.resize(1);
    PruneMeshChildren(root);
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(root.children[0]->kind, 6);
    EXPECT_EQ(root.children[1]->kind, 1);
    EXPECT_EQ(root.children[2]->kind, 9);

    // Removes the children but leaves the root itself usable, which is why it can be filled and
    // reset afterwards.
    DestroyMeshTree(root);
    EXPECT_EQ(root.ChildCount(), 0);
    root.vertices.resize(3);
    root.Reset();
    EXPECT_EQ(root.VertexCount(), 0);
    EXPECT_EQ(root.firstAlphaGroup, 255);
}

// A hull follows the same radius rule as a mesh, here 7 + 1 = 8 m from the child sphere against
// 2.83 m from its corners. Its draw methods must leave the log entirely empty, not just without
// draws.
TEST_F(MeshDrawTest, AHullMeasuresLikeAMeshAndNeverDraws) {
    auto mesh = Square(2 * kOne);
    HullMesh hull;
    EXPECT_EQ(hull.IsDrawable(), 0);
    for (const MeshVertex& v : mesh->vertices) hull.vertices.push_back({v.position});
    auto child = std::make_unique<HullMesh>();
    child->local.t = {0, 0, 7 * kOne};
    child->vertices.push_back({{kOne, 0, 0}});
    hull.children.push_back(std::move(child));
    // A parent reads the stored radius of each child and does not measure it again, so children
    // have to be updated first. The mesh's child below gets its radius by hand for the same
    // reason.
    hull.children[0]->UpdateRadius();
    EXPECT_EQ(hull.UpdateRadius(), 1);
    mesh->children.push_back(std::make_unique<MeshObject>());
    mesh->children[0]->local.t = {0, 0, 7 * kOne};
    mesh->children[0]->radius = kOne;
    mesh->UpdateRadius();
    EXPECT_EQ(hull.radius, mesh->radius);
    hull.local.t = {0, 5 * kOne, 0};
    EXPECT_EQ(hull.Draw(true, ViewTransform), 0);
    hull.DrawPosed(ViewTransform, nullptr, 0);
    hull.DrawDirect(true, ViewTransform, nullptr, 0, false);
    EXPECT_TRUE(rec->calls.empty());
}

} // namespace

namespace {

using EngineMeshTest = RecordingFixture;

// Three groups: material A (one triangle), B with alpha (one triangle) and A
// again (two triangles); vertex i lies at x = i.
void ThreeGroups(MeshObject& node, Material* a, Material* b, const SurfaceColour* colour) {
    for (int i = 0; i < 10; ++i) {
        MeshVertex v;
        v.position = {i * kOne, 0, 0};
        v.colour = colour;
        v.flags = 0x40; // shade level 1
        node.vertices.push_back(v);
    }
    // The groups own vertices 0 to 2, 3 to 5 and 6 to 9. Indices run through the whole node, so
    // building a mesh has to renumber them for each material.
    node.triangles = {{{0, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}, {{6, 8, 9}}};
    node.groups = {{0, a, 3, 1}, {GroupAlpha, b, 3, 1}, {0, a, 4, 2}};
}

// Returns the whole index buffer, so comparing it also catches surplus indices, not only wrong
// ones.
std::vector<uint16_t> Indices(platform::RecordingDevice* rec, const MeshGroup& g) {
    const std::vector<uint8_t>& bytes = rec->BufferBytes(g.indices->device);
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

TEST_F(EngineMeshTest, BuiltOnceWithAGroupPerMaterialAndGroupRelativeIndices) {
    Material* a = MaterialCreate(nullptr, 0, 0, 0, 0, nullptr);
    Material* b = MaterialCreate(nullptr, 1, 0, 0, 0, nullptr);
    const SurfaceColour shaded{200, 100, 50, 0};
    MeshObject node;
    ThreeGroups(node, a, b, &shaded);
    // Read before the build, since the mesh is named after the counter's value at that moment.
    int32_t counter = EngineMeshCounter;
    Mesh* mesh = GetBuiltMesh(node);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "SUB" + std::to_string(counter));
    // A second request returns the mesh already built.
    EXPECT_EQ(GetBuiltMesh(node), mesh);
    ASSERT_EQ(mesh->groups.size(), 2u);
    EXPECT_EQ(mesh->groups[0].material, a);
    // The first and third node groups share material A and are merged. Vertices 6 to 9 follow the
    // first three and become 3 to 6, so {6, 8, 9} turns into {3, 5, 6}.
    EXPECT_EQ(Indices(rec, mesh->groups[0]), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(Indices(rec, mesh->groups[1]), (std::vector<uint16_t>{0, 1, 2}));
    // Type 4 vertices: position, normal, then the diffuse colour shifted by the shade level.
    const std::vector<uint8_t>& vertices = rec->BufferBytes(mesh->groups[0].vertices->device);
    uint32_t diffuse = 0;
    // The colour follows 12 bytes of position and 12 of normal. It holds the base colour shifted
    // by the shade level but not lit: 200 >> 1 = 100.
    std::memcpy(&diffuse, vertices.data() + 24, 4);
    EXPECT_EQ(diffuse, PackColour(100, 50, 25));

    // After the engine dropped its meshes the node builds a new one.
    std::string name = mesh->name;
    MeshDestroyAll();
    // The node still points at the destroyed mesh, so it has to forget it before GetBuiltMesh can
    // build a new one.
    node.DropEngineMesh();
    Mesh* again = GetBuiltMesh(node);
    EXPECT_NE(again->name, name);
    name = again->name;
    // Unlike DropEngineMesh, this is called while the mesh still exists, and it removes the mesh
    // from the engine as well: its name can no longer be found.
    node.Release();
    EXPECT_EQ(node.engineMesh, nullptr);
    EXPECT_EQ(MeshFind(name.c_str()), nullptr);
}

TEST_F(EngineMeshTest, SelectionsTakeTheirGroupsAndEmptyOnesStillAddAnObject) {
    Material* a = MaterialCreate(nullptr, 0, 0, 0, 0, nullptr);
    Material* b = MaterialCreate(nullptr, 1, 0, 0, 0, nullptr);
    const SurfaceColour unlit{200, 100, 50, SurfaceUnlit};
    MeshObject node;
    ThreeGroups(node, a, a, &unlit);
    // With the alpha flag cleared, all three groups count as opaque and the Alpha selection
    // matches none.
    node.groups[1].flags = 0;
    Mesh* mesh = MeshCreate("ALP");
    MeshInitGroups(mesh, 2, 2);
    MeshSetGroupMaterial(mesh, 0, a, 14);
    MeshSetGroupMaterial(mesh, 1, b, 14);
    FillEngineMesh(node, mesh, GroupSelection::Alpha); // no alpha group: an empty object
    FillEngineMesh(node, mesh, GroupSelection::Opaque);
    MeshFinish(mesh, false);
    EXPECT_EQ(mesh->objectCount, 2u);
    // Each fill adds one object, and ranges are indexed by object. The empty Alpha fill ends at
    // index 0, and the Opaque one at 4 triangles * 3 = 12.
    EXPECT_EQ(mesh->groups[0].ranges[0].endIndex, 0u);
    EXPECT_EQ(mesh->groups[0].ranges[1].endIndex, 12u);
    // No group of the node uses material b, so its mesh group gets no vertex buffer.
    EXPECT_EQ(mesh->groups[1].vertices, nullptr);
    const std::vector<uint8_t>& vertices = rec->BufferBytes(mesh->groups[0].vertices->device);
    uint32_t diffuse = 0;
    std::memcpy(&diffuse, vertices.data() + 24, 4);
    EXPECT_EQ(diffuse, PackColour(200, 100, 50)); // unlit: the shade level is not applied
    MeshDestroy(mesh);
}

} // namespace
