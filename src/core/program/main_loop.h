#pragma once
// The main loop: one pass is one frame.

#include "core/base/frame_timing.h"
#include "platform/time.h"

struct Screen;

// The timing of one frame: limits the frame rate,
// reads the time of day, and advances the game clock by real time times the
// time scale, with the remainder and clock adjustment. Sleeps on the clock.
void FrameTimingStep(platform::Clock& clock);

// Runs frames from the given screen until the quit flag is set at the end of a
// frame. The clock is the only source of real time.
void RunMainLoop(platform::Clock& clock, Screen* first);

// One frame; returns the screen for the next frame (null ends the loop).
Screen* RunFrame(platform::Clock& clock, Screen* current);

// Applies the render device's back-buffer format to the colour helpers;
// returns its name for the log ("A888", "X888", "565", "X555" or "unknown").
const char* ApplyBackBufferFormat();

// Resets the loop's own state (time scale remainder, previous timing point) to
// its start values: at the end of start-up, and in tests.
void ResetMainLoop(platform::Clock& clock);
