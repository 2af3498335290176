/*
 * Answers graphics calls by bookkeeping alone: nothing is drawn, and Clear, CopyRect and
 * DrawIndexed do not alter any surface. Buffers and surfaces are zero-filled byte vectors held in
 * maps, and a lock returns a pointer straight into them, so the unlock calls have nothing to copy
 * back. Buffers, textures, surfaces and vertex shaders take their numbers from the one counter
 * next_, which is not rewound, while 0 stands for failure. The public fail switches and the
 * adapters list set the answers beforehand, and calls is read afterwards.
 */
#include "platform/record/recording_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Formats not listed count as 4 bytes, block formats included, so a caller has to ask IsBlock as
// well.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
    case gpu_format::kA8:
        return 1;
    case gpu_format::kR5G6B5:
    case gpu_format::kX1R5G5B5:
    case gpu_format::kA1R5G5B5:
    case gpu_format::kA4R4G4B4:
    case gpu_format::kD16:
    case gpu_format::kD15S1:
        return 2;
    case gpu_format::kR8G8B8:
        return 3;
    default:
        return 4;
    }
}

bool IsBlock(uint32_t format) {
    return format == gpu_format::kDxt1 || format == gpu_format::kDxt3 ||
           format == gpu_format::kDxt5;
}

// Bytes from one row of pixels (or of 4 x 4 blocks) to the next.
uint32_t RowPitch(uint32_t format, uint32_t width) {
    if (!IsBlock(format)) return width * BytesPerPixel(format);
    // Partly filled blocks count whole: a kDxt1 width of 10 gives (10 + 3) / 4 = 3 blocks and 24
    // bytes.
    return (width + 3) / 4 * (format == gpu_format::kDxt1 ? 8 : 16);
}

uint32_t RowCount(const SurfaceDesc& d) {
    return IsBlock(d.format) ? (d.height + 3) / 4 : d.height;
}

} // namespace

RecordingDevice::RecordingDevice() {
    FakeAdapter a;
    a.identity.description = "Recording adapter";
    a.identity.driver = "record";
    a.desktop = {1024, 768, 60, gpu_format::kX8R8G8B8};
    for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}}) {
        a.modes.push_back({w, h, 60, gpu_format::kX8R8G8B8});
    }
    a.displayFormats = {gpu_format::kX8R8G8B8};
    a.depthFormats = {gpu_format::kD16, gpu_format::kD24X8, gpu_format::kD24S8};
    a.multisamples = {2, 4};
    adapters.push_back(a);
}

void RecordingDevice::Log(const char* format, ...) {
    // A longer line is cut to 255 characters, so Has would have to be given the cut text.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
}

int RecordingDevice::Count(const std::string& prefix) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        // This is a plain text match: "SetRenderState 2" also counts "SetRenderState 27 1", so end
        // the prefix with a space to count one state.
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

