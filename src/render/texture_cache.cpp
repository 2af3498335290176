#include "render/texture.h"

#include "core/log.h"
#include "render/device.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

float MipLodBias[4] = {-1, -2, -3, -4};

namespace {

constexpr uint8_t kNoClass = 0xFF;
constexpr uint8_t kReleasedByReset = 2;

std::vector<Texture*> textures;
platform::GpuHandle stageBinding[tss::kStages];
uint8_t lastDetailClass = kNoClass;
Texture fallback;
platform::GpuHandle blockSurfaces[2];

platform::GraphicsDevice& Gpu() {
    return *RenderDev.gpu;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void ClearStageBindings() {
    std::fill(std::begin(stageBinding), std::end(stageBinding), 0);
}

} // namespace

Texture* TexCreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) {
    platform::GpuHandle device =
        Gpu().CreateTexture(width, height, 1, platform::gpu_flag::kUsageRenderTarget, format,
                            platform::gpu_flag::kPoolDefault);
    if (!device) return nullptr;
    Texture* t = new Texture;
    t->device = device;
    t->width = width;
    t->height = height;
    t->format = format;
    t->renderTarget = true;
    textures.push_back(t);
    return t;
}

void TexDelete(Texture* texture) {
    if (!texture) return;
    auto it = std::find(textures.begin(), textures.end(), texture);
    if (it != textures.end()) textures.erase(it);
    if (texture->device) {
        for (uint32_t s = 0; s < tss::kStages; ++s) {
            if (stageBinding[s] == texture->device) TexBind(s, nullptr);
        }
        Gpu().ReleaseTexture(texture->device);
    }
    if (texture != &fallback) delete texture;
}

void TexBind(uint32_t stage, Texture* texture) {
    platform::GpuHandle device = texture ? texture->device : 0;
    if (device == stageBinding[stage]) return;
    Gpu().SetTexture(stage, device);
    stageBinding[stage] = device;
    uint8_t detail = texture ? texture->detailClass : 0;
    if (detail != lastDetailClass) {
        lastDetailClass = detail;
        SetStageStateCached(stage, tss::kMipMapLodBias, FloatBits(MipLodBias[detail & 3]));
    }
}

void TexApply(Texture* texture, uint32_t stage) {
    TexBind(stage, texture);
    if (stage != 0) return;
    if (texture && texture->alphaRef) {
        SetRenderStateCached(rs::kAlphaTestEnable, 1);
        SetRenderStateCached(rs::kAlphaRef, texture->alphaRef);
    } else {
        SetRenderStateCached(rs::kAlphaTestEnable, 0);
    }
}

void TexUnbindAll() {
    for (uint32_t s = 0; s < tss::kStages; ++s) {
        if (stageBinding[s]) Gpu().SetTexture(s, 0);
    }
    ClearStageBindings();
}

void TexForgetDetailClass() {
    lastDetailClass = kNoClass;
}

Texture* FallbackTexture() {
    return &fallback;
}

platform::GpuHandle BlockSurface(int index) {
    return blockSurfaces[index & 1];
}

void CreateBlockSurfaces() {
    for (int i = 0; i < 2; ++i) {
        blockSurfaces[i] = Gpu().CreateRenderTarget(2, 2, platform::gpu_format::kR5G6B5);
        if (!blockSurfaces[i]) LogPrintf("Could not create BlockSurf[%d]", i);
    }
}

void ReleaseBlockSurfaces() {
    for (platform::GpuHandle& s : blockSurfaces) {
        if (s && RenderDev.gpu) Gpu().ReleaseSurface(s);
        s = 0;
    }
}

void TexRestoreDefaults() {
    ClearStageBindings();
    fallback = Texture{};
    fallback.detailClass = 1;
    CreateBlockSurfaces();
}

void TexReleaseVolatile() {
    TexUnbindAll();
    for (Texture* t : textures) {
        if (!t->renderTarget || !t->device) continue;
        Gpu().ReleaseTexture(t->device);
        t->device = 0;
        t->flags |= kReleasedByReset;
    }
    ReleaseBlockSurfaces();
}

int TexRecreateVolatile() {
    ClearStageBindings();
    int result = 0;
    for (Texture* t : textures) {
        if (!(t->flags & kReleasedByReset)) continue;
        t->flags &= ~kReleasedByReset;
        t->device =
            Gpu().CreateTexture(t->width, t->height, 1, platform::gpu_flag::kUsageRenderTarget,
                                t->format, platform::gpu_flag::kPoolDefault);
        if (!t->device && result == 0) result = -1;
    }
    CreateBlockSurfaces();
    return result;
}

void TexFreeAll(bool recreateFallback) {
    if (RenderDev.gpu) TexUnbindAll();
    for (Texture* t : textures) {
        if (t->device && RenderDev.gpu) Gpu().ReleaseTexture(t->device);
        delete t;
    }
    textures.clear();
    fallback = Texture{};
    fallback.detailClass = 1;
    ReleaseBlockSurfaces();
}
