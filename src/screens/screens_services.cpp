#include "screens/screens.h"

#include "ui/screen.h"

namespace {

Screen intro;
Screen entry;

Screen* EntryFrame(Screen* screen) {
    return screen->alive ? screen : nullptr;
}

// The intro hands over to the entry screen at once.
Screen* IntroFrame(Screen*) {
    entry = Screen{};
    entry.alive = 1;
    entry.frame = EntryFrame;
    return &entry;
}

} // namespace

Screen* IntroScreen() {
    intro = Screen{};
    intro.alive = 1;
    intro.frame = IntroFrame;
    return &intro;
}

Screen* EntryScreen() {
    return entry.alive ? &entry : nullptr;
}

int EntryExitReason = 0;
int EntryExitStage = 0;

int CanEnterRaceSetup() {
    return 0;
}
int ReplayListIdle() {
    return 0;
}
void ReloadSetupsList() {}
