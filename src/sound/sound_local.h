#pragma once
// Shared inside the sound output: the sample loading and the parts of the
// device that the effect voices use.

#include "sound/sound.h"

#include <cstdint>

namespace platform {
struct AudioBuffer;
}

void LoadSoundSamples();
void FreeSoundSamples();

// Stops the mix buffer when it runs.
void StopMixBuffer();
// Plays interface sound id's buffer once from its start.
void PlayBeepBuffer(int id);
// Both gains of a new effect voice: the interface gain x 0.667.
float EffectVoiceGain();

// Silence in the first frames, the position at 0, then playing looping;
// false after SoundFailed.
bool StartLoopBuffer(platform::AudioBuffer* buffer, uint32_t frames, bool clear, bool play);
// The music buffer (65536 frames at 44100 Hz); null without a device.
platform::AudioBuffer* MusicBuffer();
// The MUSIC setting's gain.
float MusicVolumeGain();
