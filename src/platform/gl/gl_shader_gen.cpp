#include "platform/gl/gl_shader_gen.h"

#include "platform/render_device.h"
#include "platform/render_states.h"

namespace platform::gl {

VertexLayout LayoutOf(uint32_t f) {
    VertexLayout l;
    l.rhw = (f & vertex_format::kXyzRhw) != 0;
    int offset = l.rhw ? 16 : 12;
    if (f & vertex_format::kNormal) {
        l.normal = offset;
        offset += 12;
    }
    if (f & vertex_format::kDiffuse) {
        l.diffuse = offset;
        offset += 4;
    }
    if (f & vertex_format::kSpecular) {
        l.specular = offset;
        offset += 4;
    }
    l.texCount = int((f & vertex_format::kTexCountMask) >> vertex_format::kTexCountShift);
    l.tex = offset;
    return l;
}

namespace {

// The fog factor of an eye depth by the fog mode.
std::string FogFactor(uint32_t mode, const std::string& z) {
    switch (mode) {
    case fogmode::kExp:
        return "clamp(exp(-uFogDensity * " + z + "), 0.0, 1.0)";
    case fogmode::kExp2:
        return "clamp(exp(-(uFogDensity * " + z + ") * (uFogDensity * " + z + ")), 0.0, 1.0)";
    default:
        return "clamp((uFogRange.y - " + z + ") / (uFogRange.y - uFogRange.x), 0.0, 1.0)";
    }
}

} // namespace

std::string VertexShaderText(const FixedFunctionKey& k) {
    VertexLayout l = LayoutOf(k.vertexFormat);
    std::string s = "#version 450 core\n"
                    "layout(location = 0) in vec4 inPosition;\n"
                    "layout(location = 1) in vec4 inDiffuse;\n"
                    "layout(location = 2) in vec4 inSpecular;\n";
    for (int i = 0; i < l.texCount; ++i) {
        s += "layout(location = " + std::to_string(3 + i) + ") in vec2 inTex" + std::to_string(i) +
             ";\n";
    }
    s += "uniform mat4 uWvp;\nuniform mat4 uWorldView;\n"
         "uniform vec4 uViewport;\nuniform vec2 uFogRange;\nuniform float uFogDensity;\n"
         "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout float vEyeZ;\n";
    for (int i = 0; i < l.texCount; ++i) s += "out vec3 vTex" + std::to_string(i) + ";\n";
    s += "void main() {\n";
    s += l.diffuse >= 0 ? "    vDiffuse = inDiffuse;\n" : "    vDiffuse = vec4(1.0);\n";
    s += l.specular >= 0 ? "    vSpecular = inSpecular;\n" : "    vSpecular = vec4(0.0);\n";
    for (int i = 0; i < l.texCount; ++i) {
        s += "    vTex" + std::to_string(i) + " = vec3(inTex" + std::to_string(i) + ", 1.0);\n";
    }
    // Pixel centres lie on integer screen positions: every position moves by
    // half a pixel less 1/256, so that an edge through a row or column of
    // pixel centres takes them on its top or left side only, whichever way
    // the driver breaks such ties.
    s += "    const float shift = 0.5 - 1.0 / 256.0;\n";
    if (l.rhw) {
        s += "    float w = inPosition.w > 0.0 ? 1.0 / inPosition.w : 1.0;\n"
             "    vec2 p = (inPosition.xy + shift - uViewport.xy) / uViewport.zw;\n"
             "    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, inPosition.z, 1.0) * w;\n";
        s += l.specular >= 0 ? "    vFog = inSpecular.a;\n" : "    vFog = 1.0;\n";
        s += "    vEyeZ = w;\n";
    } else {
        s += "    vec4 position = vec4(inPosition.xyz, 1.0);\n"
             "    gl_Position = uWvp * position;\n"
             "    gl_Position.xy += vec2(2.0, -2.0) * shift * gl_Position.w / uViewport.zw;\n"
             "    float z = (uWorldView * position).z;\n"
             "    vEyeZ = z;\n";
        s += "    vFog = " + FogFactor(k.fogMode, "z") + ";\n";
    }
    s += "}\n";
    return s;
}

namespace {

// "t<stage>", the stage's texture sample. Written by appending: GCC 12 warns falsely
// (-Wrestrict) about a literal prepended to a temporary string.
std::string TextureName(int stage) {
    std::string name = "t";
    name += std::to_string(stage);
    return name;
}

std::string Argument(uint32_t arg, int stage, bool alpha) {
    std::string v;
    switch (arg & targ::kSelectMask) {
    case targ::kDiffuse:
        v = "vDiffuse";
        break;
    case targ::kTexture:
        v = TextureName(stage);
        break;
    case targ::kTFactor:
        v = "uTextureFactor";
        break;
    case targ::kSpecular:
        v = "vSpecular";
        break;
    case targ::kTemp:
        v = "temp";
        break;
    default:
        v = "current";
        break;
    }
    if (arg & targ::kAlphaReplicate) v = "vec4(" + v + ".a)";
    if (arg & targ::kComplement) v = "(vec4(1.0) - " + v + ")";
    return "(" + v + (alpha ? ").a" : ").rgb");
}

// The operation's result from its arguments, as an expression.
std::string Operation(uint32_t op, const std::string& a1, const std::string& a2,
                      const std::string& a0, int stage, bool alpha) {
    auto blendBy = [&](const std::string& f) { return "mix(" + a2 + ", " + a1 + ", " + f + ")"; };
    std::string ts = TextureName(stage) + ".a";
    switch (op) {
    case top::kSelectArg1:
        return a1;
    case top::kSelectArg2:
        return a2;
    case top::kModulate2x:
        return a1 + " * " + a2 + " * 2.0";
    case top::kModulate4x:
        return a1 + " * " + a2 + " * 4.0";
    case top::kAdd:
        return a1 + " + " + a2;
    case top::kAddSigned:
        return a1 + " + " + a2 + " - 0.5";
    case top::kAddSigned2x:
        return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case top::kSubtract:
        return a1 + " - " + a2;
    case top::kAddSmooth:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case top::kBlendDiffuseAlpha:
        return blendBy("vDiffuse.a");
    case top::kBlendTextureAlpha:
        return blendBy(ts);
    case top::kBlendFactorAlpha:
        return blendBy("uTextureFactor.a");
    case top::kBlendCurrentAlpha:
        return blendBy("current.a");
    case top::kDotProduct3: {
        std::string rgb1 = a1.substr(0, a1.size() - (alpha ? 2 : 4));
        std::string rgb2 = a2.substr(0, a2.size() - (alpha ? 2 : 4));
        std::string dot = "dot(" + rgb1 + ".rgb - 0.5, " + rgb2 + ".rgb - 0.5) * 4.0";
        return alpha ? dot : "vec3(" + dot + ")";
    }
    case top::kMultiplyAdd:
        return a0 + " + " + a1 + " * " + a2;
    case top::kLerp:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default:
        return a1 + " * " + a2;
    }
}

} // namespace

std::string FragmentShaderText(const FixedFunctionKey& k) {
    VertexLayout l = LayoutOf(k.vertexFormat);
    std::string s = "#version 450 core\n"
                    "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\nin float vEyeZ;\n"
                    "uniform vec2 uFogRange;\nuniform float uFogDensity;\n";
    for (int i = 0; i < l.texCount; ++i) s += "in vec3 vTex" + std::to_string(i) + ";\n";
    for (int i = 0; i < k.stageCount; ++i) {
        s += "layout(binding = " + std::to_string(i) + ") uniform sampler2D uTexture" +
             std::to_string(i) + ";\n";
    }
    s += "uniform vec4 uTextureFactor;\nuniform vec4 uFogColour;\nuniform float uAlphaRef;\n"
         "out vec4 outColour;\n"
         "void main() {\n"
         "    vec4 current = vDiffuse;\n    vec4 temp = vec4(0.0);\n";
    // Texture coordinates divided by their last one (1 unless projected), as
    // they would be without the 1/256 pixel shift of the positions, so that
    // texels still meet pixel centres exactly.
    for (int i = 0; i < l.texCount; ++i) {
        std::string n = std::to_string(i);
        s += "    vec2 tc" + n + " = vTex" + n + ".xy / vTex" + n + ".z;\n";
        s += "    vec2 uv" + n + " = tc" + n + " - (dFdx(tc" + n + ") + dFdy(tc" + n +
             ")) / 256.0;\n";
    }
    for (int i = 0; i < k.stageCount; ++i) {
        const StageKey& st = k.stages[i];
        std::string n = std::to_string(i);
        std::string uv = int(st.texCoordIndex) < l.texCount
                             ? "uv" + std::to_string(st.texCoordIndex)
                             : std::string("vec2(0.0)");
        s += st.textured ? "    vec4 t" + n + " = texture(uTexture" + n + ", " + uv + ");\n"
                         : "    vec4 t" + n + " = vec4(1.0);\n";
        std::string rgb = Operation(st.colourOp, Argument(st.colourArg1, i, false),
                                    Argument(st.colourArg2, i, false),
                                    Argument(st.colourArg0, i, false), i, false);
        std::string a = st.alphaOp == top::kDisable
                            ? std::string("current.a")
                            : Operation(st.alphaOp, Argument(st.alphaArg1, i, true),
                                        Argument(st.alphaArg2, i, true),
                                        Argument(st.alphaArg0, i, true), i, true);
        s += "    vec4 stage" + n + " = clamp(vec4(" + rgb + ", " + a + "), 0.0, 1.0);\n";
        s += "    current = stage" + n + ";\n";
    }
    if (k.specular) s += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (k.fog) {
        std::string factor = k.fogTable ? FogFactor(k.fogMode, "vEyeZ") : std::string("vFog");
        s += "    current.rgb = mix(uFogColour.rgb, current.rgb, " + factor + ");\n";
    }
    if (k.alphaFunc) {
        static const char* kCompare[] = {"false", "a < r",  "a == r", "a <= r",
                                         "a > r", "a != r", "a >= r", "true"};
        uint32_t f = k.alphaFunc >= 1 && k.alphaFunc <= 8 ? k.alphaFunc : 8;
        s += "    float a = floor(current.a * 255.0 + 0.5);\n    float r = uAlphaRef;\n";
        s += std::string("    if (!(") + kCompare[f - 1] + ")) discard;\n";
    }
    s += "    outColour = current;\n}\n";
    return s;
}

} // namespace platform::gl
