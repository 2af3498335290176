// The software buffers of the sound output and their mixing into the
// device's 44100 Hz stream. A buffer's position advances by rate / 44100
// frames per device frame (a 16.16 step: exactly 1, 1/2 or 1/4 for the
// three rates), and a frame between two stored ones is interpolated
// linearly. The device reads on its own thread: every change to the buffer
// list, positions and play state, and every locked write, happens under the
// driver's guard.
#include "platform/audio.h"
#include "platform/audio_local.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

struct AudioBuffer {
    uint32_t frames = 0;
    uint32_t step = 0;     ///< 16.16 buffer frames per device frame
    uint64_t position = 0; ///< 16.16 frames
    bool playing = false, looping = false, locked = false;
    std::vector<int16_t> data; ///< 2 x frames values, left then right
};

namespace {

struct AudioDevice {
    bool open = false;
    AudioDriver driver = AudioDriver::System;
    std::vector<std::unique_ptr<AudioBuffer>> buffers;
};
AudioDevice Device;                             // program lifetime: open to close
AudioDriver ChosenDriver = AudioDriver::System; // program lifetime

void Guard() {
    if (Device.open && Device.driver == AudioDriver::System) audio::LockSystemDevice();
}
void Release() {
    if (Device.open && Device.driver == AudioDriver::System) audio::UnlockSystemDevice();
}

// The value of channel c at 16.16 position p of a buffer: linear between
// the two frames around p; past the end of a buffer that plays once, 0.
int32_t Sample(const AudioBuffer& b, uint64_t p, int c) {
    uint32_t i = uint32_t(p >> 16), f = uint32_t(p & 0xFFFF);
    int32_t a = b.data[size_t(i) * 2 + size_t(c)];
    if (f == 0) return a;
    uint32_t next = i + 1;
    int32_t n = 0;
    if (next < b.frames)
        n = b.data[size_t(next) * 2 + size_t(c)];
    else if (b.looping)
        n = b.data[size_t(c)];
    return a + int32_t((int64_t(n - a) * f) >> 16);
}

// Adds a playing buffer's next frames into the sums; a buffer that plays
// once stops at its end.
void MixOne(AudioBuffer& b, int32_t* sum, int frames) {
    const uint64_t end = uint64_t(b.frames) << 16;
    for (int i = 0; i < frames; ++i) {
        if (b.position >= end) {
            if (!b.looping) {
                b.playing = false;
                b.position = end;
                return;
            }
            b.position -= end;
        }
        sum[2 * i] += Sample(b, b.position, 0);
        sum[2 * i + 1] += Sample(b, b.position, 1);
        b.position += b.step;
    }
    if (b.looping && b.position >= end) b.position -= end;
}

AudioBuffer* Live(const AudioBuffer* buffer) {
    for (auto& b : Device.buffers)
        if (b.get() == buffer) return b.get();
    return nullptr;
}

} // namespace

void audio::MixBuffers(int16_t* out, int frames) {
    constexpr int Chunk = 512;
    int32_t sum[2 * Chunk];
    for (int done = 0; done < frames; done += Chunk) {
        int n = std::min(Chunk, frames - done);
        std::fill(sum, sum + 2 * n, 0);
        for (auto& b : Device.buffers)
            if (b->playing && !b->locked) MixOne(*b, sum, n);
        for (int i = 0; i < 2 * n; ++i)
            out[2 * done + i] = int16_t(std::clamp(sum[i], -32768, 32767));
    }
}

void UseAudioDriver(AudioDriver driver) {
    ChosenDriver = driver;
}

int OpenAudioDevice(std::string& reason) {
    if (Device.open) return 0;
    if (ChosenDriver == AudioDriver::System)
        if (int code = audio::OpenSystemDevice(reason)) return code;
    Device.driver = ChosenDriver;
    Device.open = true;
    return 0;
}

void CloseAudioDevice() {
    if (!Device.open) return;
    if (Device.driver == AudioDriver::System) audio::CloseSystemDevice();
    Device.open = false;
    Device.buffers.clear();
}

bool AudioDeviceOpen() {
    return Device.open;
}

int CreateAudioBuffer(uint32_t frames, uint32_t rate, AudioBuffer** out) {
    *out = nullptr;
    if (!Device.open) return AudioNoDevice;
    if (frames == 0 || frames > (1u << 24) || (rate != 11025 && rate != 22050 && rate != 44100))
        return AudioBadRequest;
    auto b = std::make_unique<AudioBuffer>();
    b->frames = frames;
    b->step = uint32_t((uint64_t(rate) << 16) / audio::DeviceRate);
    b->data.assign(size_t(frames) * 2, 0);
    *out = b.get();
    Guard();
    Device.buffers.push_back(std::move(b));
    Release();
    return 0;
}

void ReleaseAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return;
    Guard();
    auto& list = Device.buffers;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& b) { return b.get() == buffer; }),
               list.end());
    Release();
}

int LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, int16_t** data) {
    *data = nullptr;
    AudioBuffer* b = Live(buffer);
    if (!b) return AudioNoDevice;
    uint64_t size = uint64_t(b->frames) * 4;
    if (b->locked || offset % 4 || bytes % 4 || bytes == 0 || uint64_t(offset) + bytes > size)
        return AudioBadRequest;
    Guard();
    b->locked = true;
    *data = b->data.data() + offset / 2;
    return 0;
}

int UnlockAudioBuffer(AudioBuffer* buffer) {
    AudioBuffer* b = Live(buffer);
    if (!b) return AudioNoDevice;
    if (!b->locked) return AudioNotLocked;
    b->locked = false;
    Release();
    return 0;
}

int PlayAudioBuffer(AudioBuffer* buffer, bool looping) {
    AudioBuffer* b = Live(buffer);
    if (!b) return AudioNoDevice;
    Guard();
    if (b->position >= uint64_t(b->frames) << 16) b->position = 0;
    b->looping = looping;
    b->playing = true;
    Release();
    return 0;
}

int StopAudioBuffer(AudioBuffer* buffer) {
    AudioBuffer* b = Live(buffer);
    if (!b) return AudioNoDevice;
    Guard();
    b->playing = false;
    Release();
    return 0;
}

bool AudioBufferPlaying(const AudioBuffer* buffer) {
    const AudioBuffer* b = Live(buffer);
    if (!b) return false;
    Guard();
    bool playing = b->playing;
    Release();
    return playing;
}

int SetAudioBufferPosition(AudioBuffer* buffer, uint32_t bytes) {
    AudioBuffer* b = Live(buffer);
    if (!b) return AudioNoDevice;
    if (bytes % 4 || bytes / 4 >= b->frames) return AudioBadRequest;
    Guard();
    b->position = uint64_t(bytes / 4) << 16;
    Release();
    return 0;
}

int GetAudioBufferPosition(const AudioBuffer* buffer, uint32_t& bytes) {
    const AudioBuffer* b = Live(buffer);
    bytes = 0;
    if (!b) return AudioNoDevice;
    Guard();
    uint64_t frame = b->position >> 16;
    Release();
    bytes = uint32_t(std::min<uint64_t>(frame, b->frames - 1)) * 4;
    return 0;
}

void RenderManualAudio(int16_t* out, int frames) {
    if (Device.open && Device.driver == AudioDriver::Manual) {
        audio::MixBuffers(out, frames);
        return;
    }
    std::fill(out, out + 2 * frames, int16_t(0));
}

} // namespace platform
