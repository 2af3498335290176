// The menu music: 16 bars of a four-chord loop at 112 beats a minute, made
// of a plucked bass, a soft pad and an arpeggio, with the same notes on every
// build. Encoded with libvorbisenc.
#include "music.h"

#include "platform/files.h"
#include "sound/radio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr double Rate = 44100;
constexpr double Tau = 2 * std::numbers::pi;
// Seconds per beat, about 0.536.
constexpr double Beat = 60.0 / 112;

// Equal temperament around note 69 at 440 Hz; twelve notes down halves it, so 57 gives 220 Hz.
double Midi(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A note added into the stereo frames: a few harmonics under an
// attack-decay envelope, panned by pan (-1 left .. 1 right).
void AddNote(std::vector<float>& out, double start, double length, int note, double level,
             double decay, int harmonics, double pan) {
    size_t first = size_t(start * Rate), count = size_t(length * Rate);
    double f = Midi(note);
    // Linear panning: the two sides add up to level. A pan of 0.5 gives a quarter to the left and
    // three quarters to the right.
    double left = level * (1 - pan) / 2, right = level * (1 + pan) / 2;
    // The test is on the right-hand sample, the higher of the two indices, so a note running past
    // the end is cut at a whole frame.
    for (size_t i = 0; i < count && 2 * (first + i) + 1 < out.size(); ++i) {
        double t = double(i) / Rate;
        // Three factors: a rise to full level within 5 ms, an exponential decay, and a fade over
        // the last 400 frames (about 9 ms) so that the note does not end in a click.
        double envelope =
            std::min(1.0, t * 200) * std::exp(-t * decay) * std::min(1.0, double(count - i) / 400);
        double v = 0;
        // Harmonic h is weighted by 1/h², so three harmonics count 1, 1/4 and 1/9.
        for (int h = 1; h <= harmonics; ++h) v += std::sin(Tau * f * h * t) / (h * h);
        out[2 * (first + i)] += float(v * envelope * left);
        out[2 * (first + i) + 1] += float(v * envelope * right);
    }
}

std::vector<float> Compose() {
    // Chords as MIDI roots with their thirds and fifths: Am, F, C, G.
    static const int roots[4] = {57, 53, 48, 55};
    // Semitones above the root: 3 makes the A chord minor, 4 makes the other three major.
    static const int thirds[4] = {3, 4, 4, 4};
    const int bars = 16;
    // Two samples a frame for 64 beats, about 34.3 seconds, plus one second of silence, as the
    // last notes end with the last bar.
    std::vector<float> out(size_t(2 * Rate * Beat * 4 * bars + 2 * Rate), 0.0f);
    for (int bar = 0; bar < bars; ++bar) {
        int root = roots[bar % 4], third = thirds[bar % 4];
        double t0 = bar * 4 * Beat;
        for (int b = 0; b < 4; ++b)
            AddNote(out, t0 + b * Beat, Beat * 0.9, root - 12, 0.30, 4, 3, 0);
        for (int n : {0, third, 7})
            AddNote(out, t0, 4 * Beat, root + n, 0.08, 0.4, 2, n == third ? -0.5 : 0.5);
        static const int pattern[8] = {0, 7, 12, 7, 0, 3, 7, 12};
        for (int k = 0; k < 8; ++k) {
            // A 3 in the pattern stands for the chord's own third. On the C chord (root 48) it
            // becomes 4, and the note played is 48 + 12 + 4 = 64.
            int n = pattern[k] == 3 ? third : pattern[k];
            AddNote(out, t0 + k * Beat / 2, Beat / 2, root + 12 + n, 0.10, 6, 4,
                    k % 2 ? 0.6 : -0.6);
        }
    }
    // Notes are summed without a limit, so the loudest sample is found and scaled to 0.8. The tiny
    // starting value keeps the division valid for an all-silent buffer.
    float peak = 1e-6f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    for (float& v : out) v *= 0.8f / peak;
    return out;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    // An empty buffer counts as a failure, which is how a refusal by the encoder gets reported.
    if (!bytes.empty() && platform::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    fprintf(stderr, "tvn_databuilder: cannot write %s\n", path);
    return false;
}

void Append(std::vector<uint8_t>& out, const unsigned char* data, long size) {
    out.insert(out.end(), data, data + size);
}

} // namespace

std::vector<uint8_t> EncodeOggVorbis(const std::vector<float>& frames, float quality,
                                     const char* comment) {
    std::vector<uint8_t> out;
    vorbis_info info;
    // The libvorbis objects are built on one another, from info to dsp to block, and are cleared
    // in reverse at the end. On the early return only info exists, so only info is cleared.
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, 44100, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (comment) vorbis_comment_add(&vc, comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    // The stream's serial number is fixed, so it adds no difference between builds.
    ogg_stream_init(&os, 1);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &vc, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &commentPacket);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing forces the three header packets out even if the page is not full, because Vorbis
    // audio has to begin on a fresh page.
    while (ogg_stream_flush(&os, &page) != 0) {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    const size_t total = frames.size() / 2, chunk = 1024;
    // Runs one extra round with n = 0 after the last samples: 2500 frames go in as 1024, 1024, 452
    // and 0. An empty input goes straight to that round.
    for (size_t at = 0;; at += chunk) {
        size_t n = at < total ? std::min(chunk, total - at) : 0;
        if (n) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = frames[2 * (at + i)];
                buffer[1][i] = frames[2 * (at + i) + 1];
            }
        }
        // A count of 0 tells the encoder that the input has ended, so the inner loop can then draw
        // out the blocks it still holds.
        vorbis_analysis_wrote(&dsp, int(n));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is passed because the bitrate manager takes the block and hands out the
            // finished packets below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page.header, page.header_len);
                    Append(out, page.body, page.body_len);
                }
            }
        }
        if (n == 0) break;
    }
    // Pageout above gives pages only once they are filled enough; this writes what remains,
    // including the last page.
    while (ogg_stream_flush(&os, &page) != 0) {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&info);
    return out;
}

bool WriteMusic() {
    if (!platform::MakeDirectory("data\\ogg")) {
        fprintf(stderr, "tvn_databuilder: cannot create data\\ogg\n");
        return false;
    }
    // Without a comment: the player shows each comment of a track as a
    // message line.
    if (!WriteFile("data\\ogg\\entry.ogg", EncodeOggVorbis(Compose(), 0.1f, nullptr))) return false;
    RadioTables radio;
    radio.channelCount = 2;
    std::strcpy(radio.channels[0].name, "Setup");
    std::strcpy(radio.channels[1].name, "Racing");
    radio.trackCount = 1;
    // Matches the file name entry.ogg without its ending. The weight of 1 in both channels makes
    // this single track available to each.
    std::strcpy(radio.tracks[0].name, "entry");
    radio.tracks[0].weights[0] = 1;
    radio.tracks[0].weights[1] = 1;
    return WriteFile("data\\ogg\\radio.rad", RadioFileImage(radio));
}