bool RecordingDevice::Has(const std::string& line) const {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

uint32_t RecordingDevice::RenderState(uint32_t state) const {
    auto it = renderStates_.find(state);
    // A state that was never set reads as 0, not as the default a real device would have.
    return it == renderStates_.end() ? 0 : it->second;
}

const std::vector<uint8_t>& RecordingDevice::BufferBytes(GpuHandle buffer) const {
    // Unknown handles share this empty vector, so the returned reference is valid either way. For
    // a live buffer it lasts until the buffer is released or the device destroyed.
    static const std::vector<uint8_t> none;
    auto it = buffers_.find(buffer);
    return it == buffers_.end() ? none : it->second;
}

int RecordingDevice::AdapterCount() {
    return int(adapters.size());
}
AdapterIdentity RecordingDevice::Identity(int adapter) {
    // at() throws std::out_of_range for an adapter index outside the list, here and in the queries
    // below.
    return adapters.at(adapter).identity;
}
DisplayModeDesc RecordingDevice::DesktopMode(int adapter) {
    return adapters.at(adapter).desktop;
}
std::vector<DisplayModeDesc> RecordingDevice::Modes(int adapter) {
    return adapters.at(adapter).modes;
}
DeviceCaps RecordingDevice::Caps(int adapter) {
    return adapters.at(adapter).caps;
}

// windowed makes no difference to the answer. Likewise the depth check ignores the display format,
// and the multisample check ignores both the format and windowed.
bool RecordingDevice::CheckDeviceType(int adapter, uint32_t displayFormat, bool windowed) {
    return Contains(adapters.at(adapter).displayFormats, displayFormat);
}

bool RecordingDevice::CheckDepthFormat(int adapter, uint32_t displayFormat, uint32_t depthFormat) {
    return Contains(adapters.at(adapter).depthFormats, depthFormat);
}

bool RecordingDevice::CheckMultisample(int adapter, uint32_t format, bool windowed,
                                       uint32_t samples) {
    return Contains(adapters.at(adapter).multisamples, samples);
}

bool RecordingDevice::Create(int adapter, uint32_t behaviour, const PresentParams& p) {
    Log("Create %d %u %ux%u", adapter, behaviour, p.width, p.height);
    // The refused attempt is already logged by now, and params keeps its former value.
    if (failCreate) return false;
    params = p;
    return true;
}

bool RecordingDevice::Reset(const PresentParams& p) {
    Log("Reset %ux%u windowed %d ms %u", p.width, p.height, int(p.windowed), p.multisample);
    params = p;
    return true;
}

// Handles to buffers, textures and surfaces stop working here, but the log, the render and stage
// states and next_ carry on, so a later Create does not lead to old numbers being handed out
// again.
void RecordingDevice::Destroy() {
    Log("Destroy");
    buffers_.clear();
    textures_.clear();
    surfaces_.clear();
    surfaceBits_.clear();
}

uint32_t RecordingDevice::GetRenderState(uint32_t state) {
    return RenderState(state);
}

void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
    Log("SetRenderState %u %u", state, value);
    renderStates_[state] = value;
}

uint32_t RecordingDevice::GetStageState(uint32_t stage, uint32_t state) {
    // The key packs both numbers, stage 1 with state 5 being 65541, so state has to stay below
    // 65536 to be unique.
    auto it = stageStates_.find(stage << 16 | state);
    return it == stageStates_.end() ? 0 : it->second;
}

void RecordingDevice::SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
    Log("SetStageState %u %u %u", stage, state, value);
    stageStates_[stage << 16 | state] = value;
}

// The matrix is neither stored nor logged, so only the kind can be checked.
void RecordingDevice::SetTransform(TransformKind kind, const float m[16]) {
    Log("SetTransform %u", uint32_t(kind));
}

void RecordingDevice::SetVertexShaderConstant(uint32_t reg, const float* v, uint32_t count) {
    // Each register of four floats gets its own line: count 2 at reg 4 logs registers 4 and 5. %g
    // keeps six significant digits, so 0.1234567 appears as 0.123457.
    for (uint32_t i = 0; i < count; ++i) {
        const float* r = v + 4 * i;
        Log("SetVertexShaderConstant %u %g %g %g %g", reg + i, r[0], r[1], r[2], r[3]);
    }
}

void RecordingDevice::SetVertexShader(uint32_t handle) {
    Log("SetVertexShader 0x%X", handle);
}

GpuHandle RecordingDevice::CreateVertexShader(const std::string& text,
                                              const std::vector<VertexElement>& declaration,
                                              ShaderError& error) {
    error = failShaders;
    if (failShaders != ShaderError::kNone) {
        Log("CreateVertexShader failed");
        return 0;
    }
    GpuHandle handle = kVertexShaderHandleBit | next_++;
    shaderTexts[handle] = text;
    Log("CreateVertexShader 0x%X %zu", handle, declaration.size());
    return handle;
}

void RecordingDevice::DeleteVertexShader(GpuHandle shader) {
    shaderTexts.erase(shader);
    Log("DeleteVertexShader 0x%X", shader);
}

GpuHandle RecordingDevice::NewBuffer(uint32_t bytes) {
    // Refusing before next_ moves means a failed creation uses up no number; the callers have
    // logged the request by then.
    if (failBuffers) return 0;
    buffers_[next_].assign(bytes, 0);
    return next_++;
}

GpuHandle RecordingDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t code,
                                              uint32_t pool) {
    Log("CreateVertexBuffer %u 0x%X 0x%X %u", bytes, usage, code, pool);
    return NewBuffer(bytes);
}

GpuHandle RecordingDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                             uint32_t pool) {
    Log("CreateIndexBuffer %u 0x%X %u %u", bytes, usage, format, pool);
    return NewBuffer(bytes);
}

