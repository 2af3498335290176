// Minimal definitions for program-core services that other parts of the
// program core provide later; each is replaced by the real one.
#include "core/commands.h"
#include "core/controls.h"
#include "core/main_loop.h"
#include "core/program.h"
#include "core/ui_text.h"

FrameTiming Timing;
MainLoopRequests LoopRequests;
bool Redraw = false;

bool Graphics = true;
int DedicatedMode = 0;
int HandOverKind = 0;
char HandOverName[64] = "";

void ClientCommand(const char*, int, int) {}
int ChatFloodGuard(const char*, int) {
    return 1;
}
char FKeyMessages[32][64] = {};

void ResetUiTexts() {}
int LoadLanguage(const char*, int) {
    return 0;
}

ControllerConfig Controls;
PlayerProfileData PlayerProfile;
