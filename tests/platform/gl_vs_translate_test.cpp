/*
 * Feeds small vs.1.1 assembly texts to the vertex shader translator and checks the GLSL or the
 * error it returns. Accepted texts are checked by searching the output for exact statements, so
 * spacing and brackets matter but the order of statements does not. Refused texts must give one
 * exact message.
 */
#include "platform/gl/gl_vs_translate.h"

#include <gtest/gtest.h>

namespace {

using platform::VertexElement;
namespace ve = platform::vertex_element;

// Only registers 0 and 5 are declared, so v0 and v5 become inputs and another v register falls
// back to a constant.
const std::vector<VertexElement> kDeclaration = {{0, ve::kFloat3}, {5, ve::kColour}};

TEST(VertexShaderTranslation, InstructionsBecomeMaskedVectorStatements) {
    std::string glsl, error;
    ASSERT_TRUE(platform::gl::TranslateVertexShader(
        "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n\n"
        "sub oD0.xyz, r2.xyz, -v5.xyz\nrsq r3.w, r3.w\n",
        kDeclaration, glsl, error))
        << error;
    // m4x4 expands into four dot products with c[0] to c[3]. A short swizzle repeats its last
    // component, so r2.xyz becomes r2.xyzz, and a write mask appears on both sides of the
    // assignment.
    for (const char* line : {
             "layout(location = 0) in vec4 v0;",
             "layout(location = 5) in vec4 v5;",
             "r0 = vec4(dot(v0.xyzw, c[0]), dot(v0.xyzw, c[1]), dot(v0.xyzw, c[2]), "
             "dot(v0.xyzw, c[3]));",
             "oFog = r0.zzzz * c[90].xxxx + c[90].yyyy;",
             "oD0.xyz = (r2.xyzz - (-v5.xyzz)).xyz;",
             "r3.w = (vec4(inversesqrt(abs((r3.wwww).w)))).w;",
         }) {
        EXPECT_NE(glsl.find(line), std::string::npos) << line << "\n" << glsl;
    }
}

TEST(VertexShaderTranslation, UndeclaredInputsReadAsZeroWithOneInW) {
    std::string glsl, error;
    ASSERT_TRUE(
        platform::gl::TranslateVertexShader("vs.1.1\nmov oT0,v8\n", kDeclaration, glsl, error));
    EXPECT_NE(glsl.find("const vec4 v8 = vec4(0.0, 0.0, 0.0, 1.0);"), std::string::npos);
}

TEST(VertexShaderTranslation, TextsOutsideTheLanguageAreRefused) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty shader"},
        {"mov oPos,v0\n", "line 1: the text must start with vs.1.1"},
        {"vs.1.1\nlit r0,v0\n", "line 2: unknown instruction 'lit'"},
        {"vs.1.1\nmov r0,c96\n", "line 2: bad register 'c96'"},
        {"vs.1.1\nmov r12,c0\n", "line 2: bad register 'r12'"},
        {"vs.1.1\nmov v0,c0\n", "line 2: cannot write 'v0'"},
        {"vs.1.1\nmov r0,oPos\n", "line 2: cannot read 'oPos'"},
        {"vs.1.1\nadd r0,c0\n", "line 2: 'add' takes 3 operands"},
        {"vs.1.1\nmov r0.yx,c0\n", "line 2: bad write mask 'r0.yx'"},
        {"vs.1.1\nmov r0,c0.q\n", "line 2: bad swizzle 'c0.q'"},
        {"vs.1.1\nm4x4 r0,v0,c93\n", "line 2: bad matrix operand"},
        {"vs.1.1\nm4x4 r0,v0,-c0\n", "line 2: bad matrix operand"},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case keep an earlier message from satisfying a later check.
        std::string glsl, error;
        EXPECT_FALSE(platform::gl::TranslateVertexShader(c.text, kDeclaration, glsl, error))
            << c.text;
        EXPECT_EQ(error, c.reason) << c.text;
    }
}

} // namespace
