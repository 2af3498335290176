#pragma once
// The frame timing record that every subsystem reads, and the requests other
// code leaves for the main loop to carry out between frames.

#include <cstdint>

struct FrameTiming {
    uint32_t adjustPhase = 0; ///< last frameTime / adjustment period
    int utcMinute = 0, utcHour = 0;
    int localMinute = 0, localHour = 0;
    int timeOfDayLocalNext = 1;   ///< which of local / UTC time is read next
    uint32_t timeOfDayStamp = 0;  ///< frameTime of the last time-of-day read
    int64_t StartTimeMinutes = 0; ///< write time of the start-up test file, minutes since 1601 (GetFileMinutes)
    uint32_t frameTime = 0;       ///< multimedia time at this frame's timing point, ms
    uint32_t clock = 0;           ///< the game clock, ms; wraps at 32 bits
    uint32_t lastRedraw = 0;      ///< game clock of the last frame not skipped as idle
    int clockAdjust = 0;          ///< -50..50, set by the multiplayer timing code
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

// Entry k (1..50) is the period in ms after which clock adjustment step k adds or
// removes one millisecond: 5000 / k rounded to nearest, ties to even.
// Program lifetime: filled once at start-up.
extern uint32_t ClockAdjustPeriods[51];
void FillClockAdjustPeriods();

// Set for every window message; the frame that follows draws.
// Frame lifetime: set by window messages, cleared after the frame that follows.
extern bool RedrawFlag;

// The shared 16-bit pseudo-random step: next = previous x 5 + 1.
inline int NextSeed(int seed) {
    return (seed * 5 + 1) & 0xFFFF;
}
