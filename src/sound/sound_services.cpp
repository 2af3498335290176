#include "sound/sound.h"

int SoundDeviceExists = 0;
int MusicBufferPlaying = 0;

// No sound output yet: the device never exists.
void StartSound() {}
void StopSound() {
    SoundDeviceExists = 0;
    MusicBufferPlaying = 0;
}
void CloseSound() {
    StopSound();
}
void UpdateMusicStream() {}

// Stand-ins until the sound output exists.
void SetMusicVolume(float) {}
void SetInterfaceVolume(float) {}
void SetCarSoundVolume(float) {}
void PlayBeep(int) {}
