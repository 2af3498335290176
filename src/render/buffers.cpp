/*
 * Creates, locks, binds and frees vertex and index buffers on the device. Each created buffer is a
 * heap record that holds the device handle, the current lock pointer and the data needed to make
 * the buffer again; two registries list these records. Around a loss of device memory, the release
 * functions drop the handles of dynamic buffers and the recreate functions later fill them in, so
 * record pointers held elsewhere stay valid. Buffer contents do not survive that.
 */
#include "render/buffers.h"

#include "render/device.h"

#include <algorithm>
#include <vector>

namespace {

struct VertexTypeInfo {
    uint32_t stride, formatCode;
};

// Types 6 and 11: the stride is what buffers and streams use; the format code
// is what fixed-function drawing uses.
constexpr VertexTypeInfo kVertexTypes[14] = {
    {24, 0x012}, {28, 0x052}, {32, 0x0D2}, {32, 0x112}, {36, 0x152}, {40, 0x1D2}, {32, 0x212},
    {44, 0x252}, {48, 0x2D2}, {24, 0x142}, {28, 0x1C2}, {48, 0x1D2}, {28, 0x144}, {32, 0x1C4},
};

std::vector<VertexBuffer*> vertexBuffers;
std::vector<IndexBuffer*> indexBuffers;

// The release and recreate functions select buffers by the same usage bit, so they cover just the
// buffers placed in the default pool here.
uint32_t PoolFor(uint32_t usage) {
    return (usage & platform::gpu_flag::kUsageDynamic) ? platform::gpu_flag::kPoolDefault
                                                       : platform::gpu_flag::kPoolManaged;
}

// Returns false for a record that was not registered. Erasing shifts the vector, so it must not be
// called while iterating over the registry.
template <typename T> bool Unregister(std::vector<T*>& registry, T* record) {
    auto it = std::find(registry.begin(), registry.end(), record);
    if (it == registry.end()) return false;
    registry.erase(it);
    return true;
}

} // namespace

// Types 0 to 13 exist; others give 0 instead of reading past the table.
uint32_t VertexStride(uint32_t type) {
    return type < 14 ? kVertexTypes[type].stride : 0;
}
uint32_t VertexShaderOfType(uint32_t type) {
    return type < 14 ? kVertexTypes[type].formatCode : 0;
}
uint32_t IndexSize(bool is32Bit) {
    return is32Bit ? 4 : 2;
}
uint32_t IndexFormat(bool is32Bit) {
    return is32Bit ? platform::gpu_format::kIndex32 : platform::gpu_format::kIndex16;
}

int VertexBufferCreate(uint32_t type, uint32_t usage, uint32_t formatCode, uint32_t count,
                       VertexBuffer*& out) {
    // The old pointer is overwritten, not freed, so the caller deletes an earlier buffer first. On
    // failure out stays null and nothing is registered.
    out = nullptr;
    uint32_t stride = VertexStride(type);
    // The size is in bytes: 16384 vertices of type 12 take 16384 * 28 = 458752.
    platform::GpuHandle device =
        Gpu().CreateVertexBuffer(count * stride, usage, formatCode, PoolFor(usage));
    if (!device) return -1;
    out = new VertexBuffer{nullptr, device, usage, formatCode, count, 0, type, stride};
    vertexBuffers.push_back(out);
    return 0;
}

int VertexBufferLock(VertexBuffer* vb, uint32_t flags, void*& out, uint32_t first, uint32_t count) {
    // A buffer that is already locked returns its existing pointer and ignores the new range and
    // flags. Locks are not counted, so a single unlock ends them all.
    if (vb->lock) {
        out = vb->lock;
        return 0;
    }
    // Offset and length are converted to bytes: 2048 vertices of stride 24 lock 49152.
    void* p = Gpu().LockBuffer(vb->device, vb->stride * (first + vb->baseVertex),
                               vb->stride * count, flags);
    if (!p) return -1;
    out = vb->lock = p;
    return 0;
}

void VertexBufferUnlock(VertexBuffer* vb) {
    if (vb->lock && vb->device) Gpu().UnlockBuffer(vb->device);
    vb->lock = nullptr;
}

// Gives up the device buffer but not the record. Zeroing the handle and leaving the registry make
// a second call harmless.
void VertexBufferDestroy(VertexBuffer* vb) {
    VertexBufferUnlock(vb);
    if (vb->device) Gpu().ReleaseBuffer(vb->device);
    vb->device = 0;
    if (std::find(vertexBuffers.begin(), vertexBuffers.end(), vb) != vertexBuffers.end()) {
        // This clears the stream source whichever buffer was bound, so the next draw must bind its
        // buffer again.
        BindVertexBuffer(nullptr);
        Unregister(vertexBuffers, vb);
    }
}

// Pass free as false when the record's memory belongs to the caller; it must be true only for
// records allocated with new.
void VertexBufferDelete(VertexBuffer* vb, bool free) {
    if (!vb) return;
    VertexBufferDestroy(vb);
    if (free) delete vb;
}

void BindVertexBuffer(VertexBuffer* vb) {
    if (vb) {
        Gpu().SetStreamSource(vb->device, vb->stride);
    } else {
        Gpu().SetStreamSource(0, 0);
    }
}

