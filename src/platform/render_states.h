/*
 * Supplies compile-time numbers for the two numbered state spaces of GraphicsDevice. Numbers in rs
 * go to SetRenderState, and those in tss go to SetStageState together with a stage. The remaining
 * namespaces hold values to store under those numbers. Everything is a plain uint32_t, so the
 * compiler cannot catch a value from the wrong group.
 */
#pragma once
// Render-state and texture-stage-state numbers of the graphics device, with the
// values they take. The render engine sets them by number through its state
// cache; the backends interpret them.

#include <cstdint>

namespace rs {
constexpr uint32_t kZEnable = 7;
constexpr uint32_t kFillMode = 8;
constexpr uint32_t kShadeMode = 9;
constexpr uint32_t kZWriteEnable = 14;
constexpr uint32_t kAlphaTestEnable = 15;
constexpr uint32_t kSrcBlend = 19;
constexpr uint32_t kDestBlend = 20;
constexpr uint32_t kCullMode = 22;
constexpr uint32_t kZFunc = 23;
constexpr uint32_t kAlphaRef = 24;
constexpr uint32_t kAlphaFunc = 25;
constexpr uint32_t kDitherEnable = 26;
constexpr uint32_t kAlphaBlendEnable = 27;
constexpr uint32_t kFogEnable = 28;
constexpr uint32_t kSpecularEnable = 29;
constexpr uint32_t kFogColor = 34;
constexpr uint32_t kFogTableMode = 35;
// The float's bit pattern is stored, not its converted value: 1.0f is passed as 0x3F800000, not as
// 1.
constexpr uint32_t kFogStart = 36; ///< float bits
constexpr uint32_t kFogEnd = 37;   ///< float bits
constexpr uint32_t kFogDensity = 38;
constexpr uint32_t kEdgeAntialias = 40;
constexpr uint32_t kZBias = 47;
constexpr uint32_t kStencilEnable = 52;
constexpr uint32_t kStencilFail = 53;
constexpr uint32_t kStencilZFail = 54;
constexpr uint32_t kStencilPass = 55;
constexpr uint32_t kStencilFunc = 56;
constexpr uint32_t kStencilRef = 57;
constexpr uint32_t kStencilMask = 58;
constexpr uint32_t kStencilWriteMask = 59;
constexpr uint32_t kTextureFactor = 60;
constexpr uint32_t kWrap0 = 128;
constexpr uint32_t kClipping = 136;
constexpr uint32_t kLighting = 137;
constexpr uint32_t kAmbient = 139;
constexpr uint32_t kFogVertexMode = 140;
constexpr uint32_t kColorVertex = 141;
constexpr uint32_t kVertexBlend = 151;
constexpr uint32_t kClipPlaneEnable = 152;
constexpr uint32_t kIndexedVertexBlendEnable = 167;
constexpr uint32_t kColorWriteEnable = 168;
constexpr uint32_t kBlendOp = 171;
// One past the highest state number (kBlendOp, 171), not a tally of the names above, since the
// numbering has gaps. A table indexed by state number needs this many entries.
constexpr uint32_t kCount = 172;
} // namespace rs

namespace tss {
constexpr uint32_t kColorOp = 1;
constexpr uint32_t kColorArg1 = 2;
constexpr uint32_t kColorArg2 = 3;
constexpr uint32_t kAlphaOp = 4;
constexpr uint32_t kAlphaArg1 = 5;
constexpr uint32_t kAlphaArg2 = 6;
constexpr uint32_t kTexCoordIndex = 11;
constexpr uint32_t kAddressU = 13;
constexpr uint32_t kAddressV = 14;
constexpr uint32_t kBorderColor = 15;
constexpr uint32_t kMagFilter = 16;
constexpr uint32_t kMinFilter = 17;
constexpr uint32_t kMipFilter = 18;
constexpr uint32_t kMipMapLodBias = 19; ///< float bits
constexpr uint32_t kMaxMipLevel = 20;
constexpr uint32_t kMaxAnisotropy = 21;
constexpr uint32_t kTextureTransformFlags = 24;
constexpr uint32_t kAddressW = 25;
constexpr uint32_t kColorArg0 = 26;
constexpr uint32_t kAlphaArg0 = 27;
constexpr uint32_t kResultArg = 28;
// One past kResultArg (28); with kStages, a full table of stage states has 8 x 29 = 232 entries.
constexpr uint32_t kCount = 29;
constexpr uint32_t kStages = 8;
} // namespace tss

