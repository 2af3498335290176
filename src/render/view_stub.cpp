// Stand-ins until the view settings and the view camera are built.

#include "render/game_textures.h"
#include "render/view.h"

ScreenGeometry Screen;
uint8_t ViewCameraColour[3] = {0, 0, 0};
Material* BackgroundPicture = nullptr;
int AfterModeChangeRequest = 0;

void UpdateViewGeometry() {}
