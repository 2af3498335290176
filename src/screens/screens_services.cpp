// What the screens give the program and the toolkit besides the screens
// themselves; the setups of screens not built yet answer as idle.
#include "screens/front_end.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "presentation/skins.h"
#include "sound/sound.h"

#include <cstdio>

void (*RunLocalScript)(const char* name) = nullptr; // program: filled at start-up
void (*SaveSettingsFiles)() = nullptr;
void (*SaveConfigurationFiles)() = nullptr;
void (*KeyName)(int code, char* out, size_t size) = nullptr;
int (*ControllerSummary)(const char** name, int* type) = nullptr;
ControllerPanelHooks ControllerPanel;
void (*CentreMouseCursor)() = nullptr; // program: filled at start-up
int EntryExitReason = 0;
int EntryExitStage = 0;

void ResetScreens() {
    ResetIntro();
    ResetSkinConversion();
    ResetEntryScreen();
    ResetReplayList();
    ResetCarList();
    ResetFirstStart();
    ResetCredits();
    ResetOptionsScreen();
    ResetRaceFront();
}

void ReloadSetupsList() {}

void ToggleSound() {
    bool on = SoundState == 0;
    if (on)
        StartSound();
    else
        StopSound();
    char text[64];
    std::snprintf(text, sizeof text, UiTexts[TX_3a_shnsound], SoundState ? "On" : "Off");
    UiInfoLine(text, ColourWarning);
}
