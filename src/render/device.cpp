// The device's life: initialisation, creation with the default states, mode
// changes and the release/restore order around them, and release.

#include "render/device.h"
#include "render/render_services.h"

#include "core/base/log.h"
#include "platform/native_window.h"
#include "platform/time.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/vertex_shaders.h"

#include <algorithm>
#include <cstring>

RenderDevice RenderDev;

namespace {

// Called by MakeGpu; DevSetFactory affects only devices made after it.
GraphicsFactory factory = platform::CreateGlGraphicsDevice;

// Returns a reference into the adapter's mode list, so that list must not be empty.
DisplayMode& CurrentMode() {
    AdapterInfo& a = AdapterInUse();
    return a.modes[a.currentMode];
}

// Runs at creation and again from DevRestoreVolatile, so the constants are set anew after a reset.
void SetCreationConstants() {
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float zero[4] = {0, 0, 0, 0};
    const float one[4] = {1, 1, 1, 1};
    SetShaderConstants(93, half, 1);
    SetShaderConstants(95, zero, 1);
    SetShaderConstants(92, one, 1);
}

// The engine's default render and texture-stage states, through the cache.
void SetDefaultStates() {
    // States are 32-bit integers, so the float bias is passed as its bit pattern.
    uint32_t bias = FloatBits(MipLodBias[0]);
    SetStageStateCached(0, tss::kMipMapLodBias, bias);
    SetStageStateCached(1, tss::kMipMapLodBias, bias);
    const uint32_t states[][2] = {
        {rs::kSpecularEnable, 0},
        {rs::kCullMode, cull::kCcw},
        {rs::kZFunc, cmp::kLessEqual},
        {rs::kLighting, 0},
        {rs::kAlphaBlendEnable, 0},
        {rs::kSrcBlend, blend::kSrcAlpha},
        {rs::kDestBlend, blend::kInvSrcAlpha},
        {rs::kAlphaTestEnable, 0},
        {rs::kAlphaRef, 128},
        {rs::kAlphaFunc, cmp::kGreaterEqual},
        {rs::kFillMode, fill::kSolid},
        {rs::kZEnable, 1},
        {rs::kStencilEnable, 0},
        {rs::kClipping, 1},
        {rs::kEdgeAntialias, 0},
        {rs::kClipPlaneEnable, 0},
        {rs::kVertexBlend, 0},
        {rs::kIndexedVertexBlendEnable, 0},
        {rs::kFogEnable, 0},
        {rs::kDitherEnable, 1},
        {rs::kTextureFactor, 0xFFFFFFFF},
    };
    for (const auto& s : states) SetRenderStateCached(s[0], s[1]);
    if (RenderDev.fogAtCreation) SetFogMode(1);
    SetStageStateCached(0, tss::kColorOp, top::kModulate);
    SetStageStateCached(0, tss::kColorArg1, targ::kTexture);
    SetStageStateCached(0, tss::kColorArg2, targ::kDiffuse);
    SetStageStateCached(0, tss::kAlphaOp, top::kModulate);
    SetStageStateCached(0, tss::kAlphaArg1, targ::kTexture);
    SetStageStateCached(0, tss::kAlphaArg2, targ::kDiffuse);
    // Each stage takes the texture coordinate set of its own number. Stage 0 keeps the modulate
    // set above, while stages 1 to 3 start disabled.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        SetStageStateCached(stage, tss::kMinFilter, texf::kLinear);
        SetStageStateCached(stage, tss::kMagFilter, texf::kLinear);
        SetStageStateCached(stage, tss::kMipFilter, texf::kPoint);
        SetStageStateCached(stage, tss::kTexCoordIndex, stage);
        if (stage == 0) continue;
        SetStageStateCached(stage, tss::kColorOp, top::kDisable);
        SetStageStateCached(stage, tss::kAlphaOp, top::kDisable);
    }
    FlushStateCache();
}

void FetchBackBufferSurfaces() {
    RenderDevice& d = RenderDev;
    d.backBufferSurface = Gpu().GetBackBuffer();
    d.backBufferDepth = Gpu().GetDepthStencilSurface();
    d.backBufferDesc = Gpu().DescribeSurface(d.backBufferSurface);
}

