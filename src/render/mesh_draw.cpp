// Drawing scene meshes: runs of visible objects, the stage set-up of a group's
// material with up to two lights, and the light passes of lit objects.
//
// A light is a shadow slot whose texture is projected onto the object. Main
// lights take away sun light: the first draw multiplies one or two of them
// into the sun term, further ones are multiplied into the frame buffer at
// equal depth, and the ambient light is added afterwards. Secondary lights
// darken the finished colour in late passes.

#include "core/base/config.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_local.h"
#include "render/shadow.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/vertex_shaders.h"
#include "render/view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

Camera* CurrentSceneCamera = nullptr;

namespace {

constexpr int kNoLight = 32;

// Per byte value: the index of its first set bit (0 for 0), the index after
// the run of set bits that starts there, and the number of its trailing set
// bits. Program lifetime: made by BuildBitRunTables.
uint8_t firstBit[256], runEnd[256], trailingOnes[256];
bool tablesBuilt = false;

uint32_t ByteOf(const std::vector<uint32_t>& bits, uint32_t object) {
    return bits[object >> 5] >> (object & 24) & 0xFF;
}

bool TwoStageLights() {
    return Config.allowMultiTexture != 0;
}

void FogModeWhenOn(uint32_t mode) {
    if (Fog.on) SetFogMode(mode);
}

int FirstLight(uint32_t mask) {
    return mask ? std::countr_zero(mask) : kNoLight;
}

// Stage colour and alpha operations with their arguments.
void StageColour(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    SetStageStateCached(stage, tss::kColorOp, op);
    SetStageStateCached(stage, tss::kColorArg1, arg1);
    SetStageStateCached(stage, tss::kColorArg2, arg2);
}

void StageAlpha(uint32_t stage, uint32_t op, uint32_t arg1) {
    SetStageStateCached(stage, tss::kAlphaOp, op);
    SetStageStateCached(stage, tss::kAlphaArg1, arg1);
}

void StageAddress(uint32_t stage, uint32_t mode) {
    SetStageStateCached(stage, tss::kAddressU, mode);
    SetStageStateCached(stage, tss::kAddressV, mode);
}

// Stage 1 multiplies the light on it into the colour so far.
void StageOneTimesLight() {
    StageColour(1, top::kModulate, targ::kTexture, targ::kCurrent);
    StageAlpha(1, top::kSelectArg1, targ::kCurrent);
}

void SelectShader(int type, const Material& m) {
    SelectVertexShader(type, m.preLit != 0, m.doubledModulation != 0);
}

// The material's texture on stage 0, or none with alpha testing off.
void ApplyMaterialTexture(Material* m) {
    SetCurrentMaterial(m);
    if (m && m->texture) {
        TexApply(m->texture, 0);
    } else {
        TexBind(0, nullptr);
        SetRenderStateCached(rs::kAlphaTestEnable, 0);
    }
}

// Light n's texture on the stage, its projection into constants 80 + 4 x stage.
// The shaders hand the stage four coordinates to divide by the last.
void SetupLightStage(uint32_t stage, int n) {
    TexBind(stage, ShadowTexture(n));
    float m[16];
    if (n >= 0 && n < kMaxShadowSlots) {
        MatMultiply(Xform.world, m, ShadowSlots[n].textureProjection);
    } else {
        MatIdentity(m);
    }
    MatTranspose(m);
    SetShaderConstants(80 + 4 * stage, m, 4);
    if (RenderDev.caps.borderAddressing) {
        StageAddress(stage, taddress::kBorder);
        SetStageStateCached(stage, tss::kBorderColor, 0xFFFFFFFF);
    } else {
        StageAddress(stage, taddress::kClamp);
    }
    SetStageStateCached(stage, tss::kTextureTransformFlags, ttff::kProjected | 4);
}

// Constants of the reflection map: the eye in object space, the reflected
// direction to texture coordinates by the light scheme's reflection heading,
// and the vertical scale of the direction.
void LoadReflectionConstants() {
    float worldView[16], inverse[16];
    MatMultiply(Xform.world, worldView, Xform.view);
    MatIdentity(inverse);
    MatInverse(inverse, worldView);
    float eye[4] = {inverse[12], inverse[13], inverse[14], 1};
    SetShaderConstants(30, eye, 1);
    const ViewCamera* camera = CurrentCamera;
    float c = camera ? camera->reflectionCosine : 0;
    float s = camera ? camera->reflectionSine : 0;
    float k = camera ? camera->reflectionScale : 1;
    float e[16];
    MatIdentity(e);
    e[0] = 0.5f * c;
    e[1] = -0.5f * s;
    e[4] = 0.5f * s;
    e[5] = 0.5f * c;
    e[12] = 0.5f;
    e[13] = 0.5f;
    float r[16];
    std::memcpy(r, Xform.world, sizeof r);
    r[12] = r[13] = r[14] = 0;
    float m[16];
    MatMultiply(r, m, e);
    MatTranspose(m);
    SetShaderConstants(31, m, 4);
    float scale[4] = {1, 1, k, 1};
    SetShaderConstants(35, scale, 1);
}

// Stage set-up of a group's material with lights a and b (kNoLight: none);
// lightCount is the number of lights the object has in this pass.
void GroupSetupStages(MeshGroup& g, int a, int b, int lightCount) {
    const Material& m = *g.material;
    int given = (a != kNoLight) + (b != kNoLight);
    g.lightsUsed = 0;
    SetStageStateCached(0, tss::kColorOp, top::kModulate);
    if (m.additivePass) {
        Texture* lightmap = CurrentSceneCamera ? CurrentSceneCamera->LightmapTile() : nullptr;
        TexBind(0, lightmap);
        if (m.texture) {
            SelectShader(12, m);
            TexBind(1, m.texture);
            StageColour(1, top::kModulate, targ::kTexture, targ::kCurrent);
            StageAlpha(1, top::kSelectArg1, targ::kTexture);
        } else {
            StageColour(0, top::kModulate, targ::kTexture, targ::kDiffuse);
            if (given == 0) {
                SelectShader(9, m);
            } else {
                // Lightmap, sun light and the light on stage 1.
                SelectShader(10, m);
                SetupLightStage(1, a);
                StageOneTimesLight();
                g.lightsUsed = 1;
            }
        }
        FlushStateCache();
        return;
    }
    if (m.generatedUv) {
        SelectShader(8, m);
        LoadReflectionConstants();
        FlushStateCache();
        return;
    }
    bool stageZeroTextured = m.texture != nullptr;
    bool lightOnStageOne = false;
    if (!TwoStageLights() && given > 0) {
        SelectShader(16, m);
    } else if (m.texture) {
        if (given > 0) {
            SelectShader(6, m);
            SetupLightStage(1, a);
            lightOnStageOne = true;
            g.lightsUsed = 1;
        } else {
            SelectShader(0, m);
        }
    } else if (given == 0) {
        SelectShader(0, m);
    } else if (given == 1) {
        SelectShader(1, m);
        SetupLightStage(0, a);
        stageZeroTextured = true;
        g.lightsUsed = 1;
        StageColour(1, top::kAdd, targ::kCurrent, targ::kSpecular);
        StageAlpha(1, top::kSelectArg1, targ::kCurrent);
    } else {
        SetupLightStage(0, a);
        SetupLightStage(1, b);
        stageZeroTextured = lightOnStageOne = true;
        g.lightsUsed = 2;
        if (lightCount == 2) {
            // The ambient light is added after texturing.
            SelectShader(2, m);
            SetRenderStateCached(rs::kSpecularEnable, 1);
        } else {
            SelectShader(3, m);
        }
    }
    bool doubled = m.doubledModulation && g.lightsUsed >= lightCount;
    if (stageZeroTextured) {
        StageColour(0, doubled ? top::kModulate2x : top::kModulate, targ::kTexture, targ::kDiffuse);
    } else {
        StageColour(0, doubled ? top::kAdd : top::kSelectArg1, targ::kDiffuse, targ::kCurrent);
    }
    if (lightOnStageOne) StageOneTimesLight();
    FlushStateCache();
}

void BindGroupBuffers(MeshGroup& g) {
    BindVertexBuffer(g.vertices);
    BindIndexBuffer(g.indices, 0);
}

void DrawRange(const MeshRange& first, const MeshRange& last) {
    FlushStateCache();
    DrawIndexed(platform::PrimitiveType::kTriangleList, first.firstVertex,
                last.endVertex - first.firstVertex, first.firstIndex,
                (last.endIndex - first.firstIndex) / 3);
}

bool Drawable(const MeshGroup& g, uint32_t object) {
    return g.material && g.vertices && g.indices && !Bit(g.emptyBits, object);
}

void GroupDrawObject(MeshGroup& g, uint32_t object, bool setUp, int a, int b, int lightCount) {
    if (!Drawable(g, object)) return;
    if (setUp) {
        ApplyMaterialTexture(g.material);
        GroupSetupStages(g, a, b, lightCount);
    }
    BindGroupBuffers(g);
    DrawRange(g.ranges[object], g.ranges[object]);
    if (setUp) ResetLightStages();
}

// Second passes: 1 the ambient light added; 2 and 3 the reflection of a
// material with a second texture, without and with a first texture.
void GroupDrawSecondPass(MeshGroup& g, uint32_t object, int type) {
    if (!Drawable(g, object)) return;
    Material* m = g.material;
    ApplyMaterialTexture(m);
    // Stage 1 may still hold the first pass's texture: the second pass uses
    // stage 0 alone.
    TexBind(1, nullptr);
    SetStageStateCached(1, tss::kColorOp, top::kDisable);
    SetStageStateCached(1, tss::kAlphaOp, top::kDisable);
    BindGroupBuffers(g);
    const MeshRange& r = g.ranges[object];
    if (!m->texture2 || type == 1) {
        if (m->texture) {
            StageColour(0, top::kModulate, targ::kTexture, targ::kDiffuse);
            SelectShader(7, *m);
        } else {
            StageColour(0, top::kSelectArg1, targ::kDiffuse, targ::kCurrent);
            SelectShader(5, *m);
        }
        DrawRange(r, r);
        return;
    }
    if (m->texture) {
        StageColour(0, top::kModulate, targ::kTexture, targ::kDiffuse);
        SelectShader(7, *m);
        DrawRange(r, r);
    }
    TexBind(0, m->texture2);
    StageColour(0, top::kModulate, targ::kTexture, targ::kDiffuse);
    if (type == 2) {
        SelectShader(11, *m);
        SetRenderStateCached(rs::kSpecularEnable, 1);
        DrawRange(r, r);
        SetRenderStateCached(rs::kSpecularEnable, 0);
    } else {
        SelectShader(13, *m);
        DrawRange(r, r);
    }
}

// Runs of visible objects: a run starts at a visible object that is not empty
// and continues over visible or empty objects up to the range's high end; a
// run is one draw. The search goes a byte of objects at a time.
void GroupDrawRuns(MeshGroup& g, const Mesh& mesh) {
    if (!g.material || !g.vertices || !g.indices || mesh.visibleLow > mesh.visibleHigh) return;
    bool setUp = false;
    uint32_t i = mesh.visibleLow;
    const uint32_t high = mesh.visibleHigh;
    while (i <= high) {
        uint32_t starts = (ByteOf(mesh.visibleBits, i) & ~ByteOf(g.emptyBits, i)) >> (i & 7);
        if (!starts) {
            i = (i | 7) + 1;
            continue;
        }
        i += firstBit[starts];
        if (i > high) break;
        // One past the run: within the start's byte, then whole bytes on.
        uint32_t joined =
            (ByteOf(mesh.visibleBits, i) | ByteOf(g.emptyBits, i)) & (0xFFu << (i & 7));
        uint32_t end = (i & ~7u) + runEnd[joined];
        while ((end & 7) == 0 && end <= high) {
            uint32_t ones = trailingOnes[ByteOf(mesh.visibleBits, end) | ByteOf(g.emptyBits, end)];
            end += ones;
            if (ones < 8) break;
        }
        uint32_t last = std::min(end - 1, high);
        if (!setUp) {
            ApplyMaterialTexture(g.material);
            GroupSetupStages(g, kNoLight, kNoLight, 0);
            BindGroupBuffers(g);
            setUp = true;
        }
        DrawRange(g.ranges[i], g.ranges[last]);
        i = last + 1;
    }
}

void ClearVisible(Mesh* mesh) {
    std::fill(mesh->visibleBits.begin(), mesh->visibleBits.end(), 0);
    mesh->visibleLow = mesh->objectCount;
    mesh->visibleHigh = 0;
}

template <typename F>
void ForEachMarked(const Mesh& mesh, const std::vector<uint32_t>& bits, uint32_t low, uint32_t high,
                   F f) {
    for (uint32_t i = low; i <= high && i < mesh.objectCount; ++i) {
        if (Bit(bits, i)) f(i);
    }
}

// The pixels a multiplying pass of lights a and b (kNoLight: none) over the
// object can change: outside the lights' textures it multiplies by their
// white border. `rect` is left alone when the whole viewport is to be drawn.
// toClip: the mesh's space to clip space.
enum class Reach { kNone, kRect, kWhole };
Reach LightPassReach(const Mesh& mesh, uint32_t object, int a, int b, const float toClip[16],
                     platform::Rect& rect) {
    const platform::Viewport& viewport = RenderDev.viewport;
    if (!RenderDev.caps.borderAddressing || viewport.width == 0 || viewport.height == 0 ||
        mesh.objectBoxes.size() < size_t(object + 1) * 6)
        return Reach::kWhole;
    bool any = false;
    for (int n : {a, b}) {
        if (n == kNoLight) continue;
        const Texture* texture = ShadowTexture(n);
        if (!texture || texture->width == 0 || texture->height == 0) return Reach::kWhole;
        float toTexture[16];
        MatMultiply(Xform.world, toTexture, ShadowSlots[n].textureProjection);
        // A texel's width beyond the edge still reaches the edge texels when
        // filtered.
        float margin = 1.0f / float(std::min(texture->width, texture->height));
        platform::Rect r;
        if (!LightReachRect(&mesh.objectBoxes[object * 6], toTexture, margin, toClip, viewport, r))
            continue;
        if (!any) {
            rect = r;
        } else {
            rect.left = std::min(rect.left, r.left);
            rect.top = std::min(rect.top, r.top);
            rect.right = std::max(rect.right, r.right);
            rect.bottom = std::max(rect.bottom, r.bottom);
        }
        any = true;
    }
    return any ? Reach::kRect : Reach::kNone;
}

// Whether any pixel of the box's projection can lie inside the rectangle
// (toClip: the box's space to clip space). A box reaching behind the camera
// or a projection that is not a number may reach anywhere.
bool BoxMayReachRect(const float box[6], const float toClip[16], const platform::Viewport& viewport,
                     const platform::Rect& rect) {
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {box[i & 4 ? 3 : 0], box[i & 2 ? 4 : 1], box[i & 1 ? 5 : 2]};
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p[0] * toClip[k] + p[1] * toClip[4 + k] + p[2] * toClip[8 + k] + toClip[12 + k];
        if (!(c[3] > 1e-6f)) return true;
        const float x = float(viewport.x) + (c[0] / c[3] + 1) * 0.5f * float(viewport.width);
        const float y = float(viewport.y) + (1 - c[1] / c[3]) * 0.5f * float(viewport.height);
        lo[0] = std::min(lo[0], x);
        lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x);
        hi[1] = std::max(hi[1], y);
    }
    // Two pixels to spare for the rasteriser's rounding and the half-pixel
    // offset.
    const bool apart = lo[0] - 2 >= float(rect.right) || hi[0] + 2 <= float(rect.left) ||
                       lo[1] - 2 >= float(rect.bottom) || hi[1] + 2 <= float(rect.top);
    return !apart;
}

