#pragma once
// Revolved objects: track shapes made by turning a profile about the vertical
// axis (posts, cones, tyre stacks, towers), kept in the track's object library
// and placed many times. The pairs of the list are the profile points
// (radius, height in metres).
//
// Stored form (tagged stream): name (16 bytes), division count (s32), an
// ignored s32, the pair list, segment count (s32), then each segment: material
// index (s16), physics flag (u8), stretch mode (u8), phase (s16), start (u8),
// end (u8); when start equals end two s32 follow and replace them (low bytes).

#include "core/base/pair_list.h"
#include "render/strip_mesh.h"

#include <cstdint>
#include <vector>

struct TaggedStream;
struct PhysicsHull;
class MeshObject;
class MeshPart;

// Reads one segment record; shared with the track's curved surfaces.
ProfileSegment ReadProfileSegment(TaggedStream& s);

// More segments than a profile may have are refused by the reader.
constexpr int32_t kMaxProfileSegments = 64;

class RevolvedObject final : public PairList {
public:
    RevolvedObject() { ResetRevolvedObject(); }
    ~RevolvedObject() override { DestroyRevolvedObject(); }

    // No points or segments, five divisions, the name all zero.
    void ResetRevolvedObject();
    void DestroyRevolvedObject();

    int32_t segmentCount = 0;
    std::vector<ProfileSegment> segments;
    char name[16] = {};
    int32_t divisionCount = 5; ///< sides of the render mesh
};

// Reads the stored form; returns the segment count, or -1 when the stream ran
// out or a count or point index does not fit (the object is then reset).
int RevolvedObjectRead(RevolvedObject* object, TaggedStream& s, int version);

// Writes the stored form (the ignored s32 as 0; start and end as stored when
// they differ, else with the two s32 that replace them).
void WriteRevolvedObject(const RevolvedObject* object, TaggedStream& s);

// The six-sided collision hull of the physics segments, scaled by scale.
// Returns ": OK" or the reason there is none; then the hull is left as it was.
const char* RevolvedObjectBuildPhysics(const RevolvedObject* object, PhysicsHull* hull,
                                       float scale);

// A placed object's level-of-detail slot (the caller's).
struct ModelLodSlot {
    int32_t level = -1;
    int32_t reserved = 0;
    int32_t farDistance = 0;        ///< 16.16
    uint16_t divisionCount = 0;     ///< sides of the mesh
    uint16_t useTrackMaterials = 0; ///< non-zero: the segments' track materials
};

// A placed object's baked lighting: colours (r, g, b, flags) per output
// vertex, and the triangles to split.
struct BakedLighting {
    const uint8_t* colours = nullptr;
    int colourCount = 0;
    const StripSplit* splits = nullptr;
    int splitCount = 0;
    int extraVertices = 0;
};

// Two equal normals per segment for the ring at the angle of (sine, cosine),
// turned by the rotation.
void RevolvedSegmentNormals(const RevolvedObject* object, FixedVector* normals,
                            const FixedMatrix& rotation, float sine, float cosine);
// The MeshPart of a placed object: the profile turned through the slot's
// divisions and placed by the transform. Mode 0 finishes the part into the
// result slot; other modes leave the build with the strip builder.
void RevolvedObjectBuildMesh(const RevolvedObject* object, const FixedTransform& transform,
                             int mode, const ModelLodSlot& slot, const BakedLighting* lighting,
                             std::unique_ptr<MeshPart>* result);
// The library's MeshObject, scaled by scale (16.16), its materials taken by
// texture name. Returns the node's radius.
int32_t RevolvedObjectBuildMeshObject(const RevolvedObject* object, MeshObject* node,
                                      const ModelLodSlot& slot, int32_t scale);
