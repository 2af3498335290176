#include "core/program/pending.h"

#include "core/program/commands.h"
#include "core/program/controllers.h"
#include "core/base/controls.h"
#include "ui/font_textures.h"

void InitIme() {}

// Without assignments the controllers are only read.
void PollControllerInputs() {
    PollControllers();
}
void LoadControllerConfig() {}
void SaveControllerConfig() {}
void DefaultControlAssignments() {}

void DefaultPlayerProfile() {}
void DetectLanguageFlag() {}
const char* PlayerName() {
    return "";
}
void LoadPlayerProfile(int) {}
void SavePlayerProfile() {}
void DescribeKeyboardLayout(int) {}
void LoadAINames() {}
void LoadFKeyMessages() {}

void ClientCommand(const char*, int, int) {}
int ChatFloodGuard(const char*, int) {
    return 1;
}
char FKeyMessages[32][64] = {};
ControllerConfig Controls;
PlayerProfileData PlayerProfile;

void SaveCustomView() {}