// Draws the object's triangles from its first run that may reach the
// rectangle to its last: the triangles before and after them have no pixel
// in it, and those drawn keep their order.
void GroupDrawReaching(MeshGroup& g, uint32_t object, const float toClip[16],
                       const platform::Rect& rect) {
    if (!Drawable(g, object)) return;
    const MeshRange& r = g.ranges[object];
    if (size_t(object) + 1 >= g.runStart.size())
        return GroupDrawObject(g, object, false, kNoLight, kNoLight, 0);
    const uint32_t begin = g.runStart[object], end = g.runStart[object + 1];
    uint32_t first = end, last = end;
    for (uint32_t k = begin; k < end; ++k) {
        if (!BoxMayReachRect(&g.runBoxes[size_t(k) * 6], toClip, RenderDev.viewport, rect))
            continue;
        if (first == end) first = k;
        last = k;
    }
    if (first == end) return;
    const uint32_t firstIndex = r.firstIndex + (first - begin) * 3 * kMeshRunTriangles;
    const uint32_t endIndex =
        std::min(r.endIndex, r.firstIndex + (last - begin + 1) * 3 * kMeshRunTriangles);
    BindGroupBuffers(g);
    DrawRange({firstIndex, r.firstVertex, endIndex, r.endVertex},
              {firstIndex, r.firstVertex, endIndex, r.endVertex});
}

