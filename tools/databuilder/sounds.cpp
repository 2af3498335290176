// The effect samples, made from tones and noise: short clicks and beeps for
// the interface, two jingles, and loops for the car sounds (road and skid
// noise, scrapes, wind, horns). Each is 16-bit mono at 44100 Hz; the car
// sounds are played as loops, so they hold whole periods and fade nowhere.
#include "sounds.h"

#include "sound/sound.h"
#include "sound/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Rate = 44100;
constexpr double Tau = 2 * std::numbers::pi;

// Noise of the builder's own (the same files on every build).
struct Noise {
    uint32_t state = 12345;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1;
    }
};

std::vector<int16_t> ToValues(const std::vector<double>& wave, double level) {
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(wave[i] / peak * level, -32767.0, 32767.0)));
    return out;
}

// Tones one after another: {frequency Hz, seconds}; a square when square is
// set; each note fades in over 2 ms and out over its last fifth.
std::vector<double> Notes(std::initializer_list<std::pair<double, double>> notes, bool square) {
    std::vector<double> w;
    for (auto [f, seconds] : notes) {
        size_t n = size_t(seconds * Rate);
        for (size_t i = 0; i < n; ++i) {
            double t = double(i) / Rate, s = std::sin(Tau * f * t);
            if (square) s = s >= 0 ? 0.6 : -0.6;
            double env = std::min({1.0, t / 0.002, double(n - i) / (0.2 * double(n))});
            w.push_back(s * env);
        }
    }
    return w;
}

std::vector<double> Click() {
    Noise noise;
    std::vector<double> w(size_t(0.015 * Rate));
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = (0.5 * noise.Next() + std::sin(Tau * 2400 * double(i) / Rate)) *
               std::exp(-double(i) / (0.003 * Rate));
    return w;
}

// Noise through a one-pole low-pass (0..1, higher is duller), with an
// optional tone of frequency f mixed in, wobbling by wobble Hz.
std::vector<double> Rumble(double seconds, double lowPass, double f, double toneShare,
                           double wobble, uint32_t seed) {
    Noise noise{seed};
    std::vector<double> w(size_t(seconds * Rate));
    double y = 0, phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / Rate;
        y = (1 - lowPass) * noise.Next() + lowPass * y;
        phase += Tau * f * (1 + 0.03 * std::sin(Tau * wobble * t)) / Rate;
        w[i] = (1 - toneShare) * y + toneShare * std::sin(phase);
    }
    return w;
}

// A two-tone horn of whole periods of the lower tone.
std::vector<double> Horn(double f) {
    size_t period = size_t(Rate / f);
    size_t n = period * size_t(0.5 * f);
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / Rate;
        double a = std::sin(Tau * t * Rate / double(period));
        double b = std::sin(Tau * 1.25 * t * Rate / double(period));
        w[i] = (a >= 0 ? 1 : -1) * 0.5 + (b >= 0 ? 1 : -1) * 0.3;
    }
    return w;
}

std::vector<double> Sample(int id) {
    switch (id) {
    case SampleButtonClick:
        return Click();
    case SampleMessage:
        return Notes({{880, 0.08}, {1320, 0.1}}, false);
    case SampleSysMessage:
        return Notes({{660, 0.1}}, false);
    case SampleInvalidKey:
        return Notes({{220, 0.15}}, true);
    case SampleError:
        return Notes({{440, 0.12}, {330, 0.2}}, true);
    case SampleWinRace:
        return Notes({{523, 0.15}, {659, 0.15}, {784, 0.15}, {1047, 0.5}}, false);
    case SampleFinishRace:
        return Notes({{784, 0.2}, {659, 0.2}, {523, 0.4}}, false);
    case SampleRoad:
        return Rumble(1.0, 0.97, 0, 0, 0, 7);
    case SampleSkidRoadLight:
        return Rumble(0.6, 0.3, 1100, 0.5, 7, 11);
    case SampleSkidRoadHeavyPre:
        return Rumble(0.6, 0.4, 950, 0.6, 5, 13);
    case SampleSkidRoadHeavyMinor:
        return Rumble(0.6, 0.4, 850, 0.7, 6, 17);
    case SampleSkidRoadHeavyMajor:
        return Rumble(0.6, 0.5, 750, 0.8, 4, 19);
    case SampleSkidGrass:
        return Rumble(0.8, 0.85, 0, 0, 0, 23);
    case SampleSkidDirt:
        return Rumble(0.8, 0.7, 0, 0, 0, 29);
    case SampleSkidSand:
        return Rumble(0.8, 0.5, 0, 0, 0, 31);
    case SampleScrapeHard:
        return Rumble(0.5, 0.1, 2600, 0.3, 11, 37);
    case SampleScrapeSoft:
        return Rumble(0.5, 0.6, 0, 0, 0, 41);
    case SampleWindExternal:
        return Rumble(2.0, 0.9, 0, 0, 0, 43);
    default:
        return Horn(330 + 55 * (id - SampleHorn1));
    }
}

} // namespace

bool WriteEffectSamples() {
    for (int id = 0; id < SoundSampleCount; ++id) {
        std::vector<int16_t> values = ToValues(Sample(id), id <= SampleFinishRace ? 20000 : 16000);
        std::string path = std::string("data\\sound\\") + SoundSampleNames[id] + ".wav";
        if (!WriteWavFile(nullptr, path.c_str(), values.data(), values.size(), 1)) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
