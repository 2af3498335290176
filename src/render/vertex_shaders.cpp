/*
 * Builds the vertex shader text for a drawing type and material variant, creates the shader on the
 * device and makes it current. SelectVertexShader looks up the cache by type and variant; for an
 * empty entry it generates the text and a matching register declaration and hands both to the
 * device. Entries hold either device handles or fixed-function format codes, and both kinds are
 * set through the same call. Releasing empties the cache, so the next selection builds its shader
 * again.
 */
#include "render/vertex_shaders.h"

#include "core/base/log.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/state_cache.h"

uint32_t VertexShaderCache[kVertexShaderTypes][kVertexShaderVariants] = {};

namespace {

// Full lighting in one colour: the dot product of normal and c10, held at or above c95, scales c6;
// the ambient c8 + (normal . c7) * c9 is added and the sum multiplied by v5. DefaultCamera::Apply
// supplies c6 to c10.
constexpr const char* kFragA =
    "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyz,r0.x,c9,r1\n"
    "mad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
constexpr const char* kFragAPreLit = "mov oD0,v5\n";
// Only the c6 part of kFragA, so that FragC can put the ambient part in the other colour output.
constexpr const char* kFragB =
    "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\n"
    "mov oD0.w,v5.w\n";
// A pre-lit vertex carries its whole colour in v5 and its sun part in v6.
constexpr const char* kFragBPreLit = "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
constexpr const char* kFragD = "mov oT0,v8\n";
constexpr const char* kFragE = "mov oT1,v8\n";
// Works in r5 because output registers cannot be read back; the result is held between c16 and
// c17.
constexpr const char* kFragF = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
constexpr const char* kFragG = "m4x4 oT0,v0,c80\n";
constexpr const char* kFragH = "m4x4 oT1,v0,c84\n";
// Normalises c30 - v0 to r and reflects it about the normal as r - 2 (r . n) n. The matrix at c31
// turns that into oT0, and its z, clamped, scales the colour.
constexpr const char* kFragI =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"
    "mul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\n"
    "add r3, r3, -r9\nmov r3.w,c92.x\nm4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\n"
    "max r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n";
constexpr const char* kFragJ = "mov oD0,c92\n";
// The same reflection as kFragI, but from v0 - c30, scaled by c35 before it is normalised.
constexpr const char* kFragK =
    "mov oD0,v5\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\n"
    "rsq r3.w, r3.w\nmul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\n"
    "mul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n";

// The ambient term on oD<r>.
std::string FragC(int variant, int r, bool fog) {
    std::string d = std::to_string(r);
    std::string ambient = "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n";
    std::string s;
    // Bit 0 of the variant takes the ready ambient colour from v6, bit 1 doubles by adding the
    // value to itself. The v6 forms return early because they settle alpha themselves.
    switch (variant) {
    case 1:
        s = fog ? (r == 0 ? "mov oD0,v6\n" : "mov oD1.xyz,v6\n") : "mov oD" + d + ",v6\n";
        return s;
    case 3:
        s = fog ? (r == 0 ? "add oD0,v6,v6\n" : "add oD1.xyz,v6,v6\n") : "add oD" + d + ",v6,v6\n";
        return s;
    case 2:
        s = ambient + "mul r2,v5,r2\nadd oD" + d + ".xyz,r2,r2\n";
        break;
    default:
        s = ambient + "mul oD" + d + ".xyz,v5,r2\n";
        break;
    }
    // With fog on, the alpha of oD1 is never written (and the alpha of oD0
    // follows a blank line).
    if (!fog)
        s += "mov oD" + d + ".w,c92.w\n";
    else if (r == 0)
        s += "\nmov oD0.w,c92.w\n";
    return s;
}

} // namespace

