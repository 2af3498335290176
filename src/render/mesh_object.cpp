// Mesh object and hull nodes: reset, release, the bounding radius and the tree
// operations. The draws are in mesh_object_draw.cpp.

#include "render/mesh_object.h"

#include "render/colour.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Manages trees of mesh nodes whose positions are in fixed point, and converts a node's geometry
// to floating point for the renderer. GetBuiltMesh starts that conversion on first use:
// BuildEngineMesh makes one engine group per distinct material, then FillEngineMesh copies
// vertices and triangles into them. Radii build on the radii stored in the children, so a tree has
// to be updated from the leaves up. Tearing down runs the other way, each node releasing its data
// before its children are destroyed.
const FixedTransform kIdentity = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};

// A vertex spread in height of at most this (1/1024 m) makes a node flat.
constexpr int32_t kFlatSpread = 64;
// The texture detail class of flat nodes.
constexpr uint8_t kFlatDetailClass = 3;

// The radius of the farthest vertex, then grown to cover every child sphere.
// flat tells whether the vertices all lie within kFlatSpread of one height.
template <class Vertices>
int32_t MeasureRadius(const Vertices& vertices, const MeshNode& node, bool& flat) {
    float r2 = 0;
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (const auto& v : vertices) {
        GrowMaxRadiusSq(r2, v.position);
        lowest = std::min(lowest, v.position.z);
        highest = std::max(highest, v.position.z);
    }
    // Without vertices the extremes keep their start values, so an empty node is ruled out first.
    // The subtraction is widened because two far-apart heights could overflow 32 bits. Heights 100
    // and 164 still count as flat, 100 and 165 do not.
    flat = !vertices.empty() && int64_t(highest) - lowest <= kFlatSpread;
    int64_t radius = ToFixed(std::sqrt(r2));
    // A child sphere reaches as far as its centre's distance plus its own radius: a child 5 units
    // away with radius 2 needs 7. Its rotation doesn't matter to a sphere.
    for (const auto& child : node.children) {
        const FixedVector& t = child->local.t;
        radius = std::max(radius, IntHypot3(t.x, t.y, t.z) + child->radius);
    }
    return int32_t(std::min<int64_t>(radius, INT32_MAX));
}

} // namespace

void ResetMeshObject(MeshNode& node) {
    node.composed = kIdentity;
    node.local = kIdentity;
    node.nearDistance = node.farDistance = 0;
    node.radius = 0;
    node.kind = 0;
    node.alphaTest = 0;
    node.firstAlphaGroup = 255;
    node.children.clear();
    node.engineMesh = nullptr;
}

// The node itself stays with its caller; only its descendants are deleted.
void DestroyMeshTree(MeshNode& node) {
    node.Release();
    for (auto& child : node.children) DestroyMeshTree(*child);
    node.children.clear();
}

// Looks at direct children only, and a removed child takes its whole subtree along. Kinds 6 to 9
// stay even without triangles.
void PruneMeshChildren(MeshNode& node) {
    auto empty = [](const std::unique_ptr<MeshNode>& child) {
        bool movingPart = child->kind >= 6 && child->kind <= 9;
        if (movingPart || child->TriangleCount() != 0) return false;
        DestroyMeshTree(*child);
        return true;
    };
    std::erase_if(node.children, empty);
    if (node.children.empty()) node.children.shrink_to_fit();
}

void MeshObject::Reset() {
    ResetMeshObject(*this);
    vertices.clear();
    triangles.clear();
    groups.clear();
}

// Swapping with temporaries gives the memory back, where clear() would keep the capacity.
void MeshObject::Release() {
    std::vector<MeshTriangle>().swap(triangles);
    std::vector<MeshVertex>().swap(vertices);
    std::vector<MeshObjectGroup>().swap(groups);
    MeshDestroy(engineMesh);
}

int MeshObject::UpdateRadius() {
    bool flat = false;
    radius = MeasureRadius(vertices, *this, flat);
    if (flat) {
        // The class is set on the texture itself, so it holds for whatever else uses that texture.
        for (const MeshObjectGroup& g : groups)
            if (g.material && g.material->texture)
                g.material->texture->detailClass = kFlatDetailClass;
    }
    return ChildCount();
}

int32_t EngineMeshCounter = 0;

namespace {

float Metres(int32_t fixed) {
    return FixedToFloat(fixed);
}

SceneVertex EngineVertex(const MeshVertex& v) {
    SceneVertex e;
    e.x = Metres(v.position.x);
    e.y = Metres(v.position.y);
    e.z = Metres(v.position.z);
    e.nx = Metres(v.normal.x);
    e.ny = Metres(v.normal.y);
    e.nz = Metres(v.normal.z);
    e.u = v.u;
    e.v = v.v;
    static const SurfaceColour kWhite;
    const SurfaceColour& c = v.colour ? *v.colour : kWhite;
    // Each level halves the colour, so level 2 turns 200 into 50; unlit surfaces keep full
    // brightness.
    int level = c.flags & SurfaceUnlit ? 0 : v.flags >> 6;
    e.diffuse = PackColour(c.red >> level, c.green >> level, c.blue >> level);
    return e;
}

} // namespace

