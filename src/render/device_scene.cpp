// Scenes, clears, presentation, render-target redirection and viewports.

#include "render/batch.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/texture.h"

namespace {

// Vertex format of a material's mode bytes for the scene's first draw set-up.
uint32_t FormatOfMaterial(const Material& m) {
    return VertexShaderOfType(VertexTypeForMaterial(m));
}

void SetFullViewport() {
    DevSetViewportRect(0, 0, 0, 0);
}

void LetGoOfRenderSurface() {
    RenderDevice& d = RenderDev;
    // Only a texture level fetched by DevSetRenderTexture is released here; a surface handed
    // straight to DevSetRenderSurface stays with its caller.
    if (d.renderSurfaceOwned) Gpu().ReleaseSurface(d.renderSurface);
    d.renderSurfaceOwned = false;
    d.renderSurface = 0;
}

} // namespace

void DevBeginScene() {
    RenderDevice& d = RenderDev;
    if (d.inScene) return;
    Gpu().BeginScene();
    d.inScene = true;
    TexBind(0, nullptr);
    TexBind(1, nullptr);
    ResetLightStages();
    if (Material* m = DefaultMaterial()) MaterialApply(m, FormatOfMaterial(*m));
    ResetWorldTransform();
    UseDefaultCamera();
}

void DevEndScene() {
    RenderDevice& d = RenderDev;
    if (!d.inScene) return;
    // Queued batches have to be drawn while the scene is still open, so both flushes come before
    // EndScene.
    FlushAllBatches();
    FlushStateCache();
    Gpu().EndScene();
    d.inScene = false;
}

void DevClear(uint32_t colour, uint32_t flags) {
    Gpu().Clear(flags, colour, 1.0f, 0);
}

void DevPresent() {
    DevEndScene();
    Gpu().Present();
}

void DevSetRenderSurface(GpuHandle surface, bool withDepth) {
    RenderDevice& d = RenderDev;
    // The size is saved only when leaving the back buffer. Going from 800 x 600 to a 256 surface
    // and then straight to a 128 one keeps 800 x 600 for DevRestoreBackBuffer.
    if (!d.renderSurface) {
        d.savedWidth = d.width;
        d.savedHeight = d.height;
    }
    LetGoOfRenderSurface();
    d.renderSurface = surface;
    platform::SurfaceDesc desc = Gpu().DescribeSurface(surface);
    d.width = desc.width;
    d.height = desc.height;
    GpuHandle depth = withDepth ? DepthSurfaceForSize(desc.width) : 0;
    Gpu().SetRenderTarget(surface, depth);
    // Must precede SetFullViewport, which overwrites the current viewport and itself relies on the
    // width and height set above.
    d.savedViewport = d.viewport;
    SetFullViewport();
    SetRenderStateCached(rs::kZEnable, withDepth ? 1 : 0);
    FlushStateCache();
    ForgetCurrentMaterial();
}

bool DevSetRenderTexture(Texture* texture, bool withDepth) {
    if (!texture || !texture->device) return false;
    // The target changes outside a scene. On success the scene stays closed and the caller must
    // begin one before drawing; if the surface cannot be fetched, a scene is begun again before
    // returning false.
    DevEndScene();
    GpuHandle surface = Gpu().GetSurfaceLevel(texture->device, 0);
    if (!surface) {
        DevBeginScene();
        return false;
    }
    DevSetRenderSurface(surface, withDepth);
    // Set after the call, because DevSetRenderSurface clears the flag while letting go of the
    // previous surface.
    RenderDev.renderSurfaceOwned = true;
    return true;
}

void DevRestoreBackBuffer() {
    RenderDevice& d = RenderDev;
    if (d.renderSurface) {
        DevEndScene();
        d.width = d.savedWidth;
        d.height = d.savedHeight;
        // The back buffer is bound before the old surface is released, so a surface is not
        // released while it is still the target. The scene is left closed.
        Gpu().SetRenderTarget(d.backBufferSurface, d.backBufferDepth);
        LetGoOfRenderSurface();
        DevSetViewport(d.savedViewport);
    }
    // Runs even when nothing was redirected, so a call always leaves depth testing on.
    SetRenderStateCached(rs::kZEnable, 1);
    FlushStateCache();
    ForgetCurrentMaterial();
}

GpuHandle DepthSurfaceForSize(uint32_t size) {
    RenderDevice& d = RenderDev;
    if (size == 0) return d.backBufferDepth;
    auto it = d.depthSurfaces.find(size);
    if (it != d.depthSurfaces.end()) return it->second;
    GpuHandle s = Gpu().CreateDepthSurface(size, size, platform::gpu_format::kD16, 0);
    // A failed creation is not remembered, so the next request for this size tries again.
    if (s) d.depthSurfaces[size] = s;
    return s;
}

void DevSetViewport(const platform::Viewport& viewport) {
    RenderDev.viewport = viewport;
    if (viewport.width != 0 && viewport.height != 0) Gpu().SetViewport(viewport);
}

void DevSetScissor(const platform::Rect* rect) {
    if (RenderDev.gpu) Gpu().SetScissor(rect);
}

void DevSetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    RenderDevice& d = RenderDev;
    platform::Viewport v{x, y, width ? width : d.width, height ? height : d.height, 0.0f, 1.0f};
    DevSetViewport(v);
}
