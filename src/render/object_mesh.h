#pragma once
// Render meshes from 3D objects. The builders turn one level of detail of an
// Object3D into a MeshObject tree (cars, wheels, the helmet, driver bodies,
// placed library objects) or a track object's MeshPart. They share one set of
// build buffers: main thread only, one build at a time. The physics hulls are
// the model's own (render/model/object_hull.h).

#include "core/base/fixed_math.h"
#include "render/model/object_hull.h"

#include <cstdint>
#include <vector>

struct Object3D;
class MeshObject;
class MeshPart;

// Looks up the engine material of every material a drawable triangle (level
// below NoLevel, layer in the mask) of set 0 uses; the others get none. Mode 0
// with partMesh, else 2 with secondMode, else 1. Without graphics every
// material gets none.
void LoadObjectTextures(Object3D* object, bool partMesh, bool secondMode, int plateIndex,
                        uint32_t layerMask);

// The skeleton a mesh is built against (a driver body's blocks at rest): the
// vertices of a point follow the transform of the point's bone and are kept
// in that bone's frame. The mirrored half of a bone with a mirrored twin
// follows the next transform.
struct BoneSet {
    const uint8_t* transformIndex = nullptr; ///< per bone
    const uint8_t* mirroredTwin = nullptr;   ///< per bone; non-zero: the twin follows
    int boneCount = 0;
    const FixedTransform* transforms = nullptr;
    int transformCount = 0;
};

// The placement of one built node, written in build order when asked for.
struct ObjectPlacementRecord {
    int32_t x = 0, y = 0, z = 0; ///< the object's offset, 16.16
    int32_t pitch = 0, roll = 0, heading = 0;
};

struct ObjectMeshOptions {
    int level = 0;
    int childMode = 0; ///< 0: the node alone; else one child per sub-object (and its mirror)
    int partSet = 0;
    int32_t xScale = 65536, yzScale = 65536; ///< 16.16
    uint32_t layerMask = AllLayers;
    const BoneSet* bones = nullptr;                           ///< none: positions scaled instead
    std::vector<ObjectPlacementRecord>* placements = nullptr; ///< one appended per node built
};

// Builds one node (and its children with a child mode) and ends with the
// node's UpdateRadius. The object keeps a link to the node.
void BuildObjectMeshes(Object3D* object, MeshObject* node, const ObjectMeshOptions& options);

// Builds one MeshPart of a track object from the object's level and all its
// sub-objects (mirrored ones twice), placed by the transform; rotation turns
// the normals (the transform's rotation without its scale). Scales 1, all
// layers. Textures of a flat object get the finest detail class.
void BuildObjectMeshPart(Object3D* object, MeshPart* part, const FixedTransform& transform,
                         const FixedMatrix& rotation, int level, int partSet);
// Builds the sub-object under its own rotation and offset and joins its groups
// to the parent's: at the end of the parent group of the same engine
// material, or appended.
void MergeSubObjectMeshPart(Object3D* sub, MeshPart* parent, const FixedTransform& transform,
                            const FixedMatrix& rotation, int level, int partSet);
