// Building the mesh of one level of detail of a 3D object.
//
// Triangles are added smoothing group by smoothing group. A point's vertices
// are kept per side (0, and 1 for the mirror half) in a chain: one vertex per
// part record, so a point used by two parts gets two vertices that share one
// normal. All vertices made from one point and side within one smoothing group
// share the normal summed on the first vertex of the chain.

#include "render/object_mesh.h"

#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Limits both the vertices and the triangles of one build. Vertex indices stay at 16383 or less,
// so they fit in 16 bits and cannot equal kNoVertex, which ends a chain.
constexpr int kBuildCapacity = 16384;
constexpr uint16_t kNoVertex = 0xFFFF;

// A vertex while the mesh is being built. The unscaled position feeds the face normals and the
// texture projection; position is what the mesh receives, either scaled or in a bone's frame.
struct BuildVertex {
    uint8_t bone = 0;
    uint8_t marked = 0; ///< its normal comes from weighted triangles only
    uint8_t mapping = 0;
    uint8_t flags = 0; ///< brightness bits 6-7 of its point; bit 0 the side
    FixedVector position{0, 0, 0};
    // On the first vertex of a chain this is the running sum of face normals; FinishNormals then
    // replaces it, along the whole chain, by a direction in which 65536 is length 1.
    int64_t normal[3] = {0, 0, 0};
    float u = 0, v = 0;
    // Compared by address to tell a chain's vertices apart, so the part table must not be
    // reallocated during a build. Null when the triangle's part is beyond the table.
    const Object3DPart* part = nullptr;
    FixedVector unscaled{0, 0, 0}; ///< x negated on the mirror side
    uint16_t next = kNoVertex;     ///< next vertex of the same point and side
    uint16_t point = 0;
};

struct BuildTriangle {
    uint16_t corner[3] = {0, 0, 0};
    const Object3DPart* part = nullptr;
};

// Program: reused by every build, emptied at its start.
struct BuildBuffers {
    std::vector<BuildVertex> vertices;
    std::vector<BuildTriangle> triangles;
    const Object3DPart* partSet = nullptr;
} Build;

// Letter case in name is ignored, but tail has to be given in capitals: "roadalpha" ends with
// "ALPHA".
bool EndsWith(const char* name, const char* tail) {
    size_t n = strlen(name), t = strlen(tail);
    if (n < t) return false;
    for (size_t i = 0; i < t; ++i)
        if (toupper(uint8_t(name[n - t + i])) != tail[i]) return false;
    return true;
}

bool IsAlphaBlendedName(const char* name) {
    return EndsWith(name, "ALPHA") || EndsWith(name, "ALP15") || EndsWith(name, "ALP24");
}

const Object3DPart* PartRecord(const Object3D* object, int set, int part) {
    const Object3DPartTable& t = object->partTable;
    // Sets lie one after another: with 10 parts per set, part 3 of set 2 is record 23.
    size_t i = size_t(set) * t.partsPerSet + part;
    return i < t.parts.size() ? &t.parts[i] : nullptr;
}

// The transform a point's vertex on that side follows, and its index; none
// without bones or for a bone beyond the set.
const FixedTransform* BoneOf(const ObjectMeshOptions& o, uint8_t pointBone, int side,
                             uint8_t& index) {
    const BoneSet* b = o.bones;
    if (!b || pointBone >= b->boneCount) return nullptr;
    // On the mirror side a bone with a twin uses the transform that follows its own, 8 instead of
    // 7. The index is written only on success, so without a bone the caller's value stands.
    int t = b->transformIndex[pointBone] + (side && b->mirroredTwin[pointBone] ? 1 : 0);
    if (t >= b->transformCount) return nullptr;
    index = uint8_t(t);
    return &b->transforms[t];
}

