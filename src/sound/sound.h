#pragma once
// Sound services used by the program core.

// Volume settings v (0..20) set the gain 0.06109855 x 1.15^v.
void SetMusicVolume(float v);
void SetInterfaceVolume(float v);
void SetCarSoundVolume(float v);
