// The sound output through the manual audio driver: what the test renders
// is what the device would play.
#include "sound/sound.h"

#include "core/base/game_state.h"
#include "core/base/ui_text.h"
#include "platform/audio.h"
#include "sound/car_mixer.h"
#include "sound/car_sound_stream.h"
#include "sound/mix_block.h"
#include "support/message_capture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        platform::UseAudioDriver(platform::AudioDriver::Manual);
        TimeScale = 1;
    }
    void TearDown() override {
        StopSound();
        for (SoundSample& s : SoundSamples) s = SoundSample{};
        platform::UseAudioDriver(platform::AudioDriver::System);
        TimeScale = 1;
        SetInterfaceVolume(20);
    }
    std::vector<int16_t> Render(int frames) {
        std::vector<int16_t> out(size_t(2 * frames));
        platform::RenderManualAudio(out.data(), frames);
        return out;
    }
};

// Without a game an interface sound plays its own buffer: 50 ms of silence,
// then the sample at the interface ("BEEPS") gain.
TEST_F(SoundOutputTest, AClickPlaysAfter2205SilentFramesAtTheBeepsGain) {
    SoundSamples[SampleButtonClick].values = {10000, -20000, 30000, 1};
    SetInterfaceVolume(10); // 0.06109855 x 1.15^10 = 0.2472
    StartSound();
    ASSERT_EQ(SoundState, 1);
    PlayBeep(SampleButtonClick);
    std::vector<int16_t> out = Render(2205 + 6);
    for (int f = 0; f < 2205; ++f) ASSERT_EQ(out[size_t(2 * f)], 0) << f;
    const float gain = 0.06109855f * std::pow(1.15f, 10.0f);
    const int16_t played[] = {10000, -20000, 30000, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[size_t(2 * (2205 + i))], std::lround(played[i] * gain)) << i;
        EXPECT_EQ(out[size_t(2 * (2205 + i) + 1)], std::lround(played[i] * gain)) << i;
    }
    EXPECT_EQ(out[2 * (2205 + 4)], 0); // played once
    // Only the five interface sounds are beeps.
    PlayBeep(5);
    PlayBeep(-1);
    out = Render(3000);
    for (int16_t v : out) ASSERT_EQ(v, 0);
}