std::string GenerateVertexShaderText(int type, int variant, bool fog) {
    if (type == 14) {
        return fog ? "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n"
                   : "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n";
    }
    // With fog on, the position goes through r0 first, since oFog needs its z and oPos cannot be
    // read. c90 comes from SetFogRange.
    std::string s = fog ? "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n"
                        : "vs.1.1\nm4x4 oPos,v0,c0\n";
    bool preLit = variant & 1;
    const char* a = preLit ? kFragAPreLit : kFragA;
    const char* b = preLit ? kFragBPreLit : kFragB;
    switch (type) {
    case 0:
        // One operand has to be a std::string, because two const char pointers cannot be added.
        s += std::string(a) + kFragD;
        break;
    case 1:
        s += b + FragC(variant, 1, fog) + kFragG;
        break;
    case 2:
        s += b + FragC(variant, 1, fog) + kFragG + kFragH;
        break;
    case 3:
        s += std::string(b) + kFragG + kFragH;
        break;
    case 4:
        s += std::string(kFragG) + kFragH + kFragJ;
        break;
    case 5:
        s += FragC(variant, 0, fog);
        break;
    case 6:
        s += std::string(b) + kFragD + kFragH;
        break;
    case 7:
        s += FragC(variant, 0, fog) + kFragD;
        break;
    case 8:
        s += kFragK;
        break;
    case 9:
        s += std::string(kFragF) + b;
        break;
    case 10:
        s += std::string(kFragF) + b + kFragH;
        break;
    case 11:
        s += kFragI + FragC(variant, 1, fog);
        break;
    case 12:
        s += std::string(kFragF) + b + kFragE;
        break;
    case 13:
        s += kFragI;
        break;
    case 15:
        s += std::string(kFragG) + kFragJ;
        break;
    case 16:
        s += std::string(b) + kFragD;
        break;
    // Types 17 to 31 pass the range check of SelectVertexShader and get the position lines alone.
    default:
        break;
    }
    return s;
}

uint32_t VertexTypeForShader(int type, int variant) {
    if (type == 8) return 1;
    return (variant & 1) ? 10 : 4;
}

std::vector<platform::VertexElement> ShaderDeclaration(uint32_t code) {
    namespace vf = platform::vertex_format;
    namespace ve = platform::vertex_element;
    std::vector<platform::VertexElement> d;
    if (code & vf::kXyz)
        d.push_back({0, ve::kFloat3});
    else if (code & vf::kXyzRhw)
        d.push_back({0, ve::kFloat4});
    // The numbers are the input registers the fragments read: v3 normal, v5 and v6 colours, v8
    // onwards texture coordinates. Two coordinate sets give registers 8 and 9; sets beyond the
    // third are dropped.
    if (code & vf::kNormal) d.push_back({3, ve::kFloat3});
    if (code & vf::kDiffuse) d.push_back({5, ve::kColour});
    if (code & vf::kSpecular) d.push_back({6, ve::kColour});
    uint32_t sets = (code & vf::kTexCountMask) >> vf::kTexCountShift;
    for (uint32_t i = 0; i < sets && i < 3; ++i) d.push_back({uint8_t(8 + i), ve::kFloat2});
    return d;
}

uint32_t CreateVertexShaderFromText(const std::string& text,
                                    const std::vector<platform::VertexElement>& declaration,
                                    uint32_t vertexType) {
    platform::ShaderError error = platform::ShaderError::kNone;
    platform::GpuHandle handle = Gpu().CreateVertexShader(text, declaration, error);
    if (handle) return handle;
    // Drawing goes on through the fixed-function path of the vertex type.
    LogLine(error == platform::ShaderError::kCreate ? "Could not create vertex shader"
                                                    : "Could not compile vertex shader");
    // The caller caches this format code like a handle, so a failed shader is not compiled again
    // on each selection.
    return VertexShaderOfType(vertexType);
}

void SelectVertexShader(int type, bool preLit, bool doubled) {
    if (type < 0 || type >= kVertexShaderTypes) return;
    int variant = (preLit ? 1 : 0) + (doubled ? 2 : 0);
    // A reference, so the assignment below fills the cache itself.
    uint32_t& entry = VertexShaderCache[type][variant];
    if (entry == 0) {
        uint32_t vertexType = VertexTypeForShader(type, variant);
        // The shadow caster shader reads positions only, which lead every
        // vertex type: it draws groups of any type.
        uint32_t code = type == 14 ? platform::vertex_format::kXyz : VertexShaderOfType(vertexType);
        entry = CreateVertexShaderFromText(GenerateVertexShaderText(type, variant, Fog.on != 0),
                                           ShaderDeclaration(code), vertexType);
    }
    SetVertexShaderCached(entry);
}

void ReleaseVertexShaderCache() {
    for (auto& row : VertexShaderCache) {
        for (uint32_t& entry : row) {
            // Format codes left by a failed creation are not device objects, so only entries with
            // the handle bit are deleted.
            if (entry & platform::kVertexShaderHandleBit) Gpu().DeleteVertexShader(entry);
            entry = 0;
        }
    }
    ResetVertexShaderCache();
}
