#pragma once
// The graphics device the render engine draws through. Its calls, state numbers,
// formats and flags follow the conventions of the engine's original device model:
// render and texture-stage states are set by number, colours are 32-bit ARGB,
// surfaces keep row 0 at the top, depth runs 0 (near) to 1 (far) and pixel
// centres lie on integer screen coordinates. Backends: OpenGL (gl/) and a
// recording device (record/) that logs every call for tests.
//
// Handles are small numbers; 0 is "none". A handle stays valid until released
// or until the device is destroyed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct NativeWindow;

using GpuHandle = uint32_t;

// Pixel and index formats, by their device numbers.
namespace gpu_format {
constexpr uint32_t kUnknown = 0;
constexpr uint32_t kR8G8B8 = 20;
constexpr uint32_t kA8R8G8B8 = 21;
constexpr uint32_t kX8R8G8B8 = 22;
constexpr uint32_t kR5G6B5 = 23;
constexpr uint32_t kX1R5G5B5 = 24;
constexpr uint32_t kA1R5G5B5 = 25;
constexpr uint32_t kA4R4G4B4 = 26;
constexpr uint32_t kA8 = 28; ///< alpha only: 8 bits, colour white
constexpr uint32_t kD32 = 71;
constexpr uint32_t kD15S1 = 73;
constexpr uint32_t kD24S8 = 75;
constexpr uint32_t kD16 = 80;
constexpr uint32_t kD24X8 = 77;
constexpr uint32_t kD24X4S4 = 79;
constexpr uint32_t kIndex16 = 101;
constexpr uint32_t kIndex32 = 102;
// Block-compressed formats (4 x 4 pixel blocks), by their four-character codes.
constexpr uint32_t kDxt1 = 0x31545844; ///< "DXT1": 8 bytes a block
constexpr uint32_t kDxt3 = 0x33545844; ///< "DXT3": 16 bytes a block
constexpr uint32_t kDxt5 = 0x35545844; ///< "DXT5": 16 bytes a block
} // namespace gpu_format

// Usage, pool, lock and clear flags.
namespace gpu_flag {
constexpr uint32_t kUsageRenderTarget = 0x1;
constexpr uint32_t kUsageDepthStencil = 0x2;
constexpr uint32_t kUsageWriteOnly = 0x8;
constexpr uint32_t kUsageSoftwareProcessing = 0x10;
constexpr uint32_t kUsageDynamic = 0x200;
constexpr uint32_t kPoolDefault = 0;
constexpr uint32_t kPoolManaged = 1;
constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockNoSysLock = 0x800;
constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;
constexpr uint32_t kBehaviourSoftware = 32;
constexpr uint32_t kBehaviourMixed = 128;
constexpr uint32_t kBehaviourPure = 16;
} // namespace gpu_flag

// Fixed-function vertex format bits (the "format code" of a vertex type).
namespace vertex_format {
constexpr uint32_t kXyz = 0x002;
constexpr uint32_t kXyzRhw = 0x004;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;
constexpr uint32_t kTexCountMask = 0xF00;
constexpr int kTexCountShift = 8;
} // namespace vertex_format

// Inputs of a vertex shader: each element reads the next bytes of a vertex into
// an input register (v0..v15), in the order listed.
namespace vertex_element {
constexpr uint8_t kFloat2 = 1;
constexpr uint8_t kFloat3 = 2;
constexpr uint8_t kFloat4 = 3;
constexpr uint8_t kColour = 4; ///< 32-bit ARGB read as (r, g, b, a) in 0..1
} // namespace vertex_element

struct VertexElement {
    uint8_t reg = 0;
    uint8_t type = vertex_element::kFloat3;
};

// Vertex shader handles carry this bit, so that SetVertexShader tells them from
// fixed-function format codes.
constexpr uint32_t kVertexShaderHandleBit = 0x10000;

enum class ShaderError { kNone, kCompile, kCreate };

enum class PrimitiveType : uint32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

enum class TransformKind : uint32_t { kView = 2, kProjection = 3, kWorld = 256 };

enum class DeviceStatus { kUsable, kLost, kNotReset, kOther };

struct DisplayModeDesc {
    uint32_t width = 0, height = 0;
    uint32_t refreshRate = 0; ///< Hz; 0 is the display's default
    uint32_t format = gpu_format::kUnknown;
};

struct AdapterIdentity {
    std::string driver;
    std::string description; ///< what settings store as the adapter's name
    uint32_t vendorId = 0, deviceId = 0;
};

struct DeviceCaps {
    bool canRenderWindowed = true;
    bool hardwareTransformAndLight = true;
    uint32_t vertexShaderVersion = 0x0101; ///< major << 8 | minor
    uint32_t pixelShaderVersion = 0x0104;
    uint32_t maxAnisotropy = 16;
    uint32_t maxTextureSize = 4096;
    bool borderAddressing = true; ///< the border texture address mode works
    // Block-compressed (DXT) textures can be made and drawn.
    bool compressedTextures = true;
    // Colour textures can be rendered into and copied from (what the shadow
    // maps need).
    bool renderTargetTextures = true;
};

