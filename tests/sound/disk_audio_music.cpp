// Finds a music file in what SDL's disk audio driver wrote (44100 Hz, 16-bit
// stereo): decodes the Ogg Vorbis file on its own, at the gain of the MUSIC
// setting, and prints how many frames in a row of the recording equal the
// decoded track, from the first frame where one second of the track begins.
//   tvn_disk_audio_music RAW OGG MUSIC_SETTING
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: tvn_disk_audio_music RAW OGG MUSIC_SETTING\n");
        return 2;
    }
    std::vector<int16_t> raw;
    if (FILE* f = fopen(argv[1], "rb")) {
        int16_t v[4096];
        size_t n;
        while ((n = fread(v, 2, 4096, f)) > 0) raw.insert(raw.end(), v, v + n);
        fclose(f);
    }
    OggVorbis_File vf;
    if (ov_fopen(argv[2], &vf) != 0) {
        fprintf(stderr, "cannot decode %s\n", argv[2]);
        return 1;
    }
    const float gain = 0.06109855f * std::pow(1.15f, float(atof(argv[3])));
    const float scale = gain * 32767.0f;
    std::vector<int16_t> track;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                track.push_back(
                    int16_t(std::clamp(std::lround(scale * pcm[c][i]), -32767L, 32767L)));
    }
    ov_clear(&vf);
    // One second into the track, where the music is not silent.
    const size_t start = 2 * 44100, probe = 2 * 256;
    if (track.size() < start + probe) {
        fprintf(stderr, "the track is too short\n");
        return 1;
    }
    size_t best = 0;
    for (size_t at = 0; at + probe <= raw.size(); at += 2) {
        if (!std::equal(track.begin() + long(start), track.begin() + long(start + probe),
                        raw.begin() + long(at)))
            continue;
        size_t n = 0;
        while (at + n < raw.size() && start + n < track.size() && raw[at + n] == track[start + n])
            ++n;
        best = std::max(best, n / 2);
    }
    printf("%zu frames of %zu match\n", best, track.size() / 2 - 44100);
    return 0;
}
