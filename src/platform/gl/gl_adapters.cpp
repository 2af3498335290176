// Adapters of the GL device: the SDL displays and their modes.

#include "platform/gl/gl_device.h"
#include "platform/sdl/video_sdl.h"

namespace platform::gl {

namespace {

// The reason goes to the log: the user's box only says no mode was found.
bool VideoReady() {
    if (StartVideo()) return true;
    ReportGraphicsProblem("no display: ", VideoStartError());
    return false;
}

uint32_t FormatOfSdl(Uint32 sdlFormat) {
    if (sdlFormat == SDL_PIXELFORMAT_RGB565) return gpu_format::kR5G6B5;
    if (SDL_BITSPERPIXEL(sdlFormat) <= 16) return gpu_format::kX1R5G5B5;
    return gpu_format::kX8R8G8B8;
}

DisplayModeDesc ModeOfSdl(const SDL_DisplayMode& m) {
    return {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), FormatOfSdl(m.format)};
}

} // namespace

int GlDevice::AdapterCount() {
    if (!VideoReady()) return 0;
    int n = SDL_GetNumVideoDisplays();
    return n < 0 ? 0 : n;
}

AdapterIdentity GlDevice::Identity(int adapter) {
    AdapterIdentity id;
    const char* name = SDL_GetDisplayName(adapter);
    id.description = name ? name : "Display";
    const char* driver = SDL_GetCurrentVideoDriver();
    id.driver = driver ? driver : "";
    return id;
}

DisplayModeDesc GlDevice::DesktopMode(int adapter) {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(adapter, &m) != 0) return {};
    return ModeOfSdl(m);
}

std::vector<DisplayModeDesc> GlDevice::Modes(int adapter) {
    std::vector<DisplayModeDesc> modes;
    int n = SDL_GetNumDisplayModes(adapter);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(adapter, i, &m) == 0) modes.push_back(ModeOfSdl(m));
    }
    // A display whose mode list can't be read (a virtual X server can answer
    // with none) still offers the mode it runs in, enough for a window.
    SDL_DisplayMode desktop{};
    if (modes.empty() && SDL_GetDesktopDisplayMode(adapter, &desktop) == 0)
        modes.push_back(ModeOfSdl(desktop));
    return modes;
}

DeviceCaps GlDevice::Caps(int adapter) {
    DeviceCaps caps;
    caps.compressedTextures = compressedTextures_;
    caps.renderTargetTextures = renderTargetTextures_;
    return caps;
}

bool GlDevice::CheckDeviceType(int adapter, uint32_t displayFormat, bool windowed) {
    return displayFormat == gpu_format::kX8R8G8B8 || displayFormat == gpu_format::kR5G6B5 ||
           displayFormat == gpu_format::kX1R5G5B5;
}

bool GlDevice::CheckDepthFormat(int adapter, uint32_t displayFormat, uint32_t depthFormat) {
    return depthFormat == gpu_format::kD16 || depthFormat == gpu_format::kD24X8 ||
           depthFormat == gpu_format::kD24S8 || depthFormat == gpu_format::kD32;
}

// Two to sixteen samples in powers of two; a context that allows fewer draws
// with as many as it allows.
bool GlDevice::CheckMultisample(int adapter, uint32_t format, bool windowed, uint32_t samples) {
    return samples >= 2 && samples <= 16 && (samples & (samples - 1)) == 0;
}

} // namespace platform::gl
