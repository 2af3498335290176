// The music stream through the manual audio driver, with tracks encoded by
// the data builder's encoder: what the test renders is what the device
// would play.
#include "music.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/ui_text.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "sound/music_local.h"
#include "sound/radio.h"
#include "sound/sound.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Noise over a tone: rich enough that three seconds at the highest quality
// take more than the 128 KB read window.
std::vector<float> TestSignal(double seconds, uint32_t seed) {
    std::vector<float> out(size_t(2 * 44100 * seconds));
    for (size_t i = 0; i < out.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        float noise = float(seed >> 8) / float(1u << 23) - 1;
        out[i] = 0.3f * noise + 0.5f * float(std::sin(double(i / 2) * 0.05));
    }
    return out;
}

void WriteTrack(const char* name, const std::vector<uint8_t>& bytes) {
    platform::MakeDirectory("data");
    platform::MakeDirectory("data\\ogg");
    std::string path = std::string("data\\ogg\\") + name + ".ogg";
    ASSERT_TRUE(platform::WriteWholeFile(path, bytes.data(), bytes.size()));
}

// The track decoded on its own, as the ring should hold it at the MUSIC gain.
std::vector<int16_t> Reference(const char* path, float setting) {
    std::vector<int16_t> out;
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0) return out;
    const float scale = 0.06109855f * std::pow(1.15f, setting) * 32767.0f;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(int16_t(std::clamp(std::lround(scale * pcm[c][i]), -32767L, 32767L)));
    }
    ov_clear(&vf);
    return out;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ResetRadio();
        Config = ConfigSettings{};
        platform::UseAudioDriver(platform::AudioDriver::Manual);
        StartSound();
        ASSERT_EQ(SoundState, 1);
    }
    void TearDown() override {
        StopSound();
        platform::UseAudioDriver(platform::AudioDriver::System);
        ResetRadio();
        ResetGameState();
        Config = ConfigSettings{};
        SetMusicVolume(Config.musicVolume);
    }
    // The device plays frames in pieces, and the main loop refills the ring
    // between them.
    std::vector<int16_t> Play(int frames) {
        std::vector<int16_t> out(size_t(2 * frames));
        for (int at = 0; at < frames; at += 2048) {
            platform::RenderManualAudio(out.data() + 2 * at, std::min(2048, frames - at));
            UpdateMusicStream();
        }
        return out;
    }
    TempDir dir;
};

// The ring is written one revolution (65536 frames) behind the play cursor:
// after that much silence the track comes out whole, frame for frame, across
// the read window's refills, and silence follows its end.
TEST_F(MusicTest, ATrackPlaysSampleExactAtTheMusicGain) {
    std::vector<uint8_t> ogg = EncodeOggVorbis(TestSignal(3, 7), 1.0f, "TITLE=test");
    ASSERT_GT(ogg.size(), MusicWindowBytes);
    WriteTrack("test", ogg);
    std::vector<int16_t> expected = Reference("data/ogg/test.ogg", 14);
    ASSERT_GT(expected.size(), size_t(2 * 44100 * 2));
    SetMusicVolume(14);
    MessageCapture messages;
    PlayMusicFile("test");
    ASSERT_TRUE(MusicStreamOk());
    EXPECT_TRUE(messages.Has("OGG: TITLE=test"));
    const int frames = 65536 + int(expected.size() / 2) + 8192;
    std::vector<int16_t> out = Play(frames);
    for (size_t i = 0; i < 2 * 65536; ++i) ASSERT_EQ(out[i], 0) << i;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out[2 * 65536 + i], expected[i]) << "value " << i;
    for (size_t i = 2 * 65536 + expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_FALSE(MusicStreamOk());
}

// A decode step never writes past the region locked for the fill: the ring's
// frames ahead of the target keep what they held until their turn.
TEST_F(MusicTest, AFillStopsAtTheTargetAndKeepsTheRestForTheNext) {
    WriteTrack("test", EncodeOggVorbis(TestSignal(1, 3), 0.5f, "TITLE=test"));
    std::vector<int16_t> expected = Reference("data/ogg/test.ogg", 20);
    SetMusicVolume(20);
    PlayMusicFile("test");
    // One piece of 4096 frames played: the fill writes exactly that piece.
    Play(4096 - 2048);
    std::vector<int16_t> rest = Play(65536 - 2048);
    for (int16_t v : rest) ASSERT_EQ(v, 0);
    std::vector<int16_t> first = Play(4096);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], expected[i]) << i;
    std::vector<int16_t> next = Play(8192);
    for (size_t i = 0; i < next.size(); ++i) ASSERT_EQ(next[i], expected[first.size() + i]) << i;
}