// Returns the vertex for one corner, reusing one that the same point, side and part record already
// have in this smoothing group. Otherwise a new vertex goes to the end of the chain, so the head,
// where the normal is summed, does not change. The caller must have checked the point index with
// ValidTriangle.
uint16_t AddVertex(Object3D* object, const Object3DTriangle& tri, uint16_t cornerWord, int side,
                   const ObjectMeshOptions& o) {
    int pi = cornerWord & CornerIndexMask;
    Object3DPoint& p = object->points[size_t(pi)];
    const Object3DPart* part = PartRecord(object, o.partSet, tri.part);
    uint16_t last = kNoVertex;
    for (uint16_t v = p.vertex[side]; v != kNoVertex; v = Build.vertices[v].next) {
        if (Build.vertices[v].part == part) return v;
        last = v;
    }
    BuildVertex bv;
    bv.unscaled = {side ? MirroredX(p.x) : p.x, p.y, p.z};
    // A stored mirror point, where there is one, takes the place of the plain reflection in x.
    if (side && size_t(pi) < object->mirrorPoints.size())
        bv.unscaled = object->mirrorPoints[size_t(pi)];
    const FixedTransform* bone = BoneOf(o, p.bone, side, bv.bone);
    // A vertex with a bone is stored in that bone's frame and gets no scaling; the scale factors
    // apply to vertices without one.
    if (bone)
        InverseApplyTransform(*bone, bv.unscaled, bv.position);
    else
        bv.position = {FixedMul(bv.unscaled.x, o.xScale), FixedMul(bv.unscaled.y, o.yzScale),
                       FixedMul(bv.unscaled.z, o.yzScale)};
    // The mapping comes from set 0 whichever set was chosen, so the chosen set changes the part
    // record of a vertex but not its texture mapping. LoadObjectTextures looks at set 0 as well.
    const Object3DPart* set0 = PartRecord(object, 0, tri.part);
    bv.mapping = uint8_t(set0 ? set0->mapping : 0);
    bv.flags = uint8_t((p.flags & 0xC0) | side);
    bv.part = part;
    bv.point = uint16_t(pi);
    auto index = uint16_t(Build.vertices.size());
    Build.vertices.push_back(bv);
    if (last != kNoVertex) {
        Build.vertices[last].next = index;
    } else {
        p.vertex[side] = index;
        // A point on the mirror plane has one chain for both sides, so the faces of both halves
        // add to one normal and no crease shows along the middle.
        if (p.flags & PointOnMirrorPlane) p.vertex[side ^ 1] = index;
    }
    return index;
}

// Adds the triangle for one side. Reflection reverses the direction in which corners run, so the
// two sides take them in opposite orders and both halves face the same way, outward or inward.
void AddMeshTriangle(Object3D* object, const Object3DTriangle& tri, int side,
                     const ObjectMeshOptions& o) {
    static constexpr int kOrder[2][3] = {{2, 1, 0}, {0, 1, 2}};
    BuildTriangle bt;
    bt.part = PartRecord(object, o.partSet, tri.part);
    for (int k = 0; k < 3; ++k) {
        uint16_t word = tri.corner[kOrder[side][k]];
        // On the mirror side the three corners are all mirrored. On side 0 a single corner can be,
        // which lets one triangle span the middle of the object.
        int cornerSide = (side == 1 || (word & CornerMirrored)) ? 1 : 0;
        bt.corner[k] = AddVertex(object, tri, word, cornerSide, o);
    }
    Build.triangles.push_back(bt);
}

// The first vertex of the chain the vertex belongs to.
BuildVertex& ChainHead(const Object3D* object, const BuildVertex& v) {
    // Holds only while the smoothing group that made the vertex is being built, because the
    // points' chain starts are reset for the next group.
    return Build.vertices[object->points[v.point].vertex[v.flags & 1]];
}

// Adds the triangle's normal to the chain heads of its three corners, multiplied by the angle at
// that corner. The cross product's length is twice the area, so large faces count for more, and
// the angle factor keeps the result from depending on how a flat face is cut into triangles.
void AddFaceNormal(const Object3D* object, const BuildTriangle& t, int weight) {
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        const FixedVector& q = Build.vertices[t.corner[k]].unscaled;
        p[k][0] = FixedToDouble(q.x), p[k][1] = FixedToDouble(q.y), p[k][2] = FixedToDouble(q.z);
    }
    double e[3][3];
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) e[k][a] = p[(k + 1) % 3][a] - p[k][a];
    // Second edge times first edge: built corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), so the
    // normal points to the side from which the corners run clockwise.
    double n[3] = {e[1][1] * e[0][2] - e[1][2] * e[0][1], e[1][2] * e[0][0] - e[1][0] * e[0][2],
                   e[1][0] * e[0][1] - e[1][1] * e[0][0]};
    double sq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // 1 << 26 is 8192 squared, so a normal longer than 8192 is cut back to that length and its
    // direction kept.
    if (sq > double(1 << 26))
        for (double& c : n) c *= 8192.0 / std::sqrt(sq);
    if (weight > 1)
        for (double& c : n) c *= weight;
    for (int k = 0; k < 3; ++k) {
        // The edge arriving at corner k and the one leaving it. The angle between their directions
        // is the turn at the corner, and pi minus it is the inner angle: a turn of 60 degrees
        // means a corner of 120.
        const double* in = e[(k + 2) % 3];
        const double* out = e[k];
        double li = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
        double lo = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        // An edge of almost no length has no usable direction and would make the division below
        // blow up; this corner then adds nothing.
        if (li * lo < 1e-6) continue;
        double c = (in[0] * out[0] + in[1] * out[1] + in[2] * out[2]) / (li * lo);
        // Rounding can push the cosine slightly past 1 or -1, where acos gives no number.
        double angle = M_PI - std::acos(std::clamp(c, -1.0, 1.0));
        BuildVertex& head = ChainHead(object, Build.vertices[t.corner[k]]);
        // Triangles with a weight take a normal over. The first one throws away what unweighted
        // triangles have summed so far and marks the head; later unweighted ones are then skipped.
        // The outcome is therefore the same in whichever order the triangles come.
        if (weight != 0 && !head.marked) {
            head.normal[0] = head.normal[1] = head.normal[2] = 0;
            head.marked = 1;
        } else if (weight == 0 && head.marked) {
            continue;
        }
        for (int a = 0; a < 3; ++a) head.normal[a] += ToFixed(n[a] * angle);
    }
}

