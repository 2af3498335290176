/*
 * Checks how vertex shaders are written as text, described to the device, and cached by type and
 * variant. The text and declaration tests need no device, while the others run on a recording one
 * and count its calls. SelectVertexShader fills a slot of VertexShaderCache on first use and
 * reuses it until ReleaseVertexShaderCache or a device reset empties the table. When a shader
 * cannot be made, the slot takes a plain vertex format instead.
 */
#include "render/vertex_shaders.h"

#include "core/base/log.h"
#include "recording_fixture.h"
#include "render/buffers.h"
#include "render/state_cache.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using VertexShaders = RecordingFixture;

// The whole string is compared, so line order and spacing count. In most types fog sends the
// position through r0 first, because oPos can only be written and the fog term needs the depth in
// r0.z. Type 14 takes its fog from c95.x and needs no such detour.
TEST(VertexShaderText, FragmentsComposeExactly) {
    struct Case {
        int type, variant;
        bool fog;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, false, "vs.1.1\nm4x4 oPos,v0,c0\nmov oD0,v5\nmov oT0,v8\n"},
        {0, 3, true,
         "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\nmov oD0,v5\n"
         "mov oT0,v8\n"},
        {14, 0, false, "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n"},
        {14, 3, true, "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n"},
        {15, 0, false, "vs.1.1\nm4x4 oPos,v0,c0\nm4x4 oT0,v0,c80\nmov oD0,c92\n"},
        {5, 0, false,
         "vs.1.1\nm4x4 oPos,v0,c0\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n"
         "mul oD0.xyz,v5,r2\nmov oD0.w,c92.w\n"},
        // With fog on, oD0's alpha follows a blank line and oD1's is never written.
        {7, 2, true,
         "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n"
         "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\n"
         "add oD0.xyz,r2,r2\n\nmov oD0.w,c92.w\nmov oT0,v8\n"},
        {1, 1, true,
         "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\nmov r2,v5\n"
         "sub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\nmov oD1.xyz,v6\n"
         "m4x4 oT0,v0,c80\n"},
        {3, 0, false,
         "vs.1.1\nm4x4 oPos,v0,c0\ndp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\n"
         "mul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n"
         "m4x4 oT0,v0,c80\nm4x4 oT1,v0,c84\n"},
        {17, 0, false, "vs.1.1\nm4x4 oPos,v0,c0\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GenerateVertexShaderText(c.type, c.variant, c.fog), c.text)
            << "type " << c.type << " variant " << c.variant << " fog " << c.fog;
    }
}

TEST(VertexShaderText, DeclarationFollowsTheFormatBits) {
    // Type 8 reads vertex type 1: no texture coordinates, whatever the material.
    for (int variant = 0; variant < 4; ++variant) EXPECT_EQ(VertexTypeForShader(8, variant), 1u);
    // The three inputs land in v0, v3 and v5, the registers that the lit shader texts read for
    // position, normal and colour.
    auto d = ShaderDeclaration(VertexShaderOfType(VertexTypeForShader(8, 1)));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].reg, 0);
    EXPECT_EQ(d[1].reg, 3);
    EXPECT_EQ(d[2].reg, 5);
    // Pre-lit vertices: position, diffuse, specular, one texture set.
    d = ShaderDeclaration(VertexShaderOfType(VertexTypeForShader(1, 1)));
    // These must agree with the text for type 1, which reads v0, v5, v6 and v8. A mismatch would
    // feed the shader the wrong data.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[1].reg, 5);
    EXPECT_EQ(d[2].reg, 6);
    EXPECT_EQ(d[3].reg, 8);
    EXPECT_EQ(d[3].type, platform::vertex_element::kFloat2);
}

// The two flags form the variant, the second one worth 2, so these calls use slots 0 and 2. The
// third call repeats the second and reaches the device neither to create nor to select.
TEST_F(VertexShaders, EachTypeAndVariantIsMadeOnceAndSelectedByOneCall) {
    SelectVertexShader(1, false, false);
    SelectVertexShader(1, false, true);
    SelectVertexShader(1, false, true);
    EXPECT_EQ(rec->Count("CreateVertexShader"), 2);
    // The trailing space keeps longer call names that begin the same way out of the count.
    EXPECT_EQ(rec->Count("SetVertexShader "), 2);
    ASSERT_NE(VertexShaderCache[1][0], VertexShaderCache[1][2]);
    // The bit tells a created shader from a plain vertex format, as both are kept in the same
    // table.
    EXPECT_NE(VertexShaderCache[1][0] & platform::kVertexShaderHandleBit, 0u);

    // Releasing the device's resources deletes them; the next use makes them again.
    ReleaseVertexShaderCache();
    EXPECT_EQ(rec->Count("DeleteVertexShader"), 2);
    EXPECT_TRUE(rec->shaderTexts.empty());
    EXPECT_EQ(VertexShaderCache[1][2], 0u);
    SelectVertexShader(1, false, true);
    EXPECT_EQ(rec->Count("CreateVertexShader"), 3);
}

// Fog is not part of the cache key. The second call finds the slot filled and keeps the shader
// with its fog output, although fog is off by then.
TEST_F(VertexShaders, FogStateIsTakenWhenTheShaderIsMade) {
    EnableFog(true);
    SelectVertexShader(0, true, false);
    EnableFog(false);
    SelectVertexShader(0, true, false);
    ASSERT_EQ(rec->shaderTexts.size(), 1u);
    EXPECT_NE(rec->shaderTexts.begin()->second.find("oFog"), std::string::npos);
}

TEST_F(VertexShaders, FailureIsLoggedOnceAndDrawsGoThroughTheFormat) {
    struct Case {
        platform::ShaderError error;
        const char* line;
    };
    const Case cases[] = {{platform::ShaderError::kCompile, "Could not compile vertex shader"},
                          {platform::ShaderError::kCreate, "Could not create vertex shader"}};
    for (const Case& c : cases) {
        TempDir dir;
        // Without this the second case would find the format left in slot 6 by the first and never
        // try to create a shader.
        ReleaseVertexShaderCache();
        rec->calls.clear();
        rec->failShaders = c.error;
        SelectVertexShader(6, false, false);
        SelectVertexShader(6, false, false);
        EXPECT_EQ(rec->Count("CreateVertexShader"), 1) << c.line;
        // The format code fills the slot, so the second selection sees it as ready: one attempt,
        // one log line, and drawing goes on through the format of vertex type 4.
        EXPECT_EQ(VertexShaderCache[6][0], VertexShaderOfType(4));
        char call[48];
        std::snprintf(call, sizeof call, "SetVertexShader 0x%X", VertexShaderOfType(4));
        EXPECT_TRUE(rec->Has(call));
        std::string log = dir.Read("deb.log");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    rec->failShaders = platform::ShaderError::kNone;
}

// After a reset the old handle is deleted and its slot is 0, the value that makes the next
// selection create the shader anew.
TEST_F(VertexShaders, DeviceResetDropsTheTable) {
    SelectVertexShader(0, false, false);
    DevReset();
    EXPECT_EQ(rec->Count("DeleteVertexShader"), 1);
    EXPECT_EQ(VertexShaderCache[0][0], 0u);
}

} // namespace
