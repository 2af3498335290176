// The radio's file and the edits of its tables.
#include "sound/radio.h"

#include "core/base/config.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ResetRadio();
        Config = ConfigSettings{};
        platform::MakeDirectory("data");
        platform::MakeDirectory("data\\ogg");
    }
    void TearDown() override { ResetRadio(); }
    TempDir dir;
};

// Sets only the weights it names and leaves the others as they were, so the tables passed in
// should be freshly reset.
void Fill(RadioTables& t) {
    t.channelCount = 3;
    std::strcpy(t.channels[0].name, "Setup");
    std::strcpy(t.channels[1].name, "Fast");
    std::strcpy(t.channels[2].name, "Slow");
    t.trackCount = 2;
    // The 39 characters and their terminator take 40 bytes, the name width that the version 246
    // images below use, so saving must keep a name that fills its field.
    std::strcpy(t.tracks[0].name, "a_track_with_a_name_of_thirty_nine_char");
    std::strcpy(t.tracks[1].name, "b");
    t.tracks[0].weights[0] = 1;
    t.tracks[0].weights[2] = 3;
    t.tracks[1].weights[1] = 2;
}

// A radio file: header, channel count, names, track count, records.
std::vector<uint8_t> Image(int version, int channels, int tracks, int nameBytes, int weight) {
    // The counts are written as given, even when they make no sense: with -5 channels the field
    // holds -5 and the loop writes no names. That lets a test feed the reader counts that a saved
    // table would not have.
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "KQRDIO", version);
    WriteInt(s, channels);
    for (int i = 0; i < channels; ++i) WriteFixedString(s, "ch", 32);
    WriteInt(s, tracks);
    for (int i = 0; i < tracks; ++i) {
        WriteFixedString(s, "t", size_t(nameBytes));
        // A record holds eight weights whatever the channel count is, so a track with a 40-byte
        // name takes 48 bytes.
        for (int k = 0; k < 8; ++k) WriteByte(s, weight);
    }
    CloseTagged(s);
    return out;
}

TEST_F(RadioTest, SavedTablesReadBackAndALaterVersionIsRefused) {
    Fill(Radio);
    ASSERT_TRUE(SaveRadioFile(nullptr));
    // The copy is taken before the reset, since loading overwrites Radio itself. After the reset,
    // matching values can only have come from the file.
    RadioTables saved = Radio;
    ResetRadio();
    ASSERT_TRUE(LoadRadioFile());
    EXPECT_EQ(Radio.channelCount, 3);
    EXPECT_STREQ(Radio.channels[2].name, "Slow");
    EXPECT_EQ(Radio.trackCount, 2);
    EXPECT_STREQ(Radio.tracks[0].name, saved.tracks[0].name);
    // Comparing all eight bytes also covers the zero weights between and after the ones set.
    EXPECT_EQ(0, std::memcmp(Radio.tracks[0].weights, saved.tracks[0].weights, 8));
    EXPECT_EQ(Radio.tracks[1].weights[1], 2);

    // Version 247 is one above the 246 that the other tests read. This image has one channel named
    // "ch", so the three channels and "Fast" checked below show that nothing of it was taken over.
    std::vector<uint8_t> later = Image(247, 1, 1, 40, 1);
    ASSERT_TRUE(platform::WriteWholeFile("data\\ogg\\radio.rad", later.data(), later.size()));
    EXPECT_FALSE(LoadRadioFile());
    EXPECT_EQ(Radio.channelCount, 3);
    EXPECT_STREQ(Radio.channels[1].name, "Fast");
}

// RecordError is handed only the text, so it finds its list through this pointer, which must be
// set before the hook can fire.
std::vector<std::string>* reported = nullptr;
void RecordError(const char* text) {
    reported->push_back(text);
}

// A radio file that cannot be read leaves the channels and tracks as they
// were and says why, with its path: cut short, not a radio file, missing.
TEST_F(RadioTest, AFileThatDoesNotReadIsReportedAndChangesNothing) {
    std::vector<std::string> lines;
    reported = &lines;
    Ui.messageError = RecordError;
    Fill(Radio);
    // Two channels and three tracks, the reverse of what Fill sets, so a partly applied file would
    // show in the counts.
    const std::vector<uint8_t> whole = Image(246, 2, 3, 40, 1);
    // Five bytes less ends the file inside the eight weights of the last track, after both counts
    // and all names have been read.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 5);
    const std::vector<uint8_t> other = {'K', 'Q', 'W', 'O', 'R', 'L', 0, 1, 0, 0, 0, 0};
    const struct {
        const std::vector<uint8_t>* file;
        const char* said;
    } cases[] = {{&cut, "File is corrupted : data/ogg/radio.rad"},
                 {&other, "File failed header check : data/ogg/radio.rad"},
                 {nullptr, "Could not open file : data/ogg/radio.rad"}};
    for (const auto& c : cases) {
        // Without this the last case, which writes no file, would find the one left by the case
        // before it.
        platform::RemoveFile("data\\ogg\\radio.rad");
        if (c.file) {
            ASSERT_TRUE(
                platform::WriteWholeFile("data\\ogg\\radio.rad", c.file->data(), c.file->size()));
        }
        lines.clear();
        EXPECT_FALSE(LoadRadioFile());
        ASSERT_EQ(lines.size(), 1u) << c.said;
        EXPECT_EQ(lines[0], c.said);
        EXPECT_EQ(Radio.channelCount, 3);
        EXPECT_EQ(Radio.trackCount, 2);
        EXPECT_STREQ(Radio.channels[1].name, "Fast");
    }
    // The list is local to this test, so the hook and the pointer to it must not outlive it.
    Ui.messageError = nullptr;
    reported = nullptr;
}