// A file of zero bytes is no Ogg stream: the reason, then the failure, and
// the music buffer stops. A missing file is named and what plays goes on.
TEST_F(MusicTest, BadAndMissingFilesAreReported) {
    WriteTrack("zeros", std::vector<uint8_t>(8192, 0));
    {
        MessageCapture messages;
        PlayMusicFile("zeros");
        ASSERT_EQ(messages.lines.size(), 2u);
        EXPECT_EQ(messages.lines[0], "OGG: Input does not appear to be an Ogg bitstream");
        EXPECT_EQ(messages.lines[1].rfind("Error initialising :", 0), 0u) << messages.lines[1];
        EXPECT_FALSE(MusicFileOpen());
        EXPECT_FALSE(MusicBufferPlaying());
    }
    WriteTrack("test", EncodeOggVorbis(TestSignal(1, 5), 0.3f, "TITLE=test"));
    PlayMusicFile("test");
    ASSERT_TRUE(MusicStreamOk());
    MessageCapture messages;
    PlayMusicFile("nothing");
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_EQ(messages.lines[0], "Could not load file : ^Lnothing");
    EXPECT_TRUE(MusicStreamOk());
    EXPECT_TRUE(MusicBufferPlaying());
}

// With three channels a "Music Channel" of 5 plays from channel 2 in a live
// game with "Music Game" on, and the setting is lowered with it.
TEST_F(MusicTest, TheGameChannelIsLoweredToTheLastChannel) {
    WriteTrack("menu", EncodeOggVorbis(TestSignal(1, 1), 0.1f, "TITLE=menu"));
    WriteTrack("race", EncodeOggVorbis(TestSignal(1, 2), 0.1f, "TITLE=race"));
    Radio.channelCount = 3;
    Radio.trackCount = 2;
    std::snprintf(Radio.tracks[0].name, sizeof Radio.tracks[0].name, "menu");
    std::snprintf(Radio.tracks[1].name, sizeof Radio.tracks[1].name, "race");
    Radio.tracks[0].weights[0] = 1;
    Radio.tracks[1].weights[2] = 3;
    Config.musicChannel = 5;
    Config.musicGame = 1;
    UpdateRadio(false);
    EXPECT_EQ(CurrentRadioTrack, 0); // the menus play the setup channel
    GameMode = GameLive;
    SetRadioInGame(true);
    UpdateRadio(false); // the menu track does not belong to the game channel
    UpdateRadio(false);
    EXPECT_EQ(Config.musicChannel, 2);
    EXPECT_EQ(CurrentRadioTrack, 1);
    EXPECT_TRUE(MusicStreamOk());
}

// A channel whose tracks have no file on disk leaves no channel to play.
TEST_F(MusicTest, AChannelWithoutPlayableTracksEndsTheGameChannel) {
    Radio.channelCount = 2;
    Radio.trackCount = 1;
    std::snprintf(Radio.tracks[0].name, sizeof Radio.tracks[0].name, "gone");
    Radio.tracks[0].weights[1] = 2;
    Config.musicChannel = 1;
    Config.musicGame = 1;
    GameMode = GameLive;
    SetRadioInGame(true);
    UpdateRadio(false);
    EXPECT_EQ(Config.musicChannel, -1);
    EXPECT_FALSE(MusicFileOpen());
}

// In the menus a setup channel whose only track will not open is tried once,
// not on every frame, until the tables change.
TEST_F(MusicTest, AMenuChannelThatCannotPlayRestsUntilTheTablesChange) {
    WriteTrack("zeros", std::vector<uint8_t>(8192, 0));
    Radio.channelCount = 1;
    Radio.trackCount = 1;
    std::snprintf(Radio.tracks[0].name, sizeof Radio.tracks[0].name, "zeros");
    Radio.tracks[0].weights[0] = 1;
    MessageCapture messages;
    UpdateRadio(false);
    const size_t once = messages.lines.size();
    ASSERT_GE(once, 2u);
    for (int frame = 0; frame < 5; ++frame) UpdateRadio(false);
    EXPECT_EQ(messages.lines.size(), once);
    RadioTablesChanged();
    UpdateRadio(false);
    EXPECT_EQ(messages.lines.size(), 2 * once);
    EXPECT_FALSE(MusicFileOpen());
}

} // namespace
