// The render engine's frame and mode operations before a device exists: there
// is nothing to draw into, so frames begin and end without effect.
#include "render/render.h"

int AfterModeChangeRequest = 0;

namespace {
bool frameBegun = false;
}

void BeginFrameByMode() {
    frameBegun = true;
}
void BeginFrame() {
    frameBegun = true;
}
bool FrameBegun() {
    return frameBegun;
}
void ClearFrameBegun() {
    frameBegun = false;
}
void EndFrame() {}
int DevPresent() {
    return 0;
}

bool BackBufferFormatChanged() {
    return false;
}
const char* ApplyBackBufferFormat() {
    return "unknown";
}

bool IsFullScreen() {
    return false;
}
int CurrentFullScreenMode() {
    return -1;
}
void GoFullScreen(int) {}
void GoToWindow() {}
void OnWindowResize() {}
int CurrentMultisample() {
    return 0;
}
int DevSetMode(int, int, int, int, int) {
    return 0;
}
bool WindowedDevice() {
    return true;
}

void AfterModeChange() {
    AfterModeChangeRequest = 0;
}

void SaveScreenshot() {}

#include <string>

float PixelScaleX = 512.0f, PixelScaleY = 384.0f, PixelOffsetX = 1.0f, PixelOffsetY = 1.0f;
int TextureRefreshRequest = 0;

namespace {
std::string backgroundName;
}

void SetScreenBackground(const char* name) {
    backgroundName = name ? name : "";
}
const char* ScreenBackgroundName() {
    return backgroundName.c_str();
}
