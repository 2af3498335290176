// The three immediate draws of a mesh object. Vertices are moved into view
// space once per draw into a shared scratch and lit and pushed at most once per
// batch; every transform and colour is 16.16 integer arithmetic.

#include "render/mesh_object.h"

#include "platform/render_states.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "render/view.h"

#include <algorithm>

namespace {

// The view-space position of every vertex of the node being drawn and its
// index in the current batch (-1: not pushed yet). Valid during one draw.
struct ScratchVertex {
    int32_t batch;
    FixedVector position;
};
ScratchVertex Scratch[kMeshScratchSize];
// Parent composed with the given transforms; refilled by every posed draw.
FixedTransform Bones[kMaxBones];
int BoneCount = 0;

// The joined draws (see BeginJoinedDraws): whether they are on, and whether
// the 3D batch holds a group left open for the next one of the same
// material, under the identity view transform.
struct JoinedDraws {
    bool on = false;
    bool open = false;
    Material* material = nullptr;
};
JoinedDraws joined;

// Draws the batch left open, and puts the camera's view transform back.
void CloseJoinedBatch() {
    if (!joined.open) return;
    joined.open = false;
    Batch3DFlush();
    SetViewTransform(CameraMatrix);
}

// Whether the group can go on in the batch left open: the same material and
// room for all of it in one batch.
bool ContinuesJoinedBatch(const MeshObjectGroup& g, const Material* material) {
    return joined.open && material == joined.material && g.triangleCount <= kTrianglesPerBatch &&
           int64_t(Batch3D.vertexCount) + g.vertexCount <= int64_t(kBatchCapacity) &&
           3 * (int64_t(Batch3D.triangleCount) + g.triangleCount) <= int64_t(kBatchCapacity);
}

// Depth added to every vertex of the map view, metres.
constexpr float kMapViewDepth = 1000.0f;
const SurfaceColour kPlainWhite{};

const SurfaceColour& ColourOf(const MeshVertex& v) {
    return v.colour ? *v.colour : kPlainWhite;
}

uint32_t BaseWithFlags(const SurfaceColour& c) {
    return uint32_t(c.flags) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

int64_t Dot(const FixedVector& a, const FixedVector& b) {
    return (int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z) >> 16;
}

// The groups lie within the arrays, and the vertices fit the scratch.
bool Drawable(const MeshObject& node) {
    if (node.vertices.size() > size_t(kMeshScratchSize)) return false;
    int64_t vertices = 0, triangles = 0;
    for (const MeshObjectGroup& g : node.groups) {
        if (g.vertexCount < 0 || g.triangleCount < 0) return false;
        vertices += g.vertexCount;
        triangles += g.triangleCount;
    }
    return vertices <= int64_t(node.vertices.size()) && triangles <= int64_t(node.triangles.size());
}

void FillBones(const FixedTransform& parent, const FixedTransform* transforms, int count) {
    BoneCount = transforms ? std::clamp(count, 0, kMaxBones) : 0;
    for (int i = 0; i < BoneCount; ++i) ComposeTransform(parent, transforms[i], Bones[i]);
}

const FixedTransform& BoneOf(const MeshVertex& v, const FixedTransform& node) {
    return v.bone < BoneCount ? Bones[v.bone] : node;
}

void ResetScratch(int first, int count) {
    for (int i = first; i < first + count; ++i) Scratch[i].batch = -1;
}

// The batch index of vertex v, pushing it lit when this batch has not got it.
uint32_t Push(const MeshObject& node, int v, float depthOffset) {
    ScratchVertex& s = Scratch[v];
    if (s.batch < 0) {
        const MeshVertex& vertex = node.vertices[size_t(v)];
        FixedVector n;
        FixedMatVec(node.composed.m, vertex.normal, n);
        const uint32_t base = BaseWithFlags(ColourOf(vertex));
        uint32_t colour = ShadeVertexColourShift(n, base, vertex.flags >> 6);
        if (Light.shine > 0 && !(base >> 24 & 1)) colour = AddShine(colour, n);
        s.batch = int32_t(Batch3DVertex(FixedToFloat(s.position.x), FixedToFloat(s.position.y),
                                        FixedToFloat(s.position.z) + depthOffset, vertex.u,
                                        vertex.v, colour));
    }
    return uint32_t(s.batch);
}

// The groups in order from the scratch positions, each in batches of at most
// kTrianglesPerBatch triangles. A triangle with a corner outside its group's
// vertices is not drawn.
void DrawGroups(const MeshObject& node, bool reflection, float depthOffset) {
    if (!joined.open) ResetViewTransform();
    int firstVertex = 0, firstTriangle = 0;
    for (size_t gi = 0; gi < node.groups.size(); ++gi) {
        const MeshObjectGroup& g = node.groups[gi];
        const bool alpha = gi >= node.firstAlphaGroup;
        Material* material =
            reflection && (g.flags & GroupWhiteMirror) ? Builtins.whitePlain : g.material;
        if (!alpha && ContinuesJoinedBatch(g, material)) {
            joined.open = false;
        } else {
            if (joined.open) {
                joined.open = false;
                Batch3DFlush();
            }
            if (gi == node.firstAlphaGroup) SetRenderStateCached(rs::kAlphaBlendEnable, 1);
            Batch3DBegin(material, 0, 0);
        }
        int inBatch = 0;
        for (int t = firstTriangle; t < firstTriangle + g.triangleCount; ++t) {
            const uint16_t* c = node.triangles[size_t(t)].corner;
            bool inGroup = true;
            for (int k = 0; k < 3; ++k)
                inGroup = inGroup && c[k] >= firstVertex && c[k] < firstVertex + g.vertexCount;
            if (!inGroup) continue;
            if (inBatch == kTrianglesPerBatch) {
                Batch3DFlush();
                ResetScratch(firstVertex, g.vertexCount);
                Batch3DBegin(material, 0, 0);
                inBatch = 0;
            }
            uint32_t a = Push(node, c[0], depthOffset);
            uint32_t b = Push(node, c[1], depthOffset);
            Batch3DTriangle(a, b, Push(node, c[2], depthOffset));
            ++inBatch;
        }
        if (joined.on && !alpha) {
            joined.open = true;
            joined.material = material;
        } else {
            Batch3DFlush();
        }
        firstVertex += g.vertexCount;
        firstTriangle += g.triangleCount;
    }
    // The blend is put back only after the batch left open has been drawn.
    if (node.firstAlphaGroup != 255) {
        CloseJoinedBatch();
        SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    }
    if (!joined.open) SetViewTransform(CameraMatrix);
}

// The colour of a skinned vertex: ambient by the normal's side of the ambient
// axis, sun light when it faces the sun, times the part colour.
uint32_t PosedColour(const FixedVector& n, const SurfaceColour& colour) {
    int64_t t = (Dot(n, Light.ambientAxis) + 65536) >> 1;
    int64_t d = Dot(n, Light.sunDirection);
    const uint8_t base[3] = {colour.red, colour.green, colour.blue};
    int shift = 8 + (Light.blend2x ? 1 : 0);
    int out[3];
    for (int c = 0; c < 3; ++c) {
        int64_t light = Light.ambientLow[c] + ((int64_t(Light.ambientDifference[c]) * t) >> 16);
        if (d > 0) light += (d * Light.sunColour[c]) >> 16;
        out[c] = int(std::clamp<int64_t>((light * base[c]) >> shift, 0, 255));
    }
    return 0xFF000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
}

} // namespace

int MeshObject::Draw(bool recurse, const FixedTransform& parent) {
    if (MapViewScale != 0) {
        DrawDirect(recurse, parent, nullptr, 0, false);
        return 0;
    }
    ComposeTransform(parent, local, composed);
    if (SphereInView(composed.t, radius) == kOutsideView) return kNodeOutside;
    if (recurse)
        for (auto& child : children) child->Draw(true, composed);
    if (!Drawable(*this)) return 0;
    for (size_t v = 0; v < vertices.size(); ++v) {
        Scratch[v].batch = -1;
        ApplyTransform(composed, vertices[v].position, Scratch[v].position);
    }
    DrawGroups(*this, false, 0);
    return 0;
}

void BeginJoinedDraws() {
    CloseJoinedBatch();
    joined.on = true;
}

void EndJoinedDraws() {
    CloseJoinedBatch();
    joined.on = false;
}

// A group is pushed whole: one that does not fit one batch is not drawn.
void MeshObject::DrawPosed(const FixedTransform& parent, const FixedTransform* transforms,
                           int count) {
    CloseJoinedBatch();
    if (MapViewScale != 0) {
        DrawDirect(false, parent, transforms, count, false);
        return;
    }
    ComposeTransform(parent, local, composed);
    FillBones(parent, transforms, count);
    if (!Drawable(*this)) return;
    ResetViewTransform();
    int firstVertex = 0, firstTriangle = 0;
    for (const MeshObjectGroup& g : groups) {
        bool fits = uint32_t(g.vertexCount) <= kBatchCapacity &&
                    uint32_t(g.triangleCount) * 3 <= kBatchCapacity;
        if (fits) {
            Batch3DBegin(g.material, 0, 0);
            for (int v = firstVertex; v < firstVertex + g.vertexCount; ++v) {
                const MeshVertex& vertex = vertices[size_t(v)];
                const FixedTransform& b = BoneOf(vertex, composed);
                FixedVector p, n;
                ApplyTransform(b, vertex.position, p);
                FixedMatVec(b.m, vertex.normal, n);
                Batch3DVertex(FixedToFloat(p.x), FixedToFloat(p.y), FixedToFloat(p.z), vertex.u,
                              vertex.v, PosedColour(n, ColourOf(vertex)));
            }
            for (int t = firstTriangle; t < firstTriangle + g.triangleCount; ++t) {
                const uint16_t* c = triangles[size_t(t)].corner;
                int a = c[0] - firstVertex, b = c[1] - firstVertex, d = c[2] - firstVertex;
                if (std::min({a, b, d}) < 0 || std::max({a, b, d}) >= g.vertexCount) continue;
                Batch3DTriangle(uint32_t(a), uint32_t(b), uint32_t(d));
            }
            Batch3DFlush();
        }
        firstVertex += g.vertexCount;
        firstTriangle += g.triangleCount;
    }
    SetViewTransform(CameraMatrix);
}

void MeshObject::DrawDirect(bool recurse, const FixedTransform& parent,
                            const FixedTransform* transforms, int count, bool reflection) {
    ComposeTransform(parent, local, composed);
    if (recurse)
        for (auto& child : children) child->DrawDirect(true, composed, nullptr, 0, false);
    if (!Drawable(*this)) return;
    FillBones(parent, transforms, count);
    for (size_t v = 0; v < vertices.size(); ++v) {
        Scratch[v].batch = -1;
        ApplyTransform(BoneOf(vertices[v], composed), vertices[v].position, Scratch[v].position);
    }
    DrawGroups(*this, reflection, kMapViewDepth);
}
