#pragma once
// Scene meshes: static geometry of many objects, split by material into
// groups whose vertices and indices live in static device buffers. Each frame
// the owner marks the objects to draw; consecutive marked objects of a group
// go out as one indexed draw.
//
// Build order: MeshCreate, MeshInitGroups, MeshSetGroupMaterial for each
// group, then per object MeshBeginObject, Group... calls, MeshEndObject, and
// last MeshFinish.

#include <cstdint>
#include <string>
#include <vector>

struct Material;
struct Texture;
class Camera;
struct VertexBuffer;
struct IndexBuffer;

// What GroupAddVertex takes; only the parts of the group's vertex type are
// written, in the order position, normal, diffuse, specular, texture set.
struct SceneVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    uint32_t diffuse = 0, specular = 0; ///< ARGB
};

struct MeshRange {
    uint32_t firstIndex = 0, firstVertex = 0, endIndex = 0, endVertex = 0;
};

// Triangles in one run of a group's object: the box of each run lets a pass
// limited to a rectangle of the screen draw only the runs that reach it.
constexpr uint32_t kMeshRunTriangles = 32;

struct MeshGroup {
    uint8_t lightsUsed = 0; ///< lights the last stage set-up put on stages: 0, 1 or 2
    Material* material = nullptr;
    uint32_t vertexType = 14; ///< 14 until a material is set
    uint32_t vertexCount = 0, indexCount = 0;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    std::vector<MeshRange> ranges;   ///< one per object
    std::vector<uint32_t> emptyBits; ///< set for an object without indices
    // The boxes of each object's runs of kMeshRunTriangles triangles in
    // index order (low x, y, z, then high x, y, z of their vertices); the
    // runs of object i are runStart[i] to runStart[i + 1].
    std::vector<float> runBoxes;
    std::vector<uint32_t> runStart;
    // Per object, during a light draw: the lights still to be drawn, and 1 when
    // the ambient light is added in a pass of its own.
    std::vector<uint32_t> lightsToDraw, ambientPass;
    // Lists that exist only while the mesh is built.
    std::vector<SceneVertex> finalVertices, stagingVertices;
    std::vector<uint16_t> finalIndices, stagingIndices;
};

struct Mesh {
    std::string name; ///< up to 63 characters
    float matrix[16] = {};
    bool finished = false;
    std::vector<MeshGroup> groups;
    uint32_t objectCount = 0;
    std::vector<uint32_t> visibleBits, litBits; ///< bit i of word j: object 32 j + i
    std::vector<uint32_t> lightMasks;
    uint32_t frameLightUnion = 0;
    uint32_t visibleLow = 0, visibleHigh = 0; ///< empty: low = object count, high = 0
    uint32_t litLow = 0, litHigh = 0;
    std::vector<float> boundingPoints; ///< 8 box corners, then the first group's positions
    // Per object, the box of its vertices in all groups: low x, y, z, then
    // high x, y, z (low above high for an object without vertices).
    std::vector<float> objectBoxes;
    uint32_t boundingPositionCount = 0;
};

// Vertex type of a material: 1 with generated coordinates and no additive
// pass, else 10 when pre-lit, else 4.
uint32_t VertexTypeForMaterial(const Material& material);

Mesh* MeshCreate(const char* name);
void MeshInitGroups(Mesh* mesh, int groupCount, int expectedObjects);
// Vertex type 14 means the material's own.
void MeshSetGroupMaterial(Mesh* mesh, int group, Material* material, uint32_t vertexType);
int MeshBeginObject(Mesh* mesh);
void GroupReserve(MeshGroup* group, int triangles, int vertices);
int GroupAddVertex(MeshGroup* group, const SceneVertex& vertex);
void GroupAddTriangle(MeshGroup* group, int a, int b, int c);
void GroupCounts(const MeshGroup* group, int& triangles, int& vertices);
MeshGroup* MeshFindGroup(Mesh* mesh, const Material* material);
void MeshEndObject(Mesh* mesh);
void MeshFinish(Mesh* mesh, bool withBoundingPoints);

// Marks an object for this frame: a non-zero mask of lights (shadow slots)
// makes it lit, 0 visible. Objects outside the mesh are ignored.
void MeshSetObjectLights(Mesh* mesh, int object, uint32_t mask);
// Draws the visible objects with the current world matrix and clears their
// marks.
void MeshDrawVisible(Mesh* mesh);
// As MeshDrawVisible, then the additive second pass of the groups whose
// material has one; `blendingOn` says the caller has alpha blending on.
void MeshDrawVisibleAlpha(Mesh* mesh, bool blendingOn);
// Draws the lit objects with their lights (shadow slots): lights below
// `mainLights` take away sun light, the others darken the finished colour in
// late passes. Clears the lit marks; the visible marks stay.
void MeshDrawLightPasses(Mesh* mesh, int mainLights);

// Draws one object of the mesh as a shadow caster with the current (caster)
// vertex shader and no material set-up: constants 80-83 get the mesh matrix
// times the caster projection.
void MeshDrawShadowCaster(Mesh* mesh, uint32_t object, const float casterProjection[16]);

// The standard stage set-up between scene draws: stages 0 and 1 wrap, stage 1
// off and unbound, stage 0 texture x diffuse, alpha test and specular off.
void ResetLightStages();

// The byte tables of the run search; made once at engine start.
void BuildBitRunTables();

// The camera whose constants the scene draws with. UseDefaultCamera makes none
// current and applies the default camera; UseCamera makes the camera current
// and applies it. The stage set-up reads the current camera's lightmap.
void UseDefaultCamera();
void UseCamera(Camera* camera);
// Frame lifetime: the camera of the last UseCamera, none after UseDefaultCamera.
extern Camera* CurrentSceneCamera;

// Releases the mesh and its buffers, unregisters it and clears the reference.
void MeshDestroy(Mesh*& mesh);
// Destroys every registered mesh in name order (when the engine frees its
// resources).
void MeshDestroyAll();
Mesh* MeshFind(const char* name);
