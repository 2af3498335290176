// Least behaviour of the view geometry, which is still to come.
#include "render/view.h"

ScreenGeometry ScreenArea;
uint8_t ViewCameraColour[3] = {0, 0, 0};
float PixelScaleX = 512.0f, PixelScaleY = 384.0f, PixelOffsetX = 1.0f, PixelOffsetY = 1.0f;

void UpdateViewGeometry() {}
