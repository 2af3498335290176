#include "platform/sdl/video_sdl.h"

#include <SDL.h>
#include <string>

namespace platform {

namespace {
constexpr int kStartTries = 5;
constexpr Uint32 kPauseBetweenTriesMs = 200;

std::string startError;
} // namespace

bool StartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Only drivers that put a window on a screen: when the display server
    // can't be reached, SDL would otherwise settle on its invisible offscreen
    // driver and the program would run with nothing shown. SDL_VIDEODRIVER
    // in the environment still chooses any driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm");
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        if (attempt > 0) SDL_Delay(kPauseBetweenTriesMs);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            startError.clear();
            return true;
        }
        startError = SDL_GetError();
    }
    return false;
}

const char* VideoStartError() {
    return startError.c_str();
}

} // namespace platform