// Turns the sum on each chain head into a unit normal and copies it to the rest of the chain. It
// must run after the faces of the group have been added and before the chain starts are reset.
void FinishNormals(const Object3D* object, size_t firstVertex, const ObjectMeshOptions& o) {
    for (size_t i = firstVertex; i < Build.vertices.size(); ++i) {
        BuildVertex& v = Build.vertices[i];
        const Object3DPoint& p = object->points[v.point];
        if (p.vertex[0] != i && p.vertex[1] != i) continue; // not the head of a chain
        double len = std::sqrt(double(v.normal[0]) * double(v.normal[0]) +
                               double(v.normal[1]) * double(v.normal[1]) +
                               double(v.normal[2]) * double(v.normal[2]));
        int64_t rounded = std::llround(len);
        FixedVector n{0, 0, 0};
        // A sum this short, as when opposite faces cancel out, gives a zero normal, which also
        // avoids dividing by zero. Otherwise a sum of (0, 0, 131072) has length 131072 and becomes
        // (0, 0, 65536).
        if (rounded > 15) {
            n.x = int32_t(v.normal[0] * 65536 / rounded);
            n.y = int32_t(v.normal[1] * 65536 / rounded);
            n.z = int32_t(v.normal[2] * 65536 / rounded);
        }
        uint8_t index = 0;
        // The vertex positions were put into the bone's frame by AddVertex, so the normal has to
        // follow.
        if (const FixedTransform* bone = BoneOf(o, p.bone, v.flags & 1, index)) {
            // Into the bone's frame: the transpose of its rotation.
            const int32_t(*r)[3] = bone->m.m;
            int64_t w[3] = {n.x, n.y, n.z};
            n = {int32_t((r[0][0] * w[0] + r[1][0] * w[1] + r[2][0] * w[2]) >> 16),
                 int32_t((r[0][1] * w[0] + r[1][1] * w[1] + r[2][1] * w[2]) >> 16),
                 int32_t((r[0][2] * w[0] + r[1][2] * w[1] + r[2][2] * w[2]) >> 16)};
        }
        for (size_t c = i; c != kNoVertex; c = Build.vertices[c].next) {
            Build.vertices[c].normal[0] = n.x;
            Build.vertices[c].normal[1] = n.y;
            Build.vertices[c].normal[2] = n.z;
        }
    }
}

bool IncludedTriangle(const Object3DTriangle& t, int level, uint32_t layerMask) {
    // The layer is tested first because a 32-bit shift by 32 or more is undefined. A mask of 5
    // lets layers 0 and 2 through.
    return t.level == level && t.layer < 32 && (layerMask >> t.layer & 1);
}

bool ValidTriangle(const Object3D* object, const Object3DTriangle& t) {
    for (uint16_t c : t.corner)
        if ((c & CornerIndexMask) >= object->points.size()) return false;
    return true;
}

