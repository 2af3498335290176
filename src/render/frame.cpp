/*
 * Starts and ends frames, keeps the stack of screen modes, and starts and stops the graphics
 * device. The begin functions share Frame.begun, so the first one to act in a frame does the work
 * and later calls return at once. That work runs in a fixed order: the render-ahead wait, which
 * redirects drawing and so needs to come before the scene, then the device check and scene start,
 * then the clear. A frame marked as skipped is neither cleared nor given a background.
 * ModeChangeGuard is raised around device creation and release and lowered on every way out.
 */
#include "render/frame.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/ui_hooks.h"
#include "platform/native_window.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/render_services.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/view.h"

#include <algorithm>
#include <cstdio>

ScreenModeStack ScreenModes;
bool NoBackground = false;
FrameState Frame;
bool ModeChangeGuard = false;

namespace {

constexpr uint32_t kClearBoth = platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth;

int blockSurfaceIndex = 0;
uint32_t notedWidth = 0, notedHeight = 0;

// The picture fills the screen one pixel beyond every edge and keeps its
// aspect, cropped top and bottom as the aspect value c shrinks.
void DrawBackground(Material* picture) {
    const float c = Frame.backgroundAspect;
    // An aspect value of 0.75 shows v from 0.125 to 0.875. At 1 the range would be 0 to 1, and the
    // clamps hold it just inside the picture's edges, as uLeft and uRight do sideways.
    const float vTop = std::max(0.5f - c / 2, 1.0f / 2048);
    const float vBottom = std::min((c + 1) / 2, 2047.0f / 2048);
    const float uLeft = 1.0f / 2048, uRight = 2047.0f / 2048;
    const float x = 1 + Frame.pixelX, y = 1 + Frame.pixelY;
    Batch2DBegin(picture);
    SetRenderStateCached(rs::kZWriteEnable, 0);
    uint32_t a = Batch2DVertex(-x, -y, uLeft, vTop, 0xFFFFFFFF);
    uint32_t b = Batch2DVertex(x, -y, uRight, vTop, 0xFFFFFFFF);
    uint32_t cc = Batch2DVertex(x, y, uRight, vBottom, 0xFFFFFFFF);
    uint32_t d = Batch2DVertex(-x, y, uLeft, vBottom, 0xFFFFFFFF);
    Batch2DQuad(a, b, cc, d);
    // The quad is flushed before depth writing comes back on, so the background leaves no depth
    // that could hide what is drawn later.
    Batch2DFlush();
    SetRenderStateCached(rs::kZWriteEnable, 1);
}

} // namespace

void TakeClientSize() {
    int w = 0, h = 0;
    if (MainWindow) platform::GetWindowClientSize(MainWindow, w, h);
    // Without a window, or with a negative size, the screen area becomes 0 rather than wrapping to
    // a huge unsigned value.
    ScreenArea.width = uint32_t(std::max(w, 0));
    ScreenArea.height = uint32_t(std::max(h, 0));
}

void AfterDisplayChange(const char* text) {
    LogScreenDimensions(text);
    TextureRefreshRequest = 2;
    if (RenderCallbacks.startWorldPreload) RenderCallbacks.startWorldPreload();
}

bool DeviceExists() {
    return RenderDev.state == DeviceState::Created;
}

int CurrentScreenMode() {
    // Entry 0 is never popped, so there is a mode to return even when nothing has been pushed.
    return ScreenModes.entries[ScreenModes.pushed];
}

void ScreenModePush(int mode) {
    // A push onto a full stack is dropped, which keeps the index within the array.
    if (ScreenModes.pushed >= kMaxPushedScreenModes) return;
    ScreenModes.entries[++ScreenModes.pushed] = mode;
}

void ScreenModePop() {
    if (ScreenModes.pushed > 0) --ScreenModes.pushed;
}

void ScreenModePushUnderOverlay(int mode) {
    // The overlay is lifted off and put back on top: with 0, 1 on the stack, pushing 3 gives 0, 3,
    // 1.
    if (CurrentScreenMode() == 1) {
        ScreenModePop();
        ScreenModePush(mode);
        ScreenModePush(1);
    } else {
        ScreenModePush(mode);
    }
}

void ScreenModePopUnderOverlay() {
    // The reverse of ScreenModePushUnderOverlay: 0, 3, 1 becomes 0, 1, removing the entry below
    // the overlay.
    if (CurrentScreenMode() == 1) {
        ScreenModePop();
        ScreenModePop();
        ScreenModePush(1);
    } else {
        ScreenModePop();
    }
}

// A clear of a block surface is queued each frame; locking the other one waits
// until the graphics card has carried out the clear of the frame before, so
// the processor never runs more than about one frame ahead.
void RenderAheadSync() {
    // Set before the early returns, since the begin functions depend on it to run once per frame
    // even when the wait is off or no device exists.
    Frame.begun = true;
    if (Config.lagPrevent == 0 || !DeviceExists()) return;
    GpuHandle surface = BlockSurface(blockSurfaceIndex);
    if (surface) {
        DevSetRenderSurface(surface, false);
        DevClear(0xFFFF0000, platform::gpu_flag::kClearTarget);
        DevRestoreBackBuffer();
    }
    // One frame clears surface 0 and locks 1; the next clears 1 and locks 0, whose clear was
    // queued a frame earlier. Locking the surface just cleared would wait for the current frame
    // instead.
    blockSurfaceIndex ^= 1;
    GpuHandle other = BlockSurface(blockSurfaceIndex);
    if (!other) return;
    uint32_t flags = platform::gpu_flag::kLockReadOnly;
    if (Config.lagPrevent != 2) flags |= platform::gpu_flag::kLockNoSysLock;
    if (RenderDev.gpu->LockSurface(other, nullptr, flags).bits) {
        RenderDev.gpu->UnlockSurface(other);
    }
}