// How the device presents: one record, built by the engine before every create
// and reset.
struct PresentParams {
    NativeWindow* window = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t backBufferFormat = gpu_format::kX8R8G8B8;
    uint32_t backBufferCount = 1;
    uint32_t multisample = 0; ///< samples; 0 or 1 for none
    bool windowed = true;
    bool autoDepthStencil = true;
    uint32_t depthFormat = gpu_format::kD24X8;
    bool lockableBackBuffer = false;
    uint32_t refreshRate = 0;
    bool verticalSync = false;
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct SurfaceDesc {
    uint32_t format = gpu_format::kUnknown;
    uint32_t usage = 0;
    uint32_t width = 0, height = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A locked rectangle of a block-compressed surface starts and ends on block
// edges (or the surface's edge); its pitch is one row of blocks.
struct LockedRect {
    void* bits = nullptr; ///< null when the lock failed
    int32_t pitch = 0;    ///< bytes from one row (of pixels or blocks) to the next
};

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    // Adapters: the displays the device can drive, numbered from 0.
    virtual int AdapterCount() = 0;
    virtual AdapterIdentity Identity(int adapter) = 0;
    virtual DisplayModeDesc DesktopMode(int adapter) = 0;
    virtual std::vector<DisplayModeDesc> Modes(int adapter) = 0;
    virtual DeviceCaps Caps(int adapter) = 0;
    virtual bool CheckDeviceType(int adapter, uint32_t displayFormat, bool windowed) = 0;
    // True when the depth format works as a depth surface beside a render target
    // of the display format.
    virtual bool CheckDepthFormat(int adapter, uint32_t displayFormat, uint32_t depthFormat) = 0;
    virtual bool CheckMultisample(int adapter, uint32_t format, bool windowed,
                                  uint32_t samples) = 0;

    // The device proper. Create and Reset return false on failure.
    virtual bool Create(int adapter, uint32_t behaviour, const PresentParams& params) = 0;
    virtual bool Reset(const PresentParams& params) = 0;
    virtual void Destroy() = 0;
    virtual DeviceStatus TestCooperativeLevel() = 0;

    virtual uint32_t GetRenderState(uint32_t state) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual uint32_t GetStageState(uint32_t stage, uint32_t state) = 0;
    virtual void SetStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    // Row-major 4 x 4 matrix, row vectors multiplied on the left.
    virtual void SetTransform(TransformKind kind, const float matrix[16]) = 0;
    virtual void SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t count) = 0;
    // A fixed-function vertex format code or a handle from CreateVertexShader.
    virtual void SetVertexShader(uint32_t handle) = 0;
    // A vertex shader from its text (the version 1.1 assembly language: "vs.1.1"
    // then one instruction a line; constants c0..c95 are those set by
    // SetVertexShaderConstant). 0 on failure, with the reason in `error`
    // (kCompile: the text is not understood; kCreate: the device refused it)
    // and a line in the graphics log.
    virtual GpuHandle CreateVertexShader(const std::string& text,
                                         const std::vector<VertexElement>& declaration,
                                         ShaderError& error) = 0;
    virtual void DeleteVertexShader(GpuHandle shader) = 0;

    virtual GpuHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t formatCode,
                                         uint32_t pool) = 0;
    virtual GpuHandle CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                        uint32_t pool) = 0;
    // bytes 0 locks from the offset to the end. Null on failure.
    virtual void* LockBuffer(GpuHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) = 0;
    virtual void UnlockBuffer(GpuHandle buffer) = 0;
    virtual void ReleaseBuffer(GpuHandle buffer) = 0;
    virtual void SetStreamSource(GpuHandle vertexBuffer, uint32_t stride) = 0;
    virtual void SetIndices(GpuHandle indexBuffer, uint32_t baseVertex) = 0;
    virtual void DrawIndexed(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                             uint32_t startIndex, uint32_t primitiveCount) = 0;

    virtual GpuHandle CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                    uint32_t usage, uint32_t format, uint32_t pool) = 0;
    virtual void ReleaseTexture(GpuHandle texture) = 0;
    virtual void SetTexture(uint32_t stage, GpuHandle texture) = 0;
    // A surface standing for one level of a texture; release it when done.
    virtual GpuHandle GetSurfaceLevel(GpuHandle texture, uint32_t level) = 0;
    virtual GpuHandle CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) = 0;
    virtual GpuHandle CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multisample) = 0;
    virtual void ReleaseSurface(GpuHandle surface) = 0;
    virtual SurfaceDesc DescribeSurface(GpuHandle surface) = 0;
    // rect null: the whole surface.
    virtual LockedRect LockSurface(GpuHandle surface, const Rect* rect, uint32_t flags) = 0;
    virtual void UnlockSurface(GpuHandle surface) = 0;
    virtual void CopyRect(GpuHandle source, const Rect& rect, GpuHandle destination, int32_t x,
                          int32_t y) = 0;

    // The surfaces the device presents from; new handles each call (release them).
    virtual GpuHandle GetBackBuffer() = 0;
    virtual GpuHandle GetDepthStencilSurface() = 0;
    // depth 0: draw without depth.
    virtual void SetRenderTarget(GpuHandle colour, GpuHandle depth) = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;
    // Draws touch only the pixels of the rectangle (right and bottom
    // exclusive) until it is taken away with null. Clears ignore it.
    virtual void SetScissor(const Rect* rect) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    // Clears the viewport rectangle.
    virtual void Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) = 0;
    virtual void Present() = 0;
    // The colour surface as ARGB pixels, row 0 first (the top). False when the
    // surface cannot be read.
    virtual bool ReadPixels(GpuHandle surface, std::vector<uint32_t>& argb) = 0;
};

// Where a backend writes the problems it finds (a shader that does not compile,
// say): one line without a line break. Null, the default: nowhere. The render
// engine hands its log here before it creates a device.
using GraphicsLogSink = void (*)(const char* line);
void SetGraphicsLog(GraphicsLogSink sink);

// The OpenGL device; creating it never fails (a missing display shows when
// adapters are counted or the device is created).
std::unique_ptr<GraphicsDevice> CreateGlGraphicsDevice();

} // namespace platform
