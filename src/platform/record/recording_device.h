#pragma once
// A graphics device without graphics: it keeps the states, buffers and surfaces
// it is given in memory and logs every call that changes something, one line
// per call ("SetRenderState 27 1"), so that tests can check what the engine
// sends. Queries (Get..., Describe..., adapters) are not logged.

#include "platform/render_device.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

struct FakeAdapter {
    AdapterIdentity identity;
    DisplayModeDesc desktop;
    std::vector<DisplayModeDesc> modes;
    DeviceCaps caps;
    std::vector<uint32_t> displayFormats; ///< formats the device type check accepts
    std::vector<uint32_t> depthFormats;   ///< depth formats that pass
    std::vector<uint32_t> multisamples;   ///< sample counts that pass
};

class RecordingDevice final : public GraphicsDevice {
public:
    // One adapter: 640x480, 800x600 and 1024x768 at 60 Hz in X8R8G8B8, desktop
    // 1024x768, depth formats D16, D24X8, D24S8.
    RecordingDevice();

    std::vector<FakeAdapter> adapters;
    bool failCreate = false;
    bool failBuffers = false;
    bool failTextures = false;                    ///< CreateTexture refuses
    ShaderError failShaders = ShaderError::kNone; ///< CreateVertexShader fails this way
    std::map<GpuHandle, std::string> shaderTexts; ///< live vertex shaders
    DeviceStatus status = DeviceStatus::kUsable;
    std::vector<std::string> calls;
    PresentParams params; ///< of the last create or reset
    // While set, every indexed draw appends the vertex bytes it reads (its
    // vertex range of the stream buffer) here, so that a test sees what each
    // draw used even when a later upload reuses the buffer.
    bool keepDrawnVertices = false;
    std::vector<uint8_t> drawnVertices;

    // Number of logged calls that start with the prefix.
    int Count(const std::string& prefix) const;
    bool Has(const std::string& line) const;
    uint32_t RenderState(uint32_t state) const;
    // Contents of a buffer, for checking what was uploaded.
    const std::vector<uint8_t>& BufferBytes(GpuHandle buffer) const;
    uint32_t BufferCount() const { return uint32_t(buffers_.size()); }

    int AdapterCount() override;
    AdapterIdentity Identity(int adapter) override;
    DisplayModeDesc DesktopMode(int adapter) override;
    std::vector<DisplayModeDesc> Modes(int adapter) override;
    DeviceCaps Caps(int adapter) override;
    bool CheckDeviceType(int adapter, uint32_t displayFormat, bool windowed) override;
    bool CheckDepthFormat(int adapter, uint32_t displayFormat, uint32_t depthFormat) override;
    bool CheckMultisample(int adapter, uint32_t format, bool windowed, uint32_t samples) override;

    bool Create(int adapter, uint32_t behaviour, const PresentParams& params) override;
    bool Reset(const PresentParams& params) override;
    void Destroy() override;
    DeviceStatus TestCooperativeLevel() override { return status; }

    uint32_t GetRenderState(uint32_t state) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    uint32_t GetStageState(uint32_t stage, uint32_t state) override;
    void SetStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    void SetTransform(TransformKind kind, const float matrix[16]) override;
    void SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t count) override;
    void SetVertexShader(uint32_t handle) override;
    GpuHandle CreateVertexShader(const std::string& text,
                                 const std::vector<VertexElement>& declaration,
                                 ShaderError& error) override;
    void DeleteVertexShader(GpuHandle shader) override;

    GpuHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t formatCode,
                                 uint32_t pool) override;
    GpuHandle CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                uint32_t pool) override;
    void* LockBuffer(GpuHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
    void UnlockBuffer(GpuHandle buffer) override;
    void ReleaseBuffer(GpuHandle buffer) override;
    void SetStreamSource(GpuHandle vertexBuffer, uint32_t stride) override;
    void SetIndices(GpuHandle indexBuffer, uint32_t baseVertex) override;
    void DrawIndexed(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                     uint32_t startIndex, uint32_t primitiveCount) override;

    GpuHandle CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool) override;
    void ReleaseTexture(GpuHandle texture) override;
    void SetTexture(uint32_t stage, GpuHandle texture) override;
    GpuHandle GetSurfaceLevel(GpuHandle texture, uint32_t level) override;
    GpuHandle CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) override;
    GpuHandle CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format,
                                 uint32_t multisample) override;
    void ReleaseSurface(GpuHandle surface) override;
    SurfaceDesc DescribeSurface(GpuHandle surface) override;
    LockedRect LockSurface(GpuHandle surface, const Rect* rect, uint32_t flags) override;
    void UnlockSurface(GpuHandle surface) override;
    void CopyRect(GpuHandle source, const Rect& rect, GpuHandle destination, int32_t x,
                  int32_t y) override;

    GpuHandle GetBackBuffer() override;
    GpuHandle GetDepthStencilSurface() override;
    void SetRenderTarget(GpuHandle colour, GpuHandle depth) override;
    void SetViewport(const Viewport& viewport) override;
    void SetScissor(const Rect* rect) override;
    void BeginScene() override;
    void EndScene() override;
    void Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) override;
    void Present() override;
    bool ReadPixels(GpuHandle surface, std::vector<uint32_t>& argb) override;

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    GpuHandle NewSurface(const SurfaceDesc& desc);
    GpuHandle NewBuffer(uint32_t bytes);

    GpuHandle next_ = 1;
    std::map<uint32_t, uint32_t> renderStates_;
    std::map<uint32_t, uint32_t> stageStates_; ///< stage << 16 | state
    std::map<GpuHandle, std::vector<uint8_t>> buffers_;
    GpuHandle stream_ = 0;    ///< the vertex buffer set as stream source
    uint32_t stride_ = 0;     ///< its vertex size
    uint32_t baseVertex_ = 0; ///< of the index buffer set
    std::map<GpuHandle, SurfaceDesc> textures_;
    std::map<GpuHandle, uint32_t> textureLevels_;
    std::map<GpuHandle, SurfaceDesc> surfaces_;
    std::map<GpuHandle, std::vector<uint8_t>> surfaceBits_;
};

} // namespace platform
