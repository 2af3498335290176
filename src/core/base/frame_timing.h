#pragma once
// The frame timing record that every subsystem reads, and the requests other
// code leaves for the main loop to carry out between frames.

#include "platform/time.h"

#include <cstdint>

struct FrameTiming {
    uint32_t adjustPhase = 0; ///< last frameTime / adjustment period
    int utcMinute = 0, utcHour = 0;
    int localMinute = 0, localHour = 0;
    int timeOfDayLocalNext = 1;  ///< which of local / UTC time is read next
    uint32_t timeOfDayStamp = 0; ///< frameTime of the last time-of-day read
    int64_t StartTimeMinutes =
        0; ///< write time of the start-up test file, minutes since 1601 (GetFileMinutes)
    uint32_t frameTime = 0;  ///< multimedia time at this frame's timing point, ms
    uint32_t clock = 0;      ///< the game clock, ms; wraps at 32 bits
    uint32_t lastRedraw = 0; ///< game clock of the last frame not skipped as idle
    int clockAdjust = 0;     ///< -50..50, set by the multiplayer timing code
    bool controllerReset = false;
    bool screenshotRequest = false;
    bool windowInactive = false;
    bool resizeRequest = false;
    bool toWindowRequest = false;
    int seed = 0;   ///< shared frame random seed, 16 bits used
    int realMs = 0; ///< real ms since the previous timing point
    int gameMs = 0; ///< game ms added to the clock this frame
};

// Program lifetime: the main loop keeps it; ResetMainLoop clears it.
extern FrameTiming Timing;

struct MainLoopRequests {
    bool quit = false;
    int fullScreenMode = -1; ///< display-mode index wanted for full screen, -1 none
};

// Program lifetime: set by any code, cleared by the main loop as it carries each out.
extern MainLoopRequests LoopRequests;

// The time a frame gives work that is sliced over frames (a track load's
// stages, the world's mesh generation): the main loop starts it on its own
// clock before the screens run and ends it after them; the work asks Spent()
// after each unit. Outside a frame (a tool, a test) there is no clock and the
// budget is never spent: each stage runs whole. Frame lifetime.
struct SlicedWorkBudget {
    platform::Clock* clock = nullptr;
    uint32_t deadline = 0; ///< clock time at which the budget is spent
    bool Spent() const { return clock && int32_t(clock->Now() - deadline) >= 0; }
};
// Milliseconds of a frame's budget.
constexpr uint32_t kSlicedWorkMs = 50;
extern SlicedWorkBudget WorkBudget;
// The budget the main loop gives each frame: kSlicedWorkMs, more while a
// screen wants a load done sooner (the intro's track behind the logo); that
// screen puts it back. Program lifetime.
extern uint32_t SlicedWorkMs;

// Entry k (1..50) is the period in ms after which clock adjustment step k adds or
// removes one millisecond: 5000 / k rounded to nearest, ties to even.
// Program lifetime: filled once at start-up.
extern uint32_t ClockAdjustPeriods[51];
void FillClockAdjustPeriods();

// Set for every window message; the frame that follows draws.
// Frame lifetime: set by window messages, cleared after the frame that follows.
extern bool RedrawFlag;
// Set by a screen that moves by itself (the intro's logo) so that the next
// frame is not skipped as idle; the main loop clears it when it reads it.
// Frame lifetime.
extern bool ScreenAnimating;

// The shared 16-bit pseudo-random step: next = previous x 5 + 1.
inline int NextSeed(int seed) {
    return (seed * 5 + 1) & 0xFFFF;
}
