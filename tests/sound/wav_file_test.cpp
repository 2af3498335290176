/*
 * Checks wave export, reading and import against small files built in memory. A WavSpec describes
 * a file, MakeWav turns it into bytes, and the tests write those to a temporary folder and read
 * them back, often with one field changed to reach a certain path in the reader. Expected values
 * are worked out from Ramp, whose element i is 100 * i. Failures are judged both by the returned
 * result and by the message lines, which a MessageCapture collects while it lives.
 */
#include "sound/wav_file.h"

#include "core/base/ui_text.h"
#include "sound/model/wave.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A 16-bit PCM file: the header fields as given, then chunks, then values.
struct WavSpec {
    // The defaults describe a plain mono file that the reader accepts at its own rate, so a test
    // sets only the fields it is about.
    int channels = 1;
    uint32_t rate = 44100;
    int bits = 16;
    int format = 1;
    int alignFix = 0;       ///< added to the block alignment
    std::string extraChunk; ///< a chunk of 4 bytes with this tag before "data"
    int dataShortBy = 0;    ///< data bytes announced beyond those present
    std::vector<int16_t> values;
};

// Appends the low byte first, as RIFF files store numbers: 44100 in 4 bytes becomes 44 AC 00 00 in
// hex. Bits above the given width are dropped.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
}

std::string MakeWav(const WavSpec& w) {
    // The body is built first because the RIFF size in front of it counts everything after that
    // field, which is the file size less 8.
    std::string body = "WAVEfmt ";
    Put(body, 16, 4);
    Put(body, uint32_t(w.format), 2);
    Put(body, uint32_t(w.channels), 2);
    Put(body, w.rate, 4);
    // The byte rate and block alignment assume 2 bytes per value whatever bits says, so changing
    // bits alters that one field alone.
    Put(body, w.rate * uint32_t(w.channels) * 2, 4);
    Put(body, uint32_t(w.channels * 2 + w.alignFix), 2);
    Put(body, uint32_t(w.bits), 2);
    if (!w.extraChunk.empty()) {
        body += w.extraChunk;
        Put(body, 4, 4);
        body += "abcd";
    }
    body += "data";
    // Only the announced size grows with dataShortBy. The RIFF size still matches the real file,
    // so the shortage shows up at the data and not in a check of the overall size.
    Put(body, uint32_t(w.values.size() * 2 + size_t(w.dataShortBy)), 4);
    for (int16_t v : w.values) Put(body, uint16_t(v), 2);
    std::string file = "RIFF";
    Put(file, uint32_t(body.size()), 4);
    return file + body;
}

// Values fit 16 bits up to element 327; the longest ramp used here has 200 elements and ends at
// 19900.
std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int16_t(i * 100);
    return v;
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetUiTexts(); }
    TempDir dir;
};

TEST_F(WavFileTest, ExportWritesTheHeaderAndOneValuePerSample) {
    Wave wave;
    // The samples run from -499.6 to 499.4, so the two ends tell rounding to the nearest value
    // from cutting off the fraction or always rounding up.
    for (int i = 0; i < 1000; ++i) wave.samples.push_back(float(i) - 499.6f);
    ASSERT_TRUE(ExportWaveFile(wave, nullptr, "w.wav"));
    std::string f = dir.Read("w.wav");
    // A 44-byte header and 1000 values of 2 bytes.
    ASSERT_EQ(f.size(), 2044u);
    auto u32 = [&](size_t at) {
        uint32_t v;
        memcpy(&v, f.data() + at, 4);
        return v;
    };
    // Each char goes through uint8_t first, or a byte of 0x80 and above could be sign-extended and
    // spoil the other half.
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8); };
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), 36u + 2000u);
    EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 1u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(f.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 2000u);
    EXPECT_EQ(int16_t(u16(44)), -500); // -499.6 rounds to the nearest value
    EXPECT_EQ(int16_t(u16(44 + 2 * 999)), 499);

    // An empty wave writes nothing; an unwritable path says so.
    EXPECT_FALSE(ExportWaveFile(Wave{}, nullptr, "empty.wav"));
    MessageCapture messages;
    EXPECT_FALSE(ExportWaveFile(wave, nullptr, "no\\such\\folder\\w.wav"));
    EXPECT_TRUE(messages.Has("Could not create file :"));
}

