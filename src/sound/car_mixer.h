#pragma once
// The end of every car sound block: after the cars have added their sources
// into the blocks (SoundBlocks), the direct block is muffled in a closed
// cockpit, runs through eight echo delay lines, the effect voices join it,
// and the sum becomes 441 frames of 16-bit stereo through a soft limiter.

#include <cstdint>

constexpr int EchoLineCount = 8;
constexpr int EchoRingFrames = 44100;

struct EchoLine {
    float gainLeft = 0, gainRight = 0;
    float stepLeft = 0, stepRight = 0; ///< per frame, towards this block's targets
    int32_t index = 0;
    int32_t length = 0; ///< frames of delay
    float ring[EchoRingFrames][2] = {};
};

// Session lifetime: InitSoundDelayLines at a race start, ResetCarSoundMixer
// at the game's end.
struct CarSoundMixerState {
    bool ready = false;    ///< set up for the running game
    bool active = false;   ///< the game's race sound runs
    bool clipping = false; ///< the last block was clipped
    float muffled[2] = {}; ///< the cockpit low-pass's last values
    EchoLine lines[EchoLineCount];
};
extern CarSoundMixerState CarMixer;

// Line k (0..7) delays round(267.27274 x 120^((k + 1) / 8)) frames.
int EchoLineLength(int k);
// The lines cleared with gains 0.2, the muffling cleared, the mixer ready
// and its race sound not yet active.
void InitSoundDelayLines();
// Not ready, not active (the listener's reset).
void ResetCarSoundMixer();
// Ready and active: the car sound ring is fed.
bool CarSoundMixerRunning();

// The echo lines' input gains (left, right) that this block glides to.
struct EchoTargets {
    float gain[EchoLineCount][2] = {};
};

// The end of a block: the mixer gain for the next block from the
// sources counted, the cockpit muffling (coefficient, or below 0 for none),
// the echo lines (null targets: every gain 0), the effect voices, the
// output at the car master gain, and the blocks cleared.
void FinishCarSoundBlock(int16_t* out, float muffling, const EchoTargets* echo);

// One output value: the sum e (16-bit scale) soft-limited at the master gain.
int16_t CarSoundOutputValue(float e, float masterGain, bool& clipped);
