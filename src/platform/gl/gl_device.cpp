#include "platform/gl/gl_device.h"

#include "platform/sdl/native_window_sdl.h"

#include <algorithm>
#include <cstring>

namespace platform::gl {

GlFormat DescribeFormat(uint32_t format) {
    switch (format) {
    case gpu_format::kA8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false};
    case gpu_format::kX8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true, false};
    case gpu_format::kR5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true, false};
    case gpu_format::kX1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, false};
    case gpu_format::kA1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false};
    case gpu_format::kA4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false};
    case gpu_format::kA8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, 0, true};
    case gpu_format::kD16:
        return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true};
    case gpu_format::kD24X8:
        return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true};
    case gpu_format::kD24S8:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true};
    case gpu_format::kD32:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true};
    case gpu_format::kDxt1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, false, false, 8};
    case gpu_format::kDxt3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, false, false, 16};
    case gpu_format::kDxt5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, false, false, 16};
    default:
        return {};
    }
}

GlDevice::GlDevice() {
    for (float* m : {world_, view_, projection_}) {
        std::memset(m, 0, 16 * sizeof(float));
        m[0] = m[5] = m[10] = m[15] = 1;
    }
}

GlDevice::~GlDevice() {
    Destroy();
}

namespace {

// Whether a colour texture of the render targets' format can be attached to a
// framebuffer that the context then accepts for drawing.
bool ColourTargetCompletes() {
    const GlFormat f = DescribeFormat(gpu_format::kX8R8G8B8);
    GLuint texture = 0, fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, f.internal, 4, 4);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, 0);
    const bool complete =
        glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    while (glGetError() != GL_NO_ERROR) {
    }
    return complete;
}

} // namespace

std::unique_ptr<GraphicsDevice> CreateDevice() {
    return std::make_unique<GlDevice>();
}

bool GlDevice::Create(int adapter, uint32_t behaviour, const PresentParams& params) {
    if (!params.window || !params.window->sdl) return false;
    window_ = params.window->sdl;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateFramebuffers(1, &drawFbo_);
    glCreateFramebuffers(1, &readFbo_);
    glCreateFramebuffers(1, &resolveFbo_);
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    maxSamples_ = samples;
    glCreateVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    ForgetBoundStreams();
    glCreateSamplers(tss::kStages, samplers_);
    for (uint32_t s = 0; s < tss::kStages; ++s) glBindSampler(s, samplers_[s]);
    InvalidateSamplers();
    statesDirty_ = true;
    programStale_ = true;
    usedProgram_ = 0;
    anisotropy_ = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    compressedTextures_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    const bool software =
        IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    expandBlocks_ = compressedTextures_ && software;
    flushEvery_ = software ? kSoftwareFlushDraws : 0;
    drawsSinceFlush_ = 0;
    renderTargetTextures_ = ColourTargetCompletes();
    for (uint32_t s = 0; s < tss::kStages; ++s) {
        uint32_t* st = stageStates_[s];
        st[tss::kColorOp] = s == 0 ? top::kModulate : top::kDisable;
        st[tss::kColorArg1] = st[tss::kAlphaArg1] = targ::kTexture;
        st[tss::kColorArg2] = st[tss::kAlphaArg2] = targ::kCurrent;
        st[tss::kAlphaOp] = s == 0 ? top::kSelectArg1 : top::kDisable;
        st[tss::kTexCoordIndex] = s;
        st[tss::kAddressU] = st[tss::kAddressV] = st[tss::kAddressW] = taddress::kWrap;
        st[tss::kMagFilter] = st[tss::kMinFilter] = texf::kPoint;
        st[tss::kMaxAnisotropy] = 1;
    }
    uint32_t* r = renderStates_;
    r[rs::kZEnable] = params.autoDepthStencil ? 1 : 0;
    r[rs::kFillMode] = fill::kSolid;
    r[rs::kZWriteEnable] = 1;
    r[rs::kSrcBlend] = blend::kOne;
    r[rs::kDestBlend] = blend::kZero;
    r[rs::kCullMode] = cull::kCcw;
    r[rs::kZFunc] = cmp::kLessEqual;
    r[rs::kAlphaFunc] = cmp::kAlways;
    r[rs::kStencilFunc] = cmp::kAlways;
    r[rs::kStencilFail] = r[rs::kStencilZFail] = r[rs::kStencilPass] = 1;
    r[rs::kStencilMask] = r[rs::kStencilWriteMask] = 0xFFFFFFFF;
    r[rs::kTextureFactor] = 0xFFFFFFFF;
    r[rs::kClipping] = r[rs::kLighting] = r[rs::kColorVertex] = 1;
    r[rs::kColorWriteEnable] = 0xF;
    r[rs::kBlendOp] = 1;
    float one = 1.0f;
    std::memcpy(&r[rs::kFogEnd], &one, 4);
    std::memcpy(&r[rs::kFogDensity], &one, 4);
    if (!Reset(params)) {
        Destroy();
        return false;
    }
    return true;
}

