// The sound device and its buffers: the music stream (44100 Hz, 65536
// frames, looping), the continuous mix buffer the car sounds stream into
// (28224 frames = 64 blocks of 441, its rate chosen by the time scale) and
// one buffer per interface sound (50 ms of silence, then the sample at its
// level). A failure after which the device is of no use ends all sound with
// "No sound"; a lesser one says "Sound error" and goes on.
#include "sound/sound.h"
#include "sound/sound_local.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "platform/audio.h"
#include "sound/car_mixer.h"
#include "sound/car_sound_stream.h"
#include "sound/mix_block.h"

#include <algorithm>
#include <cmath>
#include <string>

// Owns the audio device and its buffers: looping ones for music and car sounds, one-shot ones for
// the interface sounds. StartSound opens the device, raises SoundState and then makes the buffers;
// StopSound undoes this. The car sound code reaches the mix buffer through the functions placed in
// CarSoundOutput. A serious failure goes to SoundFailed, which calls StopSound, so after it
// returns the buffers in Out are gone and the caller must not go on using them.
int SoundState = 0;
float CarMasterGain = 1;

namespace {

constexpr uint32_t MusicFrames = 65536;
constexpr uint32_t MixBufferFrames = CarSoundRingSamples;
constexpr int BeepCount = 5;
constexpr uint32_t BeepSilence = 2205; ///< 50 ms before every interface sound

// The device's buffers. Program lifetime: made by StartSound, released by
// StopSound.
struct SoundBuffers {
    platform::AudioBuffer* music = nullptr;
    // Can be null while the device is open, since CreateMixBuffer makes none for a time scale
    // outside its range.
    platform::AudioBuffer* mix = nullptr;
    // An entry stays null when its sample is empty or its buffer could not be made; PlayBeepBuffer
    // then does nothing.
    platform::AudioBuffer* beeps[BeepCount] = {};
    bool mixRunning = false;
    float mixScale = 0; ///< the time scale the mix buffer was made for
};
SoundBuffers Out;

float InterfaceGain = 1; // program lifetime: the BEEPS setting
float MusicGain = 1;     // program lifetime: the MUSIC setting, for the music player

// Takes the pointer by reference so that the owner's copy becomes null and later tests for a
// buffer hold.
void ReleaseBuffer(platform::AudioBuffer*& buffer) {
    platform::ReleaseAudioBuffer(buffer);
    buffer = nullptr;
}

void ReleaseBeepBuffers() {
    for (auto& b : Out.beeps) ReleaseBuffer(b);
}

void ReleaseMusicBuffer() {
    ReleaseBuffer(Out.music);
}

void CreateMusicBuffer() {
    if (!SoundState) return;
    if (int code = platform::CreateAudioBuffer(MusicFrames, 44100, &Out.music))
        SoundFailed("CreateSoundBuffer:M", code);
}

// 2205 silent frames, then the sample's frames at the interface gain.
void FillBeepBuffer(int16_t* out, const SoundSample& sample) {
    // A frame is two 16-bit values, left and right, so 2205 frames are 4410 values.
    std::fill(out, out + 2 * BeepSilence, int16_t(0));
    out += 2 * BeepSilence;
    const std::vector<int16_t>& v = sample.values;
    auto level = [](int16_t x) {
        return int16_t(std::clamp(std::lround(InterfaceGain * float(x)), -32768L, 32767L));
    };
    // i counts sample values while out moves by whole frames. A mono value goes to both sides; a
    // stereo sample with an odd count gets 0 as its last right value.
    for (size_t i = 0; i < v.size(); out += 2) {
        out[0] = level(v[i++]);
        if (sample.stereo)
            out[1] = i < v.size() ? level(v[i++]) : 0;
        else
            out[1] = out[0];
    }
}

void CreateBeepBuffers() {
    // SoundState is tested as well because a failed music or mix buffer may already have ended all
    // sound.
    for (int id = 0; id < BeepCount && SoundState; ++id) {
        const SoundSample& sample = SoundSamples[id];
        if (sample.values.empty()) continue;
        size_t count = sample.values.size();
        // An odd stereo count is rounded up to match the fill: 5 values make 3 frames, 2208 with
        // the silence.
        uint32_t frames = BeepSilence + uint32_t(sample.stereo ? (count + 1) / 2 : count);
        // A buffer that cannot be made costs only this one sound, while a failed lock or unlock
        // below ends all sound.
        if (int code = platform::CreateAudioBuffer(frames, 44100, &Out.beeps[id])) {
            SoundError("CreateSoundBuffer:S", code);
            continue;
        }
        int16_t* data = nullptr;
        if (int code = platform::LockAudioBuffer(Out.beeps[id], 0, frames * 4, &data)) {
            SoundFailed("Lock:S", code);
            return;
        }
        FillBeepBuffer(data, sample);
        if (int code = platform::UnlockAudioBuffer(Out.beeps[id])) {
            SoundFailed("Unlock:S", code);
            return;
        }
    }
}

} // namespace

// The frames count is used only for clearing. Without clear, the buffer keeps its contents and
// position and is merely set playing.
bool StartLoopBuffer(platform::AudioBuffer* buffer, uint32_t frames, bool clear, bool play) {
    if (clear) {
        int16_t* data = nullptr;
        if (int code = platform::LockAudioBuffer(buffer, 0, frames * 4, &data)) {
            SoundFailed("Lock:Z", code);
            return false;
        }
        std::fill(data, data + 2 * frames, int16_t(0));
        if (int code = platform::UnlockAudioBuffer(buffer)) {
            SoundFailed("Unlock:Z", code);
            return false;
        }
        if (int code = platform::SetAudioBufferPosition(buffer, 0)) {
            SoundFailed("SetCurrentPosition:Z", code);
            return false;
        }
    }
    if (play)
        if (int code = platform::PlayAudioBuffer(buffer, true)) {
            SoundFailed("Play:Z", code);
            return false;
        }
    return true;
}

