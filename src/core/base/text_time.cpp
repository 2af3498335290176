/*
 * Builds lap times and a local/UTC clock pair as plain ASCII, then adds an offset to the finished
 * bytes to change the digit style.
 */
#include "core/base/text.h"

#include <cstdio>

namespace {

// Moves every character of the text into a digit style of the character set.
void ShiftCharacters(char* text, int by) {
    // The separators, spaces and prefix move along with the digits, so this must run after
    // formatting. With 112, "0" (48) becomes 160.
    for (; *text; ++text) *text = char(uint8_t(*text) + by);
}

} // namespace

void FormatLapTime(char* out, size_t outSize, const char* prefix, bool blank, int hundredths,
                   int digitSet) {
    if (outSize == 0) return;
    int t = hundredths < 0 ? 0 : hundredths;
    // 372345 hundredths split into 1, 2, 3 and 45, shown as 1:02:03.45.
    int hours = t / 360000, minutes = t / 6000 % 60, seconds = t / 100 % 60, rest = t % 100;
    const char* gap = blank ? " " : "";
    if (hours > 0)
        snprintf(out, outSize, "%s%s%d:%02d:%02d.%02d", prefix, gap, hours, minutes, seconds, rest);
    else
        snprintf(out, outSize, "%s%s%d:%02d.%02d", prefix, gap, minutes, seconds, rest);
    // Set 0 stays ASCII; set 2 gives 112, the offset FormatClock uses.
    if (digitSet != 0) ShiftCharacters(out, 16 * digitSet + 80);
}

void FormatClock(char out[2][8], const ClockTime& time, bool twelveHour) {
    if (twelveHour) {
        // Hours 0 and 12 both leave 0, shown as 12; 13 shows as 1.
        int hour = time.localHour % 12;
        snprintf(out[0], 8, "%d:%.2d", hour == 0 ? 12 : hour, time.localMinute);
    } else {
        snprintf(out[0], 8, "%.2d:%.2d", time.localHour, time.localMinute);
    }
    snprintf(out[1], 8, "%.2d:%.2d", time.utcHour, time.utcMinute);
    ShiftCharacters(out[0], 112);
    ShiftCharacters(out[1], 112);
}
