#pragma once
// Textures as the device layer sees them: the record, binding to stages with
// the mip LOD bias of the detail class, the fallback texture, the two block
// surfaces of the render-ahead wait, and what a device reset does to textures.
// Loading textures by name is not here.

#include "platform/render_device.h"

#include <cstdint>

struct Texture {
    platform::GpuHandle device = 0;
    uint32_t width = 0, height = 0;
    uint32_t format = 0;
    bool renderTarget = false; ///< kept in the default pool; released by a reset
    uint8_t alphaRef = 0;      ///< 128 for alpha-tested textures
    uint8_t detailClass = 0;   ///< 0..3, selects the mip LOD bias
    uint8_t flags = 0;         ///< bit 1: released by a reset, to be re-created
};

// Mip LOD bias per detail class ("MIP_0".."MIP_3").
extern float MipLodBias[4];

// A render-target texture (levels 1, default pool). Null on failure.
Texture* TexCreateRenderTarget(uint32_t width, uint32_t height, uint32_t format);
void TexDelete(Texture* texture);
void TexBind(uint32_t stage, Texture* texture);
// TexBind; on stage 0 also alpha test from the texture's alpha reference.
void TexApply(Texture* texture, uint32_t stage);
void TexUnbindAll();
// Makes the next binding set the LOD bias again.
void TexForgetDetailClass();
Texture* FallbackTexture();
platform::GpuHandle BlockSurface(int index);

void TexRestoreDefaults();
void TexReleaseVolatile();
int TexRecreateVolatile();
void TexFreeAll(bool recreateFallback);
void CreateBlockSurfaces();
void ReleaseBlockSurfaces();
