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


void ReadInterfaceConfig() {}
void WriteInterfaceConfig() {}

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

bool QueryDeviceCaps(GraphicsCaps&) {
    return false;
}
const char* AdapterDescription() {
    return "";
}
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

struct Object3D {};
Object3D* NewObject3D() {
    return new Object3D;
}
void FreeObject3D(Object3D* object) {
    delete object;
}
bool LoadObjectFile(Object3D*, Object3D*, const char*, int, const char*) {
    return true;
}
