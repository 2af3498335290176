/*
 * Drives vertex buffers, index buffers and the batch streams on top of them against a recording
 * device, then checks the logged calls and the bytes left in the buffers. A batch is begun with a
 * material, fed vertices whose returned indices name them in triangles and quads, and flushed into
 * an indexed draw. State changes go through a cache, so a value can be wanted before the device
 * has it. The streams, the 2D view and RenderDev are globals, which is why tests set the view
 * themselves and leave streams flushed.
 */
#include "recording_fixture.h"

#include "render/batch.h"
#include "render/buffers.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "render/texture.h"

#include <cstring>

namespace {

using BufferTest = RecordingFixture;
using BatchTest = RecordingFixture;

// Sizes the batches depend on: a type's stride turns vertex counts into byte offsets. Types 14 and
// 200 show that a number without a vertex layout gives 0.
TEST(VertexTypes, StridesAndFormatCodes) {
    EXPECT_EQ(VertexStride(9), 24u);
    EXPECT_EQ(VertexShaderOfType(9), 0x142u);
    EXPECT_EQ(VertexStride(12), 28u);
    EXPECT_EQ(VertexShaderOfType(12), 0x144u);
    EXPECT_EQ(VertexStride(6), 32u);
    EXPECT_EQ(VertexStride(14), 0u);
    EXPECT_EQ(VertexShaderOfType(200), 0u);
    EXPECT_EQ(IndexSize(true), 4u);
    EXPECT_EQ(IndexFormat(false), platform::gpu_format::kIndex16);
}

TEST_F(BufferTest, LockingALockedBufferReturnsTheSamePointer) {
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(VertexBufferCreate(9, 0, 0x142, 100, vb), 0);
    void* first = nullptr;
    void* second = nullptr;
    // The range is given in vertices, the device call in bytes: with a stride of 24, first 10 and
    // count 5 become offset 240 and size 120.
    ASSERT_EQ(VertexBufferLock(vb, 0x800, first, 10, 5), 0);
    // The range of this second request has no effect; the caller gets the pointer of the lock
    // already held.
    ASSERT_EQ(VertexBufferLock(vb, 0x800, second, 0, 1), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(rec->Count("LockBuffer"), 1);
    EXPECT_TRUE(rec->Has("LockBuffer " + std::to_string(vb->device) + " 240 120 0x800"));
    VertexBufferUnlock(vb);
    // Locks are not counted. Two unlocks reach the device as one call, so a nested user must not
    // expect the buffer to stay locked until its own unlock.
    VertexBufferUnlock(vb);
    EXPECT_EQ(rec->Count("UnlockBuffer"), 1);
    VertexBufferDelete(vb, true);
}

TEST_F(BufferTest, RefusedCreationRegistersNothing) {
    int before = VertexBufferCount();
    rec->failBuffers = true;
    // Start from a non-null value, so the null checks below prove that a refused creation
    // overwrites the caller's pointer.
    VertexBuffer* vb = reinterpret_cast<VertexBuffer*>(1);
    IndexBuffer* ib = reinterpret_cast<IndexBuffer*>(1);
    EXPECT_EQ(VertexBufferCreate(9, 0, 0x142, 100, vb), -1);
    EXPECT_EQ(IndexBufferCreate(false, 0, 100, ib), -1);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ib, nullptr);
    // A refused buffer must not stay counted, or a later walk over the registered buffers would
    // meet one with no device object.
    EXPECT_EQ(VertexBufferCount(), before);
    rec->failBuffers = false;
}

// Buffers made with kUsageBatch do not survive a device reset and are rebuilt, while those made
// with usage 0 keep their handle and contents. The VertexBuffer object stays valid in both cases;
// a device handle copied out of it may not.
TEST_F(BufferTest, ModeChangeRecreatesDynamicBuffersAndKeepsManagedOnes) {
    VertexBuffer* dynamic = nullptr;
    VertexBuffer* managed = nullptr;
    IndexBuffer* indices = nullptr;
    ASSERT_EQ(VertexBufferCreate(12, kUsageBatch, 0x144, 64, dynamic), 0);
    ASSERT_EQ(VertexBufferCreate(9, 0, 0x142, 64, managed), 0);
    ASSERT_EQ(IndexBufferCreate(true, kUsageBatch, 30, indices), 0);
    void* p = nullptr;
    ASSERT_EQ(VertexBufferLock(managed, 0, p, 0, 64), 0);
    // Fills the full 64 vertices of 24 bytes, so the check of byte 1535 after the reset covers the
    // far end of the buffer.
    std::memset(p, 0xAB, 64 * 24);
    VertexBufferUnlock(managed);
    GpuHandle oldDynamic = dynamic->device, oldManaged = managed->device;

    DevSetMode(1024, 768, -1, true, 0);

    EXPECT_NE(dynamic->device, 0u);
    EXPECT_NE(dynamic->device, oldDynamic);
    // The new buffers get their old sizes from the stored counts: 64 vertices of 28 bytes are 1792
    // bytes, 30 wide indices of 4 bytes are 120.
    EXPECT_EQ(rec->BufferBytes(dynamic->device).size(), 64u * 28);
    EXPECT_EQ(rec->BufferBytes(indices->device).size(), 30u * 4);
    EXPECT_EQ(managed->device, oldManaged);
    EXPECT_EQ(rec->BufferBytes(managed->device)[64 * 24 - 1], 0xAB);
    EXPECT_TRUE(rec->Has("ReleaseBuffer " + std::to_string(oldDynamic)));
    EXPECT_EQ(RenderDev.width, 1024u);
    VertexBufferDelete(dynamic, true);
    VertexBufferDelete(managed, true);
    IndexBufferDelete(indices, true);
}

// The release/restore order around a reset.
TEST_F(BufferTest, ModeChangeReleasesBeforeTheResetAndRestoresAfter) {
    DevSetMode(640, 480, -1, true, 0);
    // Gives the position of the first logged call that starts with the prefix, or -1 if there is
    // none.
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < rec->calls.size(); ++i) {
            if (rec->calls[i].compare(0, prefix.size(), prefix) == 0) return int(i);
        }
        return -1;
    };
    int release = at("ReleaseBuffer"), reset = at("Reset"), create = at("CreateVertexBuffer");
    int clear = at("Clear 3 0x00000000"), present = at("Present");
    // Only the release needs this check. A -1 for one of the other calls breaks the chain of
    // comparisons below by itself.
    ASSERT_GE(release, 0);
    EXPECT_LT(release, reset);
    EXPECT_LT(reset, create);
    EXPECT_LT(create, clear);
    EXPECT_LT(clear, present);
    EXPECT_TRUE(rec->Has("Reset 640x480 windowed 1 ms 0"));
    // With the log emptied, the second call stands alone: asking for the mode already in use must
    // not reset the device.
    rec->calls.clear();
    DevSetMode(640, 480, -1, true, 0);
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(BatchTest, SmallBatchLocksRoundedCountsAndDrawsOnce) {
    Batch2DBegin(nullptr);
    uint32_t a = Batch2DVertex(-1, -1, 0, 0, 0xFFFFFFFF);
    uint32_t b = Batch2DVertex(1, -1, 1, 0, 0xFFFFFFFF);
    uint32_t c = Batch2DVertex(1, 1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(c, 2u);
    Batch2DTriangle(a, b, c);
    Batch2DFlush();
    std::string vb = std::to_string(Batch2D.vertexBuffer->device);
    std::string ib = std::to_string(Batch2D.indexBuffer->device);
    // Three vertices are rounded up to a lock of 2048, and 2048 * 28 is 57344 bytes. The three
    // indices become 16, which at 2 bytes are the 32 below.
    EXPECT_TRUE(rec->Has("LockBuffer " + vb + " 0 57344 0x2000"));
    EXPECT_TRUE(rec->Has("LockBuffer " + ib + " 0 32 0x2000"));
    // The third number is the vertex count and the last the triangle count. They are the real
    // counts, not the rounded ones of the locks.
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 3 0 1"));
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    // A flush leaves the stream idle with no write pointer, so it has to be begun again before
    // more vertices are pushed.
    EXPECT_EQ(Batch2D.vertexWrite, nullptr);
    EXPECT_EQ(Batch2D.triangleCount, 0u);
}

TEST_F(BatchTest, ScreenPositionsMapToPixels) {
    // No offset and unit scale, so the -1 to 1 range covers the 800 x 600 screen: x is (x + 1) *
    // 400 and y is (y + 1) * 300, with y growing downwards.
    Set2DView(0, 0, 1, 1);
    Batch2DBegin(nullptr);
    Batch2DVertex(-1, -1, 0.25f, 0.75f, 0x80FF0000);
    Batch2DVertex(1, 1, 0, 0, 0);
    Batch2DVertex(0, 0, 0, 0, 0);
    // This variant takes pixels directly and skips the mapping, so 12.5 arrives unchanged.
    Batch2DVertexPx(12.5f, 7, 0, 0, 0);
    Batch2DQuad(0, 1, 2, 3);
    Batch2DFlush();
    const auto& bytes = rec->BufferBytes(Batch2D.vertexBuffer->device);
    ScreenVertex v[4];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, 0);
    EXPECT_EQ(v[0].rhw, 1);
    EXPECT_EQ(v[0].colour, 0x80FF0000u);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[1].x, 800);
    EXPECT_EQ(v[1].y, 600);
    EXPECT_EQ(v[2].x, 400);
    EXPECT_EQ(v[2].y, 300);
    EXPECT_EQ(v[3].x, 12.5f);
    const auto& idx = rec->BufferBytes(Batch2D.indexBuffer->device);
    uint16_t quad[6];
    std::memcpy(quad, idx.data(), sizeof quad);
    // A quad is stored as two triangles that share the edge from corner 2 to corner 0, so its
    // corners must be given in order around the outline.
    EXPECT_EQ(std::vector<uint16_t>(quad, quad + 6), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
}

