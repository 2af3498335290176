// libFuzzer target for the WAV reader over bytes in memory.
//
// Input layout: byte 0 bit 0 mixes to mono, bit 1 reads as a loop, bits 2..7
// scale the value limit (n x 64); the rest is the file. A read either fails
// with no values or gives at most the limit of values, a whole number of
// frames, stereo only when the file is and no mix-down was asked for.

#include "core/base/ui_text.h"
#include "sound/wav_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    static bool texts = (ResetUiTexts(), true);
    (void)texts;
    const bool mono = input[0] & 1, looping = input[0] & 2;
    const size_t limit = size_t(input[0] >> 2) * 64;
    WavData out;
    const char* problem = ParseWav(input + 1, size - 1, mono, limit, looping, out);
    if (problem && !out.values.empty()) __builtin_trap();
    if (!problem) {
        if (out.values.empty() || out.values.size() > limit) __builtin_trap();
        if (out.stereo && (mono || out.values.size() % 2)) __builtin_trap();
    }
    return 0;
}
