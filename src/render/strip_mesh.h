#pragma once
// The strip mesh builder: meshes of track objects whose shape is a profile
// swept through space. The caller gives a profile (segments joining two of its
// points, each with a track material) and then the profile's points placed in
// space ring after ring: a revolved object turns the profile about the
// vertical axis, a curved surface moves it along its curves. Between two rings
// the builder lays a strip of quads split into triangles by the material's
// pattern, with texture coordinates from the material's texture rectangle,
// tiling along the sweep and optional subdivision of each segment. Vertices of
// one position, segment and surface record are shared. The result goes into a
// MeshObject node or into a new MeshPart with baked vertex lighting, where
// chosen triangles can be split at their edge midpoints.
//
// Call order: BeginStripMesh; AddRing once per further ring (the last one
// with no points closes a revolution onto the first ring); then
// FillMeshObject or FinishMeshPart. There is one builder (TheStripBuilder);
// a build runs without interruption on the main thread and the next
// BeginStripMesh starts afresh.
//
// The track materials come from the track world through
// RenderCallbacks.stripMaterial; an index it does not know reads as a
// material that makes no triangles.

#include "core/base/fixed_math.h"
#include "render/mesh_object.h"
#include "render/model/revolved.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Material;
class MeshPart;

// What the builder reads of one track material. The pointers stay valid for
// the build (they point into the loaded track world).
struct StripMaterial {
    uint8_t flags0 = 0;      ///< bit 1: quad strip without track materials; bit 3: group flag B
    uint8_t mappingType = 0; ///< 1: projected from above
    uint8_t flags3 = 0;      ///< bit 2: group flag A
    uint8_t tiling = 0;      ///< non-zero: the texture repeats along the sweep with a seam
    const SurfaceColour* surface = nullptr;                     ///< the inline surface record
    uint8_t uExtent = 0, vExtent = 0, uOffset = 0, vOffset = 0; ///< 64ths of the texture
    uint8_t patternRows = 0;
    uint8_t repeat = 0;                      ///< rings per texture repeat
    uint8_t subdivisions = 1;                ///< cells across the segment, at least 1
    uint8_t orientation = 0;                 ///< 0..7
    const SurfaceColour* surfaces = nullptr; ///< surface records by number
    int surfaceCount = 0;
    int32_t originX = 0, originY = 0;              ///< projection origin, 16.16
    float projectionAngle = 0;                     ///< radians
    float uScale = 1, vScale = 1;                  ///< metres per texture
    const int32_t* subdivisionPositions = nullptr; ///< subdivisions - 1 fractions, 16.16
    const uint32_t* pattern = nullptr;             ///< pattern rows x subdivisions cells
    int patternCount = 0;
    const char* textureName = "";
    Material* material = nullptr;
};

// The builder's arguments of BeginStripMesh.
struct StripMeshSetup {
    int mode = 0; ///< 0: a mesh to be finished; stretch and the default material apply only then
    const uint8_t* colours = nullptr; ///< baked colours (r, g, b, flags) per output vertex
    int colourCount = 0;              ///< entries in colours
    int segmentCount = 0;             ///< at most kStripMaxSegments
    const ProfileSegment* segments = nullptr;
    int pointCount = 0;
    const FixedVector* firstRing = nullptr;
    const FixedVector* firstNormals = nullptr; ///< two per segment, or none
    int ringCount = 0;                         ///< rings after the first
    bool useTrackMaterials = false;
    float repeatScale = 1;       ///< multiplies each material's repeat count
    bool materialByName = false; ///< the engine material by the texture name
};

constexpr int kStripMaxSegments = 64;
constexpr int kStripMaxVertices = 4096;
constexpr int kStripMaxTriangles = 4096;
constexpr int kStripMaxOutputs = 8192;
constexpr int kStripMaxMidpoints = 4096;