// Multiplies the lights still to draw that lie in the mask into the frame,
// one or two a pass, until a sweep finds none left. With doubling, the last
// pass of a doubled material multiplies twice. A pass whose lights reach none
// of the object is left out (its lights count as done). Returns the passes
// drawn.
int MeshDrawExtraLightPasses(Mesh* mesh, uint32_t mask, bool doubling) {
    int passes = 0;
    float worldView[16], toClip[16];
    MatMultiply(Xform.world, worldView, Xform.view);
    MatMultiply(worldView, toClip, Xform.projection);
    for (bool more = true; more;) {
        more = false;
        ForEachMarked(*mesh, mesh->litBits, mesh->litLow, mesh->litHigh, [&](uint32_t object) {
            // Where a pair of lights reaches depends on the object and the
            // lights, not on the group: worked out once for each pair.
            int reachFirst = -1, reachSecond = -1;
            Reach reach = Reach::kWhole;
            platform::Rect rect;
            for (MeshGroup& g : mesh->groups) {
                uint32_t c = mask & g.lightsToDraw[object];
                if (!c || !Drawable(g, object)) continue;
                more = true;
                const int first = FirstLight(c);
                c &= ~(1u << first);
                int second = kNoLight;
                if (TwoStageLights() && c) {
                    second = FirstLight(c);
                    c &= ~(1u << second);
                }
                g.lightsToDraw[object] = c | (g.lightsToDraw[object] & ~mask);
                // A doubling pass changes every pixel; a plain one only those
                // its lights reach.
                const bool twice = doubling && !c && g.material->doubledModulation;
                if (!twice && (first != reachFirst || second != reachSecond)) {
                    reachFirst = first;
                    reachSecond = second;
                    reach = LightPassReach(*mesh, object, first, second, toClip, rect);
                }
                const Reach drawn = twice ? Reach::kWhole : reach;
                if (drawn == Reach::kNone) continue;
                ApplyMaterialTexture(DefaultMaterial());
                SetRenderStateCached(rs::kAlphaBlendEnable, 1);
                SetRenderStateCached(rs::kZFunc, cmp::kEqual);
                FogModeWhenOn(4);
                SetupLightStage(0, first);
                if (second != kNoLight) {
                    SetupLightStage(1, second);
                    SelectShader(4, *g.material);
                    StageOneTimesLight();
                } else {
                    SetStageStateCached(1, tss::kColorOp, top::kDisable);
                    SetStageStateCached(1, tss::kAlphaOp, top::kDisable);
                    SelectShader(15, *g.material);
                }
                SetRenderStateCached(rs::kSrcBlend, twice ? blend::kDestColor : blend::kZero);
                SetRenderStateCached(rs::kDestBlend, blend::kSrcColor);
                if (drawn == Reach::kRect) {
                    DevSetScissor(&rect);
                    GroupDrawReaching(g, object, toClip, rect);
                    DevSetScissor(nullptr);
                } else {
                    GroupDrawObject(g, object, false, kNoLight, kNoLight, 0);
                }
                ++passes;
                SetRenderStateCached(rs::kSrcBlend, blend::kZero);
                FogModeWhenOn(4);
            }
        });
    }
    return passes;
}