TEST_F(BatchTest, TwoDViewScalesAndOffsets) {
    // The first two values are the offset, the last two the scale, and scaling comes first. For x
    // = -1 this gives (-0.5 + 0.5 + 1) * 400 = 400. For y it gives (-2 - 0.25 + 1) * 300 = -375,
    // which is kept although it lies off the screen.
    Set2DView(0.5f, -0.25f, 0.5f, 2);
    Batch2DBegin(nullptr);
    Batch2DVertex(-1, -1, 0, 0, 0);
    Batch2DTriangle(0, 0, 0);
    Batch2DFlush();
    ScreenVertex v;
    std::memcpy(&v, rec->BufferBytes(Batch2D.vertexBuffer->device).data(), sizeof v);
    EXPECT_FLOAT_EQ(v.x, (-0.5f + 0.5f + 1) * 400);
    EXPECT_FLOAT_EQ(v.y, (-2 - 0.25f + 1) * 300);
    Set2DView(0, 0, 1, 1);
}

// Covers streams that were not begun as well as one begun and left empty. The empty log also shows
// that beginning with expected counts of 0 takes no lock.
TEST_F(BatchTest, FlushingAnIdleOrEmptyStreamDrawsNothing) {
    Batch2DFlush();
    Batch3DFlush();
    BatchCFlush();
    FlushAllBatches();
    Batch3DBegin(nullptr, 0, 0);
    Batch3DFlush();
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(BatchTest, ExpectedCountsWriteStraightIntoTheLockedBuffer) {
    Batch3DBegin(nullptr, 3, 1);
    // Non-zero expected counts lock the vertex and the index buffer at the start instead of at the
    // flush.
    EXPECT_EQ(rec->Count("LockBuffer"), 2);
    Batch3DVertex(1, 2, 3, 0.5f, 0.5f, 0xFF00FF00);
    Batch3DVertex(0, 0, 0, 0, 0, 0);
    Batch3DVertex(0, 0, 0, 0, 0, 0);
    Batch3DTriangle(0, 1, 2);
    float x;
    // Read before the flush: the vertex is already in the device buffer, so it did not wait in an
    // array to be copied. The flush then adds no lock of its own.
    std::memcpy(&x, rec->BufferBytes(Batch3D.vertexBuffer->device).data(), 4);
    EXPECT_EQ(x, 1.0f);
    Batch3DFlush();
    EXPECT_EQ(rec->Count("LockBuffer"), 2);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 3 0 1"));
}

TEST_F(BatchTest, SecondFlushDrawsABegunThirdStreamBlended) {
    BatchDBegin(nullptr, 0, 0);
    BatchDVertex(0, 0, 0, 0, 0, 0);
    BatchDVertex(1, 0, 0, 0, 0, 0);
    BatchDVertex(1, 1, 0, 0, 0, 0);
    BatchDVertex(0, 1, 0, 0, 0, 0);
    BatchDQuad(0, 1, 2, 3);
    // Flushing this stream also draws what BatchD holds, although BatchC was not begun here.
    BatchCFlush();
    // Zero stands for not found, hence the checks against 0 below. The loop keeps the last match
    // of each call.
    size_t draw = 0, blendOn = 0;
    for (size_t i = 0; i < rec->calls.size(); ++i) {
        if (rec->calls[i] == "SetRenderState 27 1") blendOn = i;
        if (rec->calls[i] == "DrawIndexed 4 0 4 0 2") draw = i;
    }
    EXPECT_GT(draw, 0u);
    EXPECT_LT(blendOn, draw);
    EXPECT_GT(blendOn, 0u);
    // Blending is switched off again in the cache, and the device sees that only once the cache is
    // flushed.
    FlushStateCache();
    EXPECT_EQ(rec->RenderState(rs::kAlphaBlendEnable), 0u);
}

TEST_F(BatchTest, MaterialWithoutTextureTurnsAlphaTestOff) {
    Texture texture;
    texture.device = rec->CreateTexture(4, 4, 1, 0, platform::gpu_format::kA8R8G8B8, 1);
    // A texture with an alpha reference brings the alpha test on with it, which the next batch has
    // to undo.
    texture.alphaRef = 128;
    Material textured;
    textured.texture = &texture;
    textured.doubledModulation = 1;
    Batch2DBegin(&textured);
    Batch2DVertex(0, 0, 0, 0, 0);
    Batch2DTriangle(0, 0, 0);
    Batch2DFlush();
    EXPECT_EQ(rec->RenderState(rs::kAlphaTestEnable), 1u);
    EXPECT_EQ(rec->GetStageState(0, tss::kColorOp), top::kModulate2x);
    EXPECT_EQ(CurrentMaterial(), &textured);

    Batch2DBegin(nullptr);
    Batch2DVertex(0, 0, 0, 0, 0);
    Batch2DTriangle(0, 0, 0);
    Batch2DFlush();
    EXPECT_EQ(rec->RenderState(rs::kAlphaTestEnable), 0u);
    EXPECT_EQ(rec->GetStageState(0, tss::kColorOp), top::kModulate);
    EXPECT_TRUE(rec->Has("SetTexture 0 0"));
    // Beginning with null selects the default material, so the current material is that object and
    // not null.
    EXPECT_EQ(CurrentMaterial(), DefaultMaterial());
}

// A batch draws its texture times the vertex colour on one stage, whatever
// the meshes drawn before it left in the stages (the sky's band selects the
// vertex colour; a lit mesh modulates a light texture on stage 1).
TEST_F(BatchTest, ABatchDrawsTextureTimesVertexColourWhateverCameBefore) {
    SetStageStateCached(0, tss::kColorArg1, targ::kDiffuse);
    SetStageStateCached(0, tss::kColorArg2, targ::kCurrent);
    SetStageStateCached(0, tss::kAlphaOp, top::kSelectArg1);
    SetStageStateCached(0, tss::kAlphaArg1, targ::kCurrent);
    SetStageStateCached(1, tss::kColorOp, top::kModulate);
    SetStageStateCached(1, tss::kAlphaOp, top::kSelectArg1);
    // Sends the unwanted states to the device first, so the batch has to replace states in effect
    // and not just entries waiting in the cache.
    FlushStateCache();
    Batch3DBegin(nullptr, 0, 0);
    Batch3DVertex(0, 0, 0, 0, 0, 0);
    Batch3DTriangle(0, 0, 0);
    Batch3DFlush();
    EXPECT_EQ(rec->GetStageState(0, tss::kColorOp), top::kModulate);
    EXPECT_EQ(rec->GetStageState(0, tss::kColorArg1), targ::kTexture);
    EXPECT_EQ(rec->GetStageState(0, tss::kColorArg2), targ::kDiffuse);
    EXPECT_EQ(rec->GetStageState(0, tss::kAlphaOp), top::kModulate);
    EXPECT_EQ(rec->GetStageState(0, tss::kAlphaArg1), targ::kTexture);
    EXPECT_EQ(rec->GetStageState(0, tss::kAlphaArg2), targ::kDiffuse);
    // Stage 1 is turned off for colour and alpha alike, otherwise the modulation set above would
    // still be applied to the batch.
    EXPECT_EQ(rec->GetStageState(1, tss::kColorOp), top::kDisable);
    EXPECT_EQ(rec->GetStageState(1, tss::kAlphaOp), top::kDisable);
}

TEST_F(BatchTest, EndOfSceneFlushesEveryStreamAndForgetsTheMaterial) {
    DevBeginScene();
    Batch2DBegin(nullptr);
    Batch2DVertex(0, 0, 0, 0, 0);
    Batch2DTriangle(0, 0, 0);
    BatchCBegin(nullptr, 0, 0);
    BatchCVertex(0, 0, 0, 0, 0, 0);
    BatchCTriangle(0, 0, 0);
    DevEndScene();
    EXPECT_EQ(rec->Count("DrawIndexed"), 2);
    // Null, unlike after a flush with the default material: the next scene cannot take a material
    // to be already set.
    EXPECT_EQ(CurrentMaterial(), nullptr);
    // The draws must come before the scene is closed, so EndScene has to be the last call in the
    // log.
    EXPECT_EQ(rec->calls.back(), "EndScene");
}

// A batch holds 16384 vertices and 16384 indices (5461 triangles); one begun
// with expected counts holds those counts rounded up to the lock size. What
// does not fit is refused, never written past the arrays.
TEST_F(BatchTest, AFullBatchRefusesWhatDoesNotFit) {
    Batch2DBegin(nullptr);
    for (uint32_t i = 0; i < kBatchCapacity; ++i) ASSERT_EQ(Batch2DVertex(0, 0, 0, 0, 0), i);
    // The refused vertex returns 16384, one past the last valid index. That lets the triangle
    // below be recognised and dropped without the caller testing for it.
    EXPECT_EQ(Batch2DVertex(0, 0, 0, 0, 0), kBatchCapacity) << "the refused vertex's index";
    EXPECT_EQ(Batch2DVertexPx(0, 0, 0, 0, 0), kBatchCapacity);
    Batch2DTriangle(0, 1, kBatchCapacity);
    EXPECT_EQ(Batch2DTriangleCount(), 0u) << "a triangle with a refused vertex";
    // Tries 5462 triangles. The 5461 that fit use 16383 indices, and one more would need 16386.
    for (uint32_t t = 0; t < kBatchCapacity / 3 + 1; ++t) Batch2DTriangle(0, 1, 2);
    EXPECT_EQ(Batch2DTriangleCount(), kBatchCapacity / 3);
    Batch2DFlush();
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 16384 0 5461"));

    Batch3DBegin(nullptr, 3, 1); // room for 2048 vertices and 16 indices
    for (int i = 0; i < 2049; ++i) Batch3DVertex(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Batch3D.vertexCount, 2048u);
    // Five triangles use 15 of the 16 indices; the sixth would need 18 and is dropped whole.
    for (int t = 0; t < 6; ++t) Batch3DTriangle(0, 1, 2);
    EXPECT_EQ(Batch3D.triangleCount, 5u);
    Batch3DFlush();
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 2048 0 5"));

    // Pushes into a stream that was not begun go nowhere.
    EXPECT_EQ(BatchCVertex(0, 0, 0, 0, 0, 0), 0u);
    // With no array behind the stream these calls must leave the counts alone, or a later flush
    // would try to draw them.
    BatchCTriangle(0, 0, 0);
    BatchDQuad(0, 0, 0, 0);
    EXPECT_EQ(BatchC.vertexCount, 0u);
    EXPECT_EQ(BatchC.triangleCount + BatchD.triangleCount, 0u);
}

} // namespace
