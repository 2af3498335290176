/*
 * Builds static meshes and records which of their objects are to be drawn. Each object's vertices
 * and triangles gather in per-group staging lists, MeshEndObject appends them to the group's final
 * lists with shifted indices, and MeshFinish computes the boxes, fills the device buffers and
 * sizes the per-object tables. The final lists are emptied at that point, so geometry has to be
 * added before it. Object numbers are shared by all groups of a mesh, so entry i of a group's
 * ranges and of the mesh's boxes means the same object. A registry by name serves lookup and mass
 * destruction.
 */
#include "render/mesh.h"
#include "render/mesh_local.h"

#include "render/buffers.h"
#include "render/material.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// The registered meshes by name, without regard to case. Program lifetime;
// emptied by MeshDestroyAll when the engine frees its resources.
std::map<std::string, Mesh*, NameLess> registry;

// Writes the parts of the vertex that the format has.
uint8_t* PackVertex(uint8_t* out, const SceneVertex& v, uint32_t formatCode) {
    namespace vf = platform::vertex_format;
    // Copies n bytes and moves the write position on, so absent parts leave no gap. Position,
    // normal and texture coordinates make 12 + 12 + 8 = 32 bytes. The copies of 12 and 8 bytes
    // rely on the coordinates lying next to each other in SceneVertex.
    auto put = [&out](const void* p, size_t n) {
        std::memcpy(out, p, n);
        out += n;
    };
    put(&v.x, 12);
    if (formatCode & vf::kNormal) put(&v.nx, 12);
    if (formatCode & vf::kDiffuse) put(&v.diffuse, 4);
    if (formatCode & vf::kSpecular) put(&v.specular, 4);
    if (formatCode & vf::kTexCountMask) put(&v.u, 8);
    return out;
}

// Grows the box [lo, hi] to hold the vertex's position.
void Enclose(float lo[3], float hi[3], const SceneVertex& v) {
    const float p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
    }
}