uint32_t AmbientPassFlag(const Material& m, int lights) {
    if (m.generatedUv) return 0;
    if (m.texture) return lights > 0;
    return lights > 2 || (lights > 0 && !TwoStageLights());
}

} // namespace

void BuildBitRunTables() {
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t first = v ? uint32_t(std::countr_zero(v)) : 0;
        firstBit[v] = uint8_t(first);
        runEnd[v] = uint8_t(v ? first + uint32_t(std::countr_one(v >> first)) : 0);
        trailingOnes[v] = uint8_t(std::countr_one(v));
    }
    tablesBuilt = true;
}

void ResetLightStages() {
    StageAddress(0, taddress::kWrap);
    StageAddress(1, taddress::kWrap);
    SetStageStateCached(0, tss::kTextureTransformFlags, ttff::kDisable);
    SetStageStateCached(1, tss::kTextureTransformFlags, ttff::kDisable);
    TexBind(1, nullptr);
    StageColour(0, top::kModulate, targ::kTexture, targ::kDiffuse);
    SetStageStateCached(1, tss::kColorOp, top::kDisable);
    SetStageStateCached(1, tss::kAlphaOp, top::kDisable);
    SetRenderStateCached(rs::kAlphaTestEnable, 0);
    SetRenderStateCached(rs::kSpecularEnable, 0);
}

