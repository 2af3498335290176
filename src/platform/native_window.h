#pragma once
// The program's one native window, shared by the window layer (events, input)
// and the render device (its drawing context). Outside src/platform it is an
// opaque handle.

#include <cstdint>

namespace platform {

struct NativeWindow;

struct NativeWindowDesc {
    const char* title = "TVN";
    int width = 1024; ///< client size in pixels
    int height = 768;
    bool fullScreen = false;
    bool resizable = true;
    bool hidden = false; ///< tests draw into a window that is never shown
    bool openGl = true;  ///< the render device draws into it
};

// Starts the video system when needed. Returns null on failure, with the
// reason in LastWindowError().
NativeWindow* CreateNativeWindow(const NativeWindowDesc& desc);
void DestroyNativeWindow(NativeWindow* window);
const char* LastWindowError();

// Size of the client area in pixels.
void GetWindowClientSize(NativeWindow* window, int& width, int& height);

} // namespace platform

namespace platform {
// Size of the desktop in pixels; false when no display can be reached.
bool GetDesktopSize(int& width, int& height);
} // namespace platform
