// Minimal race session services until the race session exists.
#include "race/race.h"

#include "ui/ui.h"

int GameMode = 1;
int MultiplayerReplayPlayback = 0;
int InfoView = 0;
int InfoInterfaceShown = 0;
int InfoSubState = 0;
int InCarSetupSelection = 0;

int InLayoutEditor() {
    return 0;
}
int SessionAcceptsFile() {
    return 0;
}
void InfoLineMessage(const char* text, int colour) {
    MessageAdd(text, colour);
}
void StartTrackIR() {}
