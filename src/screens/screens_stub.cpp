// Minimal screen services until the front-end screens exist.
#include "screens/screens.h"

int EntryExitReason = 0;
int EntryExitStage = 0;

int CanEnterRaceSetup() {
    return 0;
}
int ReplayListIdle() {
    return 0;
}
void ReloadSetupsList() {}
