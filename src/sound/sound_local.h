#pragma once
// Shared inside the sound output: the sample loading and the parts of the
// device that the effect voices use.

#include "sound/sound.h"

void LoadSoundSamples();
void FreeSoundSamples();

// Stops the mix buffer when it runs.
void StopMixBuffer();
// Plays interface sound id's buffer once from its start.
void PlayBeepBuffer(int id);
// Both gains of a new effect voice: the interface gain x 0.667.
float EffectVoiceGain();
