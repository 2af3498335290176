/*
 * Checks that render state changes are queued, merged and sent to the device only when needed, and
 * that fog, projection and camera settings turn into the right states and shader constants. A
 * recording device stands in for the real one: it logs each call as text and remembers the values
 * it was given. Cached states reach it at a flush, on a full queue or at a device reset, so tests
 * call FlushStateCache before reading them back. Shader constants are logged without a flush. The
 * matrix tests at the end need no device.
 */
#include "recording_fixture.h"

#include "render/state_cache.h"

#include <cstring>

// A static member needs exactly one definition in the program, and the fixture's header is
// included by more than one source, so it stands here.
std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

using StateCacheTest = RecordingFixture;

// What counts at the flush is the difference from the value the device already has, not the number
// of changes queued.
TEST_F(StateCacheTest, ValueSetBackBeforeFlushSendsNothing) {
    uint32_t original = rec->RenderState(rs::kAlphaRef);
    SetRenderStateCached(rs::kAlphaRef, original + 5);
    SetRenderStateCached(rs::kAlphaRef, original);
    uint32_t stageOriginal = rec->GetStageState(2, tss::kAddressU);
    SetStageStateCached(2, tss::kAddressU, stageOriginal + 7);
    SetStageStateCached(2, tss::kAddressU, stageOriginal);
    FlushStateCache();
    EXPECT_EQ(rec->Count("SetRenderState"), 0);
    EXPECT_EQ(rec->Count("SetStageState"), 0);
}

TEST_F(StateCacheTest, QueuedTwiceSendsNewestOnce) {
    SetRenderStateCached(rs::kAlphaRef, 10);
    SetRenderStateCached(rs::kAlphaRef, 20);
    FlushStateCache();
    // State 24 is kAlphaRef; the 10 was overwritten in the queue and is not sent.
    EXPECT_EQ(rec->calls, std::vector<std::string>{"SetRenderState 24 20"});
}

TEST_F(StateCacheTest, SeventeenthStateFlushesTheFirstSixteen) {
    std::vector<uint32_t> states;
    // Collects the first 17 state numbers that the cache accepts, so the test does not depend on
    // the gaps in the table.
    for (uint32_t s = 7; states.size() < 17; ++s) {
        if (IsCachedRenderState(s)) states.push_back(s);
    }
    for (size_t i = 0; i < 16; ++i) SetRenderStateCached(states[i], 0x1000 + uint32_t(i));
    EXPECT_EQ(rec->Count("SetRenderState"), 0);
    // The queue holds 16 different states. The seventeenth first sends those, in the order they
    // were queued, and then waits in the emptied queue for the next flush.
    SetRenderStateCached(states[16], 0x2000);
    EXPECT_EQ(rec->Count("SetRenderState"), 16);
    EXPECT_EQ(rec->calls.front(), "SetRenderState " + std::to_string(states[0]) + " 4096");
    FlushStateCache();
    EXPECT_EQ(rec->Count("SetRenderState"), 17);
    EXPECT_EQ(rec->calls.back(), "SetRenderState " + std::to_string(states[16]) + " 8192");
}

TEST_F(StateCacheTest, StageQueuesAreSeparatePerStage) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
        for (uint32_t i = 0; i < 16; ++i) {
            // Skips 7 to 12, where only 11 is a cached stage state, and gives 16 different states
            // that fill the queue exactly.
            uint32_t state = i < 6 ? i + 1 : i + 7; // 1..6, 13..22
            SetStageStateCached(stage, state, 0x4000 + i);
        }
    }
    EXPECT_EQ(rec->Count("SetStageState"), 0);
    SetStageStateCached(1, tss::kResultArg, 0x5000);
    EXPECT_EQ(rec->Count("SetStageState 1 "), 16);
    // Stage 0 is just as full but stays queued, because only the stage that overflows is flushed.
    EXPECT_EQ(rec->Count("SetStageState 0 "), 0);
}