namespace {

// The car sound ring is the mix buffer; the car mixer fills its blocks.
void InstallCarSoundRing() {
    CarSoundRing& r = CarSoundOutput;
    r.enabled = [] { return SoundState != 0 && CarSoundMixerRunning(); };
    r.started = MixBufferRunning;
    r.exists = [] { return Out.mix != nullptr; };
    // The old buffer is released first, because CreateMixBuffer overwrites Out.mix or, for a scale
    // out of range, leaves it as it is.
    r.recreate = [] {
        ReleaseMixBuffer();
        CreateMixBuffer();
    };
    // On failure StopSound has already run inside StartLoopBuffer, and the false stored here
    // agrees with the state it left.
    r.start = [] { Out.mixRunning = StartLoopBuffer(Out.mix, MixBufferFrames, true, true); };
    r.position = [](uint32_t& bytes) { return platform::GetAudioBufferPosition(Out.mix, bytes); };
    r.lock = [](uint32_t offset, uint32_t bytes, int16_t** samples) {
        return platform::LockAudioBuffer(Out.mix, offset, bytes, samples);
    };
    r.unlock = [](int16_t*) { platform::UnlockAudioBuffer(Out.mix); };
    r.failed = SoundFailed;
    // Handing over the address lets the ring see a new SetCarSoundVolume at once and change the
    // gain itself.
    r.masterGain = &CarMasterGain;
}

} // namespace

float VolumeGain(float v) {
    // Each step of v is 15% louder. Setting 0 gives about 0.061, which is not silence, and 20
    // gives about 1.
    return 0.06109855f * std::pow(1.15f, v);
}

void SetMusicVolume(float v) {
    MusicGain = VolumeGain(v);
}

void SetInterfaceVolume(float v) {
    // Only stores the gain. The interface buffers had theirs applied when filled and keep that
    // level until they are made again; EffectVoiceGain uses the new one from its next call.
    InterfaceGain = VolumeGain(v);
}

void SetCarSoundVolume(float v) {
    CarMasterGain = VolumeGain(v);
}

void InitSound() {
    // The samples must be loaded first, since StartSound copies them into the interface buffers
    // and skips empty ones.
    LoadSoundSamples();
    StartSound();
}

void CloseSound() {
    StopSound();
    FreeSoundSamples();
}

void StartSound() {
    if (SoundState) return;
    std::string reason;
    if (int code = platform::OpenAudioDevice(reason)) {
        LogPrintf("Sound : no device (%s)", reason.c_str());
        UiMessageF(ColourError, "Sound error ^L(%s %d)", "DirectSoundCreate8:I", code);
        return;
    }
    // Must be set before the buffers are made, because their makers do nothing while it is 0.
    SoundState = 1;
    CreateMusicBuffer();
    CreateMixBuffer();
    CreateBeepBuffers();
    if (SoundState) InstallCarSoundRing();
}

void StopSound() {
    if (!SoundState) return;
    // Music and voices are stopped while the state is still set and their buffers still exist.
    StopMusic(true);
    StopEffectVoices();
    ReleaseBeepBuffers();
    // From here on a failure reported to SoundFailed returns at once instead of entering StopSound
    // again.
    SoundState = 0;
    ReleaseMusicBuffer();
    ReleaseMixBuffer();
    platform::CloseAudioDevice();
}

void SoundFailed(const char* tag, int code) {
    if (!SoundState) return;
    UiMessageF(ColourError, "No sound ^L(%s %d)", tag, code);
    StopSound();
}

void SoundError(const char* tag, int code) {
    if (!SoundState) return;
    UiMessageF(ColourError, "Sound error ^L(%s %d)", tag, code);
}

void CreateMixBuffer() {
    // Stored even when no buffer is made, so MixBufferScale gives the scale last asked for.
    Out.mixScale = TimeScale;
    // Written as a negated range so that a NaN scale is refused too.
    if (!SoundState || !(TimeScale >= 0.24f && TimeScale <= 1.01f)) return;
    // A scale of 0.25 gives 11025, 0.5 gives 22050 and 1 gives 44100. The frame count stays the
    // same, so the ring lasts 0.64 s at 44100 Hz and 1.28 s at 22050 Hz.
    uint32_t rate = TimeScale < 0.26f ? 11025 : TimeScale < 0.51f ? 22050 : 44100;
    if (int code = platform::CreateAudioBuffer(MixBufferFrames, rate, &Out.mix))
        SoundFailed("CreateSoundBuffer:C", code);
}

void ReleaseMixBuffer() {
    ReleaseBuffer(Out.mix);
    Out.mixRunning = false;
}

bool MixBufferRunning() {
    return Out.mixRunning;
}

float MixBufferScale() {
    return Out.mixScale;
}

void StopMixBuffer() {
    if (!Out.mixRunning) return;
    platform::StopAudioBuffer(Out.mix);
    Out.mixRunning = false;
}

void PlayBeepBuffer(int id) {
    platform::AudioBuffer* b = Out.beeps[id];
    if (!b) return;
    // Rewinding first makes a repeated sound start over; id must be 0..4.
    int code = platform::SetAudioBufferPosition(b, 0);
    if (!code) code = platform::PlayAudioBuffer(b, false);
    if (code) SoundError("Play:B", code);
}

float EffectVoiceGain() {
    return InterfaceGain * 0.667f;
}

platform::AudioBuffer* MusicBuffer() {
    return Out.music;
}

float MusicVolumeGain() {
    return MusicGain;
}
