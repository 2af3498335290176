#pragma once
// The music folder "data\ogg": one synthesised track, "entry", encoded as Ogg
// Vorbis, and the radio file whose setup and racing channels play it.

#include <cstdint>
#include <vector>

bool WriteMusic();

// Stereo 44100 Hz frames (interleaved, -1..1) encoded as an Ogg Vorbis
// stream at the given quality (-0.1..1), with one comment line (none when
// comment is null); empty when the encoder refuses.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& frames, float quality,
                                     const char* comment);
