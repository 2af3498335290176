// The results of the strip mesh builder: a MeshObject node, or a MeshPart
// with baked vertex lighting and triangles split at edge midpoints.

#include "render/colour.h"
#include "render/mesh_part.h"
#include "render/strip_mesh.h"
#include "render/view.h"

#include <cmath>

// The output vertices in builder-vertex order and, within a vertex, chain
// order; each with the normal of the first entry of its vertex and segment.
struct StripMeshBuilder::Flattened {
    // One output vertex. Position and texture coordinates stay in vertices_ under the vertex
    // index, and only what may differ between outputs of one vertex is copied here.
    struct Entry {
        int vertex = 0;
        int group = 0;
        const SurfaceColour* surface = nullptr;
        FixedVector normal{0, 0, 0};
    };
    std::vector<Entry> entries;
    std::vector<int> firstOutput; ///< per builder vertex
};

// Walks each vertex's linked chain and lays the entries end to end, so firstOutput[vertex] +
// chainPosition is the flat index of a triangle corner. Chains of 2, 0 and 3 entries give
// firstOutput 0, 2, 2, and position 1 of the third vertex is entry 3.
void StripMeshBuilder::Flatten(Flattened& out) const {
    out.entries.clear();
    out.firstOutput.assign(vertices_.size(), 0);
    for (size_t i = 0; i < vertices_.size(); ++i) {
        out.firstOutput[i] = int(out.entries.size());
        for (int o = vertices_[i].chain; o != -1; o = outputs_[size_t(o)].next) {
            const Output& entry = outputs_[size_t(o)];
            int first = vertices_[i].chain;
            // This ends at the entry itself at the latest. Outputs that differ only in surface
            // thereby get the same normal, so shading doesn't break where the surface changes
            // within a segment.
            while (outputs_[size_t(first)].segment != entry.segment)
                first = outputs_[size_t(first)].next;
            Flattened::Entry e;
            e.vertex = int(i);
            e.group = segments_[size_t(entry.segment)].group;
            e.surface = entry.surface;
            e.normal = outputs_[size_t(first)].normal;
            out.entries.push_back(e);
        }
    }
}

// Sorts vertices and triangles by group, since a group records only counts and its members must
// lie together. The node is written only at the end, and its former contents are replaced.
void StripMeshBuilder::FillMeshObject(MeshObject& node) {
    if (outputs_.empty()) return;
    Flattened flat;
    Flatten(flat);
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
    std::vector<MeshObjectGroup> groups;
    std::vector<int> renumbered(flat.entries.size(), 0);
    for (size_t g = 0; g < groups_.size(); ++g) {
        MeshObjectGroup group;
        group.material = groups_[g].material;
        // flagA lands in bit 0 and flagB in bit 1, as the shift binds tighter than the or: both
        // set to 1 give 3.
        group.flags = uint8_t(groups_[g].flagA | groups_[g].flagB << 1);
        for (size_t i = 0; i < flat.entries.size(); ++i) {
            const Flattened::Entry& e = flat.entries[i];
            if (e.group != int(g)) continue;
            const Vertex& v = vertices_[size_t(e.vertex)];
            // Numbers run on across groups instead of restarting at 0 for each.
            renumbered[i] = int(vertices.size());
            MeshVertex out;
            out.position = v.position;
            out.normal = e.normal;
            out.u = v.u;
            out.v = v.v;
            out.colour = e.surface;
            vertices.push_back(out);
            ++group.vertexCount;
        }
        // Must follow the vertex loop, which fills renumbered for this group. A triangle's corners
        // have to be outputs of its own group, or they would read a number not yet assigned.
        for (const Triangle& t : triangles_) {
            if (t.group != int(g)) continue;
            MeshTriangle out;
            for (int k = 0; k < 3; ++k)
                out.corner[k] = uint16_t(
                    renumbered[size_t(flat.firstOutput[size_t(t.vertex[k])] + t.chainPosition[k])]);
            triangles.push_back(out);
            ++group.triangleCount;
        }
        groups.push_back(group);
    }
    node.vertices = std::move(vertices);
    node.triangles = std::move(triangles);
    node.groups = std::move(groups);
}

namespace {

struct PartVertex {
    MeshPartVertex vertex;
    int group = 0;
};
struct PartTriangle {
    // Indices into the PartVertex list as it stands before sorting by group.
    int corner[3] = {0, 0, 0};
    int group = 0;
    const SurfaceColour* surface = nullptr;
};
// An edge in the direction it was walked, with the index of the vertex made at its middle.
struct Midpoint {
    int from = 0, to = 0, output = 0;
};

// Colours of one new MeshPart vertex: from the next baked colour entry when
// the build has them, else lit from the camera.
class PartLighter {
public:
    PartLighter(const uint8_t* colours, int count) : colours_(colours), count_(count) {}

