// Buffers, textures and surfaces of the GL device, with their locks.

#include "platform/gl/gl_device.h"

#include <algorithm>
#include <cstring>

namespace platform::gl {

namespace {

GLint MinFilterOf(uint32_t levels) {
    return levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}

} // namespace

GpuHandle GlDevice::AddSurface(GlSurface surface) {
    surfaces_[next_] = std::move(surface);
    return next_++;
}

GpuHandle GlDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t formatCode,
                                       uint32_t pool) {
    if (!context_ || bytes == 0) return 0;
    GlBuffer b;
    glCreateBuffers(1, &b.name);
    glNamedBufferData(b.name, bytes, nullptr, GL_DYNAMIC_DRAW);
    b.bytes.assign(bytes, 0);
    buffers_[next_] = std::move(b);
    return next_++;
}

GpuHandle GlDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                      uint32_t pool) {
    GpuHandle h = CreateVertexBuffer(bytes, usage, 0, pool);
    if (h) {
        buffers_[h].isIndex = true;
        buffers_[h].indexSize = format == gpu_format::kIndex32 ? 4 : 2;
    }
    return h;
}

// bytes 0 locks from the offset to the end.
void* GlDevice::LockBuffer(GpuHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) {
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return nullptr;
    GlBuffer& b = it->second;
    if (offset > b.bytes.size()) return nullptr;
    if (bytes == 0) bytes = uint32_t(b.bytes.size()) - offset;
    if (uint64_t(offset) + bytes > b.bytes.size()) return nullptr;
    if (flags & gpu_flag::kLockDiscard) glInvalidateBufferData(b.name);
    b.lockOffset = offset;
    b.lockBytes = (flags & gpu_flag::kLockReadOnly) ? 0 : bytes;
    b.locked = true;
    return b.bytes.data() + offset;
}

void GlDevice::UnlockBuffer(GpuHandle buffer) {
    auto it = buffers_.find(buffer);
    if (it == buffers_.end() || !it->second.locked) return;
    GlBuffer& b = it->second;
    if (b.lockBytes) {
        glNamedBufferSubData(b.name, b.lockOffset, b.lockBytes, b.bytes.data() + b.lockOffset);
    }
    b.locked = false;
}

void GlDevice::ReleaseBuffer(GpuHandle buffer) {
    auto it = buffers_.find(buffer);
    if (it == buffers_.end()) return;
    glDeleteBuffers(1, &it->second.name);
    buffers_.erase(it);
    if (stream_ == buffer) stream_ = 0;
    if (indices_ == buffer) indices_ = 0;
}

void GlDevice::SetStreamSource(GpuHandle vertexBuffer, uint32_t stride) {
    stream_ = vertexBuffer;
    streamStride_ = stride;
}

void GlDevice::SetIndices(GpuHandle indexBuffer, uint32_t baseVertex) {
    indices_ = indexBuffer;
    baseVertex_ = baseVertex;
}

GpuHandle GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool) {
    GlFormat f = DescribeFormat(format);
    if (!context_ || !f.internal || width == 0 || height == 0) return 0;
    uint32_t maxLevels = 1;
    while ((std::max(width, height) >> maxLevels) != 0) ++maxLevels;
    if (levels == 0 || levels > maxLevels) levels = maxLevels;
    GlTexture t{0, width, height, levels, usage, format};
    glCreateTextures(GL_TEXTURE_2D, 1, &t.name);
    glTextureStorage2D(t.name, GLsizei(levels), f.internal, GLsizei(width), GLsizei(height));
    if (f.opaque) glTextureParameteri(t.name, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (f.alphaOnly) {
        const GLint white[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTextureParameteriv(t.name, GL_TEXTURE_SWIZZLE_RGBA, white);
    }
    glTextureParameteri(t.name, GL_TEXTURE_MIN_FILTER, MinFilterOf(levels));
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t.name);
        return 0;
    }
    textures_[next_] = t;
    return next_++;
}

void GlDevice::ReleaseTexture(GpuHandle texture) {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    glDeleteTextures(1, &it->second.name);
    textures_.erase(it);
    for (GpuHandle& bound : stageTextures_) {
        if (bound == texture) bound = 0;
    }
}

void GlDevice::SetTexture(uint32_t stage, GpuHandle texture) {
    if (stage >= tss::kStages) return;
    stageTextures_[stage] = texture;
    auto it = textures_.find(texture);
    glBindTextureUnit(stage, it == textures_.end() ? 0 : it->second.name);
}

GpuHandle GlDevice::GetSurfaceLevel(GpuHandle texture, uint32_t level) {
    auto it = textures_.find(texture);
    if (it == textures_.end() || level >= it->second.levels) return 0;
    const GlTexture& t = it->second;
    GlSurface s;
    s.kind = SurfaceKind::kTextureLevel;
    s.texture = texture;
    s.level = level;
    s.desc = {t.format, t.usage, std::max(1u, t.width >> level), std::max(1u, t.height >> level)};
    return AddSurface(std::move(s));
}

namespace {

GlSurface OwnSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t usage) {
    GlSurface s;
    s.kind = SurfaceKind::kOwnTexture;
    glCreateTextures(GL_TEXTURE_2D, 1, &s.name);
    glTextureStorage2D(s.name, 1, DescribeFormat(format).internal, GLsizei(width), GLsizei(height));
    s.desc = {format, usage, width, height};
    return s;
}

} // namespace