void* RecordingDevice::LockBuffer(GpuHandle buffer, uint32_t offset, uint32_t bytes,
                                  uint32_t flags) {
    Log("LockBuffer %u %u %u 0x%X", buffer, offset, bytes, flags);
    auto it = buffers_.find(buffer);
    // The offset test must come before the subtraction below, which would wrap for an offset past
    // the end. A size of 0 asks for everything from offset on.
    if (it == buffers_.end() || offset > it->second.size()) return nullptr;
    if (bytes == 0) bytes = uint32_t(it->second.size()) - offset;
    // The sum is taken in 64 bits because in 32 an offset of 16 with 4294967288 bytes would wrap
    // to 8 and pass.
    if (uint64_t(offset) + bytes > it->second.size()) return nullptr;
    return it->second.data() + offset;
}

void RecordingDevice::UnlockBuffer(GpuHandle buffer) {
    Log("UnlockBuffer %u", buffer);
}

void RecordingDevice::ReleaseBuffer(GpuHandle buffer) {
    Log("ReleaseBuffer %u", buffer);
    buffers_.erase(buffer);
}

void RecordingDevice::SetStreamSource(GpuHandle buffer, uint32_t stride) {
    Log("SetStreamSource %u %u", buffer, stride);
    stream_ = buffer;
    stride_ = stride;
}

void RecordingDevice::SetIndices(GpuHandle buffer, uint32_t baseVertex) {
    Log("SetIndices %u %u", buffer, baseVertex);
    baseVertex_ = baseVertex;
}

void RecordingDevice::DrawIndexed(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                  uint32_t startIndex, uint32_t primitiveCount) {
    Log("DrawIndexed %u %u %u %u %u", uint32_t(type), minIndex, vertexCount, startIndex,
        primitiveCount);
    auto it = buffers_.find(stream_);
    if (!keepDrawnVertices || it == buffers_.end()) return;
    // With base vertex 10, minIndex 2, 4 vertices and a stride of 32, bytes 384 up to 512 are
    // copied. The end is clamped to the buffer, and a range that starts beyond it adds nothing.
    const uint64_t from = (uint64_t(baseVertex_) + minIndex) * stride_;
    const uint64_t to =
        std::min<uint64_t>(from + uint64_t(vertexCount) * stride_, it->second.size());
    if (from < to)
        drawnVertices.insert(drawnVertices.end(), it->second.begin() + int64_t(from),
                             it->second.begin() + int64_t(to));
}

GpuHandle RecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                         uint32_t usage, uint32_t format, uint32_t pool) {
    // Unlike a refused buffer, a refused texture leaves no line in the log.
    if (failTextures) return 0;
    Log("CreateTexture %ux%u %u 0x%X %u %u", width, height, levels, usage, format, pool);
    textures_[next_] = {format, usage, width, height};
    // Counts the levels down to 1x1: 256x64 gives 9, as 256 >> 9 is the first shift to reach 0. A
    // request for 0 levels, or for more than that, gets the full chain.
    uint32_t full = 1;
    while ((std::max(width, height) >> full) != 0) ++full;
    textureLevels_[next_] = levels == 0 || levels > full ? full : levels;
    return next_++;
}

void RecordingDevice::ReleaseTexture(GpuHandle texture) {
    Log("ReleaseTexture %u", texture);
    textures_.erase(texture);
    textureLevels_.erase(texture);
}

void RecordingDevice::SetTexture(uint32_t stage, GpuHandle texture) {
    Log("SetTexture %u %u", stage, texture);
}

GpuHandle RecordingDevice::NewSurface(const SurfaceDesc& desc) {
    surfaces_[next_] = desc;
    surfaceBits_[next_].assign(size_t(RowPitch(desc.format, desc.width)) * RowCount(desc), 0);
    return next_++;
}

// Each call makes a fresh zeroed surface with its own handle, to be released by the caller. It
// shares no memory with the texture, so what is written to it does not show in a later call for
// the same level.
GpuHandle RecordingDevice::GetSurfaceLevel(GpuHandle texture, uint32_t level) {
    auto it = textures_.find(texture);
    if (it == textures_.end() || level >= textureLevels_[texture]) return 0;
    SurfaceDesc d = it->second;
    // Level 7 of 256x64 is 2x1, the height being held at 1 where the shift gives 0.
    d.width = std::max(1u, d.width >> level);
    d.height = std::max(1u, d.height >> level);
    return NewSurface(d);
}

