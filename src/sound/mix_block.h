#pragma once
// The pieces every sound player shares: a loaded effect sample, the sound
// source record that plays a sample or a wave, the 441-frame blocks the
// players add into, and the mixer's activity count that turns many sources
// into a lower gain.

#include <cstdint>
#include <vector>

struct Wave;

constexpr int MixFrames = 441; ///< one 10 ms block at 44100 Hz

// One effect sample as loaded from its WAV file; no values: not loaded, and
// every user skips it.
struct SoundSample {
    bool stereo = false;
    std::vector<int16_t> values; ///< interleaved left/right when stereo
};

// A playing source: an effect voice, or one of a car's sound sources.
struct SoundSource {
    int32_t reverse = 0; ///< a ping-pong loop plays backwards
    float gainLeft = 0, gainRight = 0;
    float lowPass = 0; ///< the wave player's low-pass state
    float phase = 0;   ///< the wave player's place, in wave samples
    int32_t position = 0;
    const SoundSample* sample = nullptr;
};

// Stereo float frames in the 16-bit scale (32767 = full level).
struct MixBlock {
    float frame[MixFrames][2];
};

// The three blocks of one 10 ms step: every source adds into the direct
// block (which feeds the echo lines and is muffled in a closed cockpit) or
// the dry one; the echo lines fill the echo block.
struct MixBlocks {
    MixBlock direct, echo, dry;
};
// Frame lifetime: cleared after every block.
extern MixBlocks SoundBlocks;

// The activity of the last blocks. Session lifetime: ResetSoundListener
// sets the gain 1 and the count 0.
struct SoundActivity {
    int activeCount = 0; ///< of the block being made
    float mixerGain = 1; ///< 0.1..1, from the count of the last block
};
extern SoundActivity SoundMix;

// The activity rules every player follows: an audible source (activity above
// 0.02) counts weight towards the mixer gain; one below 0.02 / mixer gain is
// muted (both targets 0).
void CountActivity(float activity, int weight);
bool Muted(float activity);

// A mono effect sample looped into block, gains ramped from the source's
// last ones to the targets (cut to 1.8); ping-pong plays back and forth.
void MixSampleSource(MixBlock& block, int frames, SoundSource& source, bool pingPong,
                     float activity, float gainLeft, float gainRight);
// A wave played at rate (wave samples per frame) through a one-pole
// low-pass of coefficient muffler. 1 when it made nothing (no wave, a rate
// above its length, silent) or, played once, when it reached its end.
int MixWaveSource(MixBlock& block, int frames, SoundSource& source, float muffler, const Wave& wave,
                  float rate, float activity, float gainLeft, float gainRight, bool oneShot);
