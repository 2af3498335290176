#pragma once
// SDL's video subsystem, started once for the window, the display list and
// the message boxes; for the SDL and GL backends only.

namespace platform {

// Starts the video subsystem if it isn't running; while a display server is
// named, on a driver that shows windows (X11, Wayland or the console's)
// unless SDL_VIDEODRIVER names another. A display server that refuses the
// connection is asked again a few times within a second: a busy virtual
// server can turn one connection away and take the next.
bool StartVideo();

// Why the last start failed; empty after a success.
const char* VideoStartError();

} // namespace platform
