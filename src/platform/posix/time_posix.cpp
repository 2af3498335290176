/*
 * Gives the program a millisecond clock, sleeping and calendar time on top of the POSIX clocks.
 * Elapsed time comes from the monotonic clock, which setting the system date does not move, while
 * the calendar functions and FileTimeNow follow the real-time clock and can jump. SystemClock
 * offers TimeMs and SleepMs through the Clock interface.
 */
#include "platform/time.h"

#include <ctime>

namespace platform {

uint32_t TimeMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after about 49.7 days, so take differences in uint32_t: from 4294967290 to 4
    // gives 10.
    return uint32_t(ms);
}

void SleepMs(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the time left stored in ts, so the next round sleeps only
    // the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

bool GetTimerCaps(TimerCaps& caps) {
    timespec res;
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
    uint64_t ns = uint64_t(res.tv_sec) * 1000000000u + uint64_t(res.tv_nsec);
    // Rounds up to whole milliseconds, at least 1: 1 ns gives 1 and 1000001 ns gives 2.
    caps.minPeriod = ns <= 1000000u ? 1u : uint32_t((ns + 999999u) / 1000000u);
    caps.maxPeriod = 1000000u;
    return true;
}

// Linux sleeps are already fine-grained; a request is only checked.
bool BeginTimerPeriod(uint32_t ms) {
    return ms >= 1;
}

static WallTime FromTm(const tm& t) {
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
}

WallTime LocalTimeNow() {
    time_t now = time(nullptr);
    tm t;
    localtime_r(&now, &t);
    return FromTm(t);
}

WallTime UtcTimeNow() {
    time_t now = time(nullptr);
    tm t;
    gmtime_r(&now, &t);
    return FromTm(t);
}

std::string LocalTimeText() {
    time_t now = time(nullptr);
    tm t;
    localtime_r(&now, &t);
    char buf[32];
    // asctime's layout, formatted in the C locale whatever the user's.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day is padded with spaces to three places and the time with zeros; unlike asctime, no
    // newline is added.
    snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[t.tm_wday], months[t.tm_mon],
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return buf;
}

namespace {
class MonotonicClock final : public Clock {
public:
    uint32_t Now() override { return TimeMs(); }
    void Sleep(uint32_t ms) override { SleepMs(ms); }
};
} // namespace

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

uint64_t FileTimeNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
    // Counts steps of 100 ns since 1601: a Unix time of 1 s gives 11644473601 * 10000000.
    return (uint64_t(t.tv_sec) + kSecondsFrom1601To1970) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

} // namespace platform
