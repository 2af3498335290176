// Minimal sound services until the sound output exists.
#include "sound/sound.h"

void StopSound() {}
void PlayBeep(int) {}
