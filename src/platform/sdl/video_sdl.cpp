#include "platform/sdl/video_sdl.h"

#include <SDL.h>
#include <cstdlib>
#include <string>

namespace platform {

namespace {
constexpr int kStartTries = 5;
constexpr Uint32 kPauseBetweenTriesMs = 200;

std::string startError;
} // namespace

bool StartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // With a display server named, only drivers that put a window on a
    // screen: when that server can't be reached, SDL would otherwise settle
    // on its invisible offscreen driver and the program would run with
    // nothing shown. Without one (the replay check, a dedicated host) the
    // offscreen driver is what serves. SDL_VIDEODRIVER in the environment
    // still chooses any driver.
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm");
    // The desktop's input method shows its own candidate list, guide lines
    // and status beside the caret the entry line reports; its composition
    // reaches the entry line whole, not cut at SDL's short event buffer.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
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
