#pragma once
// The render device: one graphics device that belongs to the main window, its
// adapters and usable screen modes, creation with the engine's default states,
// render-target redirection, scenes, presentation, mode changes and release.
// Every other render area draws only between DevBeginScene and DevEndScene.
//
// Call order: DevInit at start-up (before the main window exists), DevCreate
// when graphics start, DevRelease at shut-down. Device operations return 0 for
// success and a negative value for failure.

#include "platform/render_device.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace platform {
struct NativeWindow;
}

using platform::GpuHandle;

// One usable screen mode of an adapter.
struct DisplayMode {
    uint32_t width = 0, height = 0;
    uint32_t format = 0;      ///< back-buffer and display format
    uint32_t behaviour = 0;   ///< vertex processing: mixed 128 or software 32
    uint32_t depthFormat = 0; ///< depth-stencil format chosen for the format
    uint8_t zero = 0;
    uint8_t aspectClass = 0; ///< 0 for 4:3 and 5:4, 1 for 4:1 and 15:4 (three screens), else 2
    uint8_t is16Bit = 0;     ///< R5G6B5 or X1R5G5B5
    uint8_t refresh = 0;     ///< Hz in 8 bits; 0 the adapter's default
};

struct AdapterInfo {
    platform::AdapterIdentity identity;
    platform::DisplayModeDesc desktop;
    platform::DeviceCaps caps;
    uint8_t canRenderWindowed = 0;
    uint8_t hardwareVertexProcessing = 0;
    uint8_t optionalFeature = 0; ///< an optional adapter feature; never found by this engine
    uint8_t spare = 0;
    int ordinal = 0;
    std::vector<DisplayMode> modes; ///< sorted by CompareModes
    int currentMode = 0;
};

constexpr int kMaxAdapters = 8;

// How far the device has come: nothing yet, the adapters enumerated, or the
// device created and able to draw.
enum class DeviceState : int { None = 0, Adapters = 1, Created = 2 };

struct RenderDevice {
    DeviceState state = DeviceState::None;
    std::unique_ptr<platform::GraphicsDevice> gpu;
    platform::NativeWindow* window = nullptr;
    uint32_t width = 800, height = 600; ///< back buffer, or the active render surface
    bool windowed = true;
    uint32_t multisample = 0; ///< samples; 0 and 1 mean none
    bool verticalSync = false;
    bool fogAtCreation = false;
    bool allowHardwareVertexProcessing = true;
    int depthPreference = -1; ///< DepthClass 0..3, -1 automatic
    bool classAvailable[4] = {};
    bool lockableBackBuffer = false;
    platform::PresentParams present;
    uint32_t backBufferFormat = 0;
    bool presentBuilt = false;
    platform::SurfaceDesc backBufferDesc;
    platform::DeviceCaps caps;
    int vertexShaderMajor = 0, vertexShaderMinor = 0;
    int pixelShaderMajor = 0, pixelShaderMinor = 0;
    GpuHandle backBufferSurface = 0; ///< as after creation or the last reset
    GpuHandle backBufferDepth = 0;
    GpuHandle renderSurface = 0;     ///< 0 while drawing to the back buffer
    bool renderSurfaceOwned = false; ///< a texture level taken by DevSetRenderTexture
    uint32_t savedWidth = 0, savedHeight = 0;
    platform::Viewport viewport, savedViewport;
    bool inScene = false;
    std::map<uint32_t, GpuHandle> depthSurfaces; ///< square size -> depth surface
    AdapterInfo adapters[kMaxAdapters];
    int adapterCount = 0;
    int adapterInUse = 0;
};

// Program lifetime: DevInit to DevRelease; the device inside lives from DevCreate to DevRelease.
extern RenderDevice RenderDev;

// The device's graphics interface; only while a device exists.
inline platform::GraphicsDevice& Gpu() {
    return *RenderDev.gpu;
}

// The bits of a float, as render states and shader constants carry them.
inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The graphics device to make when the engine needs one (OpenGL unless a test
// installs the recording device).
using GraphicsFactory = std::unique_ptr<platform::GraphicsDevice> (*)();
void DevSetFactory(GraphicsFactory factory);

// Returns 0 ready (also when already initialised), -1 no graphics device, -2 no
// adapter has a usable mode. The caller stores the possibly changed depth
// preference back into its setting.
int DevInit(bool allowHardwareVertexProcessing, int depthPreference, int adapterIndex);
bool EnumerateAdapters(int requestedAdapter);
bool ChooseDepthFormat(int adapterOrdinal, uint32_t displayFormat, uint32_t& outDepthFormat);
int CompareModes(const DisplayMode& a, const DisplayMode& b);
bool ConfirmBehaviour(const platform::DeviceCaps& caps, uint32_t behaviour, uint32_t format);
void BuildPresentParams(bool lockableBackBuffer);
// modeIndex -1 keeps the adapter's current mode; others are clamped to the last.
int DevCreate(platform::NativeWindow* window, bool lockableBackBuffer, int modeIndex);
void DevSetMode(uint32_t width, uint32_t height, int modeIndex, bool windowed,
                uint32_t multisample);
void DevReset();
bool DevCheckLost();
void DevBeginScene();
void DevEndScene();
// flags: 1 target, 2 depth, 3 both; depth 1.0, stencil 0.
void DevClear(uint32_t colour, uint32_t flags);
void DevPresent();
struct Texture;
bool DevSetRenderTexture(Texture* texture, bool withDepth);
void DevSetRenderSurface(GpuHandle surface, bool withDepth);
void DevRestoreBackBuffer();
GpuHandle DepthSurfaceForSize(uint32_t size);
void DevReleaseVolatile();
void DevRestoreVolatile();
void DevFreeResources(bool recreateDefaults);
void DevRelease();
int ShaderVersionNumber(int major, int minor);
AdapterInfo& AdapterInUse();
struct GraphicsCaps;
// What the created device can do, for the settings it cannot honour; false
// while no device exists.
bool DevGraphicsCaps(GraphicsCaps& caps);
// A viewport of width or height 0 is stored but not set. DevSetViewportRect
// takes the full device width or height for a 0.
void DevSetViewport(const platform::Viewport& viewport);
void DevSetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// Limits draws to the rectangle until called with null.
void DevSetScissor(const platform::Rect* rect);
