// The wave record inside an engine file, little-endian:
//
//   old count     1   entry count of the obsolete kinds 0 and 1
//   unused        1   written as 0
//   kind          1   0, 1 obsolete; 2 empty; 3 samples
//   stored byte   1   kept as read
//   count         4   kind 3 only: number of samples
//   samples       4 x count  32-bit floats, kind 3 only
//
// Kind 0 is followed by old count x 4 floats and kind 1 by old count x 2,
// skipped without touching the wave. The writer always writes kind 3.
#include "sound/model/wave.h"

#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"

#include <algorithm>

namespace {

int Refuse() {
    UiMessage("Could not read wave", ColourError);
    return 0;
}

bool Skip(TaggedStream& s, size_t bytes) {
    if (bytes > TaggedRemaining(s)) return false;
    for (size_t i = 0; i < bytes; ++i) ReadByte(s);
    return true;
}

} // namespace

int ReadWave(Wave& wave, TaggedStream& s, int) {
    uint8_t header[4];
    ReadBytes(s, header, 4);
    switch (header[2]) {
    case 0:
        return Skip(s, size_t(header[0]) * 16) ? 1 : Refuse();
    case 1:
        return Skip(s, size_t(header[0]) * 8) ? 1 : Refuse();
    case 2:
        FreeWave(wave, false);
        std::copy(header, header + 4, wave.header);
        return 1;
    case 3: {
        int32_t count = ReadInt(s);
        if (count < 0 || size_t(count) > TaggedRemaining(s) / 4) return Refuse();
        std::copy(header, header + 4, wave.header);
        wave.samples.resize(size_t(count));
        for (float& sample : wave.samples) sample = ReadFloat(s);
        return 1;
    }
    default:
        return Refuse();
    }
}

void WriteWave(const Wave& wave, TaggedStream& s) {
    const uint8_t header[4] = {0, 0, 3, wave.header[3]};
    WriteBytes(s, header, 4);
    WriteInt(s, int32_t(wave.samples.size()));
    for (float sample : wave.samples) WriteFloat(s, sample);
}

void FreeWave(Wave& wave, bool clear) {
    std::vector<float>().swap(wave.samples);
    if (clear) std::fill(wave.header, wave.header + 4, 0);
}
