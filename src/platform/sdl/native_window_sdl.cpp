/*
 * Wraps one SDL window behind the platform's window interface: creation, placement, cursor
 * control, showing a pixel buffer and finding the system's own handle. CreateNativeWindow starts
 * the video subsystem first and keeps the reason for a failure in a shared string that
 * LastWindowError returns. Most calls pass straight to SDL and need a live window; destroying,
 * showing pixels, asking for the id and asking for the desktop size also accept null.
 */
#include "platform/sdl/native_window_sdl.h"
#include "platform/sdl/video_sdl.h"

#include <SDL_syswm.h>

#include <string>

namespace platform {

namespace {
// A copy, because SDL's own error text can be overwritten by later calls. A successful creation
// doesn't clear it.
std::string lastError;
} // namespace

NativeWindow* CreateNativeWindow(const NativeWindowDesc& desc) {
    if (!StartVideo()) {
        lastError = VideoStartError();
        return nullptr;
    }
    Uint32 flags = 0;
    if (desc.openGl) flags |= SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    // This flag asks for a real display mode of the requested size, not a borderless window over
    // the desktop.
    if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
    flags |= desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* w = SDL_CreateWindow(desc.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     desc.width, desc.height, flags);
    if (!w) {
        lastError = SDL_GetError();
        return nullptr;
    }
    // Text input runs only while a text line has the keyboard.
    SDL_StopTextInput();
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

// Border and resizing are settled before size and position, so the client area is placed with its
// final frame. The screen saver is held off only while the window is frameless.
void PlaceWindow(NativeWindow* window, bool framed, const ScreenRect& client) {
    SDL_SetWindowBordered(window->sdl, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdl, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window->sdl, client.right - client.left, client.bottom - client.top);
    SDL_SetWindowPosition(window->sdl, client.left, client.top);
    SDL_ShowWindow(window->sdl);
    if (framed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

// Right and bottom lie one past the last pixel, as PlaceWindow expects: a window at 100, 50 of 800
// x 600 gives 100, 50, 900, 650.
ScreenRect GetWindowClientRect(NativeWindow* window) {
    ScreenRect r;
    int w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &r.left, &r.top);
    SDL_GetWindowSize(window->sdl, &w, &h);
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

void ShowNativeWindow(NativeWindow* window) {
    SDL_ShowWindow(window->sdl);
}

void RaiseNativeWindow(NativeWindow* window) {
    // A hidden window stays as it is; ShowNativeWindow has to come first.
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_HIDDEN) return;
    SDL_RaiseWindow(window->sdl);
}

void ConfineCursor(NativeWindow* window, bool confine) {
    SDL_SetWindowMouseGrab(window->sdl, confine ? SDL_TRUE : SDL_FALSE);
}

void WarpCursor(NativeWindow* window, int x, int y) {
    SDL_WarpMouseInWindow(window->sdl, x, y);
}

void ShowPointer(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void CaptureMouse(bool capture) {
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

// Copies the picture unscaled to the window's top left corner, clipped to the window, with black
// around it. An empty picture just blacks the window.
bool ShowWindowPixels(NativeWindow* window, const uint32_t* pixels, int width, int height,
                      int pitch) {
    // Fetched on every call because resizing invalidates it; SDL owns it, so it is not freed here.
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window->sdl) : nullptr;
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Surface* source =
        width > 0 && height > 0
            ? SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                 pitch * 4, SDL_PIXELFORMAT_RGB888)
            : nullptr;
    if (source) {
        SDL_BlitSurface(source, nullptr, surface, nullptr);
        SDL_FreeSurface(source);
    }
    return SDL_UpdateWindowSurface(window->sdl) == 0;
}

bool WindowsOnDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // No driver name means video isn't running, which counts as not on a display.
    return driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

uintptr_t NativeWindowId(NativeWindow* window) {
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it must be set first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window->sdl, &info)) return 0;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        return uintptr_t(info.info.x11.window);
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        // Wayland has no window number, so the surface's address serves as the id.
        return reinterpret_cast<uintptr_t>(info.info.wl.surface);
#endif
    default:
        return 0;
    }
}

void GetDesktopSize(NativeWindow* window, int& width, int& height) {
    // Without a window the first display is asked. Any failure below gives 0 x 0.
    int display = window ? SDL_GetWindowDisplayIndex(window->sdl) : 0;
    SDL_DisplayMode mode;
    if (!StartVideo() || display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        width = height = 0;
        return;
    }
    width = mode.w;
    height = mode.h;
}

} // namespace platform
