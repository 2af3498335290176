#pragma once
// Mesh objects: the drawable form of one level of detail of a 3D object, a
// node with its own transform, vertices, triangles and material groups, a
// bounding radius and child nodes for the sub-objects. The mesh builders fill
// a node and call UpdateRadius; the cars, wheels, helmet, driver bodies and
// the track's model objects own trees of nodes and draw them every frame.
//
// A node draws immediately through the 3D batch with its vertices moved into
// view space and lit in 16.16 fixed point. The parent transform given to a
// root node is the camera's ViewTransform (render/view.h), so composed
// transforms are in view space. Draws need the view camera set up for the
// frame (BuildViewMatrix, SetupCameraView) and restore its camera matrix.
//
// A HullMesh has the same operations and is never drawn: the geometry of a
// physics hull (render/model/object_hull.h) as a node of a tree.

#include "core/base/fixed_math.h"
#include "render/model/object_hull.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Material;
struct Mesh;

// The colour record a vertex points at: a 3D object part's colour, or a track
// material's surface record.
struct SurfaceColour {
    uint8_t red = 255, green = 255, blue = 255;
    uint8_t flags = 0; ///< bit 0: the colour is used unchanged, unlit
};
static_assert(sizeof(SurfaceColour) == 4, "a surface record is four bytes");
constexpr uint8_t SurfaceUnlit = 0x01;
constexpr uint8_t SurfaceNormalUp = 0x04; ///< strip meshes: the vertex normal is straight up

struct MeshVertex {
    uint8_t bone = 0;              ///< index into the transforms of DrawPosed and DrawDirect
    uint8_t builder[2] = {};       ///< the mesh builder's
    uint8_t flags = 0;             ///< bits 6-7: shade level 0-3, a right shift of the colour
    FixedVector position{0, 0, 0}; ///< in the node's frame
    FixedVector normal{0, 0, 65536};
    float u = 0, v = 0;
    const SurfaceColour* colour = nullptr; ///< null: plain white
};

// Node-wide vertex indices; a triangle of a group uses that group's vertices.
struct MeshTriangle {
    uint16_t corner[3] = {0, 0, 0};
};

constexpr uint8_t GroupAlpha = 0x20;       ///< drawn with alpha blending
constexpr uint8_t GroupWhiteMirror = 0x80; ///< may be drawn with the white plain material

// One group per material; the vertices and triangles of group g follow those
// of groups 0..g-1.
struct MeshObjectGroup {
    uint8_t flags = 0;
    Material* material = nullptr; ///< null: the default material
    int32_t vertexCount = 0, triangleCount = 0;
};

// The largest vertex count a node drawn immediately may have.
constexpr int kMeshScratchSize = 16384;
// Triangles of one group drawn in one batch before the next batch starts.
constexpr int kTrianglesPerBatch = 5120;
// Transforms DrawPosed and DrawDirect take; further ones are ignored and a
// vertex whose bone lies beyond the given ones follows the node itself.
constexpr int kMaxBones = 64;

// Returned by the draws when the node is outside the view.
constexpr int kNodeOutside = 256;

class MeshNode {
public:
    MeshNode() = default;
    virtual ~MeshNode() = default;
    MeshNode(const MeshNode&) = delete;
    MeshNode& operator=(const MeshNode&) = delete;

    // Identity transforms, no children, counts 0.
    virtual void Reset() = 0;
    virtual int IsDrawable() const = 0;
    virtual int VertexCount() const = 0;
    virtual int TriangleCount() const = 0;
    // Frees the node's own geometry; children are not touched.
    virtual void Release() = 0;
    // The bounding radius about the origin over the vertices and the child
    // spheres; returns the child count.
    virtual int UpdateRadius() = 0;
    // The culled draw: kNodeOutside when the node's sphere is outside the view
    // (its children are not drawn either), else 0. With recurse the children
    // are drawn first.
    virtual int Draw(bool recurse, const FixedTransform& parent) = 0;
    // A skinned node: each vertex follows the transform its bone selects (parent
    // composed with transforms[bone]). No view test; no group is split.
    virtual void DrawPosed(const FixedTransform& parent, const FixedTransform* transforms,
                           int count) = 0;
    // The draw of the map view: no view test, depth moved 1000 m away; with
    // reflection, groups flagged GroupWhiteMirror use the white plain material.
    virtual void DrawDirect(bool recurse, const FixedTransform& parent,
                            const FixedTransform* transforms, int count, bool reflection) = 0;
    // Forgets the engine mesh without destroying it (the engine has freed
    // every mesh already, as on a device reset).
    virtual void DropEngineMesh() = 0;
    // Builds the engine mesh "SUB<n>" of the node's own groups (n the engine
    // mesh counter), one mesh object, a group per distinct material.
    virtual void BuildEngineMesh() = 0;

