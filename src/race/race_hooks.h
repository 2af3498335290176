#pragma once
// The race's answers to the layers beneath it while a game runs: the car
// step's race rules (route, timing lines, odometer), the green light that
// starts the cars' clocks, and the reset of the cars' path followers.

// Fills the car step's, the start lights' and the path's hooks; StartGame
// calls it.
void InstallRaceHooks();
// Clears them again; ExitGame calls it.
void RemoveRaceHooks();
