#pragma once
// Time: the monotonic multimedia clock, sleeping, timer-period requests and the
// wall clock. The clock is read only here and in the main loop; everything
// else works on the game clock.

#include <cstdint>
#include <string>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 32 bits.
uint32_t TimeMs();
void SleepMs(uint32_t ms);

struct TimerCaps {
    uint32_t minPeriod; ///< finest period the timer offers, ms
    uint32_t maxPeriod; ///< coarsest period, ms
};
// Returns false when the capabilities cannot be read.
bool GetTimerCaps(TimerCaps& caps);
// Asks for sleeps of at most this granularity; false when refused.
bool BeginTimerPeriod(uint32_t ms);

struct WallTime {
    int year, month, day; ///< month 1..12
    int hour, minute, second;
    int weekday; ///< 0 = Sunday
};
WallTime LocalTimeNow();
WallTime UtcTimeNow();
// The wall clock in 100-nanosecond units since 1601-01-01 UTC (the time
// stamps of the ban list).
uint64_t FileTimeNow();

// The C library's fixed 24-character form of the local time,
// "Www Mmm dd hh:mm:ss yyyy", without the line feed.
std::string LocalTimeText();

// The clock the main loop runs on. Tests give it a fake one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The real monotonic clock.
Clock& SystemClock();

} // namespace platform
