#pragma once
// View settings and screen geometry: the driving view may span several
// monitors side by side. Two view configurations are kept in
// "data\misc\views.bin": one for windows less than three times as wide as high
// (a single screen), one for wider windows (a span of screens).
// UpdateViewGeometry computes from the one in use and the drawing area the
// columns and projection of every render, the horizontal span the interface
// and the external views keep to, and the resulting field of view.
//
// Call order: LoadViews at start-up (it runs UpdateViewGeometry), then
// UpdateViewGeometry after every display mode or window size change and every
// change of the settings; SaveViews at shut-down.

#include <cstdint>

// The drawing area the view geometry works from, in pixels.
struct ScreenGeometry {
    uint32_t width = 800, height = 600;
};
extern ScreenGeometry ScreenArea;

struct ViewConfig {
    uint8_t equalWidths = 1;       ///< 1: every screen counts as 1024 pixels wide
    uint8_t fullWidthExternal = 0; ///< external views use the whole width
    int leftScreens = 0;           ///< 0..5
    int rightScreens = 0;          ///< 0..5
    float fov = 90;                ///< degrees; clamped in use (ClampFov)
    float bezel = 0;               ///< percent, 0..20
    int mainWidth = 1024;          ///< pixels, 1024..4096
    int sideWidth = 1024;          ///< pixels, 1024..4096
    float screenAngle = 30;        ///< degrees between neighbouring screens
    float viewOffset = 0;          ///< -0.75..0.75, the centre render's projection shift
};

// [0] single screen, [1] span of screens.
extern ViewConfig ViewConfigs[2];

constexpr int kMaxRenders = 11;

// One render of the driving view, left to right.
struct RenderColumn {
    int x0 = 0, x1 = 0;    ///< pixel columns
    float yaw = 0;         ///< radians, 0 for the centre, positive to the left
    float widthFactor = 0; ///< projection width
    float centreOffset = 0;
    float leftAngle = 0, rightAngle = 0; ///< edge angles in the view's frame, radians
};

struct ViewGeometry {
    int configIndex = 0; ///< 1: the span-of-screens record
    int screens = 1;     ///< renders: left + 1 + right
    bool tooNarrow = false;
    int layoutState = 0; ///< 0 plain, 1 true multi-screen, 2 centred 16:9, 3 assumed 3-screen span
    int projectionMode = 0; ///< 0 single, 1 three equal screens assumed, 2 true multi-screen
    int externalLeft = 0, externalRight = 0; ///< pixel columns of the external views
    float fov = 0;                           ///< resulting field of view, radians; 0 invalid
    RenderColumn renders[kMaxRenders];
    // The 2D interface transform (Set2DView).
    float interfaceScaleX = 1, interfaceOffsetX = 0, interfaceScaleY = 1, interfaceOffsetY = 0;
};
extern ViewGeometry View;

inline const ViewConfig& ActiveViewConfig() {
    return ViewConfigs[View.configIndex];
}

// Reads "data\misc\views.bin" (defaults when missing or refused), then
// UpdateViewGeometry.
void LoadViews();
// Writes the file whole or not at all; a failure is logged and shown as an
// error line ("Could not save file : ...").
bool SaveViews();
void DefaultViews();
// Recomputes View from ScreenArea and the record in use.
void UpdateViewGeometry();
// The field of view in use (degrees), clamped to its range; also gives the
// range and the screen angle (0 with one screen).
float ClampFov(float& minimum, float& maximum, float& screenAngle);
// The centre screen's span of the width with the given side screens.
void CentreSpan(int left, int right, float& a, float& b);

// The view camera's colour bytes (red, green, blue), the clear colour of 3D
// frames.
extern uint8_t ViewCameraColour[3];

// Pointer positions in screen coordinates -1..1 from window pixels:
// screen x = pixel x / PixelScaleX - PixelOffsetX, likewise y.
extern float PixelScaleX, PixelScaleY, PixelOffsetX, PixelOffsetY;