    // Each call takes the next baked entry, so the calls must come in the order the colours were
    // stored: the flattened vertices first, then midpoints as they are created.
    void Light(MeshPartVertex& v, const SurfaceColour& surface, const FixedVector& normal) {
        if (!colours_) return LightVertex(v, surface, normal, 0);
        // Vertices beyond the baked entries are lit as if no colours had been given.
        if (used_ >= count_) return LightVertex(v, surface, normal, 0);
        // Taken before the unlit test, so that an unlit vertex uses up its entry too and later
        // vertices stay in step.
        const uint8_t* entry = colours_ + 4 * used_++;
        if (surface.flags & SurfaceUnlit) return LightVertexFlat(v, surface);
        // Without bit 0 in the fourth byte the vertex gets its baked colour alone, with no sun
        // added.
        if (!(entry[3] & 1)) return LightVertexAmbient(v, surface, entry[0], entry[1], entry[2], 0);
        const FixedVector& sun = CurrentCamera->objectSunDirection;
        // Products of two 16.16 numbers are summed in 64 bits, then shifted back to 16.16. Zero or
        // less means the surface faces away from the sun.
        int64_t d =
            (int64_t(normal.x) * sun.x + int64_t(normal.y) * sun.y + int64_t(normal.z) * sun.z) >>
            16;
        if (d <= 0) return LightVertexAmbient(v, surface, entry[0], entry[1], entry[2], 0);
        int s[3];
        // Half the sun colour scaled by d: a colour of 200 with d = 32768 (0.5) gives 100, then
        // 50. The leading :: is needed because this method's name hides the global Light.
        for (int c = 0; c < 3; ++c) s[c] = int(((d * ::Light.sunColour[c]) >> 16) >> 1);
        LightVertexColours(v, surface, entry[0], entry[1], entry[2], s[0], s[1], s[2], 0);
    }

private:
    const uint8_t* colours_;
    int count_;
    int used_ = 0;
};

FixedVector NormalOf(const MeshPartVertex& v) {
    return {ToFixed(v.normal[0]), ToFixed(v.normal[1]), ToFixed(v.normal[2])};
}

} // namespace