// The reset must bring back the value last asked for, even if the device had not received it yet.
TEST_F(StateCacheTest, ResetReappliesAWantedValueNotYetFlushed) {
    SetRenderStateCached(rs::kAlphaRef, 77);
    DevReset();
    EXPECT_TRUE(rec->Has("SetRenderState 24 77"));
    EXPECT_EQ(rec->RenderState(rs::kAlphaRef), 77u);
    EXPECT_TRUE(FilteringResetPending);
}

// The numbers lie mostly on both sides of a boundary between cached and uncached ranges, so a
// range that is off by one fails.
TEST(StateCacheTable, CachedStateNumbers) {
    struct Case {
        uint32_t state;
        bool cached;
    } cases[] = {{6, false},   {7, true},    {11, false},  {14, true},   {17, false},  {21, false},
                 {22, true},   {33, false},  {34, true},   {39, false},  {40, true},   {46, false},
                 {47, true},   {51, false},  {52, true},   {60, true},   {61, false},  {127, false},
                 {128, true},  {138, false}, {144, false}, {149, false}, {150, false}, {168, true},
                 {169, false}, {171, true},  {172, false}};
    for (const Case& c : cases) EXPECT_EQ(IsCachedRenderState(c.state), c.cached) << c.state;
    for (uint32_t s = 0; s < 29; ++s) {
        bool expected = (s >= 1 && s <= 6) || s == 11 || s >= 13;
        EXPECT_EQ(IsCachedStageState(s), expected) << s;
    }
}

TEST_F(StateCacheTest, VertexShaderIsSetOnlyWhenItChanges) {
    SetVertexShaderCached(0x142);
    SetVertexShaderCached(0x142);
    SetVertexShaderCached(0x144);
    // Makes the cache forget the current shader, so the same 0x144 is sent again: 0x142, 0x144 and
    // 0x144 make three calls.
    ResetVertexShaderCache();
    SetVertexShaderCached(0x144);
    EXPECT_EQ(rec->Count("SetVertexShader"), 3);
}

TEST_F(StateCacheTest, FogModesColourTheFog) {
    // Mode 1 is the fog colour without its top byte, and mode 2 halves each channel: FE, 7E, 3E
    // become 7F, 3F, 1F. Modes 3 to 5 ignore the colour and give black, white and grey.
    const uint32_t expected[][2] = {
        {1, 0xFE7E3E}, {2, 0x7F3F1F}, {3, 0}, {4, 0xFFFFFF}, {5, 0x808080}};
    SetFogRange(0xFFFE7E3E, 10, 110);
    EnableFog(true);
    for (const auto& [mode, colour] : expected) {
        SetFogMode(mode);
        FlushStateCache();
        EXPECT_EQ(rec->RenderState(rs::kFogEnable), 1u);
        EXPECT_EQ(rec->RenderState(rs::kFogColor), colour) << mode;
    }
    // Mode 0 switches fog off at the device even though EnableFog(true) is still in force.
    SetFogMode(0);
    FlushStateCache();
    EXPECT_EQ(rec->RenderState(rs::kFogEnable), 0u);
    EnableFog(false);
}

TEST_F(StateCacheTest, FogRangeLoadsTheFogConstant) {
    SetFogRange(0, 100, 300);
    // The first two numbers are -1 / (300 - 100) and 300 / (300 - 100), a line that gives 1 at
    // distance 100 and 0 at 300.
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 90 -0.005 1.5 0.5 0"));
    FlushStateCache();
    EXPECT_EQ(rec->RenderState(rs::kFogVertexMode), fogmode::kLinear);
    float end;
    // The device takes render states as 32-bit integers, so the distance travels as the bits of a
    // float and is copied back here.
    uint32_t bits = rec->RenderState(rs::kFogEnd);
    std::memcpy(&end, &bits, 4);
    EXPECT_EQ(end, 300.0f);
}

