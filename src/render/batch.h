#pragma once
// Immediate-mode batches: four streams that take vertices one by one and draw
// them in one indexed call per flush with one material.
//
// A caller begins a batch with a material (none: the default material), pushes
// vertices (each push returns the vertex's index) and triangles or quads of
// those indices, and flushes; DevEndScene flushes what is left. A batch holds
// at most 16384 vertices and 16384 indices between flushes, and a batch begun
// with expected counts at most those counts rounded up to the lock size.
// Callers flush before that (Batch2DTriangleCount); a full batch refuses what
// does not fit: a vertex pushed into it is dropped and its index is the
// vertex count (an index no triangle may use), and a triangle that uses an
// index at or above the vertex count, or does not fit, is dropped. Pushes
// into a stream that was not begun are dropped the same way.
//
// The screen-space stream takes x, y in -1..1 interface units (y = -1 the top
// edge, mapped through Set2DView) or in pixels; the 3D streams take positions
// in the current world, view and projection transforms. Colours are ARGB.

#include <cstdint>

struct Material;
struct VertexBuffer;
struct IndexBuffer;

constexpr uint32_t kBatchCapacity = 16384;

// A vertex of the screen-space stream as the device receives it: x, y in
// pixels, colour ARGB.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

struct BatchStream {
    uint32_t vertexType = 0;
    uint32_t formatCode = 0;
    uint8_t* vertexWrite = nullptr; ///< null until a begin and after every flush
    uint16_t* indexWrite = nullptr;
    uint8_t* stagingVertices = nullptr; ///< kBatchCapacity vertices
    uint16_t* stagingIndices = nullptr; ///< kBatchCapacity indices
    bool indexed = false;
    uint32_t uploadedVertices = 0; ///< rounded counts locked into the device buffers
    uint32_t uploadedIndices = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t vertexCapacity = 0; ///< room at the write pointers; 0 while idle
    uint32_t indexCapacity = 0;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    Material* material = nullptr;
};

// Device lifetime: the streams are created with the device and freed with it.
extern BatchStream Batch2D, Batch3D, BatchC, BatchD;

struct View2D {
    float offsetX = 1, scaleX = 400, offsetY = 1,
          scaleY = 300; ///< Set2DView (0, 0, 1, 1) at 800 x 600
};
// Frame lifetime: set by whoever draws in 2D.
extern View2D Current2DView;

void Batch2DBegin(Material* material);
uint32_t Batch2DVertex(float x, float y, float u, float v, uint32_t colour);
uint32_t Batch2DVertexPx(float x, float y, float u, float v, uint32_t colour);
void Batch2DTriangle(uint32_t a, uint32_t b, uint32_t c);
// Indices a, b, c, c, d, a.
void Batch2DQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t Batch2DTriangleCount();
void Batch2DFlush();

void Batch3DBegin(Material* material, uint32_t expectedVertices, uint32_t expectedTriangles);
uint32_t Batch3DVertex(float x, float y, float z, float u, float v, uint32_t colour);
void Batch3DTriangle(uint32_t a, uint32_t b, uint32_t c);
void Batch3DQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void Batch3DFlush();

void BatchCBegin(Material* material, uint32_t expectedVertices, uint32_t expectedTriangles);
uint32_t BatchCVertex(float x, float y, float z, float u, float v, uint32_t colour);
void BatchCTriangle(uint32_t a, uint32_t b, uint32_t c);
void BatchCQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Flushes the second stream when begun, then the third (blended) one with alpha
// blending on.
void BatchCFlush();

void BatchDBegin(Material* material, uint32_t expectedVertices, uint32_t expectedTriangles);
uint32_t BatchDVertex(float x, float y, float z, float u, float v, uint32_t colour);
void BatchDQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// End of scene: every stream that holds triangles, then forgets the material.
void FlushAllBatches();
// Pixel x = (x * scaleX + offsetX + 1) * (render width / 2).
void Set2DView(float offsetX, float offsetY, float scaleX, float scaleY);
void ApplyBatchMaterial(Material* material, uint32_t formatCode);

void CreateBatchStreams();
void FreeBatchStreams();