bool GlDevice::Reset(const PresentParams& params) {
    if (!context_) return false;
    params_ = params;
    ApplyDisplayMode(params);
    SDL_GL_SetSwapInterval(params.verticalSync ? 1 : 0);
    FreeBackBuffer();
    if (!MakeBackBuffer()) return false;
    targetColour_ = targetDepth_ = 0;
    targetIsBack_ = true;
    AttachTargets();
    viewport_ = {0, 0, params_.width, params_.height, 0, 1};
    SetViewport(viewport_);
    statesDirty_ = true;
    InvalidateSamplers();
    return true;
}

void GlDevice::ApplyDisplayMode(const PresentParams& params) {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    if (params.windowed) {
        if (full) SDL_SetWindowFullscreen(window_, 0);
        return;
    }
    SDL_DisplayMode wanted{};
    wanted.w = int(params.width);
    wanted.h = int(params.height);
    wanted.refresh_rate = int(params.refreshRate);
    SDL_DisplayMode closest{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest)) {
        SDL_SetWindowDisplayMode(window_, &closest);
    }
    if (!full) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
}

bool GlDevice::MakeBackBuffer() {
    GlFormat colour = DescribeFormat(gpu_format::kA8R8G8B8);
    glCreateTextures(GL_TEXTURE_2D, 1, &backColour_);
    glTextureStorage2D(backColour_, 1, colour.internal, GLsizei(params_.width),
                       GLsizei(params_.height));
    GlFormat depth = DescribeFormat(params_.depthFormat);
    if (!depth.depth) depth = DescribeFormat(gpu_format::kD24S8);
    if (params_.autoDepthStencil) {
        glCreateTextures(GL_TEXTURE_2D, 1, &backDepth_);
        glTextureStorage2D(backDepth_, 1, depth.internal, GLsizei(params_.width),
                           GLsizei(params_.height));
    }
    if (params_.multisample > 1 && !MakeMultisampledBackBuffer(depth.internal)) return false;
    return glGetError() == GL_NO_ERROR;
}

bool GlDevice::MakeMultisampledBackBuffer(GLenum depthInternal) {
    GLsizei samples = std::min(GLsizei(params_.multisample), maxSamples_);
    if (samples < 2) return true; // the single-sampled buffer stands in
    GLsizei w = GLsizei(params_.width), h = GLsizei(params_.height);
    glCreateRenderbuffers(1, &msColour_);
    glNamedRenderbufferStorageMultisample(msColour_, samples,
                                          DescribeFormat(gpu_format::kA8R8G8B8).internal, w, h);
    if (params_.autoDepthStencil) {
        glCreateRenderbuffers(1, &msDepth_);
        glNamedRenderbufferStorageMultisample(msDepth_, samples, depthInternal, w, h);
    }
    return glGetError() == GL_NO_ERROR;
}

void GlDevice::FreeBackBuffer() {
    if (backColour_) glDeleteTextures(1, &backColour_);
    if (backDepth_) glDeleteTextures(1, &backDepth_);
    if (msColour_) glDeleteRenderbuffers(1, &msColour_);
    if (msDepth_) glDeleteRenderbuffers(1, &msDepth_);
    backColour_ = backDepth_ = msColour_ = msDepth_ = 0;
}

bool GlDevice::Multisampled(const GlSurface* colour) const {
    return msColour_ && (!colour || colour->kind == SurfaceKind::kBackColour);
}

