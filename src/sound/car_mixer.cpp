/*
 * FinishCarSoundBlock drives the work here once per block, and its order of steps decides which
 * sounds get muffling and echo. SoundBlocks holds the running sums of one block and is zeroed at
 * the end, while CarMixer carries the filter values, line contents and gains into the next.
 * InitSoundDelayLines gives the lines their lengths, so it has to run before the first block.
 */
#include "sound/car_mixer.h"

#include "sound/mix_block.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MixBlocks SoundBlocks;
CarSoundMixerState CarMixer;

namespace {

constexpr float FirstEchoGain = 0.2f;
constexpr float CrossFeed = 0.2f;

// One-pole low-pass per channel, continued from the last block so that the seam makes no jump.
// With m 0.75, a last value of 100 and an input of 200 give 0.25 x 200 + 0.75 x 100 = 125.
void Muffle(MixBlock& direct, float m) {
    for (int c = 0; c < 2; ++c) {
        float y = CarMixer.muffled[c];
        for (auto& frame : direct.frame) {
            y = (1 - m) * frame[c] + m * y;
            if (y > -0.1f && y < 0.1f) y = 0;
            frame[c] = y;
        }
        CarMixer.muffled[c] = y;
    }
}

// Spreads a change over one block: from 0.2 to 0.641 in 441 frames the step is 0.001. A target
// under 0.0001 cuts to 0 at once, and a gain already close snaps, which removes the rounding left
// by the last glide.
void GlideTo(float& gain, float& step, float target) {
    if (target < 0.0001f) {
        gain = step = 0;
    } else if (std::fabs(target - gain) < 0.0001f) {
        gain = target;
        step = 0;
    } else {
        step = (target - gain) / float(MixFrames);
    }
}

// Reads all lines before writing any, because each is fed from the sum of them all. This works
// only while every line is longer than a block; the shortest is 486 frames against 441.
void RunEchoLines(const EchoTargets* echo) {
    MixBlock& direct = SoundBlocks.direct;
    MixBlock& out = SoundBlocks.echo;
    for (int k = 0; k < EchoLineCount; ++k) {
        EchoLine& line = CarMixer.lines[k];
        GlideTo(line.gainLeft, line.stepLeft, echo ? echo->gain[k][0] : 0);
        GlideTo(line.gainRight, line.stepRight, echo ? echo->gain[k][1] : 0);
        for (int f = 0, i = line.index; f < MixFrames; ++f, i = i + 1 < line.length ? i + 1 : 0) {
            out.frame[f][0] += line.ring[i][0];
            out.frame[f][1] += line.ring[i][1];
        }
    }
    for (auto& frame : out.frame)
        for (float& v : frame)
            if (v > -0.5f && v < 0.5f) v = 0;
    for (EchoLine& line : CarMixer.lines) {
        for (int f = 0; f < MixFrames; ++f) {
            line.gainLeft += line.stepLeft;
            line.gainRight += line.stepRight;
            float* slot = line.ring[line.index];
            slot[0] = line.gainLeft * (CrossFeed * out.frame[f][1] + direct.frame[f][0]);
            slot[1] = line.gainRight * (CrossFeed * out.frame[f][0] + direct.frame[f][1]);
            // A value that is not a number would circle in the line for good.
            if (!std::isfinite(slot[0] + slot[1])) slot[0] = slot[1] = 0;
            if (++line.index >= line.length) line.index = 0;
        }
    }
}

} // namespace

int EchoLineLength(int k) {
    return int(std::lround(267.27274 * std::pow(120.0, double(k + 1) / 8)));
}

void InitSoundDelayLines() {
    for (int k = 0; k < EchoLineCount; ++k) {
        EchoLine& line = CarMixer.lines[k];
        std::memset(line.ring, 0, sizeof line.ring);
        line.gainLeft = line.gainRight = FirstEchoGain;
        line.stepLeft = line.stepRight = 0;
        line.index = 0;
        line.length = EchoLineLength(k);
    }
    CarMixer.muffled[0] = CarMixer.muffled[1] = 0;
    CarMixer.ready = true;
    CarMixer.active = false;
}

void ResetCarSoundMixer() {
    CarMixer.ready = false;
    CarMixer.active = false;
    CarMixer.clipping = false;
}

bool CarSoundMixerRunning() {
    return CarMixer.ready && CarMixer.active;
}

// The cubic is flat at e = 1, so it meets the clamp without a corner. At gain 1, 16383.5 becomes
// 0.5, then 0.6875, then 22527. The flag is only set here, so the caller clears it first.
int16_t CarSoundOutputValue(float e, float masterGain, bool& clipped) {
    e /= 32767;
    if (e < -1 || e > 1) {
        e = std::clamp(e, -1.0f, 1.0f);
        clipped = true;
    }
    float y = masterGain * 32767 * (1.5f * e - 0.5f * e * e * e);
    return int16_t(std::clamp(std::lround(y), -32767L, 32767L));
}

void FinishCarSoundBlock(int16_t* out, float muffling, const EchoTargets* echo) {
    SoundActivity& mix = SoundMix;
    // Full gain up to 10 sources, 0.5 at 55, and the floor of 0.1 from 91 on.
    mix.mixerGain = std::clamp(1 - float(mix.activeCount - 10) * 0.011111111f, 0.1f, 1.0f);
    if (muffling >= 0) Muffle(SoundBlocks.direct, muffling);
    RunEchoLines(echo);
    // Joined after the echo pass, so the voices get neither muffling nor echo.
    MixVoices(SoundBlocks.direct);
    bool clipped = false;
    for (int f = 0; f < MixFrames; ++f)
        for (int c = 0; c < 2; ++c) {
            float e = SoundBlocks.dry.frame[f][c] + SoundBlocks.echo.frame[f][c] +
                      SoundBlocks.direct.frame[f][c];
            out[2 * f + c] = CarSoundOutputValue(std::isfinite(e) ? e : 0, CarMasterGain, clipped);
        }
    CarMixer.clipping = clipped;
    std::memset(&SoundBlocks, 0, sizeof SoundBlocks);
}