// Clearing the handles makes a second call harmless, as when DevRelease follows a
// DevReleaseVolatile.
void ReleaseBackBufferSurfaces() {
    RenderDevice& d = RenderDev;
    if (d.backBufferSurface) Gpu().ReleaseSurface(d.backBufferSurface);
    if (d.backBufferDepth) Gpu().ReleaseSurface(d.backBufferDepth);
    d.backBufferSurface = d.backBufferDepth = 0;
}

void ReleaseDepthCache() {
    for (auto& [size, surface] : RenderDev.depthSurfaces) Gpu().ReleaseSurface(surface);
    RenderDev.depthSurfaces.clear();
}

// Takes the window's client size when it differs from the device size. Only
// in a window: a full-screen window takes the mode's size, and the window
// system may report it only some events later.
bool FollowClientSize() {
    RenderDevice& d = RenderDev;
    if (!d.window || !d.windowed) return false;
    int w = 0, h = 0;
    platform::GetWindowClientSize(d.window, w, h);
    if (uint32_t(w) == d.width && uint32_t(h) == d.height) return false;
    d.width = uint32_t(std::max(w, 0));
    d.height = uint32_t(std::max(h, 0));
    return true;
}

// A reset can change the window's client size. If 800x600 was asked for and the client area ends
// up 784x561, the parameters are rebuilt and a second reset makes the back buffer match.
void ResetWithParams() {
    BuildPresentParams(RenderDev.lockableBackBuffer);
    Gpu().Reset(RenderDev.present);
    if (FollowClientSize()) {
        BuildPresentParams(RenderDev.lockableBackBuffer);
        Gpu().Reset(RenderDev.present);
    }
}

void DevCreateDefaults() {
    RenderDev.inScene = false;
    TexRestoreDefaults();
    MaterialCreateDefault();
    CameraApply(TheDefaultCamera);
}

// The major number is in bits 8..15 and the minor in bits 0..7, so 0x0104 splits into 1 and 4;
// higher bits are ignored.
void SplitShaderVersions() {
    RenderDevice& d = RenderDev;
    d.vertexShaderMajor = int(d.caps.vertexShaderVersion >> 8 & 0xFF);
    d.vertexShaderMinor = int(d.caps.vertexShaderVersion & 0xFF);
    d.pixelShaderMajor = int(d.caps.pixelShaderVersion >> 8 & 0xFF);
    d.pixelShaderMinor = int(d.caps.pixelShaderVersion & 0xFF);
}

} // namespace

namespace {

std::unique_ptr<platform::GraphicsDevice> MakeGpu() {
    // Set before the factory runs, so messages logged while the device is being made are kept too.
    platform::SetGraphicsLog(LogLine);
    return factory();
}

} // namespace

void DevSetFactory(GraphicsFactory f) {
    factory = f;
}

// Takes the state from None to Adapters; in any other state it returns 0 and changes nothing.
// Returns -1 when no device object could be made and -2 when adapter enumeration fails.
int DevInit(bool allowHardwareVertexProcessing, int depthPreference, int adapterIndex) {
    RenderDevice& d = RenderDev;
    if (d.state != DeviceState::None) return 0;
    d.gpu = MakeGpu();
    if (!d.gpu) return -1;
    std::fill(std::begin(d.classAvailable), std::end(d.classAvailable), false);
    d.allowHardwareVertexProcessing = allowHardwareVertexProcessing;
    // Values outside -1..3 fall back to -1.
    d.depthPreference = (depthPreference >= -1 && depthPreference <= 3) ? depthPreference : -1;
    d.width = 800;
    d.height = 600;
    d.windowed = true;
    if (!EnumerateAdapters(adapterIndex)) {
        // The state is still None here, so dropping the object lets a later call start afresh.
        d.gpu.reset();
        return -2;
    }
    BuildBitRunTables();
    d.state = DeviceState::Adapters;
    return 0;
}

