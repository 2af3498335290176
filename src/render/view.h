#pragma once
// View settings and screen geometry, and the view camera's colours, as the
// frame begin and the display switching use them.

#include <cstdint>

// The drawing area the view geometry works from, in pixels.
struct ScreenGeometry {
    uint32_t width = 800, height = 600;
};
extern ScreenGeometry ScreenArea;

// Recomputes the columns and projections of the views from ScreenArea.
void UpdateViewGeometry();

// The view camera's colour bytes (red, green, blue), the clear colour of 3D
// frames.
extern uint8_t ViewCameraColour[3];

// Pointer positions in screen coordinates -1..1 from window pixels:
// screen x = pixel x / PixelScaleX - PixelOffsetX, likewise y.
extern float PixelScaleX, PixelScaleY, PixelOffsetX, PixelOffsetY;
