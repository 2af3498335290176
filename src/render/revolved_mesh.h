#pragma once
// The render meshes of revolved objects (render/model/revolved.h): a placed
// object's MeshPart with baked lighting, and the library entry's MeshObject.
// Both are built through the strip mesh builder.

#include "render/model/revolved.h"
#include "render/strip_mesh.h"

#include <cstdint>
#include <memory>

class MeshObject;
class MeshPart;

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
