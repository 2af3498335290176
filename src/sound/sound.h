#pragma once
// The sound output as the rest of the program sees it.

// 1 while the sound device exists.
// Program lifetime: StartSound to StopSound.
extern int SoundDeviceExists;
// 1 while the music stream buffer plays.
extern int MusicBufferPlaying;

void StartSound();
void StopSound();
// StopSound, then frees the effect samples.
void CloseSound();
// Refills the music stream behind the play cursor; once per frame while playing.
void UpdateMusicStream();

// Volume settings v (0..20) set the gain 0.06109855 x 1.15^v.
void SetMusicVolume(float v);
void SetInterfaceVolume(float v);
void SetCarSoundVolume(float v);

// Interface sounds: 0 button click, 1 message, 2 system message, 3 invalid key,
// 4 error.
void PlayBeep(int sound);
