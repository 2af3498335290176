#pragma once
// What stands behind platform::NativeWindow; for the SDL and GL backends only.

#include "platform/native_window.h"

#include <SDL.h>

namespace platform {

struct NativeWindow {
    SDL_Window* sdl = nullptr;
};

} // namespace platform
