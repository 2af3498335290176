/*
 * Checks the engine synthesizer by running it block by block with a made-up pulse and fixed
 * parameters, then measuring what it mixed. One helper holds an engine at a steady speed and
 * collects the left channel; another finds the repeat period of that signal by autocorrelation,
 * which the first test compares with the expected firing interval. The other tests cover a silent
 * engine's state and the choice of firing order. A voice needs its parameters, pulse wave and
 * firing order set before it is synthesized.
 */
#include "sound/engine_synth.h"

#include "sound/model/engine_sound_params.h"
#include "sound/model/wave.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The engine sound parameters as a new engine has them.
EngineSoundParams DefaultParams() {
    EngineSoundParams p;
    const float v[EngineSoundValueCount] = {
        40,   0.5f, 0.2f, 0.05f, 2,    0.1f, 0.1f, 0,    150000, 1,    0.8f, 0.6f,  0.8f,  6000, 1,
        0.8f, 0.6f, 0.6f, 0.3f,  0.6f, 1,    0.6f, 0.9f, 0.9f,   0.9f, 0.9f, 0.02f, 0.08f, 1};
    for (int i = 0; i < EngineSoundValueCount; ++i) p.value[i] = v[i];
    p.headerSemitones = 6;
    p.collectorSemitones = 12;
    return p;
}

// A decaying sine of 40 samples per cycle; by the last sample the envelope has dropped to about
// 1.4% of 30000, so the pulse ends without a large step.
Wave PulseWave() {
    Wave w;
    for (int i = 0; i < 256; ++i)
        w.samples.push_back(float(30000 * std::exp(-i / 60.0) * std::sin(2 * 3.14159265 * i / 40)));
    return w;
}

// The left channel of a four-cylinder single-bank engine held at rpm for
// blocks blocks (full load, no Doppler, heard from outside).
std::vector<float> FourCylinderAt(float rpm, int blocks) {
    // The voice keeps pointers to these two, so they must outlive it.
    static const EngineSoundParams params = DefaultParams();
    static const Wave pulse = PulseWave();
    EngineVoice voice;
    voice.params = &params;
    voice.pulseWave = &pulse;
    const uint8_t order[] = {1, 3, 4, 2};
    SetEngineFiringOrder(voice, 4, order);
    voice.speedRatio = rpm / 7000;
    voice.load = 1;
    // At 6000 rpm this is 200 firings a second, or 44100 / 200 = 220.5 frames apart.
    float frequency = 4 * rpm / 60 / 2; // a firing every other turn per cylinder
    // Kept outside the loop so that the pulse position carries over from one block to the next.
    EngineSynthState state;
    SoundMix = SoundActivity{};
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b) {
        MixBlock block{};
        SynthEngineSound(block, state, MixFrames, false, false, frequency, 1, 0.2f, 0.2f, voice, 0,
                         1);
        for (const auto& frame : block.frame) left.push_back(frame[0]);
    }
    return left;
}

// The period in frames: the first autocorrelation peak of at least 0.9 of
// the highest, refined between its neighbours.
double Period(const std::vector<float>& x) {
    // Skips the first half, where the sound is still building up. The sums read up to 9391 samples
    // past start, so x needs at least 18784.
    const size_t start = x.size() / 2, n = 8192, most = 1200;
    std::vector<double> r(most + 1);
    for (size_t lag = 0; lag <= most; ++lag)
        for (size_t i = 0; i < n; ++i) r[lag] += double(x[start + i]) * x[start + i + lag];
    double best = 0;
    // Starting at lag 40 leaves out the peak around lag 0, which would otherwise win.
    for (size_t lag = 40; lag < most; ++lag) best = std::max(best, r[lag]);
    // Multiples of the period correlate about as well, so the first strong peak is taken, not the
    // highest.
    for (size_t lag = 40; lag < most; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            // The vertex of a parabola through three points: 8, 10, 9 moves the lag by +1/6.
            return double(lag) + 0.5 * (a - c) / (a - 2 * b + c);
        }
    return 0;
}

TEST(EngineSynthTest, AFourCylinderEngineFiresTwicePerTurn) {
    struct Case {
        float rpm;
        double period; ///< frames between firings
    } cases[] = {{6000, 220.5}, {3000, 441}};
    for (const Case& c : cases) {
        std::vector<float> left = FourCylinderAt(c.rpm, 60);
        EXPECT_NEAR(Period(left), c.period, 1.0) << c.rpm;
        float peak = 0;
        for (float v : left) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 100) << c.rpm;
        EXPECT_TRUE(std::isfinite(peak));
    }
}

TEST(EngineSynthTest, ASilentEngineAddsNothingAndStartsAgainFromItsFirstFiring) {
    static const EngineSoundParams params = DefaultParams();
    static const Wave pulse = PulseWave();
    EngineVoice voice;
    voice.params = &params;
    voice.pulseWave = &pulse;
    const uint8_t order[] = {1, 2};
    SetEngineFiringOrder(voice, 2, order);
    EngineSynthState state;
    // Starts away from zero so that the reset shows.
    state.nextPulse = 100;
    MixBlock block{};
    SynthEngineSound(block, state, MixFrames, false, false, 50, 0, 0, 0, voice, 0, 1);
    for (const auto& frame : block.frame) ASSERT_EQ(frame[0], 0);
    EXPECT_EQ(state.nextPulse, 0);
}

// A firing order naming a cylinder the engine lacks (or 0) is replaced by
// the plain order.
TEST(EngineSynthTest, ABadFiringOrderBecomesThePlainOrder) {
    // With 0 cylinders the voice is expected to end up with one.
    struct Case {
        int cylinders;
        std::vector<uint8_t> order, used;
    } cases[] = {{4, {1, 3, 4, 2}, {1, 3, 4, 2}},
                 {4, {1, 3, 0, 2}, {1, 2, 3, 4}},
                 {3, {1, 4, 2}, {1, 2, 3}},
                 {0, {0}, {1}}};
    for (const Case& c : cases) {
        EngineVoice voice;
        SetEngineFiringOrder(voice, c.cylinders, c.order.data());
        EXPECT_EQ(std::vector<uint8_t>(voice.firingOrder, voice.firingOrder + voice.cylinders),
                  c.used);
    }
}

} // namespace
