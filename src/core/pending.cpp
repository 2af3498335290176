#include "core/pending.h"

#include "core/frame_timing.h"
#include "platform/files.h"
#include "platform/process.h"

#include <string>

bool NavigationKeysHeld() {
    return false;
}
void ClearWheelKeys() {}

// Without a window the only event is a quit signal.
void PumpWindowMessages() {
    if (platform::TakeQuitSignal()) {
        RedrawFlag = true;
        RequestQuit();
    }
}

bool TakeInputLanguageChange() {
    return false;
}
void InitIme() {}
void PollControllerInputs() {}

int StartMode = 1;
int DedicatedMode = 0;
bool GraphicsOn = true;

namespace {
bool windowCreated = false;
}

// No window system yet: the window exists in name only and has no size, so
// nothing is drawn.
bool CreateMainWindow(bool) {
    windowCreated = true;
    return true;
}
bool MainWindowExists() {
    return windowCreated;
}
void MainWindowSize(int& width, int& height) {
    width = height = 0;
}
void ClipCursorToWindow() {}
void ReleaseCursorClip() {}

bool FindOtherInstance() {
    return false;
}
int OpenFileFromCommandLine(bool, const char*) {
    return 1;
}
bool HandOverPending() {
    return false;
}
void ParseCommandLine(const char*) {}
const char* CommandLineErrorText() {
    return "Command line error";
}

bool EnsureDataFolder(const char* name) {
    std::string path = std::string("data\\") + name;
    return platform::MakeDirectory(path);
}

void LoadConfig() {}
void SaveConfig() {}
void CardConfigRead() {}
void CardConfigWrite() {}
void ReadInterfaceConfig() {}
void WriteInterfaceConfig() {}
void ReadUpdateConfig() {}
void ProbeGraphicsCaps() {}

void DefaultPlayerProfile() {}
void DetectLanguageFlag() {}
const char* PlayerName() {
    return "";
}
void LoadPlayerProfile(int) {}
void SavePlayerProfile() {}
void ResetUiTexts() {}
void WriteEnglishLanguageFile() {}
const char* LanguageSetting() {
    return "";
}
void LoadLanguage(const char*, int) {}
void FreeLanguages() {}
void SetTranslationCodePage() {}
void DescribeKeyboardLayout(int) {}
void LoadAINames() {}
void LoadFKeyMessages() {}
const char* UiText(const char* english) {
    return english;
}


const char* CarCode(int row) {
    static const char* const codes[20] = {"KPN", "KDN", "KDW", "DH4", "PKE", "YK4", "YK6",
                                          "SDW", "JP1", "DIV", "PQ5", "PEK", "KPD", "JPD",
                                          "PE8", "PKD", "KDD", "PQD", "HP1", "PHS"};
    return codes[row];
}

const char* CarModelCode(int index) {
    static const char* const codes[13] = {"KP", "KD", "DH", "PK", "YK", "SD", "JP",
                                          "DI", "PQ", "PE", "P8", "P1", "PH"};
    return codes[index];
}

bool InitControllers() {
    return true;
}
bool InitForceFeedback() {
    return true;
}
void ReleaseControllers() {}
void LoadControllerConfig() {}
void SaveControllerConfig() {}
void DefaultControlAssignments() {}
void ClearAxisCalibration(int) {}
void SaveCalibration() {}
int HeadTrackerLoad() {
    return 2;
}
void HeadTrackerUnload() {}
void StartTrackIR() {}

int DevInit(int, int, int) {
    return 0;
}
bool CheckWindowedMode() {
    return true;
}
bool InitGraphics() {
    return true;
}
void KillGraphics() {}
bool CreateBuiltinTextures() {
    return true;
}
void InitMessagePalette() {}
bool LoadCharacterSet(const char*) {
    return true;
}
void FreeCharacterSet() {}
void ResetScriptFontWeights() {}
void LoadViews() {}
void SaveViews() {}
void SaveCustomView() {}
void EmptyScreenModeStack() {}
void InitViewCamera() {}

int AdapterModeCount() {
    return 0;
}
DisplayModeEntry AdapterMode(int) {
    return {};
}
bool AdapterDesktopMode(DisplayModeEntry&) {
    return false;
}