// Projects the unscaled position along one axis onto the mapping's rectangle and turns the result
// into texture coordinates. Projections 1 and 2 drop y, 3 and 4 drop x, 5 and 6 drop z; other
// values leave s and t at 0.
void MapVertexTexture(const Object3DMapping& m, const Object3DMaterial& mat, BuildVertex& v) {
    double x = v.unscaled.x, y = v.unscaled.y, z = v.unscaled.z;
    double s = 0, t = 0;
    switch (m.projection) {
    case 1:
        s = -x, t = z;
        break;
    case 2:
        s = x, t = z;
        break;
    case 3:
        s = y, t = z;
        break;
    case 4:
        s = -y, t = z;
        break;
    case 5:
        s = x, t = y;
        break;
    case 6:
        s = -x, t = y;
        break;
    default:
        break;
    }
    double cu = (double(m.uStart) + m.uEnd) / 2, cv = (double(m.vStart) + m.vEnd) / 2;
    // Folds the vertex over to the side where the rectangle's centre lies, so that both halves
    // show the same picture: with the centre at 0.5, a mirrored vertex at -0.4 is looked up at
    // 0.4.
    if (m.singleSided && s != 0 && ((s < 0) != (cu < 0))) s = -s;
    if (m.rotation) {
        // Turns the point about the centre of the rectangle. Sine and cosine have 65536 as 1,
        // hence the division.
        int64_t ds = int64_t(s - cu), dt = int64_t(t - cv);
        int32_t angle = m.rotation << 8;
        int64_t co = FixedCos(angle), si = FixedSin(angle);
        s = cu + double((ds * co - dt * si) / 65536);
        t = cv + double((dt * co + ds * si) / 65536);
    }
    // Repeat and offset count in 64ths. Halfway along the rectangle, a repeat of 128 and an offset
    // of 32 give 0.5 * 2 + 0.5 = 1.5. The second coordinate is subtracted from 1 because it runs
    // the other way. A rectangle without extent keeps 0 rather than dividing by zero.
    double u = 0, w = 0;
    if (m.uEnd != m.uStart)
        u = (s - m.uStart) * (mat.uRepeat / 64.0) / (double(m.uEnd) - m.uStart) +
            mat.uOffset / 64.0;
    if (m.vEnd != m.vStart)
        w = 1 - ((t - m.vStart) * (mat.vRepeat / 64.0) / (double(m.vEnd) - m.vStart) +
                 mat.vOffset / 64.0);
    // Four numbers of a 2 x 2 matrix, then the shift that brings the unit square back onto itself.
    // Rows 0 to 3 are rotations, rows 4 to 7 are mirrored. Row 1 takes (0.25, 0) to (0, 0.75).
    static constexpr int kOrient[8][6] = {
        {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
        {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1}};
    const int* o = kOrient[mat.orientation & 7];
    v.u = float(u * o[0] + w * o[1] + o[4]);
    v.v = float(u * o[2] + w * o[3] + o[5]);
}

int VertexMaterial(const Object3D* object, const BuildVertex& v) {
    // The result -1 matches no material, so a vertex with an unknown mapping is left out of the
    // mesh.
    if (v.mapping >= object->mappings.size()) return -1;
    const Object3DMapping& m = object->mappings[v.mapping];
    return (v.flags & 1) ? m.mirroredMaterial : m.frontMaterial;
}

// Groups the built vertices and triangles by material into the node. Returns
// false when a triangle straddled two materials; its mapping was then made
// single-material and the grouping must run again.
bool GroupByMaterial(Object3D* object, MeshObject* node) {
    // Emptied here because the function may run several times for one mesh, and a pass that found
    // a straddling triangle leaves nothing worth keeping.
    node->vertices.clear();
    node->triangles.clear();
    node->groups.clear();
    node->firstAlphaGroup = 255;
    node->alphaTest = 0;
    bool straddled = false;
    std::vector<int> outIndex(Build.vertices.size(), -1);
    for (size_t mi = 0; mi < object->materials.size(); ++mi) {
        const Object3DMaterial& mat = object->materials[mi];
        // Materials for which LoadObjectTextures set no engine material are passed over, together
        // with their vertices and triangles.
        if (!mat.material) continue;
        const char* texName =
            mat.texture < object->textures.size() ? object->textures[mat.texture].name : "";
        MeshObjectGroup group;
        group.material = mat.material;
        group.flags = uint8_t((mat.groupFlag ? 1 : 0) | (mat.flags & 0xE0));
        bool alpha = IsAlphaBlendedName(texName);
        if (alpha) group.flags |= GroupAlpha;
        if (EndsWith(texName, "ATEST")) node->alphaTest = 1;
        size_t firstVertex = node->vertices.size();
        for (size_t i = 0; i < Build.vertices.size(); ++i) {
            BuildVertex& v = Build.vertices[i];
            if (VertexMaterial(object, v) != int(mi)) continue;
            // Done here rather than in AddVertex, since repeat, offset and orientation belong to
            // the material, and a vertex's material can change between passes.
            MapVertexTexture(object->mappings[v.mapping], mat, v);
            outIndex[i] = int(node->vertices.size() - firstVertex);
            MeshVertex out;
            out.bone = v.bone;
            out.builder[0] = v.marked;
            out.builder[1] = v.mapping;
            out.flags = v.flags;
            out.position = v.position;
            out.normal = {int32_t(v.normal[0]), int32_t(v.normal[1]), int32_t(v.normal[2])};
            out.u = v.u;
            out.v = v.v;
            // The mesh keeps a pointer to the part record and reads it as a SurfaceColour, so the
            // record must begin with that layout and the part table must live as long as the mesh
            // is used.
            out.colour = reinterpret_cast<const SurfaceColour*>(v.part);
            node->vertices.push_back(out);
        }
        size_t firstTriangle = node->triangles.size();
        for (const BuildTriangle& t : Build.triangles) {
            int inside = 0;
            for (uint16_t c : t.corner)
                inside += VertexMaterial(object, Build.vertices[c]) == int(mi);
            if (inside == 3) {
                MeshTriangle out;
                for (int k = 0; k < 3; ++k) out.corner[k] = uint16_t(outIndex[t.corner[k]]);
                node->triangles.push_back(out);
            } else if (inside > 0) {
                // Corners on both sides of a mapping whose front and mirrored materials differ
                // cannot share a group. The mirror side takes the front material; this changes the
                // object itself and is not undone afterwards. Vertices sorted earlier in this pass
                // may now be in the wrong group, hence the repeat.
                Object3DMapping& m = object->mappings[Build.vertices[t.corner[0]].mapping];
                m.mirroredMaterial = m.frontMaterial;
                straddled = true;
            }
        }
        group.vertexCount = int32_t(node->vertices.size() - firstVertex);
        group.triangleCount = int32_t(node->triangles.size() - firstTriangle);
        if (group.vertexCount == 0 && group.triangleCount == 0) continue;
        // Group-relative indices become node-wide ones.
        for (size_t i = firstTriangle; i < node->triangles.size(); ++i)
            for (uint16_t& c : node->triangles[i].corner) c = uint16_t(c + firstVertex);
        // Neighbouring groups of the same material and flags become one. Adding the counts is
        // enough, because their vertices and triangles already follow each other and the indices
        // are node-wide by now.
        if (!node->groups.empty() && node->groups.back().material == group.material &&
            node->groups.back().flags == group.flags) {
            node->groups.back().vertexCount += group.vertexCount;
            node->groups.back().triangleCount += group.triangleCount;
            continue;
        }
        if (alpha && node->firstAlphaGroup == 255)
            node->firstAlphaGroup = uint8_t(node->groups.size());
        node->groups.push_back(group);
    }
    return !straddled;
}

// Fills the node from one level of the object, using the materials set earlier by
// LoadObjectTextures. For each smoothing group, triangles are added first, then face normals
// summed, then the sums finished; grouping by material comes last, over everything built.
void BuildObjectMesh(Object3D* object, MeshObject* node, const ObjectMeshOptions& o) {
    Build.vertices.clear();
    Build.triangles.clear();
    Build.vertices.reserve(kBuildCapacity);
    if (object->smoothingGroupCount == 0) return;
    for (int g = 0; g < object->smoothingGroupCount; ++g) {
        // Fresh chains for each group: a point used by two groups gets separate vertices with
        // separate normals, which makes a hard edge between them.
        for (Object3DPoint& p : object->points) p.vertex[0] = p.vertex[1] = kNoVertex;
        size_t firstVertex = Build.vertices.size(), firstTriangle = Build.triangles.size();
        // Runs parallel to the triangles added in this group. A mirrored triangle enters its
        // weight twice, so the positions stay in step.
        std::vector<int> weights;
        for (const Object3DTriangle& t : object->triangles) {
            if (t.smoothing != g || !IncludedTriangle(t, o.level, o.layerMask)) continue;
            if (!ValidTriangle(object, t)) continue;
            // A mirrored triangle can add two triangles and six vertices, so building stops while
            // that much room remains. The mesh is then cut short instead of overrunning the 16-bit
            // indices.
            if (Build.triangles.size() > kBuildCapacity - 2 ||
                Build.vertices.size() > kBuildCapacity - 6)
                break;
            AddMeshTriangle(object, t, 0, o);
            weights.push_back(t.normalWeight);
            if (t.flags & TriangleMirrored) {
                AddMeshTriangle(object, t, 1, o);
                weights.push_back(t.normalWeight);
            }
        }
        for (size_t i = firstTriangle; i < Build.triangles.size(); ++i)
            AddFaceNormal(object, Build.triangles[i], weights[i - firstTriangle]);
        FinishNormals(object, firstVertex, o);
    }
    if (Build.vertices.empty() || Build.triangles.empty()) return;
    for (Object3DMapping& m : object->mappings) {
        bool flat =
            m.projection == 1 || m.projection == 2 || m.projection == 5 || m.projection == 6;
        // The flat projections take s from x. A rectangle from 0 to 65536 stays on one side of the
        // middle, so mirrored vertices are folded onto it; one from -65536 to 65536 covers both
        // halves and is left alone.
        bool crosses = m.uStart != 0 && m.uEnd != 0 && ((m.uStart < 0) != (m.uEnd < 0));
        if (flat && !crosses) m.singleSided = 1;
    }
    // Each pass that finds a straddling triangle makes one mapping single-material.
    for (size_t pass = 0; pass <= object->mappings.size(); ++pass)
        if (GroupByMaterial(object, node)) break;
    // The mark serves the grouping passes only, and a value it had before the build is not kept.
    for (Object3DMapping& m : object->mappings) m.singleSided = 0;
    node->vertices.shrink_to_fit();
    node->triangles.shrink_to_fit();
}

// A MeshPart vertex of a built vertex: placed by the part transform, its
// normal turned by the part rotation (straight up for parts flagged so), lit
// with the part's colour and the point's brightness shift.
MeshPartVertex MakeMeshPartVertex(const MeshVertex& v, const FixedTransform& transform,
                                  const FixedMatrix& rotation) {
    // The brightness shift is the point's flag bits 6 and 7 as a number from 0 to 3. A vertex
    // without a part record is lit with a default SurfaceColour.
    MeshPartVertex out;
    ApplyTransform(transform, v.position, out.position);
    out.u = v.u;
    out.v = v.v;
    static const SurfaceColour kWhite;
    const SurfaceColour& part = v.colour ? *v.colour : kWhite;
    FixedVector normal{0, 0, 65536};
    if (!(part.flags & 4)) FixedMatVec(rotation, v.normal, normal);
    for (int a = 0; a < 3; ++a) out.normal[a] = FixedToFloat((&normal.x)[a]);
    LightVertex(out, part, normal, v.flags >> 6 & 3);
    return out;
}

void NodeToPart(const MeshObject& node, MeshPart& part, const FixedTransform& transform,
                const FixedMatrix& rotation) {
    part.vertices.clear();
    part.triangles.clear();
    part.groups.clear();
    for (const MeshVertex& v : node.vertices)
        part.vertices.push_back(MakeMeshPartVertex(v, transform, rotation));
    // A part draws its corners 0, 2, 1 (the order the strip and revolved
    // builders write); the node's faces keep the side they show the way the
    // node draws them, corners 0, 1, 2.
    for (const MeshTriangle& t : node.triangles) {
        MeshPartTriangle out;
        SetTriangleCorners(out, t.corner[0], t.corner[2], t.corner[1]);
        part.triangles.push_back(out);
    }
    for (const MeshObjectGroup& g : node.groups)
        part.groups.push_back({g.flags, g.material, g.vertexCount, g.triangleCount});
    part.firstAlphaGroup = node.firstAlphaGroup;
    part.hasAlphaTested = node.alphaTest;
}

// Joins the groups of `from` to those of `into`: each at the end of the group
// of the same engine material, or appended.
void MergeMeshParts(MeshPart& into, const MeshPart& from) {
    // Groups store counts but no start positions, so the place of a group follows from adding up
    // the counts before it, in both parts.
    int32_t fromVertex = 0, fromTriangle = 0;
    for (const MeshPartGroup& g : from.groups) {
        int32_t endVertex = 0, endTriangle = 0;
        size_t target = 0;
        for (; target < into.groups.size(); ++target) {
            // The matching group's own count is included, so both sums end at its end; without a
            // match they end at the end of the part, where the new group goes.
            endVertex += into.groups[target].vertexCount;
            endTriangle += into.groups[target].triangleCount;
            if (into.groups[target].material == g.material) break;
        }
        if (target == into.groups.size()) into.groups.push_back({g.flags, g.material, 0, 0});
        // Later vertices move up by the inserted count.
        for (MeshPartTriangle& t : into.triangles)
            for (int32_t& c : t.corner)
                if (c >= endVertex) c += g.vertexCount;
        // If the groups hold 10 and 6 vertices and 4 join the first, the end is 10: an old corner
        // 12 has just become 16, and the new vertices take 10 to 13.
        into.vertices.insert(into.vertices.begin() + endVertex, from.vertices.begin() + fromVertex,
                             from.vertices.begin() + fromVertex + g.vertexCount);
        // Copied because from is const and the corners need rebasing from their place in from to
        // the place of insertion.
        std::vector<MeshPartTriangle> added(from.triangles.begin() + fromTriangle,
                                            from.triangles.begin() + fromTriangle +
                                                g.triangleCount);
        for (MeshPartTriangle& t : added)
            for (int32_t& c : t.corner) c = c - fromVertex + endVertex;
        into.triangles.insert(into.triangles.begin() + endTriangle, added.begin(), added.end());
        into.groups[target].vertexCount += g.vertexCount;
        into.groups[target].triangleCount += g.triangleCount;
        fromVertex += g.vertexCount;
        fromTriangle += g.triangleCount;
    }
}

// Whether all the object's points lie within 1/1024 m of one height.
bool IsFlat(const Object3D* object) {
    if (object->points.empty()) return false;
    int32_t lo = object->points[0].z, hi = lo;
    for (const Object3DPoint& p : object->points) lo = std::min(lo, p.z), hi = std::max(hi, p.z);
    // 64 of 65536 is 1/1024. The subtraction is done in 64 bits because the span of two 32-bit
    // heights may not fit in 32.
    return int64_t(hi) - lo <= 64;
}

} // namespace