// Turns the wanted settings in RenderDev into the parameters for Create and Reset. Changes to
// size, window mode or multisampling reach the device only after this has run again.
void BuildPresentParams(bool lockable) {
    RenderDevice& d = RenderDev;
    AdapterInfo& a = AdapterInUse();
    const DisplayMode& mode = a.modes[a.currentMode];
    d.lockableBackBuffer = lockable;
    platform::PresentParams p;
    p.backBufferCount = 1;
    p.autoDepthStencil = true;
    p.depthFormat = mode.depthFormat;
    p.window = d.window;
    p.windowed = d.windowed;
    p.lockableBackBuffer = lockable;
    // A window with no client area gives a size of 0; the back buffer is then 8x8, while d.width
    // and d.height keep the 0.
    p.width = std::max(d.width, 8u);
    p.height = std::max(d.height, 8u);
    // In a window the back buffer takes the desktop's format; only full screen uses the mode's
    // own.
    p.backBufferFormat = d.windowed ? a.desktop.format : mode.format;
    p.multisample = 0;
    // The check needs the final back buffer format. When the level is refused, p.multisample stays
    // 0 but d.multisample keeps the wish, so the next rebuild asks again.
    if (d.multisample > 1 &&
        d.gpu->CheckMultisample(a.ordinal, p.backBufferFormat, d.windowed, d.multisample)) {
        p.multisample = d.multisample;
    }
    d.backBufferFormat = p.backBufferFormat;
    d.presentBuilt = true;
    if (!d.windowed) {
        p.backBufferCount = 2;
        p.verticalSync = d.verticalSync;
        p.refreshRate = mode.refresh;
    }
    d.present = p;
}

int DevCreate(platform::NativeWindow* window, bool lockable, int modeIndex) {
    RenderDevice& d = RenderDev;
    if (d.state == DeviceState::Created) return 0;
    // A failed Create below drops the device object but keeps the adapter list, so another call
    // can try again from here without DevInit.
    if (d.state == DeviceState::None) {
        d.gpu = MakeGpu();
        if (!d.gpu) return -1;
        d.state = DeviceState::Adapters;
    }
    if (d.adapterCount == 0) return -1;
    d.window = window;
    AdapterInfo& a = AdapterInUse();
    // -1 keeps the current mode; other values are clamped, so 9 in a list of five modes selects 4.
    if (modeIndex != -1) a.currentMode = std::clamp(modeIndex, 0, int(a.modes.size()) - 1);
    BuildPresentParams(lockable);
    if (!Gpu().Create(a.ordinal, CurrentMode().behaviour, d.present)) {
        LogLine("Can't Create Device");
        d.gpu.reset();
        d.state = DeviceState::None;
        return -1;
    }
    // Done before the surfaces are fetched, so that no back buffer reference is held across the
    // reset.
    if (FollowClientSize()) {
        BuildPresentParams(lockable);
        Gpu().Reset(d.present);
    }
    FetchBackBufferSurfaces();
    d.renderSurface = 0;
    ResetVertexShaderCache(); // a new device has no vertex shader yet
    // What the made device offers; the adapter's record was read before.
    d.caps = Gpu().Caps(a.ordinal);
    SplitShaderVersions();
    // The capture comes before the defaults because those are set through the cache.
    StateCacheCapture();
    SetDefaultStates();
    SetCreationConstants();
    DevCreateDefaults();
    SetProjection(1, 0, 1, 0, 0);
    ResetWorldTransform();
    DevSetViewportRect(0, 0, 0, 0);
    CreateBatchStreams();
    // Set last: DevReset and DevSetMode do nothing until the device is complete.
    d.state = DeviceState::Created;
    return 0;
}

// First half of every reset: lets go of what can't outlive it, while managed buffers stay. The
// scene is ended and the back buffer made the target again before its surfaces are released.
// DevRestoreVolatile must follow once the reset is done.
void DevReleaseVolatile() {
    DevEndScene();
    DevRestoreBackBuffer();
    ReleaseBackBufferSurfaces();
    ReleaseDepthCache();
    ReleaseDynamicIndexBuffers();
    ReleaseDynamicVertexBuffers();
    TexReleaseVolatile();
    ReleaseVertexShaderCache();
    ForgetCurrentMaterial();
}

