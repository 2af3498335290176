// Least behaviour of the render engine's areas that are still to come: game
// textures, the view geometry and screenshots.
#include "render/game_textures.h"
#include "render/screenshot.h"
#include "render/view.h"

#include <string>

ScreenGeometry ScreenArea;
uint8_t ViewCameraColour[3] = {0, 0, 0};
Material* BackgroundPicture = nullptr;
int AfterModeChangeRequest = 0;
int TextureRefreshRequest = 0;
float PixelScaleX = 512.0f, PixelScaleY = 384.0f, PixelOffsetX = 1.0f, PixelOffsetY = 1.0f;

namespace {
std::string backgroundName;
}

void UpdateViewGeometry() {}
void AfterModeChange() { AfterModeChangeRequest = 0; }
void SaveScreenshot() {}

void SetScreenBackground(const char* name) { backgroundName = name ? name : ""; }
const char* ScreenBackgroundName() { return backgroundName.c_str(); }
