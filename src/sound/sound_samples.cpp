// The 23 effect samples: "data\sound\<name>.wav", the car sounds (7 and up)
// mixed to mono and read as loops. A sample that is missing or cannot be read
// stays empty, and whatever would play it is silent; the reader has said why.
#include "sound/mix_block.h"
#include "sound/sound_local.h"
#include "sound/wav_file.h"

#include <cstdio>

const char* const SoundSampleNames[SoundSampleCount] = {
    "ButtonClick",
    "Message",
    "SysMessage",
    "InvalidKey",
    "Error",
    "WinRace",
    "FinishRace",
    "Road",
    "SkidRoadLight",
    "SkidRoadHeavyPre",
    "SkidRoadHeavyMinor",
    "SkidRoadHeavyMajor",
    "SkidGrass",
    "SkidDirt",
    "SkidSand",
    "ScrapeHard",
    "ScrapeSoft",
    "WindExternal",
    "Horn1",
    "Horn2",
    "Horn3",
    "Horn4",
    "Horn5",
};

SoundSample SoundSamples[SoundSampleCount];

void LoadSoundSamples() {
    for (int i = 0; i < SoundSampleCount; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\sound\\%s.wav", SoundSampleNames[i]);
        WavData read;
        bool carSound = i > SampleFinishRace;
        SoundSamples[i] = SoundSample{};
        if (!ReadWavFile(nullptr, path, carSound, SoundSampleLimit, carSound, read)) continue;
        SoundSamples[i].stereo = read.stereo;
        SoundSamples[i].values = std::move(read.values);
    }
}

void FreeSoundSamples() {
    for (SoundSample& s : SoundSamples) s = SoundSample{};
}
