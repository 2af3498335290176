#pragma once
// The vehicle simulation as the program core and the render engine see it.

// The one set of driver body models.
struct HumanSystem {
    bool loaded = false;
};
// Program lifetime: read at start-up.
extern HumanSystem Humans;

// 1 when the models were read and built; 0 when the file could not be read or
// the models were already loaded.
int LoadHumans(HumanSystem* humans, int flag);
void ReloadHumans(HumanSystem* humans);
void FreeHumans(HumanSystem* humans);