// Groups sharing a material merge: materials A, B, A give two engine groups. Materials must be
// assigned before filling, which finds its groups by them.
void MeshObject::BuildEngineMesh() {
    std::vector<Material*> materials;
    for (const MeshObjectGroup& g : groups) {
        if (std::find(materials.begin(), materials.end(), g.material) == materials.end())
            materials.push_back(g.material);
    }
    char name[24];
    std::snprintf(name, sizeof name, "SUB%d", int(EngineMeshCounter));
    ++EngineMeshCounter;
    engineMesh = MeshCreate(name);
    MeshInitGroups(engineMesh, int(materials.size()), 1);
    for (size_t j = 0; j < materials.size(); ++j)
        MeshSetGroupMaterial(engineMesh, int(j), materials[j], 14);
    FillEngineMesh(*this, engineMesh, GroupSelection::All);
    MeshFinish(engineMesh, false);
}

Mesh* GetBuiltMesh(MeshNode& node) {
    if (!node.engineMesh) node.BuildEngineMesh();
    return node.engineMesh;
}

// Node groups own consecutive slices of the vertex and triangle arrays, so the start positions
// advance past skipped groups too.
void FillEngineMesh(const MeshObject& node, Mesh* mesh, GroupSelection selection) {
    MeshBeginObject(mesh);
    size_t firstVertex = 0, firstTriangle = 0;
    for (const MeshObjectGroup& g : node.groups) {
        size_t vertexEnd =
            std::min(node.vertices.size(), firstVertex + size_t(std::max(g.vertexCount, 0)));
        size_t triangleEnd =
            std::min(node.triangles.size(), firstTriangle + size_t(std::max(g.triangleCount, 0)));
        bool alpha = (g.flags & GroupAlpha) != 0;
        bool wanted =
            selection == GroupSelection::All || alpha == (selection == GroupSelection::Alpha);
        MeshGroup* e = wanted ? MeshFindGroup(mesh, g.material) : nullptr;
        if (e) {
            int t = 0, v = 0;
            GroupCounts(e, t, v);
            GroupReserve(e, t + g.triangleCount, v + g.vertexCount);
            for (size_t i = firstVertex; i < vertexEnd; ++i)
                GroupAddVertex(e, EngineVertex(node.vertices[i]));
            // Node-wide indices become indices into this object's part of the group.
            int shift = v - int(firstVertex);
            // The shift can be negative: if the slice starts at vertex 10 and the engine group
            // already holds 4, corner 10 becomes 4.
            for (size_t i = firstTriangle; i < triangleEnd; ++i) {
                const uint16_t* c = node.triangles[i].corner;
                GroupAddTriangle(e, c[0] + shift, c[1] + shift, c[2] + shift);
            }
        }
        firstVertex = vertexEnd;
        firstTriangle = triangleEnd;
    }
    MeshEndObject(mesh);
}

// Puts the whole node into one group, ignoring its own groups, so corners need only the group's
// previous vertex count added.
void FillEngineMeshPlain(const MeshObject& node, Mesh* mesh) {
    MeshBeginObject(mesh);
    MeshGroup* e = MeshFindGroup(mesh, Builtins.reflectiveWhite);
    if (e && Builtins.reflectiveWhite) {
        int t = 0, v = 0;
        GroupCounts(e, t, v);
        GroupReserve(e, t + node.TriangleCount(), v + node.VertexCount());
        for (const MeshVertex& mv : node.vertices) {
            SceneVertex sv = EngineVertex(mv);
            sv.u = sv.v = 0;
            sv.diffuse = 0xFFFFFFFF;
            GroupAddVertex(e, sv);
        }
        for (const MeshTriangle& tri : node.triangles)
            GroupAddTriangle(e, tri.corner[0] + v, tri.corner[1] + v, tri.corner[2] + v);
    }
    MeshEndObject(mesh);
}

void HullMesh::Reset() {
    ResetMeshObject(*this);
    vertices.clear();
    triangles.clear();
}

void HullMesh::Release() {
    std::vector<HullTriangle>().swap(triangles);
    std::vector<HullVertex>().swap(vertices);
}

// Flatness is discarded here, so hulls leave textures untouched.
int HullMesh::UpdateRadius() {
    bool flat = false;
    radius = MeasureRadius(vertices, *this, flat);
    return ChildCount();
}
