#pragma once
// State of the main loop that other code reads, and the requests it carries
// out between frames.

#include <cstdint>

struct FrameTiming {
    uint32_t clock = 0;           ///< the game clock, ms
    int realMs = 0;               ///< real ms since the previous frame
    bool controllerReset = false; ///< re-initialise head tracking and controllers
    bool screenshotRequest = false;
    bool windowInactive = false;  ///< the main window is not the active one
    bool resizeRequest = false;   ///< the client size changed
    bool toWindowRequest = false; ///< switch from full screen to a window
};

struct MainLoopRequests {
    bool quit = false;
    int fullScreenMode = -1; ///< display-mode index wanted for full screen, -1 none
};

extern FrameTiming Timing;
extern MainLoopRequests LoopRequests;
extern bool Redraw; ///< set by every window event; the next frame draws