void UseDefaultCamera() {
    CurrentSceneCamera = nullptr;
    CameraApply(TheDefaultCamera);
}

void UseCamera(Camera* camera) {
    CurrentSceneCamera = camera;
    if (camera) CameraApply(*camera);
}

void MeshDrawVisible(Mesh* mesh) {
    if (!mesh->finished) return;
    if (!tablesBuilt) BuildBitRunTables();
    std::memcpy(mesh->matrix, Xform.world, sizeof mesh->matrix);
    for (MeshGroup& g : mesh->groups) GroupDrawRuns(g, *mesh);
    ClearVisible(mesh);
}

void MeshDrawVisibleAlpha(Mesh* mesh, bool blendingOn) {
    if (!mesh->finished) return;
    if (!tablesBuilt) BuildBitRunTables();
    std::memcpy(mesh->matrix, Xform.world, sizeof mesh->matrix);
    for (MeshGroup& g : mesh->groups) GroupDrawRuns(g, *mesh);
    bool additive = std::any_of(mesh->groups.begin(), mesh->groups.end(), [](const MeshGroup& g) {
        return g.material && g.material->additivePass;
    });
    if (additive) {
        if (!blendingOn) SetRenderStateCached(rs::kAlphaBlendEnable, 1);
        SetRenderStateCached(rs::kDestBlend, blend::kOne);
        FogModeWhenOn(3);
        ForEachMarked(*mesh, mesh->visibleBits, mesh->visibleLow, mesh->visibleHigh,
                      [&](uint32_t object) {
                          for (MeshGroup& g : mesh->groups) {
                              if (!g.material || !g.material->additivePass) continue;
                              GroupDrawSecondPass(g, object, g.material->texture ? 3 : 2);
                          }
                      });
        ResetLightStages();
        if (!blendingOn) SetRenderStateCached(rs::kAlphaBlendEnable, 0);
        SetRenderStateCached(rs::kDestBlend, blend::kInvSrcAlpha);
        FogModeWhenOn(1);
    }
    ClearVisible(mesh);
}

