// The system's sound device through SDL audio: 44100 Hz, 16-bit stereo, its
// callback mixing the buffers on SDL's audio thread. SDL converts to what the
// hardware takes; SDL_AUDIODRIVER picks the back end ("disk" writes the
// stream to SDL_DISKAUDIOFILE, "dummy" discards it).
#include "platform/audio_local.h"

#include <SDL.h>

namespace platform::audio {

namespace {

SDL_AudioDeviceID Device = 0; // program lifetime: open to close

void Callback(void*, Uint8* stream, int bytes) {
    MixBuffers(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

} // namespace

int OpenSystemDevice(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return -1;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = DeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (Device == 0) {
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    SDL_PauseAudioDevice(Device, 0);
    return 0;
}

void CloseSystemDevice() {
    if (Device) SDL_CloseAudioDevice(Device);
    Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void LockSystemDevice() {
    SDL_LockAudioDevice(Device);
}

void UnlockSystemDevice() {
    SDL_UnlockAudioDevice(Device);
}

} // namespace platform::audio
