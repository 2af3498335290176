#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/sdl/video_sdl.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {
bool headlessBoxes = false;

// SDL's boxes need its video subsystem: without one (no display server, or
// one that refused the connection) they would crash, so the text stays on
// standard error alone.
bool DisplayAvailable() {
    if (headlessBoxes) return false;
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && std::string(driver) == "dummy") return false;
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) return false;
    return StartVideo();
}
} // namespace

void SetMessageBoxesHeadless(bool headless) {
    headlessBoxes = headless;
}

// The text goes to standard error as well as into the box: whoever started
// the program from a terminal or a script learns why it stopped.
void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
    std::string t(text), c(caption);
    if (c.empty())
        fprintf(stderr, "TVN: %s\n", t.c_str());
    else
        fprintf(stderr, "TVN: %s: %s\n", c.c_str(), t.c_str());
    fflush(stderr);
    if (!DisplayAvailable()) return;
    Uint32 flags = icon == BoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    SetModalWait(true);
    SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr);
    SetModalWait(false);
}

bool AskYesNo(std::string_view text, std::string_view caption) {
    std::string t(text), c(caption);
    if (DisplayAvailable()) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        };
        SDL_MessageBoxData data{
            SDL_MESSAGEBOX_INFORMATION, nullptr, c.c_str(), t.c_str(), 2, buttons, nullptr};
        int chosen = 0;
        SetModalWait(true);
        int shown = SDL_ShowMessageBox(&data, &chosen);
        SetModalWait(false);
        if (shown == 0) return chosen == 1;
    }
    fprintf(stderr, "TVN: %s: %s (answered No)\n", c.c_str(), t.c_str());
    return false;
}

} // namespace platform