// The mix buffer's rate follows the time scale, so that blocks made at the
// simulation's pace play slower and lower in a slowed game.
TEST_F(SoundOutputTest, TheMixBufferRateFollowsTheTimeScale) {
    struct Case {
        float scale;
        int rate; ///< 0: no mix buffer, no car sound
    } cases[] = {{0.23f, 0},     {0.25f, 11025}, {0.5f, 22050},
                 {0.51f, 44100}, {1.0f, 44100},  {1.02f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        TimeScale = c.scale;
        StartSound();
        ASSERT_EQ(SoundState, 1);
        ASSERT_EQ(CarSoundOutput.exists(), c.rate != 0);
        if (c.rate) {
            CarSoundOutput.start();
            ASSERT_TRUE(MixBufferRunning());
            Render(4410);
            uint32_t bytes = 0;
            ASSERT_EQ(CarSoundOutput.position(bytes), 0);
            EXPECT_EQ(bytes / 4, uint32_t(4410 * c.rate / 44100));
        }
        StopSound();
    }
}

// While the car sounds play, interface sounds and jingles are effect voices
// at 0.667 x the interface gain; a ninth is refused; a stereo voice ends on a
// whole frame.
TEST_F(SoundOutputTest, EffectVoicesJoinTheCarSoundBlocks) {
    SoundSamples[SampleButtonClick].values = std::vector<int16_t>(1000, 3000);
    SoundSamples[SampleWinRace].stereo = true;
    SoundSamples[SampleWinRace].values = std::vector<int16_t>(883, 1000); // 441.5 frames
    SetInterfaceVolume(20);
    StartSound();
    CarSoundOutput.start();
    ASSERT_TRUE(MixBufferRunning());
    PlayBeep(SampleButtonClick);
    ASSERT_EQ(EffectVoiceCount(), 1);
    MixBlock block{};
    MixVoices(block);
    EXPECT_NEAR(block.frame[0][0], 3000 * 0.667f, 0.5f);
    EXPECT_NEAR(block.frame[440][1], 3000 * 0.667f, 0.5f);

    for (int i = 0; i < 10; ++i) StartEffectVoice(SampleWinRace);
    EXPECT_EQ(EffectVoiceCount(), 8);
    block = MixBlock{};
    MixVoices(block); // the stereo voices end with their 441st frame
    EXPECT_EQ(EffectVoiceCount(), 1);
    EXPECT_NEAR(block.frame[440][0], (3000 + 7 * 1000) * 0.667f, 1);
    StopEffectVoices();
    EXPECT_FALSE(MixBufferRunning());
    EXPECT_EQ(EffectVoiceCount(), 0);
}

// E = 1 (full scale) gives 32767 x c; E = 0.5 gives 32767 x c x 0.6875; a
// larger sum is clipped and says so.
TEST_F(SoundOutputTest, TheSoftLimiterShapesTheOutput) {
    struct Case {
        float sum, gain, expected;
        bool clipped;
    } cases[] = {{32767, 1, 32767, false},
                 {32767, 0.5f, 16383.5f, false},
                 {16383.5f, 1, 32767 * 0.6875f, false},
                 {16383.5f, 0.25f, 32767 * 0.171875f, false},
                 {-16383.5f, 1, -32767 * 0.6875f, false},
                 {70000, 1, 32767, true}};
    for (const Case& c : cases) {
        bool clipped = false;
        EXPECT_NEAR(CarSoundOutputValue(c.sum, c.gain, clipped), c.expected, 0.5f) << c.sum;
        EXPECT_EQ(clipped, c.clipped) << c.sum;
    }
}

// Up to 10 active sources keep the mixer gain 1; each further one lowers it
// by 1/90, down to 0.1.
TEST_F(SoundOutputTest, ManySourcesLowerTheMixerGain) {
    struct Case {
        int active;
        float gain;
    } cases[] = {{0, 1}, {10, 1}, {25, 0.8333333f}, {90, 0.1111111f}, {91, 0.1f}, {300, 0.1f}};
    std::vector<int16_t> out(2 * MixFrames);
    for (const Case& c : cases) {
        SoundMix.activeCount = c.active;
        FinishCarSoundBlock(out.data(), -1, nullptr);
        EXPECT_NEAR(SoundMix.mixerGain, c.gain, 1e-5f) << c.active;
    }
    SoundMix = SoundActivity{};
}

// An impulse comes back from each echo line after exactly its length.
TEST_F(SoundOutputTest, EchoLinesReturnAnImpulseAfterTheirLengths) {
    InitSoundDelayLines();
    EchoTargets echo;
    for (auto& g : echo.gain) g[0] = g[1] = 0.5f;
    std::vector<float> left;
    std::vector<int16_t> out(2 * MixFrames);
    for (int b = 0; b < 74; ++b) {
        if (b == 0) SoundBlocks.direct.frame[0][0] = 20000;
        FinishCarSoundBlock(out.data(), -1, &echo);
        for (int f = 0; f < MixFrames; ++f) left.push_back(out[size_t(2 * f)]);
    }
    const int lengths[] = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
    for (int k = 0; k < EchoLineCount; ++k) {
        EXPECT_EQ(EchoLineLength(k), lengths[k]);
        int at = lengths[k];
        EXPECT_NE(left[size_t(at)], 0) << at;
        EXPECT_EQ(left[size_t(at - 1)], 0) << at;
        EXPECT_EQ(left[size_t(at + 1)], 0) << at;
    }
    for (int f = 1; f < 486; ++f) ASSERT_EQ(left[size_t(f)], 0) << f;
    ResetCarSoundMixer();
}

// A machine without a sound device runs silent: one message, then nothing.
TEST_F(SoundOutputTest, NoDeviceLeavesSoundOff) {
    platform::UseAudioDriver(platform::AudioDriver::System);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    MessageCapture messages;
    StartSound();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(SoundState, 0);
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_TRUE(messages.Has("Sound error"));
    PlayBeep(0);
    SoundFailed("Lock:P", -1);
    EXPECT_EQ(messages.lines.size(), 1u);
}

} // namespace