void LoadObjectTextures(Object3D* object, bool partMesh, bool secondMode, int plateIndex,
                        uint32_t layerMask) {
    // Marks the materials that triangles of the chosen layers can reach, on either side, whatever
    // their level below NoLevel. The others get no engine material and so drop out of the mesh.
    std::vector<uint8_t> used(object->materials.size(), 0);
    for (const Object3DTriangle& t : object->triangles) {
        if (t.level >= NoLevel || t.layer >= 32 || !(layerMask >> t.layer & 1)) continue;
        const Object3DPart* part = PartRecord(object, 0, t.part);
        if (!part || part->mapping >= object->mappings.size()) continue;
        const Object3DMapping& m = object->mappings[part->mapping];
        for (int32_t mi : {m.frontMaterial, m.mirroredMaterial})
            if (mi >= 0 && size_t(mi) < used.size()) used[size_t(mi)] = 1;
    }
    int mode = partMesh ? 0 : secondMode ? 2 : 1;
    for (size_t i = 0; i < object->materials.size(); ++i) {
        Object3DMaterial& mat = object->materials[i];
        mat.material = nullptr;
        if (!used[i] || mat.texture >= object->textures.size()) continue;
        const Object3DTexture& tex = object->textures[mat.texture];
        // Bit 0 survives and the rest is worked out again, so repeated calls do not pile up flags.
        // Bits 0x80 and 0x40, set below, reach the mesh group through GroupByMaterial.
        mat.flags &= 1;
        bool registerFlag = false;
        if (secondMode && !(mat.flags & 1)) {
            if (strlen(tex.name) > 5 && EndsWith(tex.name, "ATEST"))
                mat.flags |= 1;
            else
                registerFlag = true;
        }
        if (tex.flags[0] & TextureIsCarTexture) mat.flags |= 0x80;
        if (mode != 0 && !(mat.flags & 1)) mat.flags |= 0x40;
        bool isSky = false;
        mat.material = GetTexturePurging(tex.name, mode, registerFlag, plateIndex, &isSky);
        mat.groupFlag = (mode == 0 && isSky) ? 1 : mat.groupFlag;
    }
}