    int ChildCount() const { return int(children.size()); }

    FixedTransform local;                      ///< in the parent
    FixedTransform composed;                   ///< parent x local, written by every draw
    int32_t nearDistance = 0, farDistance = 0; ///< 16.16, for the owner's level choice
    int32_t radius = 0;                        ///< 16.16
    uint16_t kind = 0;                         ///< the 3D object kind it was built from
    uint8_t firstAlphaGroup = 255;             ///< 255: none
    uint8_t alphaTest = 0;
    std::vector<std::unique_ptr<MeshNode>> children;
    Mesh* engineMesh = nullptr; ///< built on first use by GetBuiltMesh
};

class MeshObject final : public MeshNode {
public:
    MeshObject() { Reset(); }
    void Reset() override;
    int IsDrawable() const override { return 1; }
    int VertexCount() const override { return int(vertices.size()); }
    int TriangleCount() const override { return int(triangles.size()); }
    void Release() override;
    int UpdateRadius() override;
    int Draw(bool recurse, const FixedTransform& parent) override;
    void DrawPosed(const FixedTransform& parent, const FixedTransform* transforms,
                   int count) override;
    void DrawDirect(bool recurse, const FixedTransform& parent, const FixedTransform* transforms,
                    int count, bool reflection) override;
    void DropEngineMesh() override { engineMesh = nullptr; }
    void BuildEngineMesh() override;

    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
    std::vector<MeshObjectGroup> groups;
};

class HullMesh final : public MeshNode, public HullGeometry {
public:
    HullMesh() { Reset(); }
    void Reset() override;
    int IsDrawable() const override { return 0; }
    int VertexCount() const override { return int(vertices.size()); }
    int TriangleCount() const override { return int(triangles.size()); }
    void Release() override;
    int UpdateRadius() override;
    int Draw(bool, const FixedTransform&) override { return 0; }
    void DrawPosed(const FixedTransform&, const FixedTransform*, int) override {}
    void DrawDirect(bool, const FixedTransform&, const FixedTransform*, int, bool) override {}
    void DropEngineMesh() override {}
    void BuildEngineMesh() override {}
};

// Joined draws: between the begin and the end, the opaque groups of the mesh
// objects drawn (Draw, DrawDirect) one after another go on in one batch while
// their material stays the same, so that they become one device draw with the
// same triangles in the same order. The batch is drawn when another material
// or an alpha group comes, before a posed draw, and at the end. In between the
// caller changes no device state and uses no 3D batch itself. Frame lifetime:
// every begin is ended within the same drawing.
void BeginJoinedDraws();
void EndJoinedDraws();

// Identity transforms; distances, radius, kind, alpha-test flag 0; first alpha
// group 255; no children.
void ResetMeshObject(MeshNode& node);
// Release, then every child's tree; the node itself stays.
void DestroyMeshTree(MeshNode& node);
// Destroys the children without triangles, except those of kinds 6 to 9 (the
// moving parts of a car model), keeping the order of the rest.
void PruneMeshChildren(MeshNode& node);

// Which groups of a node FillEngineMesh takes.
enum class GroupSelection : int { Opaque = 0, Alpha = 1, All = 2 };

// Program lifetime: numbers the engine meshes BuildEngineMesh makes; only grows.
extern int32_t EngineMeshCounter;

// The node's engine mesh, built first when it has none (null when the build
// made none).
Mesh* GetBuiltMesh(MeshNode& node);
// Appends the node's selected groups to an engine mesh as one mesh object;
// a group whose material the mesh has no group for adds nothing.
void FillEngineMesh(const MeshObject& node, Mesh* mesh, GroupSelection selection);
// Appends the node's positions and normals as one mesh object into the mesh's
// group of the reflective white material, white and without texture
// coordinates; the object stays empty when the mesh has no such group.
void FillEngineMeshPlain(const MeshObject& node, Mesh* mesh);