// Texture-transform flags of a stage.
namespace ttff {
constexpr uint32_t kDisable = 0;
// A single bit above the low byte, so it can be combined with a small number there. Projecting (2,
// 4, 2) gives (1, 2).
constexpr uint32_t kProjected = 256; ///< coordinates are divided by their last one
} // namespace ttff

// Texture-stage operations.
namespace top {
// Operations start at 1, so a zero-filled entry is not kDisable.
constexpr uint32_t kDisable = 1;
constexpr uint32_t kSelectArg1 = 2;
constexpr uint32_t kSelectArg2 = 3;
constexpr uint32_t kModulate = 4;
constexpr uint32_t kModulate2x = 5;
constexpr uint32_t kModulate4x = 6;
constexpr uint32_t kAdd = 7;
constexpr uint32_t kAddSigned = 8;
constexpr uint32_t kAddSigned2x = 9;
constexpr uint32_t kSubtract = 10;
constexpr uint32_t kAddSmooth = 11;
constexpr uint32_t kBlendDiffuseAlpha = 12;
constexpr uint32_t kBlendTextureAlpha = 13;
constexpr uint32_t kBlendFactorAlpha = 14;
constexpr uint32_t kBlendCurrentAlpha = 16;
constexpr uint32_t kDotProduct3 = 24;
constexpr uint32_t kMultiplyAdd = 25;
constexpr uint32_t kLerp = 26;
} // namespace top

// Texture-stage arguments, with the modifier bits.
namespace targ {
constexpr uint32_t kDiffuse = 0;
constexpr uint32_t kCurrent = 1;
constexpr uint32_t kTexture = 2;
constexpr uint32_t kTFactor = 3;
constexpr uint32_t kSpecular = 4;
constexpr uint32_t kTemp = 5;
// Mask an argument with this before comparing sources: kTexture | kComplement is 0x12, and 0x12 &
// 0xF gives kTexture back.
constexpr uint32_t kSelectMask = 0xF;
constexpr uint32_t kComplement = 0x10;
constexpr uint32_t kAlphaReplicate = 0x20;
} // namespace targ

namespace cmp {
// The value less one is a bit set of less (1), equal (2) and greater (4): kLessEqual is 4, and 3 =
// 1 | 2.
constexpr uint32_t kNever = 1, kLess = 2, kEqual = 3, kLessEqual = 4, kGreater = 5, kNotEqual = 6,
                   kGreaterEqual = 7, kAlways = 8;
}

namespace blend {
// From kSrcColor to kInvDestColor, each inverse factor is its plain factor plus one.
constexpr uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5,
                   kInvSrcAlpha = 6, kDestAlpha = 7, kInvDestAlpha = 8, kDestColor = 9,
                   kInvDestColor = 10, kSrcAlphaSat = 11;
}

namespace cull {
constexpr uint32_t kNone = 1, kCw = 2, kCcw = 3;
}

namespace fill {
constexpr uint32_t kPoint = 1, kWireframe = 2, kSolid = 3;
}

namespace texf {
// kNone is 0 here but 1 in cull, so the two are not interchangeable.
constexpr uint32_t kNone = 0, kPoint = 1, kLinear = 2, kAnisotropic = 3;
}

namespace taddress {
// kBorder depends on DeviceCaps::borderAddressing.
constexpr uint32_t kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4;
}

namespace fogmode {
// kLinear is 3 here but 2 in texf.
constexpr uint32_t kNone = 0, kExp = 1, kExp2 = 2, kLinear = 3;
}