// Counts beyond the tables keep the first entries, weights above 3 read as
// 3, old files carry 24-byte names, and a file cut short changes nothing.
TEST_F(RadioTest, ReadingClampsCountsAndWeights) {
    struct Case {
        int version, channels, tracks, nameBytes, weight;
        bool ok;
        int wantChannels, wantTracks, wantWeight;
    } cases[] = {
        {246, 12, 70, 40, 9, true, 8, 64, 3},
        {231, 2, 3, 24, 2, true, 2, 3, 2},
        {246, -5, -1, 40, 1, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<uint8_t> image = Image(c.version, c.channels, c.tracks, c.nameBytes, c.weight);
        RadioTables t;
        ASSERT_EQ(ParseRadioFile(image.data(), image.size(), t), c.ok);
        EXPECT_EQ(t.channelCount, c.wantChannels);
        EXPECT_EQ(t.trackCount, c.wantTracks);
        // The case with negative counts ends with no tracks, where the index below would be -1, so
        // its wanted weight is not compared.
        if (t.trackCount) {
            // In the first case 12 channel names are stored and 8 kept. The 64th track reads back
            // as "t" only if the reader also steps over the four names it drops, 128 bytes, before
            // it reads the track count.
            EXPECT_STREQ(t.tracks[t.trackCount - 1].name, "t");
            EXPECT_EQ(t.tracks[t.trackCount - 1].weights[7], c.wantWeight);
        }
    }
    std::vector<uint8_t> image = Image(246, 2, 3, 40, 1);
    RadioTables t;
    Fill(t);
    // A single missing byte is enough to refuse the whole file, and the filled tables must keep
    // their 3 channels and 2 tracks, not the 2 and 3 of the image.
    EXPECT_FALSE(ParseRadioFile(image.data(), image.size() - 1, t));
    EXPECT_EQ(t.channelCount, 3);
    EXPECT_EQ(t.trackCount, 2);
}

// Removing a channel moves the last one, weights and all, into its place and
// leaves no weights behind in the freed slot; removing the playing track, or
// moving it, leaves no index to it.
TEST_F(RadioTest, RemovalsLeaveNoStaleIndexOrWeights) {
    Radio.channelCount = 5;
    for (int c = 0; c < 5; ++c) std::snprintf(Radio.channels[c].name, 32, "Channel %d", c + 1);
    Radio.trackCount = 3;
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 5; ++c) Radio.tracks[t].weights[c] = uint8_t((t + c) % 4);
    // Channel 4 moves into slot 2. For track 1 the weight there changes from (1 + 2) % 4 = 3 to (1
    // + 4) % 4 = 1, and the old and new weights differ for the other tracks too, so a missed move
    // shows.
    RemoveRadioChannel(2);
    EXPECT_EQ(Radio.channelCount, 4);
    EXPECT_STREQ(Radio.channels[2].name, "Channel 5");
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(Radio.tracks[t].weights[2], (t + 4) % 4);
        EXPECT_EQ(Radio.tracks[t].weights[4], 0);
    }
    RemoveRadioChannel(0); // the setup channel stays
    EXPECT_EQ(Radio.channelCount, 4);

    // With track 2 playing, removing track 0 leaves two tracks and index 2 would point past them.
    // With track 0 playing, the playing track itself goes. Both must end at -1.
    for (int playing : {2, 0}) {
        SCOPED_TRACE(playing);
        Radio.trackCount = 3;
        CurrentRadioTrack = playing;
        RemoveRadioTrack(0);
        EXPECT_EQ(Radio.trackCount, 2);
        EXPECT_EQ(CurrentRadioTrack, -1);
    }
    // Track 1 is neither removed nor moved when track 0 goes, so its index stays valid and must be
    // kept.
    CurrentRadioTrack = 1;
    Radio.trackCount = 3;
    RemoveRadioTrack(0);
    EXPECT_EQ(CurrentRadioTrack, 1);
}

} // namespace
