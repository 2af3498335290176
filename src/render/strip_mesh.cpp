// The strip mesh builder: rings, strips and shared vertices. The results are
// written by strip_mesh_output.cpp.

#include "render/strip_mesh.h"

#include "render/game_textures.h"
#include "render/material.h"
#include "render/render_services.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

StripMeshBuilder TheStripBuilder;

namespace {

// Each row holds the factors of u and v for the new u, the same for the new v, then the two
// offsets. Rows 0 to 3 are quarter turns, rows 4 to 7 are mirrored, and each maps the unit square
// onto itself.
constexpr int kOrientation[8][6] = {{1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1},
                                    {0, -1, 1, 0, 1, 0}, {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},
                                    {1, 0, 0, -1, 0, 1}, {0, -1, -1, 0, 1, 1}};

// Remainder that is never negative for a positive b: Mod(-1, 4) is 3, where the % operator gives
// -1.
int64_t Mod(int64_t a, int64_t b) {
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

int Subdivisions(const StripMaterial& m) {
    return std::max(1, int(m.subdivisions));
}

bool IsZero(const FixedVector& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// S + (E - S) f with 16.16 products.
FixedVector Along(const FixedVector& s, const FixedVector& e, int32_t f) {
    // The factor f is a fraction of 65536: from 100 to 300 with f 32768 the result is 200. The
    // 64-bit difference keeps the product from overflowing.
    auto lerp = [f](int32_t a, int32_t b) { return int32_t(a + ((int64_t(b) - a) * f >> 16)); };
    return {lerp(s.x, e.x), lerp(s.y, e.y), lerp(s.z, e.z)};
}

// True when the points are less than 256 fixed units apart on all three axes; AddStripTriangle
// drops triangles with such a side.
bool Tiny(const FixedVector& a, const FixedVector& b) {
    return std::llabs(int64_t(a.x) - b.x) < 256 && std::llabs(int64_t(a.y) - b.y) < 256 &&
           std::llabs(int64_t(a.z) - b.z) < 256;
}

} // namespace

// Orientation 1 turns (0.25, 0.5) into (0.5, 0.75). The mask makes orientation 8 the same as 0.
void OrientTexture(int orientation, float u, float v, float& outU, float& outV) {
    const int* o = kOrientation[orientation & 7];
    outU = float(o[0]) * u + float(o[1]) * v + float(o[4]);
    outV = float(o[2]) * u + float(o[3]) * v + float(o[5]);
}

// Starts a new mesh and places its first ring, which has no triangles yet. A refused setup leaves
// no segments, so later AddRing calls do nothing. The values in referenceLength are not reset here
// and are already read for the first ring, so they have to be set before this call.
bool StripMeshBuilder::BeginStripMesh(const StripMeshSetup& setup) {
    setup_ = setup;
    segments_.clear();
    vertices_.clear();
    triangles_.clear();
    outputs_.clear();
    groups_.clear();
    ringsDone_ = 0;
    dropped_ = false;
    if (setup.segmentCount <= 0 || setup.segmentCount > kStripMaxSegments || !setup.firstRing ||
        !setup.segments) {
        setup_.segmentCount = 0;
        dropped_ = true;
        return false;
    }
    for (int i = 0; i < setup_.segmentCount; ++i) {
        const ProfileSegment& g = setup.segments[i];
        if (g.start >= setup.pointCount || g.end >= setup.pointCount) {
            segments_.clear();
            setup_.segmentCount = 0;
            dropped_ = true;
            return false;
        }
        Segment s;
        s.profile = g;
        // A segment whose material lookup is missing or fails goes on with a default StripMaterial
        // instead of failing the mesh.
        if (!RenderCallbacks.stripMaterial ||
            !RenderCallbacks.stripMaterial(g.material, &s.material))
            s.material = StripMaterial{};
        // Both counters start at the profile's phase, so a mesh can begin in the middle of a
        // texture tile or pattern.
        s.patternRow = s.tiling = g.phase;
        segments_.push_back(s);
    }
    splitPattern_ = RenderCallbacks.splitPattern && RenderCallbacks.splitPattern() != 0;
    vertices_.reserve(kStripMaxVertices);
    BeginStripGroups();
    AddRingVertices(setup.firstRing, setup.firstNormals);
    for (Segment& s : segments_) {
        // The first ring is the previous ring for the next strip and is also remembered for
        // CloseRing. It never has a second seam copy, so no shift like the one in AdvanceRing is
        // needed.
        s.previousFirst = s.firstRingFirst = s.currentFirst;
        s.previousLast = s.firstRingLast = s.currentLast;
        ++s.tiling;
    }
    triangles_.clear();
    return true;
}

// Gives each segment its output group and adds up the basic cost of a ring. Without track
// materials everything shares group 0. With them, three segments of 1, 1 and 4 subdivisions cost 9
// vertices and 12 triangles per ring, before seam copies and split patterns are counted.
void StripMeshBuilder::BeginStripGroups() {
    verticesPerRing_ = 2 * setup_.segmentCount;
    trianglesPerRing_ = 0;
    if (!setup_.useTrackMaterials) {
        Group g;
        g.material = setup_.mode == 0 ? Builtins.whitePlain : nullptr;
        groups_.push_back(g);
    }
    for (Segment& s : segments_) {
        StripMaterial& m = s.material;
        if (!setup_.useTrackMaterials) {
            s.group = 0;
            trianglesPerRing_ += 2;
            continue;
        }
        Material* engine = m.material;
        if (setup_.materialByName) engine = GetTextureByName(m.textureName);
        auto same = std::find_if(groups_.begin(), groups_.end(),
                                 [engine](const Group& g) { return g.material == engine; });
        s.group = int(same - groups_.begin());
        if (same == groups_.end()) {
            Group g;
            g.material = engine;
            // The flags come from the first segment that uses the material; later segments joining
            // the group do not change them.
            g.flagA = (m.flags3 >> 2) & 1;
            g.flagB = (m.flags0 >> 3) & 1;
            groups_.push_back(g);
        }
        verticesPerRing_ += Subdivisions(m) - 1;
        trianglesPerRing_ += 2 * Subdivisions(m);
    }
}

// Rings per texture tile, rounded and at least 1, because it serves as a divisor: a repeat of 8 at
// scale 0.5 gives 4.
int StripMeshBuilder::RepeatOf(const Segment& s) const {
    return std::max(1, int(std::lrint(double(s.material.repeat) * setup_.repeatScale)));
}

int StripMeshBuilder::AddTexturedVertex(const FixedVector& point, const FixedVector& normal,
                                        float u, float v, int orientation) {
    Vertex x;
    x.position = point;
    x.normal = normal;
    OrientTexture(orientation, u, v, x.u, x.v);
    vertices_.push_back(x);
    return int(vertices_.size()) - 1;
}

// Maps the vertex by its ground position instead of its place along the strip: x and y relative to
// the material's origin, turned by s.projection, which AddRingVertices has to set first. The
// origin lands at (0.5, 0.5); a turned offset of 2 on both axes with scales of 8 gives (0.75,
// 0.25). A zero scale yields 0.5 instead of a division.
int StripMeshBuilder::AddProjectedVertex(const FixedVector& point, const FixedVector& normal,
                                         const Segment& s) {
    const StripMaterial& m = s.material;
    FixedVector local{int32_t(int64_t(point.x) - m.originX), int32_t(int64_t(point.y) - m.originY),
                      0};
    FixedVector turned;
    FixedMatVec(s.projection, local, turned);
    Vertex x;
    x.position = point;
    x.normal = normal;
    x.u = m.uScale != 0 ? FixedToFloat(turned.x) / m.uScale + 0.5f : 0.5f;
    x.v = m.vScale != 0 ? 0.5f - FixedToFloat(turned.y) / m.vScale : 0.5f;
    vertices_.push_back(x);
    return int(vertices_.size()) - 1;
}

// Appends the vertices of one ring, segment by segment, and records each segment's first and last
// index. Normals come in pairs, start and end for each segment; without them a zero normal is
// stored, which FindOutputVertex later replaces with the face normal.
void StripMeshBuilder::AddRingVertices(const FixedVector* points, const FixedVector* normals) {
    static const FixedVector kNone{0, 0, 0};
    for (size_t i = 0; i < segments_.size(); ++i) {
        Segment& s = segments_[i];
        const StripMaterial& m = s.material;
        const FixedVector& S = points[s.profile.start];
        const FixedVector& E = points[s.profile.end];
        const FixedVector& nS = normals ? normals[2 * i] : kNone;
        const FixedVector& nE = normals ? normals[2 * i + 1] : kNone;
        int repeat = RepeatOf(s);
        const Texture* texture = m.material ? m.material->texture : nullptr;
        float texel = texture && texture->width ? 1.0f / float(texture->width) : 0.0f;
        float uInset = texture && texture->mipLevels == 1 ? 2 * texel : texel;
        // Offsets and extents are in 64ths of the texture, so an extent of 32 covers half of it.
        // The inset is taken off at both ends to keep the coordinates inside the chosen part.
        float uStart = uInset + float(m.uOffset) / 64, uSpan = float(m.uExtent) / 64 - 2 * uInset;
        float vStart = texel + float(m.vOffset) / 64, vSpan = float(m.vExtent) / 64 - 2 * texel;
        int copies = 1;
        float v[2] = {0, 0};
        bool projected = m.mappingType == 1;
        if (projected) {
            FixedRotZ(s.projection, int32_t(std::lrint(double(m.projectionAngle) * -10430)));
        } else {
            int64_t phase = Mod(s.tiling, repeat);
            // At phase 0 one texture tile ends and the next begins, so an inner ring needs the
            // same points twice: copy 0 with the end coordinate for the strip before it, copy 1
            // with the start coordinate for the strip after it. The first ring needs just the
            // start, the last just the end. With a repeat of 4, phase 1 lies a quarter of vSpan
            // into the tile.
            if (m.tiling && setup_.useTrackMaterials && phase == 0) {
                if (ringsDone_ == 0) {
                    v[0] = 1 - vStart;
                } else if (ringsDone_ == setup_.ringCount) {
                    v[0] = 1 - (vStart + vSpan);
                } else {
                    copies = 2;
                    v[0] = 1 - (vStart + vSpan);
                    v[1] = 1 - vStart;
                }
            } else {
                v[0] = 1 - (vStart + float(phase) / float(repeat) * vSpan);
            }
        }
        float reference = referenceLength[i];
        // Scales the texture width with the segment's length, so a segment half as long as its
        // reference shows half of uSpan. Stretch 1 keeps the start of the texture in place,
        // stretch 2 its end.
        if (setup_.mode == 0 && s.profile.stretch && reference > 0) {
            float span = uSpan * FixedDistance2D(S, E) / reference;
            if (s.profile.stretch == 2) uStart += uSpan - span;
            if (s.profile.stretch == 1 || s.profile.stretch == 2) uSpan = span;
        }
        for (int c = 0; c < copies; ++c) {
            // The recorded range is that of copy 0; copy 1 follows directly behind it, which
            // AdvanceRing relies on.
            if (c == 0) s.currentFirst = int(vertices_.size());
            int last;
            if (projected) {
                AddProjectedVertex(S, nS, s);
                last = AddProjectedVertex(E, nE, s);
            } else {
                AddTexturedVertex(S, nS, uStart, v[c], m.orientation);
                if (setup_.useTrackMaterials && m.subdivisionPositions)
                    for (int k = 0; k + 1 < Subdivisions(m); ++k) {
                        int32_t f = m.subdivisionPositions[k];
                        FixedVector n{int32_t(nS.x + ((int64_t(nE.x) - nS.x) * f >> 16)),
                                      int32_t(nS.y + ((int64_t(nE.y) - nS.y) * f >> 16)),
                                      int32_t(nS.z + ((int64_t(nE.z) - nS.z) * f >> 16))};
                        AddTexturedVertex(Along(S, E, f), n, uStart + uSpan * FixedToFloat(f), v[c],
                                          m.orientation);
                    }
                last = AddTexturedVertex(E, nE, uStart + uSpan, v[c], m.orientation);
            }
            if (c == 0) s.currentLast = last;
        }
    }
    ++ringsDone_;
}

// The vertices the next ring adds, counting the second copy of a seam.
int StripMeshBuilder::RingVertexNeed(bool closing) const {
    int need = 0;
    for (const Segment& s : segments_) {
        const StripMaterial& m = s.material;
        int perCopy = setup_.useTrackMaterials ? Subdivisions(m) + 1 : 2;
        bool tiles = m.tiling && setup_.useTrackMaterials;
        int64_t phase = Mod(s.tiling, RepeatOf(s));
        if (closing) {
            // Has to match the test in CloseRing: a segment whose texture meets the first ring
            // cleanly reuses that ring's vertices and adds none.
            bool reuse = !tiles || (phase != 0 && phase == Mod(s.profile.phase, RepeatOf(s)));
            need += reuse ? 0 : s.firstRingLast - s.firstRingFirst + 1;
        } else if (m.mappingType == 1) {
            need += 2;
        } else {
            // Has to match the copy rule in AddRingVertices. A tiled segment with 3 subdivisions
            // needs 4 vertices, or 8 on a seam.
            bool seam = tiles && phase == 0 && ringsDone_ != setup_.ringCount;
            need += perCopy * (seam ? 2 : 1);
        }
    }
    return need;
}

// An upper bound, since pattern cells left empty produce no triangles.
int StripMeshBuilder::RingTriangleNeed() const {
    int need = 0;
    for (const Segment& s : segments_)
        need += setup_.useTrackMaterials ? Subdivisions(s.material) * (splitPattern_ ? 4 : 2) : 2;
    return need;
}

// Adds one ring and the strips joining it to the ring before; null points close the mesh onto its
// first ring. Space is checked before anything is written, so a ring is not left half built for
// lack of room. Once one ring has been refused, dropped_ stays set and later rings are ignored
// too, as they would otherwise be joined across the gap.
void StripMeshBuilder::AddRing(const FixedVector* points, const FixedVector* normals) {
    if (segments_.empty()) return;
    int vertices = int(vertices_.size()), triangles = int(triangles_.size());
    if (dropped_ || vertices + verticesPerRing_ > kStripMaxVertices ||
        triangles + trianglesPerRing_ > kStripMaxTriangles ||
        vertices + RingVertexNeed(points == nullptr) > kStripMaxVertices ||
        triangles + RingTriangleNeed() > kStripMaxTriangles) {
        dropped_ = true;
        return;
    }
    if (points)
        AddRingVertices(points, normals);
    else
        CloseRing();
    for (int i = 0; i < int(segments_.size()); ++i) AddSegmentStrip(i);
    // After the last ring no strip follows, so its indices need not become the previous ones.
    if (ringsDone_ != setup_.ringCount + 1) AdvanceRing();
}

// The triangles between the previous and the current ring of one segment.
void StripMeshBuilder::AddSegmentStrip(int i) {
    Segment& s = segments_[size_t(i)];
    const StripMaterial& m = s.material;
    int P = s.previousFirst, C = s.currentFirst;
    // Without track materials a segment is a single quad per ring, drawn when bit 1 of flags0 is
    // set. This path leaves the pattern and tiling counters unchanged.
    if (!setup_.useTrackMaterials) {
        if (m.flags0 & 2) {
            AddStripTriangle(P, s.previousLast, C, m.surface, i);
            AddStripTriangle(s.previousLast, s.currentLast, C, m.surface, i);
        }
        return;
    }
    int sd = Subdivisions(m);
    auto surface = [&m](int64_t n) -> const SurfaceColour* {
        // An index outside the surface list gives null, and AddStripTriangle then leaves the
        // triangle out.
        return n >= 0 && n < m.surfaceCount ? &m.surfaces[n] : nullptr;
    };
    if (m.patternRows > 0 && m.pattern) {
        // The pattern rows repeat along the strip: with 2 rows, 3 subdivisions and patternRow 5,
        // row 1 is used, which is cells 3 to 5.
        int64_t row = Mod(s.patternRow, m.patternRows);
        for (int j = 0; j < sd; ++j) {
            int64_t cell = row * sd + j;
            if (cell >= m.patternCount) break;
            uint32_t value = m.pattern[cell];
            // Q0 and Q2 lie on the previous ring, Q1 and Q3 on the current one.
            int Q0 = P + j, Q1 = C + j, Q2 = P + j + 1, Q3 = C + j + 1;
            if (splitPattern_) {
                // Each byte of the cell names the surface of one of four overlapping triangles,
                // the halves of the quad along either diagonal, and 255 omits that triangle. The
                // value 0xFF02FF01 draws Q0 Q2 Q3 with surface 1 and Q3 Q1 Q0 with surface 2,
                // which fills the quad along the diagonal Q0-Q3.
                const int corners[4][3] = {{Q0, Q2, Q3}, {Q2, Q3, Q1}, {Q3, Q1, Q0}, {Q1, Q0, Q2}};
                for (int k = 0; k < 4; ++k) {
                    uint32_t b = value >> (8 * k) & 0xFF;
                    if (b != 255)
                        AddStripTriangle(corners[k][0], corners[k][1], corners[k][2], surface(b),
                                         i);
                }
            } else if (int32_t(value) != 255) {
                AddStripTriangle(Q0, Q2, Q1, surface(int32_t(value)), i);
                AddStripTriangle(Q2, Q3, Q1, surface(int32_t(value)), i);
            }
        }
    }
    // The counters advance even where the pattern drew nothing, so the phase keeps step with the
    // rings.
    ++s.patternRow;
    ++s.tiling;
}

// Joins the last strip to the first ring. Where the texture would not meet, the first ring's
// points are added again with the v coordinate that this end of the strip needs; otherwise its
// vertices are shared.
void StripMeshBuilder::CloseRing() {
    for (Segment& s : segments_) {
        const StripMaterial& m = s.material;
        int repeat = RepeatOf(s);
        int64_t phase = Mod(s.tiling, repeat);
        if (!m.tiling || !setup_.useTrackMaterials ||
            (phase != 0 && phase == Mod(s.profile.phase, repeat))) {
            s.currentFirst = s.firstRingFirst;
            s.currentLast = s.firstRingLast;
            continue;
        }
        // At phase 0 the tile has just been completed, so the full extent applies; at phase 2 with
        // a repeat of 4 it is half the extent.
        float vPart = phase == 0 ? float(m.vExtent) / 64
                                 : float(m.vExtent) / 64 * float(phase) / float(repeat);
        float v = 1 - (vPart + float(m.vOffset) / 64);
        float u0 = float(m.uOffset) / 64, uExtent = float(m.uExtent) / 64;
        int first = s.firstRingFirst, last = s.firstRingLast;
        s.currentFirst = int(vertices_.size());
        for (int k = first; k <= last; ++k) {
            // Taken by value because AddTexturedVertex appends to the same vector, which could
            // move the element while it is being read.
            Vertex at = vertices_[size_t(k)];
            float u = u0;
            if (k == last)
                u = u0 + uExtent;
            else if (k > first && m.subdivisionPositions && k - first - 1 < Subdivisions(m) - 1)
                u = u0 + FixedToFloat(m.subdivisionPositions[k - first - 1]) * uExtent;
            s.currentLast = AddTexturedVertex(at.position, at.normal, u, v, m.orientation);
        }
    }
    ++ringsDone_;
}

// Makes the current ring the previous one for the next strip. On a seam it moves on to copy 1,
// whose texture starts afresh: with 2 subdivisions and copy 0 at 30 to 32, the next strip starts
// from 33 to 35.
void StripMeshBuilder::AdvanceRing() {
    for (Segment& s : segments_) {
        const StripMaterial& m = s.material;
        // AddSegmentStrip has already advanced tiling, so the phase this ring was built with is
        // one less.
        bool seam = m.tiling && setup_.useTrackMaterials && m.mappingType != 1 &&
                    Mod(s.tiling - 1, RepeatOf(s)) == 0;
        int shift = seam ? Subdivisions(m) + 1 : 0;
        s.previousFirst = s.currentFirst + shift;
        s.previousLast = s.currentLast + shift;
    }
}

// Adds a triangle and finds or creates an output vertex for each corner. Triangles without a
// surface, with an index out of range or with two corners nearly in the same place are left out
// without a report.
void StripMeshBuilder::AddStripTriangle(int a, int b, int c, const SurfaceColour* surface,
                                        int segment) {
    int n = int(vertices_.size());
    if (!surface || a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return;
    // The three corners may each need a new output, so room for all three is required beforehand.
    if (int(triangles_.size()) >= kStripMaxTriangles || int(outputs_.size()) + 3 > kStripMaxOutputs)
        return;
    const FixedVector &pa = vertices_[size_t(a)].position, &pb = vertices_[size_t(b)].position,
                      &pc = vertices_[size_t(c)].position;
    if (Tiny(pb, pa) || Tiny(pc, pa) || Tiny(pb, pc)) return;
    FixedVector e{int32_t(int64_t(pb.x) - pa.x), int32_t(int64_t(pb.y) - pa.y),
                  int32_t(int64_t(pb.z) - pa.z)};
    FixedVector f{int32_t(int64_t(pc.x) - pa.x), int32_t(int64_t(pc.y) - pa.y),
                  int32_t(int64_t(pc.z) - pa.z)};
    FixedVector normal;
    FixedCross(e, f, normal);
    Triangle t;
    const int corner[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        t.vertex[k] = corner[k];
        // This is the place within the vertex's own chain, not an index into outputs_.
        t.chainPosition[k] = FindOutputVertex(corner[k], surface, normal, segment);
    }
    t.group = segments_[size_t(segment)].group;
    t.surface = surface;
    triangles_.push_back(t);
}

// One mesh vertex can need several outputs, because colour and segment belong to the output. They
// form a list through outputs_, starting at v.chain, with -1 as its end. A match in segment,
// colour and flags is shared; otherwise a new output is appended, and with two already in the
// chain it gets position 2.
int StripMeshBuilder::FindOutputVertex(int vertex, const SurfaceColour* surface,
                                       const FixedVector& normal, int segment) {
    Vertex& v = vertices_[size_t(vertex)];
    int position = 0, last = -1;
    for (int o = v.chain; o != -1; o = outputs_[size_t(o)].next, ++position) {
        const Output& out = outputs_[size_t(o)];
        if (out.segment == segment && out.surface->red == surface->red &&
            out.surface->green == surface->green && out.surface->blue == surface->blue &&
            out.surface->flags == surface->flags)
            return position;
        last = o;
    }
    Output out;
    out.segment = segment;
    out.surface = surface;
    if (surface->flags & SurfaceNormalUp)
        out.normal = {0, 0, 65536};
    else
        out.normal = IsZero(v.normal) ? normal : v.normal;
    outputs_.push_back(out);
    int index = int(outputs_.size()) - 1;
    if (last == -1)
        v.chain = index;
    else
        outputs_[size_t(last)].next = index;
    return position;
}