// Second half of a reset, run on the freshly reset device. Buffers are re-created from their kept
// records, so pointers to those records remain valid.
void DevRestoreVolatile() {
    StateCacheReapply();
    RecreateDynamicIndexBuffers();
    RecreateDynamicVertexBuffers();
    TexRecreateVolatile();
    ResetVertexShaderCache();
    SetCreationConstants();
    ResetWorldTransform();
    // Presents one cleared frame before the new surfaces are fetched.
    DevClear(0, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
    Gpu().Present();
    FetchBackBufferSurfaces();
    RenderDev.renderSurface = 0;
}

void DevSetMode(uint32_t width, uint32_t height, int modeIndex, bool windowed,
                uint32_t multisample) {
    RenderDevice& d = RenderDev;
    if (d.state != DeviceState::Created) return;
    bool same = width == d.width && height == d.height && windowed == d.windowed &&
                multisample == d.multisample;
    AdapterInfo& a = AdapterInUse();
    // Without a change of mode, equal settings return early and spare a full release and restore.
    // A different mode index always resets, even at the same size, since format or refresh rate
    // may differ.
    if (modeIndex == -1 || modeIndex == a.currentMode) {
        if (same) return;
    } else {
        a.currentMode = std::clamp(modeIndex, 0, int(a.modes.size()) - 1);
    }
    DevReleaseVolatile();
    // Must be stored before ResetWithParams, which builds the parameters from these fields.
    d.width = width;
    d.height = height;
    d.windowed = windowed;
    d.multisample = multisample;
    ResetWithParams();
    DevRestoreVolatile();
    DevSetViewportRect(0, 0, 0, 0);
}

void DevReset() {
    if (RenderDev.state != DeviceState::Created) return;
    DevReleaseVolatile();
    ResetWithParams();
    DevRestoreVolatile();
    DevSetViewportRect(0, 0, 0, 0);
}

// True means a frame may be drawn now. The call that performs the reset still returns false, so
// drawing resumes when a later call finds the device usable.
bool DevCheckLost() {
    switch (Gpu().TestCooperativeLevel()) {
    case platform::DeviceStatus::kUsable:
        return true;
    case platform::DeviceStatus::kLost:
        // Keeps a caller that polls in a loop from spinning: at most about 20 tries a second.
        platform::SleepMs(50);
        return false;
    case platform::DeviceStatus::kNotReset:
        DevReleaseVolatile();
        // Reuses the last parameters as they are, without following the client size as DevReset
        // does.
        Gpu().Reset(RenderDev.present);
        DevRestoreVolatile();
        return false;
    default:
        return false;
    }
}

// Frees users before what they use: batch streams and meshes go first, then materials and
// textures, and last whatever the buffer registries still hold. With recreate the device lives on,
// so the batch streams are made again.
void DevFreeResources(bool recreate) {
    DevEndScene();
    FreeBatchStreams();
    ForgetGameTextures();
    DevForgetListenerResources();
    MeshDestroyAll();
    MaterialFreeAll(recreate);
    TexFreeAll(recreate);
    FreeAllVertexBuffers();
    FreeAllIndexBuffers();
    ReleaseDepthCache();
    if (recreate) CreateBatchStreams();
}

// Resources are freed while the device still exists, since releasing them goes through it; the
// object itself goes last. Mode lists and the adapter count are cleared too, so DevInit has to
// enumerate again before the next DevCreate.
void DevRelease() {
    RenderDevice& d = RenderDev;
    if (d.state == DeviceState::None) return;
    for (AdapterInfo& a : d.adapters) a.modes.clear();
    if (d.state == DeviceState::Created) {
        DevFreeResources(false);
        DevRestoreBackBuffer();
        ReleaseVertexShaderCache();
        StateCacheRelease();
        ReleaseBackBufferSurfaces();
        Gpu().Destroy();
    }
    d.gpu.reset();
    d.adapterCount = 0;
    d.state = DeviceState::None;
}

// Gives versions one comparable number: 1.4 becomes 1 * 256 + 4 = 260, below 2.0 at 512. The order
// holds while minor is under 256.
int ShaderVersionNumber(int major, int minor) {
    return (major & 0xFFFFFF) * 256 + minor;
}