GpuHandle GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) {
    GlFormat f = DescribeFormat(format);
    if (!context_ || !f.internal || f.depth || width == 0 || height == 0) return 0;
    return AddSurface(OwnSurface(width, height, format, gpu_flag::kUsageRenderTarget));
}

GpuHandle GlDevice::CreateDepthSurface(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multisample) {
    if (!context_ || !DescribeFormat(format).depth || width == 0 || height == 0) return 0;
    return AddSurface(OwnSurface(width, height, format, gpu_flag::kUsageDepthStencil));
}

void GlDevice::ReleaseSurface(GpuHandle surface) {
    auto it = surfaces_.find(surface);
    if (it == surfaces_.end()) return;
    if (it->second.kind == SurfaceKind::kOwnTexture) glDeleteTextures(1, &it->second.name);
    surfaces_.erase(it);
}

SurfaceDesc GlDevice::DescribeSurface(GpuHandle surface) {
    const GlSurface* s = FindSurface(surface);
    return s ? s->desc : SurfaceDesc{};
}

namespace {

// Bytes of one row of pixels (or of blocks) and the number of such rows.
void RowsOf(const GlFormat& f, int32_t w, int32_t h, int32_t& pitch, int32_t& rows) {
    if (f.blockBytes) {
        pitch = (w + 3) / 4 * int32_t(f.blockBytes);
        rows = (h + 3) / 4;
    } else {
        pitch = w * int32_t(f.bytesPerPixel);
        rows = h;
    }
}

bool RectFits(const Rect& r, const SurfaceDesc& d, const GlFormat& f) {
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
        uint32_t(r.right) > d.width || uint32_t(r.bottom) > d.height) {
        return false;
    }
    if (!f.blockBytes) return true;
    auto onEdge = [](int32_t v, uint32_t size) { return v % 4 == 0 || uint32_t(v) == size; };
    return onEdge(r.left, d.width) && onEdge(r.top, d.height) && onEdge(r.right, d.width) &&
           onEdge(r.bottom, d.height);
}

} // namespace

// The locked rectangle is copied out of the texture (unless discarded) and
// written back by the unlock (unless read-only).
LockedRect GlDevice::LockSurface(GpuHandle surface, const Rect* rect, uint32_t flags) {
    GlSurface* s = FindSurface(surface);
    if (!s || s->locked) return {};
    GlFormat f = DescribeFormat(s->desc.format);
    if (s->kind == SurfaceKind::kBackColour) ResolveBackBuffer();
    GLuint texture = SurfaceTexture(*s);
    if (!texture || !f.internal || f.depth) return {};
    Rect r = rect ? *rect : Rect{0, 0, int32_t(s->desc.width), int32_t(s->desc.height)};
    if (!RectFits(r, s->desc, f)) return {};
    int32_t w = r.right - r.left, h = r.bottom - r.top, pitch = 0, rows = 0;
    RowsOf(f, w, h, pitch, rows);
    s->lockBits.assign(size_t(pitch) * size_t(rows), 0);
    if (!(flags & gpu_flag::kLockDiscard)) {
        GLsizei size = GLsizei(s->lockBits.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (f.blockBytes) {
            glGetCompressedTextureSubImage(texture, GLint(s->level), r.left, r.top, 0, w, h, 1,
                                           size, s->lockBits.data());
        } else {
            glGetTextureSubImage(texture, GLint(s->level), r.left, r.top, 0, w, h, 1, f.format,
                                 f.type, size, s->lockBits.data());
        }
    }
    s->lockRect = r;
    s->lockFlags = flags;
    s->locked = true;
    return {s->lockBits.data(), pitch};
}

void GlDevice::UnlockSurface(GpuHandle surface) {
    GlSurface* s = FindSurface(surface);
    if (!s || !s->locked) return;
    s->locked = false;
    if (!(s->lockFlags & gpu_flag::kLockReadOnly)) {
        GlFormat f = DescribeFormat(s->desc.format);
        const Rect& r = s->lockRect;
        GLuint texture = SurfaceTexture(*s);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (f.blockBytes) {
            glCompressedTextureSubImage2D(texture, GLint(s->level), r.left, r.top, r.right - r.left,
                                          r.bottom - r.top, f.internal, GLsizei(s->lockBits.size()),
                                          s->lockBits.data());
        } else {
            glTextureSubImage2D(texture, GLint(s->level), r.left, r.top, r.right - r.left,
                                r.bottom - r.top, f.format, f.type, s->lockBits.data());
        }
    }
    s->lockBits.clear();
    s->lockBits.shrink_to_fit();
}

void GlDevice::CopyRect(GpuHandle source, const Rect& r, GpuHandle destination, int32_t x,
                        int32_t y) {
    const GlSurface* src = FindSurface(source);
    const GlSurface* dst = FindSurface(destination);
    if (!src || !dst || r.right <= r.left || r.bottom <= r.top) return;
    if (src->kind == SurfaceKind::kBackColour) ResolveBackBuffer();
    glCopyImageSubData(SurfaceTexture(*src), GL_TEXTURE_2D, GLint(src->level), r.left, r.top, 0,
                       SurfaceTexture(*dst), GL_TEXTURE_2D, GLint(dst->level), x, y, 0,
                       r.right - r.left, r.bottom - r.top, 1);
}

} // namespace platform::gl