GpuHandle RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) {
    Log("CreateRenderTarget %ux%u %u", width, height, format);
    return NewSurface({format, gpu_flag::kUsageRenderTarget, width, height});
}

GpuHandle RecordingDevice::CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multisample) {
    Log("CreateDepthSurface %ux%u %u", width, height, format);
    // Depth surfaces obey failBuffers too, while CreateRenderTarget has no switch.
    if (failBuffers) return 0;
    return NewSurface({format, gpu_flag::kUsageDepthStencil, width, height});
}

void RecordingDevice::ReleaseSurface(GpuHandle surface) {
    surfaces_.erase(surface);
    surfaceBits_.erase(surface);
}

SurfaceDesc RecordingDevice::DescribeSurface(GpuHandle surface) {
    auto it = surfaces_.find(surface);
    return it == surfaces_.end() ? SurfaceDesc{} : it->second;
}

LockedRect RecordingDevice::LockSurface(GpuHandle surface, const Rect* rect, uint32_t flags) {
    Log("LockSurface %u 0x%X", surface, flags);
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end()) return {};
    const SurfaceDesc& d = it->second;
    int32_t pitch = int32_t(RowPitch(d.format, d.width));
    uint8_t* bits = surfaceBits_[surface].data();
    if (rect && IsBlock(d.format)) {
        // top and left have to be multiples of 4. In a kDxt1 surface 64 wide the pitch is 128, so
        // left 8 and top 4 give 128 + 16 = 144.
        bits += rect->top / 4 * pitch + int32_t(RowPitch(d.format, uint32_t(rect->left)));
    } else if (rect) {
        bits += rect->top * pitch + rect->left * int32_t(BytesPerPixel(d.format));
    }
    return {bits, pitch};
}

void RecordingDevice::UnlockSurface(GpuHandle surface) {
    Log("UnlockSurface %u", surface);
}

void RecordingDevice::CopyRect(GpuHandle source, const Rect& r, GpuHandle destination, int32_t x,
                               int32_t y) {
    Log("CopyRect %u %d %d %d %d %u %d %d", source, r.left, r.top, r.right, r.bottom, destination,
        x, y);
}

// Makes a new surface on each call, sized by the last successful Create or Reset, so two calls
// give different handles and each needs its own release.
GpuHandle RecordingDevice::GetBackBuffer() {
    return NewSurface(
        {params.backBufferFormat, gpu_flag::kUsageRenderTarget, params.width, params.height});
}

GpuHandle RecordingDevice::GetDepthStencilSurface() {
    return NewSurface(
        {params.depthFormat, gpu_flag::kUsageDepthStencil, params.width, params.height});
}

void RecordingDevice::SetRenderTarget(GpuHandle colour, GpuHandle depth) {
    Log("SetRenderTarget %u %u", colour, depth);
}

void RecordingDevice::SetViewport(const Viewport& v) {
    Log("SetViewport %u %u %u %u", v.x, v.y, v.width, v.height);
}

void RecordingDevice::SetScissor(const Rect* r) {
    if (r)
        Log("SetScissor %d %d %d %d", r->left, r->top, r->right, r->bottom);
    else
        Log("SetScissor off");
}

void RecordingDevice::BeginScene() {
    Log("BeginScene");
}
void RecordingDevice::EndScene() {
    Log("EndScene");
}

// The depth and stencil values are left out of the line.
void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) {
    Log("Clear %u 0x%08X", flags, colour);
}

void RecordingDevice::Present() {
    Log("Present");
}

// Surfaces of 32-bit formats read back as they were written (zeros unless a
// lock wrote them), with opaque alpha.
bool RecordingDevice::ReadPixels(GpuHandle surface, std::vector<uint32_t>& argb) {
    auto it = surfaces_.find(surface);
    // The block test is needed because BytesPerPixel answers 4 for block formats too. On failure
    // argb is left as it was.
    if (it == surfaces_.end() || BytesPerPixel(it->second.format) != 4 ||
        IsBlock(it->second.format)) {
        return false;
    }
    const std::vector<uint8_t>& bits = surfaceBits_[surface];
    argb.resize(bits.size() / 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        uint32_t v;
        memcpy(&v, &bits[i * 4], 4);
        // A stored 0x00112233 comes out as 0xFF112233.
        argb[i] = v | 0xFF000000u;
    }
    return true;
}

} // namespace platform