// Needs the final lists still filled and one range per object. An object of 70 triangles has 210
// indices, so its runs start 0, 96 and 192 indices into its range, and the last box covers 6
// triangles.
void GroupRunBoxes(MeshGroup& g, uint32_t objects) {
    g.runBoxes.clear();
    // The extra entry closes the last object's runs; an object without triangles has equal start
    // and end.
    g.runStart.assign(objects + 1, 0);
    for (uint32_t i = 0; i < objects; ++i) {
        g.runStart[i] = uint32_t(g.runBoxes.size() / 6);
        const MeshRange& r = g.ranges[i];
        const uint32_t end = std::min<uint32_t>(r.endIndex, uint32_t(g.finalIndices.size()));
        for (uint32_t first = r.firstIndex; first + 3 <= end; first += 3 * kMeshRunTriangles) {
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            const uint32_t last = std::min(end, first + 3 * kMeshRunTriangles);
            for (uint32_t k = first; k < last; ++k) {
                if (g.finalIndices[k] < g.finalVertices.size())
                    Enclose(lo, hi, g.finalVertices[g.finalIndices[k]]);
            }
            g.runBoxes.insert(g.runBoxes.end(), {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        }
    }
    g.runStart[objects] = uint32_t(g.runBoxes.size() / 6);
}

// Turns a group's build lists into device buffers and per-object tables. A group without a
// material or vertices gets no buffers, but its tables are still sized so that object numbers stay
// valid in it.
void GroupFinish(MeshGroup& g, uint32_t objects) {
    if (g.material && !g.finalVertices.empty()) {
        g.vertexType = VertexTypeForMaterial(*g.material);
        uint32_t code = VertexShaderOfType(g.vertexType);
        g.vertexCount = uint32_t(g.finalVertices.size());
        // Zero means success here and in the lock calls; after a failure the filling is skipped
        // and the build carries on.
        if (VertexBufferCreate(g.vertexType, platform::gpu_flag::kUsageWriteOnly, code,
                               g.vertexCount, g.vertices) == 0) {
            void* bits = nullptr;
            if (VertexBufferLock(g.vertices, 0, bits, 0, g.vertexCount) == 0 && bits) {
                auto* out = static_cast<uint8_t*>(bits);
                for (const SceneVertex& v : g.finalVertices) out = PackVertex(out, v, code);
                VertexBufferUnlock(g.vertices);
            }
        }
        if (!g.finalIndices.empty()) {
            g.indexCount = uint32_t(g.finalIndices.size());
            if (IndexBufferCreate(false, platform::gpu_flag::kUsageWriteOnly, g.indexCount,
                                  g.indices) == 0) {
                void* bits = nullptr;
                if (IndexBufferLock(g.indices, 0, bits, 0, g.indexCount) == 0 && bits) {
                    std::memcpy(bits, g.finalIndices.data(), g.indexCount * 2);
                    IndexBufferUnlock(g.indices);
                }
            }
        }
    }
    // Gives each object a range even if the group has seen fewer; the added ranges are empty and
    // get their empty bit below.
    g.ranges.resize(objects);
    GroupRunBoxes(g, objects);
    // Rounds up to whole 32-bit words: 33 objects need 2.
    g.emptyBits.assign((objects + 31) / 32, 0);
    for (uint32_t i = 0; i < objects; ++i) {
        if (g.ranges[i].firstIndex == g.ranges[i].endIndex) SetBit(g.emptyBits, i);
    }
    g.lightsToDraw.assign(objects, 0);
    g.ambientPass.assign(objects, 0);
    // Whatever reads the vertices or indices, such as the run boxes above, has to come before
    // this.
    g.finalVertices = {};
    g.finalIndices = {};
    g.stagingVertices = {};
    g.stagingIndices = {};
}

} // namespace

uint32_t VertexTypeForMaterial(const Material& m) {
    // Generated coordinates win over pre-lit, but only without an additive pass: with all three
    // bytes set the result is 10.
    if (m.generatedUv && !m.additivePass) return 1;
    return m.preLit ? 10 : 4;
}

Mesh* MeshCreate(const char* name) {
    Mesh* mesh = new Mesh;
    mesh->name = std::string(name ? name : "").substr(0, 63);
    // Identity matrix: the multiples of 5 (0, 5, 10, 15) are the diagonal.
    for (int i = 0; i < 16; ++i) mesh->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // A second mesh of a registered name is made but not registered.
    registry.emplace(mesh->name, mesh);
    return mesh;
}

// Replaces any groups the mesh had, so earlier MeshGroup pointers become invalid. Negative counts
// are taken as 0, and expectedObjects only reserves memory.
void MeshInitGroups(Mesh* mesh, int groupCount, int expectedObjects) {
    mesh->groups.assign(size_t(std::max(groupCount, 0)), MeshGroup{});
    for (MeshGroup& g : mesh->groups) g.ranges.reserve(size_t(std::max(expectedObjects, 0)));
}

void MeshSetGroupMaterial(Mesh* mesh, int group, Material* material, uint32_t vertexType) {
    // at throws when the group number is out of range.
    MeshGroup& g = mesh->groups.at(size_t(group));
    g.material = material;
    g.vertexType = vertexType == 14 && material ? VertexTypeForMaterial(*material) : vertexType;
}

// Returns the number the object will get; the count itself rises only in MeshEndObject.
int MeshBeginObject(Mesh* mesh) {
    for (MeshGroup& g : mesh->groups) {
        g.stagingVertices.clear();
        g.stagingIndices.clear();
    }
    return int(mesh->objectCount);
}

void GroupReserve(MeshGroup* g, int triangles, int vertices) {
    g->stagingIndices.reserve(g->stagingIndices.size() + size_t(std::max(triangles, 0)) * 3);
    g->stagingVertices.reserve(g->stagingVertices.size() + size_t(std::max(vertices, 0)));
}

// The returned index counts from 0 within the current object and group, and is what
// GroupAddTriangle expects.
int GroupAddVertex(MeshGroup* g, const SceneVertex& v) {
    g->stagingVertices.push_back(v);
    return int(g->stagingVertices.size()) - 1;
}

void GroupAddTriangle(MeshGroup* g, int a, int b, int c) {
    for (int i : {a, b, c}) g->stagingIndices.push_back(uint16_t(i));
}

// Counts only the object being built, not what earlier objects put in the group.
void GroupCounts(const MeshGroup* g, int& triangles, int& vertices) {
    triangles = int(g->stagingIndices.size() / 3);
    vertices = int(g->stagingVertices.size());
}

MeshGroup* MeshFindGroup(Mesh* mesh, const Material* material) {
    for (MeshGroup& g : mesh->groups) {
        if (g.material == material) return &g;
    }
    return nullptr;
}

// Moves the staged object into the final lists of each group and records where it lies. A group
// with no staged vertices or no triangles still gets a range, with start equal to end, because
// ranges are looked up by object number.
void MeshEndObject(Mesh* mesh) {
    for (MeshGroup& g : mesh->groups) {
        MeshRange r;
        r.firstIndex = r.endIndex = uint32_t(g.finalIndices.size());
        r.firstVertex = r.endVertex = uint32_t(g.finalVertices.size());
        if (!g.stagingVertices.empty() && !g.stagingIndices.empty()) {
            uint16_t base = uint16_t(g.finalVertices.size()); // 16-bit indices
            // Staged indices are local to the object. With 100 vertices already in the group,
            // triangle 0, 1, 2 becomes 100, 101, 102.
            for (uint16_t i : g.stagingIndices) g.finalIndices.push_back(uint16_t(i + base));
            g.finalVertices.insert(g.finalVertices.end(), g.stagingVertices.begin(),
                                   g.stagingVertices.end());
            r.endIndex = uint32_t(g.finalIndices.size());
            r.endVertex = uint32_t(g.finalVertices.size());
        }
        g.ranges.push_back(r);
        g.stagingVertices.clear();
        g.stagingIndices.clear();
    }
    ++mesh->objectCount;
}

void MeshFinish(Mesh* mesh, bool withBoundingPoints) {
    if (withBoundingPoints && !mesh->groups.empty()) {
        const std::vector<SceneVertex>& vs = mesh->groups[0].finalVertices;
        // The box starts from the origin, so it always holds the mesh's origin.
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (const SceneVertex& v : vs) Enclose(lo, hi, v);
        mesh->boundingPoints.clear();
        // The bits of the corner number choose high or low for x (4), y (2) and z (1): corner 5 is
        // high x, low y, high z.
        for (int corner = 0; corner < 8; ++corner) {
            mesh->boundingPoints.push_back(corner & 4 ? hi[0] : lo[0]);
            mesh->boundingPoints.push_back(corner & 2 ? hi[1] : lo[1]);
            mesh->boundingPoints.push_back(corner & 1 ? hi[2] : lo[2]);
        }
        for (const SceneVertex& v : vs)
            mesh->boundingPoints.insert(mesh->boundingPoints.end(), {v.x, v.y, v.z});
        // Leaves out the 8 corners, so the positions begin at float 24 of boundingPoints.
        mesh->boundingPositionCount = uint32_t(vs.size());
    }
    mesh->objectBoxes.clear();
    for (uint32_t i = 0; i < mesh->objectCount; ++i) {
        // Starting inverted lets the first vertex set both ends.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const MeshGroup& g : mesh->groups) {
            if (i >= g.ranges.size()) continue;
            const MeshRange& r = g.ranges[i];
            for (uint32_t v = r.firstVertex; v < r.endVertex && v < g.finalVertices.size(); ++v)
                Enclose(lo, hi, g.finalVertices[v]);
        }
        mesh->objectBoxes.insert(mesh->objectBoxes.end(),
                                 {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
    }
    // Has to follow the box loops, because GroupFinish empties the vertex lists they read.
    for (MeshGroup& g : mesh->groups) GroupFinish(g, mesh->objectCount);
    uint32_t words = (mesh->objectCount + 31) / 32;
    mesh->visibleBits.assign(words, 0);
    mesh->litBits.assign(words, 0);
    mesh->lightMasks.assign(mesh->objectCount, 0);
    mesh->finished = true;
    // Low at the count and high at 0 is the empty span, from which min and max in
    // MeshSetObjectLights can start directly.
    mesh->visibleLow = mesh->litLow = mesh->objectCount;
    mesh->visibleHigh = mesh->litHigh = 0;
}

void MeshSetObjectLights(Mesh* mesh, int object, uint32_t mask) {
    // Before MeshFinish the mark tables have no entries, so marking an unfinished mesh is ignored
    // too.
    if (object < 0 || uint32_t(object) >= mesh->objectCount || !mesh->finished) return;
    uint32_t i = uint32_t(object);
    mesh->lightMasks[i] = mask;
    if (mask) {
        mesh->frameLightUnion |= mask;
        SetBit(mesh->litBits, i);
        mesh->litLow = std::min(mesh->litLow, i);
        mesh->litHigh = std::max(mesh->litHigh, i);
    } else {
        SetBit(mesh->visibleBits, i);
        // Low and high bound the marked objects, both ends included: marking 9 and then 3 gives 3
        // to 9.
        mesh->visibleLow = std::min(mesh->visibleLow, i);
        mesh->visibleHigh = std::max(mesh->visibleHigh, i);
    }
}

void MeshDestroy(Mesh*& mesh) {
    if (!mesh) return;
    for (MeshGroup& g : mesh->groups) {
        if (g.vertices) VertexBufferDelete(g.vertices, true);
        if (g.indices) IndexBufferDelete(g.indices, true);
    }
    auto it = registry.find(mesh->name);
    // A second mesh of the same name was never registered, so the pointer is compared to avoid
    // removing the first one's entry.
    if (it != registry.end() && it->second == mesh) registry.erase(it);
    delete mesh;
    mesh = nullptr;
}

void MeshDestroyAll() {
    while (!registry.empty()) {
        // A local copy is passed because MeshDestroy erases the entry and clears its reference.
        // The loop ends only because each call removes the first entry, which requires that a
        // registered mesh's name is never changed.
        Mesh* mesh = registry.begin()->second;
        MeshDestroy(mesh);
    }
}

// The name must not be null, since a std::string is made from it for the search.
Mesh* MeshFind(const char* name) {
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second;
}
