#pragma once
// Mesh parts: the drawables of the track's objects (placed objects, curved
// surfaces, track-side models). A MeshPart is one mesh in world coordinates
// whose vertex colours are lit once, when it is built, and which is drawn
// group by group through the 3D batch; groups may have reflection-mapped
// texture coordinates computed per frame from the view camera. An
// EmptyMeshPart stands in for an object without a model.
//
// The vertex lighting here fills the two colours of a part's vertices from the
// view camera's light state (UpdateCameraLighting, SetupCameraView); the mesh
// builders call it for every vertex they emit.

#include "core/base/fixed_math.h"
#include "render/mesh_object.h"

#include <cstdint>
#include <vector>

struct Material;

struct MeshPartVertex {
    FixedVector position{0, 0, 0}; ///< 16.16 world coordinates
    float normal[3] = {0, 0, 1};
    uint32_t litColour = 0;     ///< ambient and sun light
    uint32_t ambientColour = 0; ///< ambient light only
    float u = 0, v = 0;
};

// Part-wide vertex indices; a triangle of a group uses that group's vertices.
struct MeshPartTriangle {
    int32_t corner[3] = {0, 0, 0};
};

constexpr uint8_t PartGroupReflection = 0x01; ///< texture coordinates mapped from the view

struct MeshPartGroup {
    uint8_t flags = 0; ///< bit 0 reflection; bits 1 and 5-7 are the builders' for the owners
    Material* material = nullptr;
    int32_t vertexCount = 0, triangleCount = 0;
};

// The most vertices a part may have.
constexpr int kMeshPartMaxVertices = 16384;

class TrackDrawable {
public:
    virtual ~TrackDrawable() = default;
    // 2 for a MeshPart, 0 for an EmptyMeshPart.
    virtual int Type() const = 0;
    virtual void Release() = 0;
    virtual void Draw(int unused) = 0;

    int32_t nearDistance = 0; ///< 16.16, for the owner's level choice
    int32_t farDistance = -1; ///< -1: none
};

class MeshPart;
void InitMeshPart(MeshPart& part);

class MeshPart final : public TrackDrawable {
public:
    MeshPart() { InitMeshPart(*this); }
    int Type() const override { return 2; }
    void Release() override;
    // Each group through the 3D batch. A group with a triangle corner outside
    // its own vertices loses that triangle; a part of more than
    // kMeshPartMaxVertices vertices, or a group that does not fit one batch,
    // is not drawn.
    void Draw(int unused) override;

    std::vector<MeshPartVertex> vertices;
    std::vector<MeshPartTriangle> triangles;
    std::vector<MeshPartGroup> groups;
    uint8_t firstAlphaGroup = 255;
    uint8_t hasAlphaTested = 0;
};

class EmptyMeshPart final : public TrackDrawable {
public:
    EmptyMeshPart() { ResetEmptyMeshPart(); }
    int Type() const override { return 0; }
    void Release() override {}
    void Draw(int) override {}
    void ResetEmptyMeshPart() {
        nearDistance = 0;
        farDistance = -1;
    }
};

// Near 0, far -1, no arrays, first alpha group 255.
void InitMeshPart(MeshPart& part);
void ReleaseMeshPart(MeshPart& part);
void DrawMeshPart(MeshPart& part);
void SetTriangleCorners(MeshPartTriangle& triangle, int32_t a, int32_t b, int32_t c);

// Vertex lighting. shift is the brightness shift (0..3) of the vertex's point
// for the parts built from 3D objects, 0 for the others. Channel values are
// light x base >> (7 + shift + the 2x blending flag), at most 255.
void LightVertexFlat(MeshPartVertex& vertex, const SurfaceColour& surface);
void LightVertexAmbient(MeshPartVertex& vertex, const SurfaceColour& surface, int red, int green,
                        int blue, int shift);
void LightVertexColours(MeshPartVertex& vertex, const SurfaceColour& surface, int red, int green,
                        int blue, int sunRed, int sunGreen, int sunBlue, int shift);
// From the ambient light at the world normal and the current camera's sun.
void LightVertex(MeshPartVertex& vertex, const SurfaceColour& surface, const FixedVector& normal,
                 int shift);
