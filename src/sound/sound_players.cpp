// The sample and wave players: a looping effect sample (skids, scrapes,
// wind, horns) and a wave of the engine file played at a rate through a
// low-pass (turbo, gear whine, intake, dump valve, gear shift, starter).
#include "sound/mix_block.h"

#include "sound/model/wave.h"

#include <algorithm>
#include <cmath>

// Adds single sources into a mix block on top of what it already holds. Both players count the
// source's activity, mute it when too quiet, ramp its gains across the block and then step through
// its data. Position or phase, last gains and filter value stay in the SoundSource, so a sound
// must keep the same source from block to block to go on smoothly. SoundMix holds the shared
// activity count and the mixer gain that sets the muting level.
SoundActivity SoundMix;

namespace {

constexpr float Audible = 0.02f;
constexpr float LoudestSample = 1.8f;

// Per-frame gain steps from the source's last gains to the targets, which
// become its last gains; false when everything is silent.
bool Ramp(SoundSource& s, float targetLeft, float targetRight, int frames, float& stepLeft,
          float& stepRight) {
    // The last gains count too, so a source just muted still gets one block to fade to 0.
    if (targetLeft == 0 && targetRight == 0 && s.gainLeft == 0 && s.gainRight == 0) return false;
    // From 0 to 0.441 over 441 frames the step is 0.001; frames must not be 0.
    stepLeft = (targetLeft - s.gainLeft) / float(frames);
    stepRight = (targetRight - s.gainRight) / float(frames);
    return true;
}

} // namespace

void CountActivity(float activity, int weight) {
    if (activity > Audible) SoundMix.activeCount += weight;
}

bool Muted(float activity) {
    // A lower mixer gain raises the threshold: at 0.5 it is 0.04. The negation also mutes a NaN
    // activity.
    return !(activity >= Audible / SoundMix.mixerGain);
}

void MixSampleSource(MixBlock& block, int frames, SoundSource& source, bool pingPong,
                     float activity, float gainLeft, float gainRight) {
    const SoundSample* sample = source.sample;
    if (!sample || sample->values.empty()) return;
    CountActivity(activity, 1);
    // Zeroing the targets instead of returning lets the sound ramp down without a click.
    if (Muted(activity)) gainLeft = gainRight = 0;
    gainLeft = std::min(gainLeft, LoudestSample);
    gainRight = std::min(gainRight, LoudestSample);
    float stepLeft, stepRight;
    if (!Ramp(source, gainLeft, gainRight, frames, stepLeft, stepRight)) return;
    const int32_t count = int32_t(sample->values.size());
    // The indexing below relies on this range, which a position kept from a longer sample could
    // break.
    if (source.position < 0 || source.position >= count) source.position = 0;
    float gl = source.gainLeft, gr = source.gainRight;
    for (int i = 0; i < frames; ++i) {
        gl += stepLeft;
        gr += stepRight;
        float v = sample->values[size_t(source.position)];
        block.frame[i][0] += v * gl;
        block.frame[i][1] += v * gr;
        if (source.reverse) {
            if (source.position > 0) --source.position;
            if (source.position == 0) source.reverse = 0;
        } else if (++source.position >= count) {
            // With 4 values, ping-pong reads 0 1 2 3 3 2 1 0 1: the last value sounds twice, the
            // first once.
            if (pingPong) {
                source.position = count - 1;
                source.reverse = 1;
            } else {
                source.position = 0;
            }
        }
    }
    source.gainLeft = gainLeft;
    source.gainRight = gainRight;
}

int MixWaveSource(MixBlock& block, int frames, SoundSource& source, float muffler, const Wave& wave,
                  float rate, float activity, float gainLeft, float gainRight, bool oneShot) {
    const std::vector<float>& w = wave.samples;
    const int count = int(w.size());
    // A rate above the count is refused because the wrap below subtracts the count only once.
    if (count == 0 || !(rate >= 0) || rate > float(count)) return 1;
    CountActivity(activity, 1);
    if (Muted(activity)) gainLeft = gainRight = 0;
    float stepLeft, stepRight;
    if (!Ramp(source, gainLeft, gainRight, frames, stepLeft, stepRight)) return 1;
    if (!(source.phase >= 0) || source.phase >= float(count)) source.phase = 0;
    float gl = source.gainLeft, gr = source.gainRight;
    int ended = 0;
    for (int f = 0; f < frames; ++f) {
        // Works as rounding down: phase 2.7 gives 2, and so does 2.0.
        int i = int(std::round(source.phase - 0.499999f));
        int next = i + 1;
        // At the last value a one-shot ends, leaving the rest of the block as it was, while a loop
        // blends the last value into the first.
        if (i >= count - 1) {
            if (oneShot) {
                source.phase = 0;
                ended = 1;
                break;
            }
            // A phase a hair below the end can round up to count, which would index past the wave.
            if (i >= count) {
                source.phase = 0;
                i = 0;
            }
            next = i + 1 < count ? i + 1 : 0;
        }
        float s = w[size_t(i)] + (w[size_t(next)] - w[size_t(i)]) * (source.phase - float(i));
        // A muffler of 0 passes s unchanged; at 0.75 a jump from 0 to 100 gives 25 in the first
        // frame.
        source.lowPass = (1 - muffler) * s + muffler * source.lowPass;
        gl += stepLeft;
        gr += stepRight;
        block.frame[f][0] += source.lowPass * gl;
        block.frame[f][1] += source.lowPass * gr;
        source.phase += rate;
        if (source.phase >= float(count)) source.phase -= float(count);
    }
    source.gainLeft = gainLeft;
    source.gainRight = gainRight;
    return ended;
}
