/*
 * Holds the hook table and turns printf-style calls into finished message lines, which go out
 * through the hooks.
 */
#include "core/base/ui_hooks.h"

#include "core/base/game_state.h"
#include "core/base/info_line.h"

#include <cstdarg>
#include <cstdio>

UiHooks Ui;
TimedInfoLineHooks TimedInfoLine;
int TranslationCodePage = 0;

namespace {

// A message line holds 127 bytes of text; formatting takes twice that.
constexpr size_t kFormatted = 256, kLineText = 128;

} // namespace

void UiMessageF(int colour, const char* format, ...) {
    char text[kFormatted];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Cuts longer text to 127 bytes; shorter text already ends before this point and is unchanged.
    text[kLineText - 1] = 0;
    UiMessage(text, colour);
}

void UiNetworkDebugF(int colour, const char* format, ...) {
    // The hook is called directly below, so it is tested here, before any formatting work.
    if (!NetworkDebug || !Ui.messageRemote) return;
    char text[kFormatted];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[kLineText - 1] = 0;
    Ui.messageRemote(text, colour);
}
