#pragma once
// Vertex and index buffers: engine records that remember how their device
// buffers were made, so that a device reset can drop and re-create the dynamic
// ones (usage bit 0x200) while managed ones survive. All live records are kept
// in two registries in creation order.
//
// Vertex types 0..13 give a stride and the fixed-function format code that is
// also the vertex-shader handle for fixed-function drawing.

#include "platform/render_device.h"

#include <cstdint>

struct VertexBuffer {
    void* lock = nullptr; ///< the locked memory while locked
    platform::GpuHandle device = 0;
    uint32_t usage = 0;
    uint32_t formatCode = 0; ///< 0 for buffers drawn only through vertex shaders
    uint32_t capacity = 0;   ///< vertices
    uint32_t baseVertex = 0; ///< added to the first vertex of every lock
    uint32_t type = 0;
    uint32_t stride = 0; ///< bytes
};

struct IndexBuffer {
    void* lock = nullptr;
    platform::GpuHandle device = 0;
    uint32_t usage = 0;
    uint32_t capacity = 0; ///< indices
    bool is32Bit = false;
    uint32_t indexSize = 2; ///< bytes
};

constexpr uint32_t kUsageBatch = 0x218; ///< write-only, software processing, dynamic
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kLockNoSysLock = 0x800;

uint32_t VertexStride(uint32_t type);
uint32_t VertexShaderOfType(uint32_t type);
uint32_t IndexSize(bool is32Bit);
uint32_t IndexFormat(bool is32Bit);

// Returns 0, or -1 when the device refuses (nothing is registered, out is null).
int VertexBufferCreate(uint32_t type, uint32_t usage, uint32_t formatCode, uint32_t count,
                       VertexBuffer*& out);
// A locked buffer returns its stored pointer without a device call.
int VertexBufferLock(VertexBuffer* vb, uint32_t lockFlags, void*& out, uint32_t firstVertex,
                     uint32_t vertexCount);
void VertexBufferUnlock(VertexBuffer* vb);
// Unlocks, releases the device buffer and unregisters the record.
void VertexBufferDestroy(VertexBuffer* vb);
void VertexBufferDelete(VertexBuffer* vb, bool free);
void BindVertexBuffer(VertexBuffer* vb);

int IndexBufferCreate(bool is32Bit, uint32_t usage, uint32_t count, IndexBuffer*& out);
int IndexBufferLock(IndexBuffer* ib, uint32_t lockFlags, void*& out, uint32_t firstIndex,
                    uint32_t indexCount);
void IndexBufferUnlock(IndexBuffer* ib);
void IndexBufferDestroy(IndexBuffer* ib);
void IndexBufferDelete(IndexBuffer* ib, bool free);
void IndexBufferInit(IndexBuffer* ib);
void BindIndexBuffer(IndexBuffer* ib, uint32_t baseVertex);

void ReleaseDynamicVertexBuffers();
int RecreateDynamicVertexBuffers();
void ReleaseDynamicIndexBuffers();
int RecreateDynamicIndexBuffers();
void FreeAllVertexBuffers();
void FreeAllIndexBuffers();
int VertexBufferCount();
int IndexBufferCount();

void DrawIndexed(platform::PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                 uint32_t startIndex, uint32_t primitiveCount);
