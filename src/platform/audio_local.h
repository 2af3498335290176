#pragma once
// What the audio drivers share with the buffer mixer (audio_buffers.cpp):
// each driver opens its device and guards the mixer's state against its
// reading thread; the mixer turns the playing buffers into device frames.

#include <cstdint>
#include <string>

namespace platform::audio {

constexpr int DeviceRate = 44100;

// The system driver (sdl/audio_sdl.cpp): opens a 44100 Hz stereo 16-bit
// device whose thread calls MixBuffers; 0 or an error code with the reason.
int OpenSystemDevice(std::string& reason);
void CloseSystemDevice();
void LockSystemDevice();
void UnlockSystemDevice();

// Mixes the next frames of every playing buffer into out (stereo) and moves
// their positions on. The caller holds the device's guard.
void MixBuffers(int16_t* out, int frames);

} // namespace platform::audio