int IndexBufferCreate(bool is32Bit, uint32_t usage, uint32_t count, IndexBuffer*& out) {
    out = nullptr;
    uint32_t size = IndexSize(is32Bit);
    platform::GpuHandle device =
        Gpu().CreateIndexBuffer(count * size, usage, IndexFormat(is32Bit), PoolFor(usage));
    if (!device) return -1;
    out = new IndexBuffer{nullptr, device, usage, count, is32Bit, size};
    indexBuffers.push_back(out);
    return 0;
}

// Follows the vertex rule that an existing lock wins over the requested range; first and count are
// in indices, not bytes.
int IndexBufferLock(IndexBuffer* ib, uint32_t flags, void*& out, uint32_t first, uint32_t count) {
    if (ib->lock) {
        out = ib->lock;
        return 0;
    }
    void* p = Gpu().LockBuffer(ib->device, ib->indexSize * first, ib->indexSize * count, flags);
    if (!p) return -1;
    out = ib->lock = p;
    return 0;
}

void IndexBufferUnlock(IndexBuffer* ib) {
    if (ib->lock && ib->device) Gpu().UnlockBuffer(ib->device);
    ib->lock = nullptr;
}

void IndexBufferDestroy(IndexBuffer* ib) {
    IndexBufferUnlock(ib);
    if (ib->device) Gpu().ReleaseBuffer(ib->device);
    ib->device = 0;
    if (std::find(indexBuffers.begin(), indexBuffers.end(), ib) != indexBuffers.end()) {
        BindIndexBuffer(nullptr, 0);
        Unregister(indexBuffers, ib);
    }
}

void IndexBufferDelete(IndexBuffer* ib, bool free) {
    if (!ib) return;
    IndexBufferDestroy(ib);
    if (free) delete ib;
}

// Sets the two fields that unlock and destroy test, so that a record not made by IndexBufferCreate
// can be passed to them. A buffer the record already holds would not be released.
void IndexBufferInit(IndexBuffer* ib) {
    ib->lock = nullptr;
    ib->device = 0;
}

// Without a buffer, baseVertex is ignored and 0 is set.
void BindIndexBuffer(IndexBuffer* ib, uint32_t baseVertex) {
    if (ib) {
        Gpu().SetIndices(ib->device, baseVertex);
    } else {
        Gpu().SetIndices(0, 0);
    }
}

void ReleaseDynamicVertexBuffers() {
    BindVertexBuffer(nullptr);
    for (VertexBuffer* vb : vertexBuffers) {
        if (!(vb->usage & platform::gpu_flag::kUsageDynamic) || !vb->device) continue;
        // Unlocking comes before the release, while the handle is still valid, and also clears the
        // stored lock pointer.
        VertexBufferUnlock(vb);
        Gpu().ReleaseBuffer(vb->device);
        vb->device = 0;
    }
}

// Call it after ReleaseDynamicVertexBuffers, since a handle still present is overwritten without
// being released. It stops at the first failure, leaving the later buffers without a handle.
int RecreateDynamicVertexBuffers() {
    for (VertexBuffer* vb : vertexBuffers) {
        if (!(vb->usage & platform::gpu_flag::kUsageDynamic)) continue;
        vb->device = Gpu().CreateVertexBuffer(vb->stride * vb->capacity, vb->usage, vb->formatCode,
                                              platform::gpu_flag::kPoolDefault);
        if (!vb->device) return -1;
    }
    return 0;
}

void ReleaseDynamicIndexBuffers() {
    BindIndexBuffer(nullptr, 0);
    for (IndexBuffer* ib : indexBuffers) {
        if (!(ib->usage & platform::gpu_flag::kUsageDynamic) || !ib->device) continue;
        IndexBufferUnlock(ib);
        Gpu().ReleaseBuffer(ib->device);
        ib->device = 0;
    }
}

int RecreateDynamicIndexBuffers() {
    for (IndexBuffer* ib : indexBuffers) {
        if (!(ib->usage & platform::gpu_flag::kUsageDynamic)) continue;
        // The record's own size, usage and index width rebuild an equal buffer; its indices have
        // to be written again.
        ib->device =
            Gpu().CreateIndexBuffer(ib->indexSize * ib->capacity, ib->usage,
                                    IndexFormat(ib->is32Bit), platform::gpu_flag::kPoolDefault);
        if (!ib->device) return -1;
    }
    return 0;
}

// Each delete removes its record from the registry, which is what ends the loop. Pointers kept
// elsewhere dangle afterwards, so owners such as the batch streams must free theirs first.
void FreeAllVertexBuffers() {
    BindVertexBuffer(nullptr);
    while (!vertexBuffers.empty()) VertexBufferDelete(vertexBuffers.front(), true);
}

void FreeAllIndexBuffers() {
    BindIndexBuffer(nullptr, 0);
    while (!indexBuffers.empty()) IndexBufferDelete(indexBuffers.front(), true);
}

// Counts registered records, including dynamic ones whose device buffer is currently released.
int VertexBufferCount() {
    return int(vertexBuffers.size());
}
int IndexBufferCount() {
    return int(indexBuffers.size());
}

// Draws from the buffers bound last. primitiveCount is in primitives, not indices: a quad drawn as
// a triangle list passes 2 and uses 6 indices.
void DrawIndexed(platform::PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                 uint32_t startIndex, uint32_t primitiveCount) {
    Gpu().DrawIndexed(type, minIndex, vertexCount, startIndex, primitiveCount);
}
