// Mesh object and hull nodes: reset, release, the bounding radius and the tree
// operations. The draws are in mesh_object_draw.cpp.

#include "render/mesh_object.h"

#include "render/material.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>

namespace {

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
    flat = !vertices.empty() && int64_t(highest) - lowest <= kFlatSpread;
    int64_t radius = std::llround(std::sqrt(r2) * 65536.0f);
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
}

void DestroyMeshTree(MeshNode& node) {
    node.Release();
    for (auto& child : node.children) DestroyMeshTree(*child);
    node.children.clear();
}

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

void MeshObject::Release() {
    std::vector<MeshTriangle>().swap(triangles);
    std::vector<MeshVertex>().swap(vertices);
    std::vector<MeshObjectGroup>().swap(groups);
}

int MeshObject::UpdateRadius() {
    bool flat = false;
    radius = MeasureRadius(vertices, *this, flat);
    if (flat) {
        for (const MeshObjectGroup& g : groups)
            if (g.material && g.material->texture)
                g.material->texture->detailClass = kFlatDetailClass;
    }
    return ChildCount();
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

int HullMesh::UpdateRadius() {
    bool flat = false;
    radius = MeasureRadius(vertices, *this, flat);
    return ChildCount();
}
