// What the screens give the program and the toolkit besides the screens
// themselves; the lists and setups of screens not built yet answer as idle.
#include "screens/front_end.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "presentation/skins.h"

void (*RunLocalScript)(const char* name) = nullptr; // program: filled at start-up
void (*SaveSettingsFiles)() = nullptr;
void (*CentreMouseCursor)() = nullptr; // program: filled at start-up
int EntryExitReason = 0;
int EntryExitStage = 0;

void ResetScreens() {
    ResetIntro();
    ResetSkinConversion();
    ResetEntryScreen();
    ResetFirstStart();
    ResetCredits();
    ResetRaceFront();
}

int ReplayListIdle() {
    return 0;
}
void ReloadSetupsList() {}

void ToggleSound() {}
