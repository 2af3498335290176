#pragma once
// A line on the race display's information line for a time of its own (the
// layers beneath the race display show their timed lines through it).

#include "core/base/ui_hooks.h"

// Program lifetime: filled once at start-up (core/program/services.cpp).
// Null: a plain information line (UiInfoLine).
struct TimedInfoLineHooks {
    void (*show)(const char* text, int colour, int ms) = nullptr;
};
extern TimedInfoLineHooks TimedInfoLine;

// text for ms milliseconds in a colour of the message palette.
inline void UiInfoLineFor(const char* text, int colour, int ms) {
    if (TimedInfoLine.show)
        TimedInfoLine.show(text, colour, ms);
    else
        UiInfoLine(text, colour);
}
