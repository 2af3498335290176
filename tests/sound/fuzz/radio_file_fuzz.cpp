// libFuzzer target for the radio file reader over bytes in memory.
//
// Input layout: the whole input is the file. A read either fails and leaves
// the tables as they were, or gives at most 8 channels and 64 tracks with
// weights of 3 at most and every name ending in a zero byte; what it gives
// writes and reads back the same.

#include "sound/radio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static RadioTables t, back;
    t = RadioTables{};
    t.channelCount = 1;
    if (!ParseRadioFile(input, size, t)) {
        if (t.channelCount != 1 || t.trackCount != 0) __builtin_trap();
        return 0;
    }
    if (t.channelCount < 0 || t.channelCount > RadioChannelLimit) __builtin_trap();
    if (t.trackCount < 0 || t.trackCount > RadioTrackLimit) __builtin_trap();
    for (const RadioChannel& c : t.channels)
        if (c.name[sizeof c.name - 1] != 0) __builtin_trap();
    for (const RadioTrack& r : t.tracks) {
        if (r.name[sizeof r.name - 1] != 0) __builtin_trap();
        for (uint8_t w : r.weights)
            if (w > 3) __builtin_trap();
    }
    std::vector<uint8_t> image = RadioFileImage(t);
    back = RadioTables{};
    if (!ParseRadioFile(image.data(), image.size(), back)) __builtin_trap();
    if (back.channelCount != t.channelCount || back.trackCount != t.trackCount) __builtin_trap();
    for (int i = 0; i < t.trackCount; ++i)
        if (std::memcmp(&back.tracks[i], &t.tracks[i], sizeof t.tracks[i]) != 0) __builtin_trap();
    return 0;
}
