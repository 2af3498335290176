/*
 * Collects vertices and triangles in four streams and turns each stream into an indexed draw. A
 * begin points the stream's write pointers at static staging arrays or straight into locked device
 * buffers; the push helpers write through them and count; FlushStream copies what was staged,
 * unlocks, binds, draws and idles the stream. The public functions are thin wrappers that pick a
 * stream for these shared helpers. CreateBatchStreams has to run before anything can be drawn,
 * because a flush without device buffers discards the batch.
 */
#include "render/batch.h"

#include "render/buffers.h"
#include "render/device.h"
#include "render/material.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cstring>

namespace {

// Both types index the stride table in buffers.cpp: type 12 has stride 28 and type 9 stride 24.
// The struct sizes asserted below must match, since a flush copies count times stride bytes.
constexpr uint32_t kScreenVertexType = 12;
constexpr uint32_t kWorldVertexType = 9;
constexpr uint32_t kVertexRounding = 2048;
constexpr uint32_t kIndexRounding = 16;

static_assert(sizeof(ScreenVertex) == 28);

struct WorldVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(WorldVertex) == 24);

ScreenVertex staging2D[kBatchCapacity];
// One array per 3D stream, so that several streams can be filled side by side without overwriting
// each other.
WorldVertex staging3D[3][kBatchCapacity];
uint16_t stagingIndices[4][kBatchCapacity];

BatchStream MakeStream(uint32_t type, void* vertices, uint16_t* indices) {
    BatchStream s;
    s.vertexType = type;
    s.stagingVertices = static_cast<uint8_t*>(vertices);
    s.stagingIndices = indices;
    return s;
}

uint32_t RoundUp(uint32_t n, uint32_t step) {
    return (n + step - 1) / step * step;
}

// A begin with expected counts locks the device buffers for them (never more
// than the buffers hold) and writes straight into them; otherwise it stages.
void Begin(BatchStream& s, Material* material, uint32_t vertices, uint32_t triangles) {
    s.indexed = true;
    // The write pointers restart here but the counts do not, so a begin relies on the counts being
    // zero from the last Idle.
    s.vertexWrite = s.stagingVertices;
    s.indexWrite = s.stagingIndices;
    s.vertexCapacity = kBatchCapacity;
    s.indexCapacity = kBatchCapacity;
    void* p = nullptr;
    if (vertices && s.vertexBuffer) {
        // 100 expected vertices lock 2048; 17000 would round to 18432 and are capped at 16384. If
        // the lock fails, the staging pointer and capacity set above stay in force.
        uint32_t rounded = std::min(RoundUp(vertices, kVertexRounding), kBatchCapacity);
        if (VertexBufferLock(s.vertexBuffer, kLockDiscard, p, 0, rounded) == 0) {
            // A non-zero count tells FlushStream that the data is already in the device buffer.
            // Vertices and indices decide this separately, so one may be staged while the other is
            // written directly.
            s.uploadedVertices = rounded;
            s.vertexWrite = static_cast<uint8_t*>(p);
            s.vertexCapacity = rounded;
        }
    }
    if (triangles && s.indexBuffer) {
        uint32_t rounded = std::min(RoundUp(3 * triangles, kIndexRounding), kBatchCapacity);
        if (IndexBufferLock(s.indexBuffer, kLockDiscard, p, 0, rounded) == 0) {
            s.uploadedIndices = rounded;
            s.indexWrite = static_cast<uint16_t*>(p);
            s.indexCapacity = rounded;
        }
    }
    s.material = material ? material : DefaultMaterial();
}

uint32_t PushWorld(BatchStream& s, float x, float y, float z, float u, float v, uint32_t colour) {
    // Idle sets the capacity to 0, so this test also stops a push from writing through the null
    // pointer of an idle stream.
    if (s.vertexCount >= s.vertexCapacity) return s.vertexCount;
    auto* w = reinterpret_cast<WorldVertex*>(s.vertexWrite);
    *w = {x, y, z, colour, u, v};
    s.vertexWrite += sizeof(WorldVertex);
    return s.vertexCount++;
}

void PushTriangle(BatchStream& s, uint32_t a, uint32_t b, uint32_t c) {
    // With room for 32 indices the tenth triangle fits (30) and the eleventh is dropped (33).
    if (3 * s.triangleCount + 3 > s.indexCapacity) return;
    // Vertices must be pushed before the triangles that name them.
    if (a >= s.vertexCount || b >= s.vertexCount || c >= s.vertexCount) return;
    s.indexWrite[0] = uint16_t(a);
    s.indexWrite[1] = uint16_t(b);
    s.indexWrite[2] = uint16_t(c);
    s.indexWrite += 3;
    s.triangleCount += 1;
}

