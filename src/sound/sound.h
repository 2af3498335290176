#pragma once
// Sound output: what the program core asks of it.

void StopSound();
// Interface sounds: 0 button click, 1 message, 2 system message, 3 invalid key,
// 4 error.
void PlayBeep(int sound);
