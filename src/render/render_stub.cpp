// Minimal render services until the game textures exist.
#include "render/render.h"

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
