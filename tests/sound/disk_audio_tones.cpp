// Reads what SDL's disk audio driver wrote (44100 Hz, 16-bit stereo) and
// prints, for every quarter second, its start (s), the left channel's RMS
// level and its tone (Hz: the first autocorrelation peak of at least 0.9 of
// the highest between 2 and 27 ms; 0 for a quiet window). The tone is read
// below 500 Hz: the skid loops carry tones of 750 Hz and more, and a car that
// spins its wheels at full throttle would otherwise pull the engine's peak
// off its firing period.
//   tvn_disk_audio_tones FILE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tvn_disk_audio_tones FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<double> left;
    int16_t frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
    fclose(f);
    // Three passes of a one-pole low-pass at 500 Hz: -17 dB at 1000 Hz,
    // -1 dB at the limiter's 224 Hz. The level is read from the signal as
    // played.
    std::vector<double> low = left;
    const double a = 1 - std::exp(-2 * 3.14159265358979 * 500 / 44100);
    for (int pass = 0; pass < 3; ++pass) {
        double y = 0;
        for (double& v : low) v = y += a * (v - y);
    }
    const size_t window = 11025, lo = 88, hi = 1200, span = 4096;
    for (size_t at = 0; at + window + hi <= left.size(); at += window) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) sum += left[at + i] * left[at + i];
        double rms = std::sqrt(sum / double(window)), tone = 0;
        if (rms >= 20) {
            std::vector<double> r(hi + 1);
            for (size_t lag = lo - 1; lag <= hi; ++lag)
                for (size_t i = 0; i < span; ++i) r[lag] += low[at + i] * low[at + i + lag];
            double best = 0;
            for (size_t lag = lo; lag < hi; ++lag) best = std::max(best, r[lag]);
            for (size_t lag = lo; lag < hi; ++lag)
                if (best > 0 && r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] &&
                    r[lag] >= r[lag + 1]) {
                    tone = 44100.0 / double(lag);
                    break;
                }
        }
        printf("%.2f %.1f %.1f\n", double(at) / 44100, rms, tone);
    }
    return 0;
}