// Builds the node for the object and, unless childMode is 0, a tree of child nodes by calling
// itself. The caller loads the top object's textures beforehand; those of sub-objects are loaded
// here, just before their own build.
void BuildObjectMeshes(Object3D* object, MeshObject* node, const ObjectMeshOptions& o) {
    object->mesh = node;
    node->Release();
    node->children.clear();
    node->kind = object->kind;
    node->firstAlphaGroup = 255;
    node->alphaTest = 0;
    FixedMatrix rotation;
    FixedRotation3(rotation, object->heading, object->pitch, object->roll);
    MakeTransform(node->local, rotation, object->offset);
    // Entries come in the order of the walk: an object before its sub-objects, and a mirrored copy
    // before the plain one.
    if (o.placements)
        o.placements->push_back({object->offset.x, object->offset.y, object->offset.z,
                                 object->pitch, object->roll, object->heading});
    // The clamped level only looks up distances: level 2 shows from farDistance[1] to
    // farDistance[2]. The mesh is built from the level as given, so a level the object lacks
    // leaves a node without geometry that can still have children.
    int level = std::clamp(o.level, 0, Object3DMaxLevels - 1);
    node->farDistance = object->farDistance[level];
    node->nearDistance = level > 0 ? object->farDistance[level - 1] : 0;
    Build.partSet = PartRecord(object, o.partSet, 0);
    if (o.level >= 0 && o.level < object->levelCount) BuildObjectMesh(object, node, o);
    if (o.childMode != 0) {
        for (Object3D& sub : object->subObjects) {
            ObjectMeshOptions so = o;
            // A sub-object may have fewer sets or levels than its parent and then uses its last
            // one: set 3 becomes 1 when there are two sets, and 0 when there are none.
            so.partSet = std::max(0, std::min(o.partSet, int(sub.partTable.setCount) - 1));
            so.level = std::max(0, std::min(o.level, int(sub.levelCount) - 1));
            LoadObjectTextures(&sub, false, o.childMode == 2, 0, o.layerMask);
            if (sub.flags & ObjectAlsoMirrored) {
                auto child = std::make_unique<MeshObject>();
                // The sub-object is mirrored in place, built and mirrored back. The plain build
                // comes second, so the sub-object's mesh pointer ends up on the plain child.
                MirrorObject(&sub);
                BuildObjectMeshes(&sub, child.get(), so);
                MirrorObject(&sub);
                node->children.push_back(std::move(child));
            }
            auto child = std::make_unique<MeshObject>();
            BuildObjectMeshes(&sub, child.get(), so);
            node->children.push_back(std::move(child));
        }
    }
    node->UpdateRadius();
}

