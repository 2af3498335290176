// libFuzzer target for the wave record of engine files.
//
// Input layout: the record's bytes with no stream header. A read gives no
// more samples than the bytes could hold; a failed read, like a skipped
// obsolete record, leaves the wave as it was.

#include "core/base/tagged_stream.h"
#include "core/base/ui_text.h"
#include "sound/model/wave.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static bool texts = (ResetUiTexts(), true);
    (void)texts;
    TaggedStream s;
    OpenBlockMemory(s, input, size);
    Wave wave;
    wave.samples = {1, 2};
    const bool read = ReadWave(wave, s, 0);
    const bool unchanged = wave.samples == std::vector<float>{1, 2};
    // An obsolete record is skipped and leaves the wave as it was.
    if (!read && !unchanged) __builtin_trap();
    if (read && !unchanged && wave.samples.size() > size / 4) __builtin_trap();
    return 0;
}