TEST_F(StateCacheTest, ProjectionUsesTheViewportRatio) {
    DevSetViewportRect(0, 0, 800, 400);
    SetProjection(2, 1, 101, 0.25f, -0.5f);
    EXPECT_FLOAT_EQ(Xform.projection[0], 1.0f);
    // Element 0 times the viewport ratio: 1 x 800 / 400.
    EXPECT_FLOAT_EQ(Xform.projection[5], 2.0f);
    EXPECT_FLOAT_EQ(Xform.projection[8], 0.25f);
    EXPECT_FLOAT_EQ(Xform.projection[9], -0.5f);
    // Elements 10 and 14 are far / (far - near) and -near far / (far - near). With near 1 and far
    // 101 the depth after division by w is 0 at the near plane and 1 at the far one.
    EXPECT_FLOAT_EQ(Xform.projection[10], 101.0f / 100);
    EXPECT_FLOAT_EQ(Xform.projection[11], 1.0f);
    EXPECT_FLOAT_EQ(Xform.projection[14], -101.0f / 100);
    // An empty viewport has no ratio to divide by; the ratio then counts as 1 and element 5 equals
    // element 0.
    RenderDev.viewport.height = 0;
    SetProjection(2, 1, 101, 0, 0);
    EXPECT_FLOAT_EQ(Xform.projection[5], 1.0f);
}

TEST_F(StateCacheTest, DefaultCameraLoadsItsLightConstants) {
    CameraApply(TheDefaultCamera);
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 6 1 1 1 0"));
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 8 1 1 1 1"));
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 9 0 0 0 0"));
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 10 0 0 1 1"));
}

TEST_F(StateCacheTest, CameraLightTermRunsFromShadowToFullLight) {
    // A local camera, so the shared default one keeps its values. Constant 9 holds E and constant
    // 8 holds F; the default camera's 0 and 1 there correspond to k5 = k9 = 1.
    DefaultCamera camera;
    camera.k[4] = 0.25f; // k5
    camera.k[8] = 0.8f;  // k9
    CameraApply(camera);
    // E.x = 0.5 (k9 - k5 k9) = 0.3; F.x = E.x + k5 k9 = 0.5
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 8 0.5 1 1 1"));
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 9 0.3 0 0 0"));
}

TEST(Matrices, InverseUndoesATransform) {
    float m[16], inv[16], product[16], id[16];
    MatDiagonal(m, 2, 4, 0.5f);
    m[12] = 3;
    m[13] = -1;
    // An element off the diagonal, so that inverting the diagonal alone would not pass.
    m[1] = 0.5f;
    MatInverse(inv, m);
    // The result goes to the middle argument: product = m x inv.
    MatMultiply(m, product, inv);
    MatIdentity(id);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id[i], 1e-6) << i;
    float singular[16] = {}, untouched[16];
    MatIdentity(untouched);
    // A matrix without an inverse leaves the output as it was, here still the identity.
    MatInverse(untouched, singular);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(untouched[i], id[i]);
}

TEST(Matrices, TransformPointIncludesTheTranslation) {
    float m[16], r[4];
    MatDiagonal(m, 2, 3, 4);
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    const float p[3] = {1, 1, 1};
    // Points are row vectors with the translation in elements 12 to 14: x = 1 x 2 + 1 = 3.
    TransformPoint(r, p, m);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 5);
    EXPECT_EQ(r[2], 7);
    EXPECT_EQ(r[3], 1);
    // The first factor scales all that feeds x, the translation included: element 0 goes from 2 to
    // 4 and element 12 from 1 to 2. The transpose then moves element 12 to 3.
    MatScaleRows(m, 2, 1, 1);
    EXPECT_EQ(m[0], 4);
    EXPECT_EQ(m[12], 2);
    MatTranspose(m);
    EXPECT_EQ(m[3], 2);
}

} // namespace
