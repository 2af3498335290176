/*
 * Defines the shared frame-timing state and fills the clock adjustment table.
 */
#include "core/base/frame_timing.h"

#include <cmath>

FrameTiming Timing;
MainLoopRequests LoopRequests;
SlicedWorkBudget WorkBudget;
uint32_t SlicedWorkMs = kSlicedWorkMs;
uint32_t ClockAdjustPeriods[51];
bool RedrawFlag = false;
bool ScreenAnimating = false;

void FillClockAdjustPeriods() {
    ClockAdjustPeriods[0] = 0;
    // Starts at 1 to avoid dividing by zero; k = 16 gives 312.5, stored as 312.
    for (int k = 1; k <= 50; ++k)
        ClockAdjustPeriods[k] = uint32_t(std::nearbyint(5000.0 / k)); // ties to even
}
