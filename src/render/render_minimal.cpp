// Least behaviour of the render engine's areas that are still to come: game
// textures and screenshots.
#include "render/game_textures.h"
#include "render/screenshot.h"
#include "render/view.h"

#include <string>

uint8_t ViewCameraColour[3] = {0, 0, 0};
Material* BackgroundPicture = nullptr;
int AfterModeChangeRequest = 0;
int TextureRefreshRequest = 0;

namespace {
std::string backgroundName;
}

void AfterModeChange() { AfterModeChangeRequest = 0; }
void SaveScreenshot() {}

void SetScreenBackground(const char* name) { backgroundName = name ? name : ""; }
const char* ScreenBackgroundName() { return backgroundName.c_str(); }