// Builds the object and its sub-objects into a single part, with the transforms applied to the
// vertices instead of kept in a node tree. The given transform must already include the object's
// own placement, as MergeSubObjectMeshPart arranges for sub-objects.
void BuildObjectMeshPart(Object3D* object, MeshPart* part, const FixedTransform& transform,
                         const FixedMatrix& rotation, int level, int partSet) {
    if (level >= 0 && level < object->levelCount) {
        MeshObject node;
        ObjectMeshOptions o;
        o.level = level;
        o.partSet = partSet;
        Build.partSet = PartRecord(object, partSet, 0);
        BuildObjectMesh(object, &node, o);
        // Empties the part before filling it, so it has to come before the sub-objects are merged
        // in.
        NodeToPart(node, *part, transform, rotation);
    }
    for (Object3D& sub : object->subObjects) {
        int set = std::max(0, std::min(partSet, int(sub.partTable.setCount) - 1));
        int subLevel = std::max(0, std::min(level, int(sub.levelCount) - 1));
        LoadObjectTextures(&sub, true, false, 0, AllLayers);
        if (sub.flags & ObjectAlsoMirrored) {
            MirrorObject(&sub);
            MergeSubObjectMeshPart(&sub, part, transform, rotation, subLevel, set);
            MirrorObject(&sub);
        }
        MergeSubObjectMeshPart(&sub, part, transform, rotation, subLevel, set);
    }
    // Judged by the object's own points, but applied to the groups of the whole part, merged
    // sub-objects included. The class is set on the texture itself and so holds wherever that
    // texture is used.
    if (IsFlat(object))
        for (const MeshPartGroup& g : part->groups)
            if (g.material && g.material->texture) g.material->texture->detailClass = 3;
}

// Positions need the full placement of parent and sub-object, normals just the two rotations, so
// both products are formed and passed on. The piece is built apart, since building clears its
// target, and is joined to the parent if it has triangles.
void MergeSubObjectMeshPart(Object3D* sub, MeshPart* parent, const FixedTransform& transform,
                            const FixedMatrix& rotation, int level, int partSet) {
    FixedMatrix own, turned;
    FixedRotation3(own, sub->heading, sub->pitch, sub->roll);
    FixedMatMul(rotation, own, turned);
    FixedTransform local, placed;
    MakeTransform(local, own, sub->offset);
    ComposeTransform(transform, local, placed);
    MeshPart piece;
    BuildObjectMeshPart(sub, &piece, placed, turned, level, partSet);
    if (!piece.triangles.empty()) MergeMeshParts(*parent, piece);
}