void ResetRenderAheadIndex() {
    blockSurfaceIndex = 0;
}

int BeginDeviceFrame() {
    // DevCheckLost is asked only when a device exists, and a result of 1 means no scene was
    // opened.
    if (!DeviceExists() || !DevCheckLost()) return 1;
    DevBeginScene();
    SetTextureFiltering();
    return 0;
}

void BeginFrame() {
    if (Frame.begun) return;
    RenderAheadSync();
    // Or-ing keeps a skip the main loop has already set, even when the device itself is ready.
    Frame.skip |= BeginDeviceFrame() != 0;
    if (!Frame.skip) DevClear(0, kClearBoth);
}

void BeginInterfaceFrame() {
    if (Frame.begun) return;
    RenderAheadSync();
    Frame.skip |= BeginDeviceFrame() != 0;
    if (Frame.skip) return;
    DevClear(0, kClearBoth);
    if (BackgroundPicture && !NoBackground) DrawBackground(BackgroundPicture);
}

void BeginFrameByMode() {
    if (Frame.begun) return;
    int mode = CurrentScreenMode();
    if (mode == 0 || mode == 1) {
        BeginInterfaceFrame();
    } else if (mode == 3) {
        const uint8_t* c = ViewCameraColour;
        // Packs the three colour bytes under a full alpha byte: 16, 32, 48 becomes 0xFF102030.
        uint32_t colour = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        RenderAheadSync();
        Frame.skip |= BeginDeviceFrame() != 0;
        if (!Frame.skip) DevClear(colour, kClearBoth);
    }
}

void EndFrame() {
    DevEndScene();
}

void SetTextureFiltering() {
    TexForgetDetailClass();
    int option = Config.mipFilter;
    // A pending reset makes this one call use plain linear filtering with point mipmaps; the next
    // call applies the configured option again.
    if (FilteringResetPending) {
        FilteringResetPending = false;
        option = 0;
    }
    uint32_t mag = texf::kLinear, min = texf::kLinear, mip = texf::kPoint, anisotropy = 1;
    if (option == 1) {
        mip = texf::kLinear;
    } else if (option != 0) {
        mag = min = mip = texf::kAnisotropic;
        // Options other than 0 and 1 serve directly as the anisotropy level, so 8 selects
        // anisotropic filtering with a maximum of 8.
        anisotropy = uint32_t(option);
    }
    SetStageStateCached(0, tss::kMagFilter, mag);
    SetStageStateCached(0, tss::kMinFilter, min);
    SetStageStateCached(0, tss::kMipFilter, mip);
    SetStageStateCached(0, tss::kMaxAnisotropy, anisotropy);
    FlushStateCache();
}

int InitGraphics() {
    RenderDevice& d = RenderDev;
    // DevCreate takes no size or window settings as arguments, so they are placed in the shared
    // device record before the call.
    d.width = ScreenArea.width;
    d.height = ScreenArea.height;
    d.windowed = Config.startWindowed != 0;
    d.multisample = uint32_t(std::max(Config.antialiasing, 0));
    d.verticalSync = Config.verticalSync != 0;
    d.fogAtCreation = Config.hazeEffect != 0;
    ModeChangeGuard = true;
    if (DevCreate(MainWindow, false, Config.fullScreenModeIndex) != 0) {
        LogLine("Could not initialise TVNE");
        ModeChangeGuard = false;
        return 0;
    }
    LogScreenDimensions("initialise graphics");
    UpdateViewGeometry();
    ModeChangeGuard = false;
    if (MainWindow) platform::RaiseNativeWindow(MainWindow);
    return 1;
}

void KillGraphics() {
    ModeChangeGuard = true;
    DevRelease();
    ModeChangeGuard = false;
}

int CheckWindowedMode() {
    const AdapterInfo& a = AdapterInUse();
    // Compares the graphics device's own adapter number, not the slot, because slot 0 need not be
    // the primary adapter.
    if (a.ordinal != 0) {
        UiMessage("Can't go to window - not using the primary adapter", ColourError);
        return 1;
    }
    if (!a.canRenderWindowed) {
        UiMessage("This adapter can't render in windowed mode", ColourError);
        return 1;
    }
    return 0;
}

const DisplayMode& CurrentDisplayMode() {
    const AdapterInfo& a = AdapterInUse();
    int i = Config.fullScreenModeIndex < 0 ? a.currentMode : Config.fullScreenModeIndex;
    // A negative setting uses the adapter's current mode and a too large one the last mode: 99
    // with 40 modes gives index 39. The list must not be empty, or the subtraction would wrap.
    return a.modes[std::min<size_t>(size_t(i), a.modes.size() - 1)];
}

void LogScreenDimensions(const char* text) {
    // Stays silent unless the size differs from the last one announced; the noted size starts at 0
    // x 0, so the first real size is reported.
    if (RenderDev.width == notedWidth && RenderDev.height == notedHeight) return;
    char line[128];
    std::snprintf(line, sizeof line, "Screen dimensions changed : %s", text);
    UiMessage(line, ColourSystem);
    notedWidth = RenderDev.width;
    notedHeight = RenderDev.height;
}
