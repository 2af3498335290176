// libFuzzer target for the mesh builders over read data: bit 0 of byte 0 chooses
// a 3D object stream (tagged header, then the record; built into a mesh tree
// and a mesh part and a physics hull, every material given an engine material) or a revolved
// object record (its hull, its mesh object and a placed mesh part with baked
// colours and splits taken from the end of the data; bit 1 the split pattern).
// The rest is the record.

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/render_services.h"
#include "render/revolved_mesh.h"
#include "render/strip_mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

Material engineMaterial;
bool splitCells = false;

// Two track materials: a plain one and a tiling one of three cells.
bool FuzzMaterial(int index, StripMaterial* out) {
    static const SurfaceColour surfaces[2] = {{200, 200, 200, 0}, {10, 20, 30, 5}};
    static const int32_t ends[2] = {20000, 40000};
    static const uint32_t cells[6] = {0, 1, 255, 0x01FF0001u, 0xFFFFFFFFu, 7};
    if (index < 0 || index > 1) return false;
    *out = StripMaterial{};
    out->flags0 = 2;
    out->surface = &surfaces[0];
    out->surfaces = surfaces;
    out->surfaceCount = 2;
    out->uExtent = out->vExtent = 64;
    out->patternRows = index ? 2 : 1;
    out->pattern = cells;
    out->patternCount = index ? 6 : 1;
    out->subdivisions = index ? 3 : 1;
    out->subdivisionPositions = ends;
    out->tiling = uint8_t(index);
    out->repeat = 3;
    out->orientation = uint8_t(index * 5);
    out->material = &engineMaterial;
    return true;
}

void BuildRevolvedMeshes(const RevolvedObject& revolved, const uint8_t* tail, size_t size) {
    ModelLodSlot slot;
    slot.divisionCount = uint16_t(std::clamp(revolved.divisionCount, 0, 65535));
    slot.useTrackMaterials = 1;
    MeshObject node;
    RevolvedObjectBuildMeshObject(&revolved, &node, slot, 98304);
    std::vector<StripSplit> splits;
    for (size_t i = 0; i + 4 <= size && splits.size() < 64; i += 4)
        splits.push_back({uint16_t(tail[i] | tail[i + 1] << 8), uint16_t(tail[i + 2] & 3)});
    BakedLighting lighting;
    lighting.colours = tail;
    lighting.colourCount = int(size / 4);
    lighting.splits = splits.data();
    lighting.splitCount = int(splits.size());
    FixedTransform at;
    FixedMatDiagonal(at.m, 65536);
    at.t = {65536, -65536, 0};
    std::unique_ptr<MeshPart> part;
    RevolvedObjectBuildMesh(&revolved, at, 0, slot, &lighting, &part);
}

void GiveMaterials(Object3D* object) {
    for (Object3DMaterial& m : object->materials) m.material = &engineMaterial;
    for (Object3D& sub : object->subObjects) GiveMaterials(&sub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (
        InitTrigTables(), InitIdentityTransform(), RenderCallbacks.stripMaterial = FuzzMaterial,
        RenderCallbacks.splitPattern = [] { return splitCells ? 1 : 0; }, true);
    (void)ready;
    if (size < 1) return 0;
    TaggedStream s;
    if (data[0] & 1) {
        OpenBlockMemory(s, data + 1, size - 1);
        RevolvedObject revolved;
        if (RevolvedObjectRead(&revolved, s, 1) >= 0) {
            PhysicsHull hull;
            RevolvedObjectBuildPhysics(&revolved, &hull, 1.5f);
            splitCells = (data[0] & 2) != 0;
            size_t used = size - 1 - TaggedRemaining(s);
            BuildRevolvedMeshes(revolved, data + 1 + used, size - 1 - used);
        }
        return 0;
    }
    int version = 0;
    if (!OpenTaggedMemory(s, data + 1, size - 1, version) || version > Object3DVersion) return 0;
    Object3D object;
    InitObject3D(&object);
    if (ReadObject3D(&object, s, version, 1, 1, 1, nullptr) == 1) {
        GiveMaterials(&object);
        MeshObject node;
        ObjectMeshOptions options;
        options.childMode = 1;
        BuildObjectMeshes(&object, &node, options);
        DestroyMeshTree(node);
        FixedTransform at;
        FixedMatrix turn;
        FixedRotZ(turn, 12345);
        MakeTransform(at, turn, {65536, 0, -65536});
        MeshPart part;
        BuildObjectMeshPart(&object, &part, at, turn, 0, 0);
        PhysicsHull hull;
        BuildPhysicsHull(&object, &hull, 1.0f, AllLayers);
    }
    FreeObject3D(&object);
    return 0;
}
