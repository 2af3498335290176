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

// A rectangle in screen pixels; right and bottom are exclusive.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Framed (title, border, minimise and maximise) or borderless, with the client
// area placed at the given screen rectangle; shows the window without taking
// the focus. The screen saver may run only while the window is framed.
void PlaceWindow(NativeWindow* window, bool framed, const ScreenRect& client);
// The client area in screen pixels.
ScreenRect GetWindowClientRect(NativeWindow* window);
void ShowNativeWindow(NativeWindow* window);
// Puts a shown window above the others and asks for the input focus (the
// window system may only flash it instead); a hidden window stays hidden.
void RaiseNativeWindow(NativeWindow* window);

// Confines the pointer to the window, or frees it.
void ConfineCursor(NativeWindow* window, bool confine);
// Moves the pointer to a client position.
void WarpCursor(NativeWindow* window, int x, int y);
// Shows or hides the system pointer over the program's windows.
void ShowPointer(bool shown);
// Keeps mouse events coming while a button is held outside the window.
void CaptureMouse(bool capture);

// A window made without the render device (the dedicated host's text page):
// shows 32-bit XRGB pixels at the top-left of its client area, the rest black.
// False when the window has no surface to draw into.
bool ShowWindowPixels(NativeWindow* window, const uint32_t* pixels, int width, int height,
                      int pitch);
// True when windows go to a display someone looks at; false under the
// offscreen driver (no display named: a host over ssh, the replay check).
bool WindowsOnDisplay();

// The window system's own identifier of the window (an X11 window id, a
// Wayland surface address ...), for outside clients that ask for it; 0 when
// there is none.
uintptr_t NativeWindowId(NativeWindow* window);

// Size of the desktop that holds the window (the first display without one);
// starts the video system when needed. 0 x 0 when unknown.
void GetDesktopSize(NativeWindow* window, int& width, int& height);

} // namespace platform
