/*
 * Redirects drawing into the shared clocks texture and back, and holds the material the frame may
 * show as an inset. Drawing goes between BeginDashboardTexture and EndDashboardTexture, while the
 * inset pointer is set, dropped and read separately.
 */
#include "presentation/dashboard.h"

#include "core/base/config.h"
#include "platform/render_device.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/texture.h"

namespace {

// Borrowed, never freed here; dropping it only clears the pointer.
Material* frameInset = nullptr;

constexpr uint32_t Opaque(const RgbColour& c) {
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

} // namespace

uint32_t DashboardBackground(int style, bool doubleBrightness) {
    switch (style) {
    case 1:
    case 4:
    case 5:
    case 6:
        return 0xFF000000u;
    case 2:
        return doubleBrightness ? 0xFF808080u : 0xFFFFFFFFu;
    case 3:
        return Opaque(Config.pekDash);
    default:
        return 0;
    }
}

Material* BeginDashboardTexture(uint32_t background) {
    Material* clocks = Builtins.clocks;
    if (!clocks || !clocks->texture || !clocks->texture->device) return nullptr;
    // The target must change before the clear, or the clear would wipe the previous target.
    if (!DevSetRenderTexture(clocks->texture, false)) return nullptr;
    DevBeginScene();
    DevClear(background, platform::gpu_flag::kClearTarget);
    return clocks;
}

void EndDashboardTexture() {
    DevRestoreBackBuffer();
    DevBeginScene();
}

void KeepDashboardInset(Material* material) {
    frameInset = material;
}

void DropDashboardInset() {
    frameInset = nullptr;
}

Material* DashboardInset() {
    return frameInset;
}