void GlDevice::ResolveBackBuffer() {
    if (!msColour_) return;
    GLint w = GLint(params_.width), h = GLint(params_.height);
    glNamedFramebufferRenderbuffer(readFbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
    glNamedFramebufferTexture(resolveFbo_, GL_COLOR_ATTACHMENT0, backColour_, 0);
    glBlitNamedFramebuffer(readFbo_, resolveFbo_, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
}

void GlDevice::Destroy() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_, context_);
    for (auto& [h, b] : buffers_) glDeleteBuffers(1, &b.name);
    for (auto& [h, t] : textures_) glDeleteTextures(1, &t.name);
    for (auto& [h, s] : surfaces_) {
        if (s.kind == SurfaceKind::kOwnTexture) glDeleteTextures(1, &s.name);
    }
    for (auto& [key, program] : programs_) glDeleteProgram(program.name);
    for (auto& [h, v] : vertexShaders_) glDeleteShader(v.shader);
    vertexShaders_.clear();
    vertexShader_ = 0;
    buffers_.clear();
    textures_.clear();
    surfaces_.clear();
    programs_.clear();
    programStale_ = true;
    for (uint32_t s = 0; s < tss::kStages; ++s)
        stageTextures_[s] = stageNames_[s] = unitNames_[s] = 0;
    usedProgram_ = 0;
    FreeBackBuffer();
    glDeleteSamplers(tss::kStages, samplers_);
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteFramebuffers(1, &resolveFbo_);
    glDeleteVertexArrays(1, &vao_);
    drawFbo_ = readFbo_ = resolveFbo_ = vao_ = 0;
    ForgetBoundStreams();
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    window_ = nullptr;
}

DeviceStatus GlDevice::TestCooperativeLevel() {
    return context_ ? DeviceStatus::kUsable : DeviceStatus::kOther;
}

uint32_t GlDevice::GetRenderState(uint32_t state) {
    return state < rs::kCount ? renderStates_[state] : 0;
}

void GlDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= rs::kCount) return;
    renderStates_[state] = value;
    statesDirty_ = true;
    switch (state) {
    case rs::kAlphaTestEnable:
    case rs::kAlphaFunc:
    case rs::kFogTableMode:
    case rs::kFogVertexMode:
    case rs::kFogEnable:
    case rs::kSpecularEnable:
        programStale_ = true;
        break;
    default:
        break;
    }
}

uint32_t GlDevice::GetStageState(uint32_t stage, uint32_t state) {
    return stage < tss::kStages && state < tss::kCount ? stageStates_[stage][state] : 0;
}

void GlDevice::SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= tss::kStages || state >= tss::kCount) return;
    if (stageStates_[stage][state] == value) return;
    stageStates_[stage][state] = value;
    samplerStagesDirty_ |= 1u << stage;
    switch (state) {
    case tss::kColorOp:
    case tss::kColorArg0:
    case tss::kColorArg1:
    case tss::kColorArg2:
    case tss::kAlphaOp:
    case tss::kAlphaArg0:
    case tss::kAlphaArg1:
    case tss::kAlphaArg2:
    case tss::kTexCoordIndex:
        programStale_ = true;
        break;
    default:
        break;
    }
}

void GlDevice::InvalidateSamplers() {
    for (SamplerParams& p : appliedSamplers_) p.valid = false;
    samplerStagesDirty_ = ~0u;
}

void GlDevice::SetTransform(TransformKind kind, const float matrix[16]) {
    float* target = kind == TransformKind::kWorld  ? world_
                    : kind == TransformKind::kView ? view_
                                                   : projection_;
    std::memcpy(target, matrix, 16 * sizeof(float));
}

void GlDevice::SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count && reg + i < 96; ++i) {
        if (std::memcmp(constants_[reg + i], values + 4 * i, 4 * sizeof(float)) == 0) continue;
        std::memcpy(constants_[reg + i], values + 4 * i, 4 * sizeof(float));
        constantChanged_[reg + i] = ++constantsChanges_;
    }
}

void GlDevice::ForgetBoundStreams() {
    boundVertices_ = boundIndices_ = 0;
    boundStride_ = 0;
    boundLayout_ = 0;
}

void GlDevice::SetVertexShader(uint32_t handle) {
    programStale_ = true;
    if (handle & kVertexShaderHandleBit) {
        vertexShader_ = handle;
    } else {
        vertexShader_ = 0;
        vertexFormat_ = handle;
    }
}

GlSurface* GlDevice::FindSurface(GpuHandle surface) {
    auto it = surfaces_.find(surface);
    return it == surfaces_.end() ? nullptr : &it->second;
}

GLuint GlDevice::SurfaceTexture(const GlSurface& s) const {
    switch (s.kind) {
    case SurfaceKind::kBackColour:
        return backColour_;
    case SurfaceKind::kBackDepth:
        return backDepth_;
    case SurfaceKind::kOwnTexture:
        return s.name;
    case SurfaceKind::kTextureLevel: {
        auto it = textures_.find(s.texture);
        return it == textures_.end() ? 0 : it->second.name;
    }
    }
    return 0;
}

GpuHandle GlDevice::GetBackBuffer() {
    GlSurface s;
    s.kind = SurfaceKind::kBackColour;
    s.desc = {params_.backBufferFormat, gpu_flag::kUsageRenderTarget, params_.width,
              params_.height};
    return AddSurface(s);
}