// A stereo 22050 Hz file of 100 frames is doubled to 44100 Hz: each frame is
// followed by its average with the next; a loop also averages the last with
// the first, a pulse ends on its last frame.
TEST_F(WavFileTest, A22050HzFileIsDoubled) {
    WavSpec spec;
    spec.channels = 2;
    spec.rate = 22050;
    // Frame f holds 200 * f on the left and 200 * f + 100 on the right, so the last frame, 99, is
    // 19800 and 19900.
    spec.values = Ramp(200);
    dir.Write("s.wav", MakeWav(spec));
    // Between 100 frames lie 99 averages, which makes 199 frames, or 200 when a loop adds the one
    // from last to first. Stereo has two values per frame: 398 and 400.
    struct Case {
        bool mono, looping;
        size_t values;
    } cases[] = {{false, false, 398}, {false, true, 400}, {true, false, 199}, {true, true, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mono " << c.mono << " looping " << c.looping);
        WavData out;
        ASSERT_TRUE(ReadWavFile(nullptr, "s.wav", c.mono, 1 << 20, c.looping, out));
        ASSERT_EQ(out.values.size(), c.values);
        EXPECT_EQ(out.stereo, !c.mono);
        if (!c.mono) {
            // Frames 0, (0 + 1) / 2, 1: left values 0, 100, 200.
            EXPECT_EQ(out.values[0], 0);
            EXPECT_EQ(out.values[2], 100);
            EXPECT_EQ(out.values[4], 200);
            // The right value of the inserted frame: each side is averaged with its own side of
            // the next frame, not with its neighbour in the file.
            EXPECT_EQ(out.values[3], (100 + 300) / 2);
        } else {
            // Left and right mixed: (0 + 100) >> 1 = 50, then 250.
            EXPECT_EQ(out.values[0], 50);
            EXPECT_EQ(out.values[1], (50 + 250) >> 1);
        }
        if (c.looping) { // the last frame's average with the first
            // The last stereo value is a right one, (19900 + 100) >> 1 = 10000. In mono frame 99
            // is 19850 and frame 0 is 50, which gives 9950.
            EXPECT_EQ(out.values.back(), out.stereo ? (19900 + 100) >> 1 : (19850 + 50) >> 1);
        }
    }
    // Engine waves are imported mixed to mono.
    Wave pulse, loop;
    ASSERT_TRUE(ImportWaveFile(pulse, nullptr, "s.wav", 1 << 20, false));
    ASSERT_TRUE(ImportWaveFile(loop, nullptr, "s.wav", 1 << 20, true));
    EXPECT_EQ(pulse.samples.size(), 199u);
    EXPECT_EQ(loop.samples.size(), 200u);
}

TEST_F(WavFileTest, AMonoFileWithAnotherChunkBeforeItsDataIsRead) {
    WavSpec spec;
    // The extra chunk takes 12 bytes with its header, so the data is found only by walking the
    // chunks, not at a fixed offset. At 44100 Hz the values come back unchanged.
    spec.extraChunk = "LIST";
    spec.values = Ramp(10);
    dir.Write("m.wav", MakeWav(spec));
    WavData out;
    ASSERT_TRUE(ReadWavFile(nullptr, "m.wav", false, 100, false, out));
    EXPECT_EQ(out.values, Ramp(10));
    EXPECT_FALSE(out.stereo);
}

TEST_F(WavFileTest, EveryBadFileSaysWhyAndGivesNothing) {
    // Every spoiled file starts from the same 8-value wave and gets one change, so the message can
    // be put down to that change.
    auto with = [](auto change) {
        WavSpec spec;
        spec.values = Ramp(8);
        change(spec);
        return MakeWav(spec);
    };
    std::string good = with([](WavSpec&) {});
    // The added byte makes the file one longer than its RIFF size says.
    std::string badTag = good, badSize = good + "x";
    // Byte 8 is the W of "WAVE", after the 4 bytes of "RIFF" and the 4 of the size.
    badTag[8] = 'X';
    struct Case {
        const char* name;
        std::string file;
        const char* message; ///< "" none
    } cases[] = {
        {"short", good.substr(0, 43), "File is too short :"},
        {"tag", badTag, "File failed header check :"},
        {"size", badSize, "File is corrupted :"},
        {"8-bit", with([](WavSpec& s) { s.bits = 8; }), "Wave is not 16-bit :"},
        {"rate", with([](WavSpec& s) { s.rate = 48000; }), "Sample rate is not supported :"},
        {"float", with([](WavSpec& s) { s.format = 3; }), "Wave does not appear to be PCM :"},
        {"channels", with([](WavSpec& s) { s.channels = 3; }), "Wave is neither mono nor stereo :"},
        {"alignment", with([](WavSpec& s) { s.alignFix = 2; }), "File is corrupted :"},
        {"long", with([](WavSpec& s) { s.values = Ramp(101); }), "Wave is too long :"},
        {"cut", with([](WavSpec& s) { s.dataShortBy = 4; }), "Error reading file :"},
        {"no data", with([](WavSpec& s) { s.values.clear(); }), ""},
        {"missing", "", "Could not open file :"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string stands for a file that does not exist: nothing is written and a name
        // that no case uses is opened.
        if (!c.file.empty()) dir.Write("bad.wav", c.file);
        const char* path = c.file.empty() ? "none.wav" : "bad.wav";
        MessageCapture messages;
        WavData out;
        // The limit of 100 is what the 101 values of the "long" case exceed; the other cases stay
        // well below it.
        EXPECT_FALSE(ReadWavFile(nullptr, path, false, 100, false, out));
        EXPECT_TRUE(out.values.empty());
        if (*c.message) {
            ASSERT_EQ(messages.lines.size(), 1u);
            EXPECT_TRUE(messages.Has(c.message)) << messages.lines[0];
            EXPECT_TRUE(messages.Has(path));
        } else {
            // A file with a valid header but no values is refused without a message.
            EXPECT_TRUE(messages.lines.empty());
        }
    }
}

} // namespace
