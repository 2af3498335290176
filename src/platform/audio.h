#pragma once
// Sound output: one device that plays 44100 Hz 16-bit stereo, and software
// buffers of 16-bit stereo frames that the device mixes. A buffer has its own
// sample rate (11025, 22050 or 44100 Hz; the device steps through it at that
// pace), a play position in bytes, and plays once or looping. The caller
// writes into a buffer between Lock and Unlock, as it would into a hardware
// buffer, ahead of where the device reads.
//
// Two drivers: the system's (SDL audio; SDL_AUDIODRIVER chooses its back end,
// "disk" writes what plays to a file), whose device reads the buffers on its
// own thread in real time; and a manual one for tests, which plays nothing
// until RenderManualAudio asks for the next frames.
//
// Every call returns 0 on success or a negative error code. Lock and Unlock
// bracket the device's access: between them the device does not read any
// buffer, so a caller keeps the locked span short (one block).

#include <cstdint>
#include <string>

namespace platform {

struct AudioBuffer; // opaque

enum class AudioDriver { System, Manual };

// Error codes of the calls below.
constexpr int AudioNoDevice = -1;   ///< the device did not open, or is closed
constexpr int AudioBadRequest = -2; ///< a size, rate or region the buffer cannot take
constexpr int AudioNotLocked = -3;  ///< Unlock without a matching Lock

// Program lifetime: the driver the next OpenAudioDevice uses (System unless a
// test chooses Manual).
void UseAudioDriver(AudioDriver driver);

// Opens the device: 0, or an error code with the system's reason.
int OpenAudioDevice(std::string& reason);
// Stops the device and releases every buffer still made.
void CloseAudioDevice();
bool AudioDeviceOpen();

// A silent, stopped buffer of frames stereo 16-bit frames at rate Hz.
int CreateAudioBuffer(uint32_t frames, uint32_t rate, AudioBuffer** out);
void ReleaseAudioBuffer(AudioBuffer* buffer); // null is allowed
// The bytes at offset (a whole number of frames, not running past the end).
int LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, int16_t** data);
int UnlockAudioBuffer(AudioBuffer* buffer);
int PlayAudioBuffer(AudioBuffer* buffer, bool looping);
int StopAudioBuffer(AudioBuffer* buffer);
bool AudioBufferPlaying(const AudioBuffer* buffer);
int SetAudioBufferPosition(AudioBuffer* buffer, uint32_t bytes);
// The byte offset of the next frame the device reads.
int GetAudioBufferPosition(const AudioBuffer* buffer, uint32_t& bytes);

// The manual driver: mixes the next frames of every playing buffer into out
// (stereo, 2 x frames values) and moves their positions on, as the device
// would. Nothing (silence) when the manual driver is not open.
void RenderManualAudio(int16_t* out, int frames);

} // namespace platform