GpuHandle GlDevice::GetDepthStencilSurface() {
    if (!backDepth_) return 0;
    GlSurface s;
    s.kind = SurfaceKind::kBackDepth;
    s.desc = {params_.depthFormat, gpu_flag::kUsageDepthStencil, params_.width, params_.height};
    return AddSurface(s);
}

void GlDevice::AttachTargets() {
    GLuint colour = backColour_, depth = backDepth_;
    uint32_t level = 0, depthFormat = params_.depthFormat;
    const GlSurface* c = targetIsBack_ ? nullptr : FindSurface(targetColour_);
    if (!targetIsBack_) {
        const GlSurface* d = FindSurface(targetDepth_);
        colour = c ? SurfaceTexture(*c) : 0;
        level = c ? c->level : 0;
        depth = d ? SurfaceTexture(*d) : 0;
        depthFormat = d ? d->desc.format : 0;
    }
    GlFormat df = DescribeFormat(depthFormat);
    GLenum depthPoint =
        df.internal == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glNamedFramebufferTexture(drawFbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    if (Multisampled(c)) {
        // The back buffer's samples; its own depth is the only one that fits.
        glNamedFramebufferRenderbuffer(drawFbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColour_);
        glNamedFramebufferRenderbuffer(drawFbo_, depthPoint, GL_RENDERBUFFER,
                                       depth == backDepth_ ? msDepth_ : 0);
    } else {
        glNamedFramebufferTexture(drawFbo_, GL_COLOR_ATTACHMENT0, colour, GLint(level));
        glNamedFramebufferTexture(drawFbo_, depthPoint, depth, 0);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
}

void GlDevice::SetRenderTarget(GpuHandle colour, GpuHandle depth) {
    drawsSinceFlush_ = 0; // the driver sends the old target's draws on
    targetIsBack_ = false;
    targetColour_ = colour;
    targetDepth_ = depth;
    AttachTargets();
}

void GlDevice::SetViewport(const Viewport& v) {
    viewport_ = v;
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glDepthRangef(v.minZ, v.maxZ);
}

void GlDevice::SetScissor(const Rect* rect) {
    scissor_ = rect != nullptr;
    if (!context_) return;
    if (!rect) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    scissorRect_ = *rect;
    glEnable(GL_SCISSOR_TEST);
    ApplyScissor();
}

void GlDevice::ApplyScissor() {
    const Rect& r = scissorRect_;
    glScissor(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
}

void GlDevice::Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) {
    GLbitfield mask = 0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width),
              GLsizei(viewport_.height));
    if (flags & gpu_flag::kClearTarget) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(float(colour >> 16 & 0xFF) / 255, float(colour >> 8 & 0xFF) / 255,
                     float(colour & 0xFF) / 255, float(colour >> 24) / 255);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & gpu_flag::kClearDepth) {
        glDepthMask(GL_TRUE);
        glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & gpu_flag::kClearStencil) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    if (scissor_) {
        ApplyScissor();
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    statesDirty_ = true;
}

void GlDevice::Present() {
    if (!context_) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    ResolveBackBuffer();
    glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, backColour_, 0);
    glBlitNamedFramebuffer(readFbo_, 0, 0, 0, GLint(params_.width), GLint(params_.height), 0, h, w,
                           0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    drawsSinceFlush_ = 0;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
}

bool GlDevice::ReadPixels(GpuHandle surface, std::vector<uint32_t>& argb) {
    const GlSurface* s = FindSurface(surface);
    if (!s || DescribeFormat(s->desc.format).depth) return false;
    if (s->kind == SurfaceKind::kBackColour) ResolveBackBuffer();
    GLuint texture = SurfaceTexture(*s);
    if (!texture) return false;
    argb.assign(size_t(s->desc.width) * s->desc.height, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTextureImage(texture, GLint(s->level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      GLsizei(argb.size() * 4), argb.data());
    if (DescribeFormat(s->desc.format).opaque) {
        for (uint32_t& p : argb) p |= 0xFF000000u;
    }
    return glGetError() == GL_NO_ERROR;
}

namespace {
GraphicsLogSink logSink = nullptr;
} // namespace

void ReportGraphicsProblem(const char* what, const char* detail) {
    if (!logSink) return;
    std::string line = std::string(what) + detail;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    logSink(line.c_str());
}

} // namespace platform::gl

namespace platform {
void SetGraphicsLog(GraphicsLogSink sink) {
    gl::logSink = sink;
}

std::unique_ptr<GraphicsDevice> CreateGlGraphicsDevice() {
    return gl::CreateDevice();
}
} // namespace platform
