/*
 * Keeps the write cursor a set lag ahead of the device's play position, in whole blocks. Each call
 * either starts a stopped ring or works out a target block boundary and fills up to it through the
 * lock, fill and unlock callbacks. CarSoundWrite carries the cursor between calls and stays on a
 * block boundary, so a lock does not run past the ring's end.
 */
#include "sound/car_sound_stream.h"

#include <algorithm>

CarSoundRing CarSoundOutput;
CarSoundCursor CarSoundWrite;

namespace {

constexpr int Ring = CarSoundRingSamples;
constexpr int Block = CarSoundBlockSamples;
constexpr int SampleBytes = 4; ///< one stereo 16-bit sample

// Distance ahead around the ring, 0 to Ring - 1. The second modulo handles a wrapped position:
// from 28000 to 441 is -27559, which becomes 665.
int Forward(int from, int to) {
    return ((to - from) % Ring + Ring) % Ring;
}

} // namespace

void StreamCarSoundBlocks(int last, const CarSoundPacing& pacing) {
    const CarSoundRing& ring = CarSoundOutput;
    if (!ring.enabled || !ring.enabled() || pacing.windowInactive) return;
    if (!(pacing.timeScale >= 0.24f && pacing.timeScale <= 1.01f)) return;
    CarSoundCursor& w = CarSoundWrite;
    int lead = int(std::clamp(pacing.lag, 0.05f, 0.2f) * 44100);
    if (!ring.started()) {
        if (pacing.timeScale != w.madeAtScale) {
            ring.recreate();
            w.madeAtScale = pacing.timeScale;
        }
        if (ring.exists()) {
            ring.start();
            // The first boundary beyond the lag: a lead of 4410 gives 11 blocks, 4851. Nothing is
            // filled until a later call.
            w.cursor = (lead / Block + 1) * Block;
        }
        return;
    }
    uint32_t bytes = 0;
    if (int code = ring.position(bytes)) {
        ring.failed("GetCurrentPosition:P", code);
        return;
    }
    int play = int(bytes / SampleBytes % Ring);
    // With a lead of 4410 and play at 1000, 5410 / 441 gives 12, so the target is 13 x 441 = 5733.
    int target = ((lead + play) / Block + 1) * Block % Ring;
    if (w.cursor == target) {
        if (last != 1) return;
        target = (w.cursor + Block) % Ring;
    } else if (Forward(play, target) < Forward(play, w.cursor)) {
        // Ahead of the target: one block is the margin of a last step,
        // more means the play position jumped back.
        if (Forward(target, w.cursor) != Block) w.cursor = target;
        return;
    }
    // The gain is lowered only for the blocks filled below and then restored, so fades do not
    // compound from call to call. A countdown of 75 gives half, 50 or less silence.
    float gain = ring.masterGain ? *ring.masterGain : 0;
    if (ring.masterGain && pacing.countdown >= 1 && pacing.countdown <= 99)
        *ring.masterGain = pacing.countdown <= 50 ? 0 : gain * float(pacing.countdown - 50) * 0.02f;
    while (w.cursor != target) {
        int16_t* samples = nullptr;
        if (int code = ring.lock(uint32_t(w.cursor * SampleBytes), Block * SampleBytes, &samples)) {
            ring.failed("Lock:P", code);
            // Leaves the loop rather than the function, so that the master gain is still restored.
            break;
        }
        ring.fill(samples);
        w.cursor = (w.cursor + Block) % Ring;
        ring.unlock(samples);
        // Pulling the target to the cursor ends the loop after one block.
        if (last == 0) target = w.cursor;
    }
    if (ring.masterGain) *ring.masterGain = gain;
}
