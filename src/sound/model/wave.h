#pragma once
// Wave records: the sampled sounds stored inside engine files.

#include <cstdint>
#include <vector>

struct TaggedStream;

struct Wave {
    // As read: old entry count, unused, kind, and a byte written back unchanged.
    uint8_t header[4] = {0, 0, 0, 0};
    std::vector<float> samples; ///< in the 16-bit scale, -32768..32767; empty: no wave

    bool operator==(const Wave&) const = default;
};

// Reads one wave record; 0 for an unknown kind or a sample count beyond the
// data, with the message line "Could not read wave".
int ReadWave(Wave& wave, TaggedStream& s, int version);
void WriteWave(const Wave& wave, TaggedStream& s);
// Frees the samples; with clear also zeroes the header.
void FreeWave(Wave& wave, bool clear);