void MeshDrawLightPasses(Mesh* mesh, int mainLights) {
    if (!mesh->finished || !mesh->frameLightUnion) return;
    std::memcpy(mesh->matrix, Xform.world, sizeof mesh->matrix);
    const uint32_t below = mainLights >= 32 ? ~0u : (1u << std::max(mainLights, 0)) - 1;
    const uint32_t slots =
        ShadowFrameSlotCount >= 32 ? ~0u : (1u << std::max(ShadowFrameSlotCount, 0)) - 1;
    bool extra = false, late = false, ambient = false;
    ForEachMarked(*mesh, mesh->litBits, mesh->litLow, mesh->litHigh, [&](uint32_t object) {
        const uint32_t mask = mesh->lightMasks[object];
        for (MeshGroup& g : mesh->groups) {
            g.lightsToDraw[object] = g.ambientPass[object] = 0;
            if (!Drawable(g, object)) continue;
            if (mask & slots & ~below) late = true;
            uint32_t m = mask & below & slots;
            int f = FirstLight(m);
            int second = FirstLight(m & ~(f == kNoLight ? 0u : 1u << f));
            int h = std::popcount(m);
            bool halfFog = second != kNoLight && g.material->doubledModulation && Fog.on;
            if (halfFog) SetFogMode(2);
            GroupDrawObject(g, object, true, f, second, h);
            if (halfFog) SetFogMode(1);
            if (g.lightsUsed >= 1) m &= ~(1u << f);
            if (g.lightsUsed >= 2) m &= ~(1u << second);
            g.lightsToDraw[object] = m | (mask & ~below & slots);
            if (m) extra = true;
            g.ambientPass[object] = AmbientPassFlag(*g.material, h);
            ambient = ambient || g.ambientPass[object];
        }
    });
    int passes = 0;
    if (extra) passes += MeshDrawExtraLightPasses(mesh, below & slots, true);
    if (ambient) {
        ResetLightStages();
        SetRenderStateCached(rs::kAlphaBlendEnable, 1);
        SetRenderStateCached(rs::kSrcBlend, blend::kOne);
        SetRenderStateCached(rs::kDestBlend, blend::kOne);
        SetRenderStateCached(rs::kZFunc, cmp::kEqual);
        FogModeWhenOn(3);
        ForEachMarked(*mesh, mesh->litBits, mesh->litLow, mesh->litHigh, [&](uint32_t object) {
            for (MeshGroup& g : mesh->groups) {
                if (g.ambientPass[object]) GroupDrawSecondPass(g, object, 1);
            }
        });
    }
    if (late) {
        ResetLightStages();
        passes += MeshDrawExtraLightPasses(mesh, slots & ~below, false);
    }
    if (passes > 0 || ambient) {
        ResetLightStages();
        SetRenderStateCached(rs::kAlphaBlendEnable, 0);
        SetRenderStateCached(rs::kSrcBlend, blend::kSrcAlpha);
        SetRenderStateCached(rs::kDestBlend, blend::kInvSrcAlpha);
        FogModeWhenOn(1);
        SetRenderStateCached(rs::kZFunc, cmp::kLessEqual);
        FlushStateCache();
    }
    std::fill(mesh->litBits.begin(), mesh->litBits.end(), 0);
    mesh->frameLightUnion = 0;
    mesh->litLow = mesh->objectCount;
    mesh->litHigh = 0;
}

void MeshDrawShadowCaster(Mesh* mesh, uint32_t object, const float casterProjection[16]) {
    if (!mesh->finished || object >= mesh->objectCount) return;
    float m[16];
    MatMultiply(mesh->matrix, m, casterProjection);
    MatTranspose(m);
    SetShaderConstants(80, m, 4);
    for (MeshGroup& g : mesh->groups) {
        if (!Drawable(g, object)) continue;
        BindGroupBuffers(g);
        DrawRange(g.ranges[object], g.ranges[object]);
    }
}
