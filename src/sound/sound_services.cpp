#include "sound/sound.h"

// Stand-ins until the sound output exists.
void SetMusicVolume(float) {}
void SetInterfaceVolume(float) {}
void SetCarSoundVolume(float) {}
