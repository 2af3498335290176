#pragma once
// The front-end screens: what the program core asks of them.

extern int EntryExitReason; ///< reason of an exit request, for the entry screen
extern int EntryExitStage;  ///< 1 when the guests of an online host were removed

int CanEnterRaceSetup();
int ReplayListIdle();
void ReloadSetupsList();