// Splits the quad along its a-c diagonal. Each half is checked on its own: with room for 16
// indices and four triangles stored, the first half fits (15) and the second is dropped (18).
void PushQuad(BatchStream& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushTriangle(s, a, b, c);
    PushTriangle(s, c, d, a);
}

// Zero capacities refuse pushes until the next begin, and the null vertexWrite marks the stream as
// not begun for BatchCFlush. Device buffers and staging arrays stay attached.
void Idle(BatchStream& s) {
    s.vertexWrite = nullptr;
    s.indexWrite = nullptr;
    s.uploadedVertices = s.uploadedIndices = 0;
    s.vertexCount = s.triangleCount = 0;
    s.vertexCapacity = s.indexCapacity = 0;
}

// Uploads what is staged, draws the triangles and leaves the stream idle. A
// stream whose buffers could not be made or locked draws nothing.
void FlushStream(BatchStream& s) {
    void* p = nullptr;
    // A staged batch without vertices returns before Idle, so it stays begun and can still be
    // filled.
    if (s.uploadedVertices == 0 && s.vertexCount == 0) return;
    if (!s.vertexBuffer || !s.indexBuffer) return Idle(s);
    bool uploaded = true;
    if (s.uploadedVertices == 0) {
        // Rounding cannot pass the end of the buffer, because kBatchCapacity is a multiple of both
        // steps: 8 times 2048 and 1024 times 16.
        uint32_t rounded = RoundUp(s.vertexCount, kVertexRounding);
        uploaded = VertexBufferLock(s.vertexBuffer, kLockDiscard, p, 0, rounded) == 0;
        if (uploaded) {
            std::memcpy(p, s.stagingVertices, size_t(s.vertexCount) * s.vertexBuffer->stride);
            s.uploadedVertices = rounded;
        }
    }
    // Ends the lock taken just above or back in Begin; after a failed lock it does nothing.
    VertexBufferUnlock(s.vertexBuffer);
    if (s.uploadedIndices == 0) {
        uint32_t rounded = RoundUp(3 * s.triangleCount, kIndexRounding);
        if (IndexBufferLock(s.indexBuffer, kLockDiscard, p, 0, rounded) == 0) {
            std::memcpy(p, s.stagingIndices, size_t(3) * s.triangleCount * sizeof(uint16_t));
            s.uploadedIndices = rounded;
        } else {
            uploaded = false;
        }
    }
    IndexBufferUnlock(s.indexBuffer);
    // Buffers and material are set first, then FlushStateCache runs, so that cached state changes
    // precede the draw.
    if (s.triangleCount != 0 && uploaded) {
        BindVertexBuffer(s.vertexBuffer);
        BindIndexBuffer(s.indexBuffer, 0);
        ApplyBatchMaterial(s.material, s.formatCode);
        FlushStateCache();
        DrawIndexed(platform::PrimitiveType::kTriangleList, 0, s.vertexCount, 0, s.triangleCount);
    }
    Idle(s);
}

} // namespace

BatchStream Batch2D = MakeStream(kScreenVertexType, staging2D, stagingIndices[0]);
BatchStream Batch3D = MakeStream(kWorldVertexType, staging3D[0], stagingIndices[1]);
BatchStream BatchC = MakeStream(kWorldVertexType, staging3D[1], stagingIndices[2]);
BatchStream BatchD = MakeStream(kWorldVertexType, staging3D[2], stagingIndices[3]);
View2D Current2DView;

void Batch2DBegin(Material* material) {
    // Zero expected counts mean that 2D batches are staged and copied at the flush.
    Begin(Batch2D, material, 0, 0);
}

uint32_t Batch2DVertexPx(float x, float y, float u, float v, uint32_t colour) {
    if (Batch2D.vertexCount >= Batch2D.vertexCapacity) return Batch2D.vertexCount;
    auto* w = reinterpret_cast<ScreenVertex*>(Batch2D.vertexWrite);
    *w = {x, y, 0.0f, 1.0f, colour, u, v};
    Batch2D.vertexWrite += sizeof(ScreenVertex);
    return Batch2D.vertexCount++;
}

