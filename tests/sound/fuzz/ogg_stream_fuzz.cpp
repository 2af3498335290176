// libFuzzer target for the music decoder over a file in memory.
//
// Input layout: the whole input is the music file, as much of it as the read
// window holds. The header sequence either fails or gives a stream whose
// steps end: each writes no more frames than the room it was given, and the
// stream ends (or starves) after a bounded number of steps.

#include "core/base/ui_text.h"
#include "sound/music_local.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static bool texts = (ResetUiTexts(), true);
    (void)texts;
    static MusicWindow w;
    w = MusicWindow{};
    w.fill = std::min(size, w.bytes.size());
    std::memcpy(w.bytes.data(), input, w.fill);
    w.fileSize = w.bytesRead = w.fill;
    MusicStream s;
    if (OggStreamOpen(s, w)) {
        // A guard frame after the room: a step that writes past it is caught.
        constexpr uint32_t room = 333;
        int16_t out[2 * (room + 1)];
        for (int steps = 0; s.ok; ++steps) {
            if (steps > 1000000) __builtin_trap();
            out[2 * room] = out[2 * room + 1] = 0x5A5A;
            int n = OggStreamDecode(s, w, out, room);
            if (n == OggStarved) break;
            if (n < 0 || uint32_t(n) > room) __builtin_trap();
            if (out[2 * room] != 0x5A5A || out[2 * room + 1] != 0x5A5A) __builtin_trap();
        }
    }
    OggStreamClose(s);
    return 0;
}