// A triangle of a finished MeshPart to split: corner code 1 splits edges a-b
// and c-a (keeping corner a), 2 edges b-c and a-b (b), 3 edges c-a and b-c (c).
struct StripSplit {
    uint16_t triangle = 0;
    uint16_t code = 0;
};

class StripMeshBuilder {
public:
    virtual ~StripMeshBuilder() = default;

    // Starts a build with the first ring; false (nothing built) when there
    // are no segments or too many, or a segment names a point beyond the
    // point count.
    bool BeginStripMesh(const StripMeshSetup& setup);
    // With points: the next ring and the strips that join it to the previous
    // one. Without: closes the sweep onto the first ring.
    virtual void AddRing(const FixedVector* points, const FixedVector* normals);
    // Writes the result into the node (unchanged without output vertices).
    void FillMeshObject(MeshObject& node);
    // Builds a MeshPart into the slot (empty without output vertices).
    virtual void FinishMeshPart(std::unique_ptr<MeshPart>& slot, const StripSplit* splits,
                                int splitCount, int extraVertices);

    // Per-segment reference lengths (metres) of the stretch modes, set before
    // BeginStripMesh by callers that use them.
    float referenceLength[kStripMaxSegments] = {};

    // True once a ring was dropped for lack of room; later rings are dropped too.
    bool RingsDropped() const { return dropped_; }

protected:
    virtual void BeginStripGroups();
    virtual void AddRingVertices(const FixedVector* points, const FixedVector* normals);
    virtual void CloseRing();
    virtual void AdvanceRing();
    virtual void AddStripTriangle(int a, int b, int c, const SurfaceColour* surface, int segment);

private:
    struct Vertex {
        FixedVector position{0, 0, 0};
        FixedVector normal{0, 0, 0}; ///< zero: not given
        int firstOutput = 0;
        int chain = -1; ///< first output entry, -1 none
        float u = 0, v = 0;
    };
    struct Triangle {
        int vertex[3] = {0, 0, 0};
        int chainPosition[3] = {0, 0, 0};
        int group = 0;
        const SurfaceColour* surface = nullptr;
    };
    struct Output {
        int segment = 0;
        const SurfaceColour* surface = nullptr;
        FixedVector normal{0, 0, 0};
        int next = -1;
    };
    struct Segment {
        StripMaterial material;
        ProfileSegment profile;
        int group = 0;
        int64_t patternRow = 0, tiling = 0;
        int previousFirst = 0, previousLast = 0, currentFirst = 0, currentLast = 0;
        int firstRingFirst = 0, firstRingLast = 0;
        FixedMatrix projection{};
    };
    struct Group {
        uint8_t flagA = 0, flagB = 0;
        Material* material = nullptr;
    };
    struct Flattened; // the output vertices in order, for both results

    int AddTexturedVertex(const FixedVector& point, const FixedVector& normal, float u, float v,
                          int orientation);
    int AddProjectedVertex(const FixedVector& point, const FixedVector& normal, const Segment& s);
    int FindOutputVertex(int vertex, const SurfaceColour* surface, const FixedVector& normal,
                         int segment);
    int RepeatOf(const Segment& s) const;
    int RingVertexNeed(bool closing) const;
    int RingTriangleNeed() const;
    void AddSegmentStrip(int i);
    void Flatten(Flattened& out) const;

    StripMeshSetup setup_;
    std::vector<Segment> segments_;
    std::vector<Vertex> vertices_;
    std::vector<Triangle> triangles_;
    std::vector<Output> outputs_;
    std::vector<Group> groups_;
    int ringsDone_ = 0;
    int verticesPerRing_ = 0, trianglesPerRing_ = 0;
    bool splitPattern_ = false;
    bool dropped_ = false;
};

// The one builder of the program (program lifetime; each BeginStripMesh
// starts a build afresh).
extern StripMeshBuilder TheStripBuilder;

// The texture orientation table: (u, v) -> (a u + b v + e, c u + d v + f).
void OrientTexture(int orientation, float u, float v, float& outU, float& outV);
