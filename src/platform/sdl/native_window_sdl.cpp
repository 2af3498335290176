#include "platform/sdl/native_window_sdl.h"

#include <string>

namespace platform {

namespace {
std::string lastError;
} // namespace

NativeWindow* CreateNativeWindow(const NativeWindowDesc& desc) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        lastError = SDL_GetError();
        return nullptr;
    }
    Uint32 flags = 0;
    if (desc.openGl) flags |= SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
    flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* w = SDL_CreateWindow(desc.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     desc.width, desc.height, flags);
    if (!w) {
        lastError = SDL_GetError();
        return nullptr;
    }
    return new NativeWindow{w};
}

void DestroyNativeWindow(NativeWindow* window) {
    if (!window) return;
    SDL_DestroyWindow(window->sdl);
    delete window;
}

const char* LastWindowError() {
    return lastError.c_str();
}

void GetWindowClientSize(NativeWindow* window, int& width, int& height) {
    SDL_GetWindowSize(window->sdl, &width, &height);
}

} // namespace platform

namespace platform {

bool GetDesktopSize(int& width, int& height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return width > 0 && height > 0;
}

} // namespace platform
