#pragma once
// View settings and screen geometry, and the view camera's colours, as the
// frame begin and the display switching use them.

#include <cstdint>

// The drawing area the view geometry works from, in pixels.
struct ScreenGeometry {
    uint32_t width = 800, height = 600;
};
extern ScreenGeometry Screen;

// Recomputes the columns and projections of the views from Screen.
void UpdateViewGeometry();

// The view camera's colour bytes (red, green, blue), the clear colour of 3D
// frames.
extern uint8_t ViewCameraColour[3];