uint32_t Batch2DVertex(float x, float y, float u, float v, uint32_t colour) {
    const View2D& view = Current2DView;
    // The offset is added before scaling, which is why Set2DView stores it divided by the scale.
    return Batch2DVertexPx((x + view.offsetX) * view.scaleX, (y + view.offsetY) * view.scaleY, u, v,
                           colour);
}

void Batch2DTriangle(uint32_t a, uint32_t b, uint32_t c) {
    PushTriangle(Batch2D, a, b, c);
}
void Batch2DQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushQuad(Batch2D, a, b, c, d);
}
uint32_t Batch2DTriangleCount() {
    return Batch2D.triangleCount;
}
void Batch2DFlush() {
    FlushStream(Batch2D);
}

void Batch3DBegin(Material* m, uint32_t v, uint32_t t) {
    Begin(Batch3D, m, v, t);
}
uint32_t Batch3DVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorld(Batch3D, x, y, z, u, v, colour);
}
void Batch3DTriangle(uint32_t a, uint32_t b, uint32_t c) {
    PushTriangle(Batch3D, a, b, c);
}
void Batch3DQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushQuad(Batch3D, a, b, c, d);
}
void Batch3DFlush() {
    FlushStream(Batch3D);
}

void BatchCBegin(Material* m, uint32_t v, uint32_t t) {
    Begin(BatchC, m, v, t);
}
uint32_t BatchCVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorld(BatchC, x, y, z, u, v, colour);
}
void BatchCTriangle(uint32_t a, uint32_t b, uint32_t c) {
    PushTriangle(BatchC, a, b, c);
}
void BatchCQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushQuad(BatchC, a, b, c, d);
}

void BatchDBegin(Material* m, uint32_t v, uint32_t t) {
    Begin(BatchD, m, v, t);
}
uint32_t BatchDVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    return PushWorld(BatchD, x, y, z, u, v, colour);
}
void BatchDQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushQuad(BatchD, a, b, c, d);
}

void BatchCFlush() {
    // vertexWrite serves as the "begun" mark, so streams nobody started are skipped.
    if (BatchC.vertexWrite) FlushStream(BatchC);
    if (BatchD.vertexWrite) {
        SetRenderStateCached(rs::kAlphaBlendEnable, 1);
        FlushStream(BatchD);
        SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    }
}

void FlushAllBatches() {
    for (BatchStream* s : {&Batch2D, &Batch3D, &BatchC, &BatchD}) {
        // A stream with vertices but no triangles is left as it is, still begun.
        if (s->triangleCount != 0) FlushStream(*s);
    }
    ForgetCurrentMaterial();
}

void Set2DView(float offsetX, float offsetY, float scaleX, float scaleY) {
    // At width 800 with offset 0 and scale 0.5 this stores scale 400 * 0.5 = 200 and offset 1 /
    // 0.5 = 2, so x = -1 lands on pixel 200 and x = 1 on 600. Both scales are divisors and must
    // not be zero.
    Current2DView.scaleX = float(RenderDev.width / 2) * scaleX;
    Current2DView.offsetX = (offsetX + 1) / scaleX;
    Current2DView.scaleY = float(RenderDev.height / 2) * scaleY;
    Current2DView.offsetY = (offsetY + 1) / scaleY;
}

void ApplyBatchMaterial(Material* material, uint32_t formatCode) {
    MaterialApply(material, formatCode);
}

void CreateBatchStreams() {
    for (BatchStream* s : {&Batch2D, &Batch3D, &BatchC, &BatchD}) {
        // Old buffers go first, because the create calls below overwrite the pointers. A failed
        // create leaves a null pointer, which Begin and FlushStream check.
        VertexBufferDelete(s->vertexBuffer, true);
        IndexBufferDelete(s->indexBuffer, true);
        s->formatCode = VertexShaderOfType(s->vertexType);
        VertexBufferCreate(s->vertexType, kUsageBatch, s->formatCode, kBatchCapacity,
                           s->vertexBuffer);
        IndexBufferCreate(false, kUsageBatch, kBatchCapacity, s->indexBuffer);
        Idle(*s);
    }
}

void FreeBatchStreams() {
    for (BatchStream* s : {&Batch2D, &Batch3D, &BatchC, &BatchD}) {
        VertexBufferDelete(s->vertexBuffer, true);
        IndexBufferDelete(s->indexBuffer, true);
        // Cleared so that a later CreateBatchStreams does not delete the same records again.
        s->vertexBuffer = nullptr;
        s->indexBuffer = nullptr;
    }
}
