// RIFF WAVE files, little-endian throughout:
//
//   0   "RIFF"
//   4   u32  file size - 8
//   8   "WAVE"
//   12  "fmt "
//   16  u32  fmt size (16 or more; the rest beyond 16 is skipped)
//   20  u16  format tag, 1 = PCM
//   22  u16  channels
//   24  u32  sample rate
//   28  u32  bytes per second
//   32  u16  block alignment (channels x 2)
//   34  u16  bits per sample
//   then chunks of an 8-byte header (4 characters, u32 size) and their data;
//   "data" holds the values, every other chunk is skipped.
//
// The writer puts the "data" chunk right after a 16-byte fmt chunk (a 44-byte
// header).
#include "sound/wav_file.h"

#include "core/base/file_helpers.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "sound/model/wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A file this long could not hold a wave the program takes anyway.
constexpr size_t WavFileLimit = size_t(64) << 20;

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

void Warn(Screen* screen, const char* text, const char* path) {
    std::string shown = ShownPath(path);
    if (screen && Ui.showMessage2)
        Ui.showMessage2(screen, text, (" " + shown).c_str());
    else
        UiMessageF(ColourError, "%s ^L%s", text, shown.c_str());
}

// The frames of a 22050 Hz sample doubled: each followed by its average with
// the next; the last by its average with the first when looping.
std::vector<int16_t> Doubled(const std::vector<int16_t>& in, int channels, bool looping) {
    size_t frames = in.size() / size_t(channels);
    std::vector<int16_t> out;
    out.reserve(frames * 2 * size_t(channels));
    for (size_t f = 0; f < frames; ++f) {
        out.insert(out.end(), in.begin() + long(f * size_t(channels)),
                   in.begin() + long((f + 1) * size_t(channels)));
        if (f + 1 == frames && !looping) break;
        size_t next = (f + 1) % frames;
        for (int c = 0; c < channels; ++c) {
            int a = in[f * size_t(channels) + size_t(c)],
                b = in[next * size_t(channels) + size_t(c)];
            out.push_back(int16_t((a + b) >> 1));
        }
    }
    return out;
}

} // namespace

const char* ParseWav(const uint8_t* data, size_t size, bool mixToMono, size_t maxValues,
                     bool looping, WavData& out) {
    out = WavData{};
    if (size <= 43) return UiTexts[TX_3g_filetoos];
    if (memcmp(data, "RIFF", 4) || memcmp(data + 8, "WAVE", 4) || memcmp(data + 12, "fmt ", 4))
        return UiTexts[TX_3a_filenohc];
    // The head: RIFF size, "WAVE", "fmt ", then the format chunk's fields.
    PacketReader head(data + 4, size - 4);
    uint32_t riffSize = head.U32();
    head.Skip(8);
    uint32_t fmtSize = head.U32();
    uint16_t encoding = head.U16();
    int channels = head.U16();
    uint32_t rate = head.U32();
    head.Skip(4); // bytes per second
    uint32_t align = head.U16();
    uint16_t bits = head.U16();
    if (uint64_t(riffSize) + 8 != size) return UiTexts[TX_3g_filecorr];
    if (encoding != 1 || fmtSize < 16) return UiTexts[TX_3g_notpcmwv];
    if (channels != 1 && channels != 2) return UiTexts[TX_3g_wv_mo_st];
    if (rate != 44100 && rate != 22050) return UiTexts[TX_3g_srnotsup];
    if (bits != 16) return UiTexts[TX_3g_wavemb16];
    if (align != uint32_t(channels) * 2) return UiTexts[TX_3g_filecorr];

    uint64_t at = 20 + uint64_t(fmtSize);
    uint32_t chunkSize = 0;
    for (;;) {
        if (at + 8 > size) return UiTexts[TX_3g_err_read];
        bool isData = memcmp(data + at, "data", 4) == 0;
        chunkSize = PacketReader(data + at + 4, 4).U32();
        at += 8;
        if (isData) break;
        at += chunkSize;
    }

    bool mono = channels == 2 && mixToMono;
    int outChannels = mono ? 1 : channels;
    uint64_t frames = chunkSize / align;
    uint64_t outFrames =
        rate == 22050 ? (looping ? 2 * frames : (frames ? 2 * frames - 1 : 0)) : frames;
    uint64_t values = outFrames * uint64_t(outChannels);
    if (values > maxValues) return UiTexts[TX_3g_wavetool];
    if (values == 0) return "";
    if (at + frames * align > size) return UiTexts[TX_3g_err_read];

    std::vector<int16_t> read(size_t(frames) * size_t(outChannels));
    // align is two bytes a channel: the frames are the channels' values in turn.
    PacketReader samples(data + at, size_t(frames * align));
    for (size_t f = 0; f < frames; ++f) {
        if (mono) {
            int left = samples.S16();
            read[f] = int16_t((left + samples.S16()) >> 1);
        } else {
            for (int c = 0; c < channels; ++c)
                read[f * size_t(channels) + size_t(c)] = samples.S16();
        }
    }
    out.values = rate == 22050 ? Doubled(read, outChannels, looping) : std::move(read);
    out.stereo = outChannels == 2;
    return nullptr;
}

bool ReadWavFile(Screen* screen, const char* path, bool mixToMono, size_t maxValues, bool looping,
                 WavData& out) {
    out = WavData{};
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        Warn(screen, UiTexts[TX_3a_cnocolon], path);
        return false;
    }
    fclose(f);
    // A file longer than the limit cannot hold a wave the program takes.
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, WavFileLimit)) {
        Warn(screen, UiTexts[TX_3g_wavetool], path);
        return false;
    }
    const char* problem = ParseWav(bytes.data(), bytes.size(), mixToMono, maxValues, looping, out);
    if (!problem) return true;
    if (*problem) Warn(screen, problem, path);
    return false;
}

bool WriteWavFile(Screen* screen, const char* path, const int16_t* values, size_t count,
                  int channels) {
    uint32_t dataSize = uint32_t(count * 2);
    std::vector<uint8_t> file;
    file.reserve(44 + dataSize);
    PutTag(file, "RIFF");
    AppendU32(file, 36 + dataSize);
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    AppendU32(file, 16);
    AppendU16(file, 1);
    AppendU16(file, uint16_t(channels));
    AppendU32(file, 44100);
    AppendU32(file, 88200u * uint32_t(channels));
    AppendU16(file, uint16_t(2 * channels));
    AppendU16(file, 16);
    PutTag(file, "data");
    AppendU32(file, dataSize);
    for (size_t i = 0; i < count; ++i) AppendU16(file, uint16_t(values[i]));
    if (platform::WriteWholeFile(path, file.data(), file.size())) return true;
    Warn(screen, UiTexts[TX_3a_nocrtfil], path);
    return false;
}

bool ImportWaveFile(Wave& wave, Screen* screen, const char* path, size_t maxValues, bool looping) {
    WavData read;
    if (!ReadWavFile(screen, path, true, maxValues, looping, read)) return false;
    wave.samples.assign(read.values.begin(), read.values.end());
    return true;
}

bool ExportWaveFile(const Wave& wave, Screen* screen, const char* path) {
    if (wave.samples.empty()) return false;
    std::vector<int16_t> values(wave.samples.size());
    for (size_t i = 0; i < values.size(); ++i) {
        float s = std::round(wave.samples[i]);
        values[i] = int16_t(std::clamp(std::isfinite(s) ? s : 0.0f, -32768.0f, 32767.0f));
    }
    return WriteWavFile(screen, path, values.data(), values.size(), 1);
}