// Lights the flattened vertices, splits the chosen triangles, then sorts everything by group.
// extraVertices only reserves room and doesn't limit the splits.
void StripMeshBuilder::FinishMeshPart(std::unique_ptr<MeshPart>& slot, const StripSplit* splits,
                                      int splitCount, int extraVertices) {
    auto part = std::make_unique<MeshPart>();
    // The slot receives an empty part, not null, and loses the one it held.
    if (outputs_.empty()) {
        slot = std::move(part);
        return;
    }
    Flattened flat;
    Flatten(flat);
    PartLighter lighter(setup_.colours, setup_.colourCount);
    std::vector<PartVertex> vertices;
    vertices.reserve(flat.entries.size() + size_t(std::max(0, extraVertices)));
    for (const Flattened::Entry& e : flat.entries) {
        const Vertex& v = vertices_[size_t(e.vertex)];
        PartVertex out;
        out.group = e.group;
        out.vertex.position = v.position;
        for (int a = 0; a < 3; ++a) out.vertex.normal[a] = FixedToFloat((&e.normal.x)[a]);
        out.vertex.u = v.u;
        out.vertex.v = v.v;
        lighter.Light(out.vertex, *e.surface, e.normal);
        vertices.push_back(out);
    }
    std::vector<PartTriangle> triangles;
    for (const Triangle& t : triangles_) {
        PartTriangle out;
        for (int k = 0; k < 3; ++k)
            out.corner[k] = flat.firstOutput[size_t(t.vertex[k])] + t.chainPosition[k];
        out.group = t.group;
        out.surface = t.surface;
        triangles.push_back(out);
    }

    std::vector<Midpoint> midpoints;
    // The midpoint vertex of the edge from output x to output y; a neighbour
    // that walks the same edge the other way shares it.
    auto midpoint = [&](int x, int y, const PartTriangle& t) {
        // Only the opposite direction matches, as two neighbours of equal winding walk their
        // common edge. They must also share both output vertices; a shared midpoint keeps the
        // lighting of the triangle that made it.
        for (const Midpoint& m : midpoints)
            if (m.from == y && m.to == x) return m.output;
        // These references die with the push_back into vertices below, so they are read only
        // before it.
        const MeshPartVertex &a = vertices[size_t(x)].vertex, &b = vertices[size_t(y)].vertex;
        Vertex builder;
        builder.position = {int32_t((int64_t(a.position.x) + b.position.x) >> 1),
                            int32_t((int64_t(a.position.y) + b.position.y) >> 1),
                            int32_t((int64_t(a.position.z) + b.position.z) >> 1)};
        builder.u = (a.u + b.u) / 2;
        builder.v = (a.v + b.v) / 2;
        // The new vertex has no output chain, and flat is already built. Here it only counts
        // towards the kStripMaxVertices test of the split loop.
        vertices_.push_back(builder);
        FixedVector na = NormalOf(a), nb = NormalOf(b);
        FixedVector sum{int32_t((int64_t(na.x) + nb.x) / 2), int32_t((int64_t(na.y) + nb.y) / 2),
                        int32_t((int64_t(na.z) + nb.z) / 2)};
        FixedVector normal = sum;
        if (!FixedNormalise(normal)) normal = {0, 0, 65536};
        PartVertex out;
        out.group = t.group;
        out.vertex.position = builder.position;
        for (int k = 0; k < 3; ++k) out.vertex.normal[k] = FixedToFloat((&normal.x)[k]);
        out.vertex.u = builder.u;
        out.vertex.v = builder.v;
        lighter.Light(out.vertex, *t.surface, normal);
        vertices.push_back(out);
        midpoints.push_back({x, y, int(vertices.size()) - 1});
        return int(vertices.size()) - 1;
    };
    // Pieces appended by splits lie past this count and can't be named by a later split. Naming a
    // built triangle twice splits the corner piece that took its place.
    size_t builtTriangles = triangles.size();
    for (int i = 0; splits && i < splitCount; ++i) {
        const StripSplit& s = splits[i];
        if (s.code < 1 || s.code > 3 || s.triangle >= builtTriangles) continue;
        // Asks for room for two midpoints even if one could be shared. Without it the triangle
        // stays whole.
        if (int(midpoints.size()) + 2 > kStripMaxMidpoints ||
            int(vertices_.size()) + 2 > kStripMaxVertices)
            continue;
        PartTriangle t = triangles[s.triangle];
        int k = s.code - 1; // the corner kept: a, b or c
        // Rotates the corners so the kept one comes first, preserving the winding. Code 2 on (5,
        // 6, 7) gives K = 6, K2 = 7, K3 = 5 and the pieces (6, M1, M2), (M1, 7, 5), (M1, 5, M2).
        int K = t.corner[k], K2 = t.corner[(k + 1) % 3], K3 = t.corner[(k + 2) % 3];
        int M1 = midpoint(K, K2, t);
        // Passed as K3 to K, the way the triangle walks this edge, because the sharing test
        // depends on direction.
        int M2 = midpoint(K3, K, t);
        PartTriangle piece = t;
        triangles[s.triangle].corner[0] = K;
        triangles[s.triangle].corner[1] = M1;
        triangles[s.triangle].corner[2] = M2;
        piece.corner[0] = M1, piece.corner[1] = K2, piece.corner[2] = K3;
        triangles.push_back(piece);
        piece.corner[0] = M1, piece.corner[1] = K3, piece.corner[2] = M2;
        triangles.push_back(piece);
    }

    // Sorting waits until after the splits, so midpoints, which carry their triangle's group, join
    // that group's run of vertices.
    std::vector<int> renumbered(vertices.size(), 0);
    for (size_t g = 0; g < groups_.size(); ++g) {
        MeshPartGroup group;
        group.material = groups_[g].material;
        group.flags = uint8_t(groups_[g].flagA | groups_[g].flagB << 1);
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (vertices[i].group != int(g)) continue;
            renumbered[i] = int(part->vertices.size());
            part->vertices.push_back(vertices[i].vertex);
            ++group.vertexCount;
        }
        for (const PartTriangle& t : triangles) {
            if (t.group != int(g)) continue;
            MeshPartTriangle out;
            SetTriangleCorners(out, renumbered[size_t(t.corner[0])],
                               renumbered[size_t(t.corner[1])], renumbered[size_t(t.corner[2])]);
            part->triangles.push_back(out);
            ++group.triangleCount;
        }
        part->groups.push_back(group);
    }
    slot = std::move(part);
}
