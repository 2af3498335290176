#pragma once
// RIFF WAVE files: the effect samples and imported engine waves are read
// from them, exported engine waves written to them. Only 16-bit PCM, mono or
// stereo, at 44100 Hz or 22050 Hz (doubled to 44100 Hz on reading).

#include <cstddef>
#include <cstdint>
#include <vector>

struct Screen;
struct Wave;

// What a read gives: 16-bit values, interleaved left/right when stereo.
struct WavData {
    std::vector<int16_t> values;
    bool stereo = false;
};

// The reading over bytes in memory: null on success; otherwise the text of
// the warning to show with the path, or "" for a failure without a message
// (a wave with no values). maxValues bounds the values produced.
const char* ParseWav(const uint8_t* data, size_t size, bool mixToMono, size_t maxValues,
                     bool looping, WavData& out);

// Reads a file; a failure shows its warning with the path (a dialog over
// screen when one is given, else an error message line) and leaves out empty.
bool ReadWavFile(Screen* screen, const char* path, bool mixToMono, size_t maxValues, bool looping,
                 WavData& out);
// Writes count values of channels (1 or 2) at 44100 Hz; a failure shows
// "Could not create file :" with the path.
bool WriteWavFile(Screen* screen, const char* path, const int16_t* values, size_t count,
                  int channels);

// Reads a file mixed to mono into the wave's samples (the old ones go).
bool ImportWaveFile(Wave& wave, Screen* screen, const char* path, size_t maxValues, bool looping);
// Writes the wave as a mono file, each sample rounded to the nearest value;
// nothing for an empty wave.
bool ExportWaveFile(const Wave& wave, Screen* screen, const char* path);
