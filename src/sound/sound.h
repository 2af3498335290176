#pragma once
// The sound output as the rest of the program sees it: the one sound device
// and its buffers (the music stream, the continuous mix buffer the car sounds
// are written into, one buffer per interface sound), the 23 effect samples,
// and up to eight effect voices mixed into the car sound blocks.
//
// Everything runs on the main thread. A machine without a sound device runs
// silent: the start says "Sound error" once and every call does nothing.

#include <cstdint>

struct MixBlock;
struct SoundSample;

// 0 no device (sound off; every operation does nothing), 1 the device is
// open, 2 open and the music buffer has been started since the device opened
// or the music last stopped. Program lifetime: StartSound to StopSound.
extern int SoundState;

// The effect samples, loaded from "data\sound\<name>.wav" by InitSound.
// 0..4 the interface sounds, 5 and 6 race events, 7..22 car sounds.
constexpr int SoundSampleCount = 23;
enum SoundSampleId : int {
    SampleButtonClick,
    SampleMessage,
    SampleSysMessage,
    SampleInvalidKey,
    SampleError,
    SampleWinRace,
    SampleFinishRace,
    SampleRoad,
    SampleSkidRoadLight,
    SampleSkidRoadHeavyPre,
    SampleSkidRoadHeavyMinor,
    SampleSkidRoadHeavyMajor,
    SampleSkidGrass,
    SampleSkidDirt,
    SampleSkidSand,
    SampleScrapeHard,
    SampleScrapeSoft,
    SampleWindExternal,
    SampleHorn1,
};
extern const char* const SoundSampleNames[SoundSampleCount];
// Program lifetime: InitSound to CloseSound.
extern SoundSample SoundSamples[SoundSampleCount];
// The most 16-bit values a sample file may hold.
constexpr int SoundSampleLimit = 1048576;

// At start: loads the samples, then StartSound. CloseSound at shut-down.
void InitSound();
void CloseSound();
// Opens the device and makes the music, mix and interface-sound buffers;
// nothing when the device is open. A device that cannot be opened leaves
// sound off with the message line "Sound error".
void StartSound();
// Stops the music and the voices, releases every buffer and the device.
void StopSound();

// Volume settings v (0..20) set the gain 0.06109855 x 1.15^v.
float VolumeGain(float v);
void SetMusicVolume(float v);
void SetInterfaceVolume(float v);
void SetCarSoundVolume(float v);
// The car sounds' master gain (CAR_V); the car sound ring lowers it around
// the blocks of a session-ending countdown.
extern float CarMasterGain;

// Interface sounds: 0 button click, 1 message, 2 system message, 3 invalid
// key, 4 error. While the car sounds play they become effect voices.
void PlayBeep(int sound);
// Starts a sample as an effect voice while the mix buffer runs (5 and 6 are
// the race jingles); at most eight play at once.
void StartEffectVoice(int sample);
// Stops the mix buffer and drops every effect voice.
void StopEffectVoices();
// Adds every effect voice's next 441 frames into block; ended voices go.
void MixVoices(MixBlock& block);
int EffectVoiceCount();

// Device failures: "No sound" with the call and its code (sound then off),
// or "Sound error" (sound goes on); nothing while there is no device.
void SoundFailed(const char* tag, int code);
void SoundError(const char* tag, int code);

// The continuous mix buffer: 28224 frames at 11025, 22050 or 44100 Hz by
// the time scale (none outside 0.24..1.01).
void CreateMixBuffer();
void ReleaseMixBuffer();
bool MixBufferRunning();
// The time scale the mix buffer was last made for.
float MixBufferScale();

// Music: one Ogg Vorbis file of the music folder ("Music Dir") at a time,
// streamed into the music buffer about one ring revolution (1.49 s) ahead of
// what plays.
//
// Starts the track "<Music Dir>\<name>.ogg". A file that does not open says
// "Could not load file : <name>" and whatever plays goes on; one that is not
// Ogg Vorbis says why ("OGG: ...") and "Error initialising : <path>", and the
// music buffer stops. A track that starts sets the music-file flag (the radio
// then leaves it alone until the caller clears it).
void PlayMusicFile(const char* name);
// Ends the current track (the radio's current track becomes -1); with
// stopBuffer also stops and rewinds the music buffer.
void StopMusic(bool stopBuffer);
// Once per frame from the main loop while the music buffer plays: decodes
// into the part of the ring that has just been played.
void UpdateMusicStream();
bool MusicFileOpen();
// The open track decodes: false after an error or its end.
bool MusicStreamOk();
bool MusicFileFlag();
void ClearMusicFileFlag();
bool MusicBufferPlaying();
