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

#include "core/base/fixed_math.h"

#include <cstdint>

// The drawing area the view geometry works from, in pixels.
struct ScreenGeometry {
    uint32_t width = 800, height = 600;
};
// Program lifetime: follows the window and the display mode.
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
// Program lifetime: read at start-up, written at shut-down.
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
// Program lifetime: UpdateViewGeometry recomputes it after every display change.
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
// The default records and a geometry not yet computed: start-up without a
// views file, and the program-lifetime reset of both.
void DefaultViews();
// Recomputes View from ScreenArea and the record in use.
void UpdateViewGeometry();
// The field of view in use (degrees), clamped to its range; also gives the
// range and the screen angle (0 with one screen).
float ClampFov(float& minimum, float& maximum, float& screenAngle);
// The field-of-view variable ClampFov reads: the custom view's (one screen or
// several) while the race view is the custom view of a car, else the active
// record's.
float& FovInUse();
// Whether FovInUse is the custom view's; a change of it marks the custom view
// changed.
bool CustomFovInUse();
// The centre screen's span of the width with the given side screens.
void CentreSpan(int left, int right, float& a, float& b);

// The view camera's colour bytes (red, green, blue), the clear colour of 3D
// frames.
// Program lifetime.
extern uint8_t ViewCameraColour[3];

// Pointer positions in screen coordinates -1..1 from window pixels:
// screen x = pixel x / PixelScaleX - PixelOffsetX, likewise y.
// Program lifetime: follows the view geometry.
extern float PixelScaleX, PixelScaleY, PixelOffsetX, PixelOffsetY;

// ---------------------------------------------------------------------------
// The view camera: where the eye is, which way it looks, how wide it sees and
// the light colours of the fixed-point vertex lighting. World positions are
// 16.16 with z up; view space has x to the right, y up and z forward (a point
// is in front of the eye when its view z is positive).
//
// Every drawn view runs, in this order: set the position and back direction
// (or heading and pitch, then CameraDirectionFromAngles), BuildViewMatrix,
// SetupCameraView, then draw. The derived light state (the view-space sun
// direction and ambient axis, the ambient low colour and difference, the sun
// and second colour levels) lives in the lighting's record `Light`
// (render/colour.h), which the camera operations write.

struct ViewCamera {
    FixedVector position{0, 0, 0};
    FixedVector backDirection{0, 0, 0};      ///< unit, from the looked-at point to the eye
    FixedVector objectSunDirection{0, 0, 0}; ///< unit, world space, towards the sun
    int32_t viewWidth = 0;                   ///< 16.16 width at distance 1
    int32_t viewHeight = 0;                  ///< 16.16 height at distance 1
    int32_t centreX = 0, centreY = 0;        ///< screen centre, pixels
    int32_t pixelsPerUnit = 0;               ///< viewport width x 65536 / view width
    float halfViewWidth = 0;
    // Set by the track's light scheme; used by reflection-mapped mesh parts.
    float reflectionSine = 0, reflectionCosine = 0, reflectionScale = 1;
    uint16_t heading = 0; ///< 65536 per turn
    int16_t pitch = 0;
    int16_t roll = 0;        ///< 0: none
    uint8_t ambient[3] = {}; ///< 200 is full strength
    uint8_t sky[3] = {};     ///< 200 is full strength
    uint8_t sun[3] = {};
    // The track's light scheme (the world's ApplyLightScheme writes them):
    // colour words as stored (red in the low byte), lights as colour byte x
    // level, the sun direction (16.16, unit, towards the sun) and the colour
    // the lit ground takes.
    uint32_t sunColourWord = 0, skyColourWord = 0;
    int32_t sunLight[3] = {}, skyLight[3] = {};
    FixedVector sunDirection{0, 0, 65536};
    uint8_t groundColour[3] = {};
    uint32_t fogColour = 0xFF000000; ///< ARGB, the clear colour without a sky
};

// The side planes of the view volume: unit normals (16.16) pointing into the
// view through the eye.
struct ViewPlanes {
    FixedVector left{65536, 0, 0}, right{-65536, 0, 0};
    FixedVector top{0, -65536, 0}, bottom{0, 65536, 0};
};

// The view camera of the program's lifetime, set up by start-up.
extern ViewCamera TheViewCamera;
// The camera in use; InitViewCamera makes its camera current.
extern ViewCamera* CurrentCamera;
// Derived by BuildViewMatrix and SetupCameraView for the current camera;
// rewritten for every drawn view. ViewTransform turns a world point p into
// view space as R (p - camera position) and is the parent transform of mesh
// object trees; CameraMatrix is the device's view transform.
// Frame lifetime: built by the view camera for each view drawn.
extern FixedTransform ViewTransform;
extern float CameraMatrix[16];
extern ViewPlanes CameraPlanes;
// Frame lifetime: built with the view transform.
extern float SunDirectionView[3]; ///< view-space sun direction / 65536
// 16.16; 0 the perspective view, else the orthographic map view whose width at
// the eye is twice this in metres. Set by the layout editor while it shows its
// map, 0 otherwise.
// Frame lifetime: set by the map projection.
extern int32_t MapViewScale;
// Pixel rows of the last SetupCameraView's viewport.
extern int32_t CameraViewportTop, CameraViewportBottom;

// The culling distances of SphereInView (16.16): 0.25 m and 8192 m.
constexpr int32_t kViewNear = 16384;
constexpr int32_t kViewFar = 0x20000000;

// Clears the camera, sets position, back direction and view width (16.16),
// the object sun direction (normalised, straight up when too short), white sun
// colour, reflection (0, 0, 1), heading 0xE800 and pitch 0x0C00, and makes it
// the current camera.
void InitViewCamera(ViewCamera* camera, const FixedVector& position, const FixedVector& back,
                    int32_t viewWidth, const FixedVector& sunDirection);
// The program's camera with its start-up values: at (10, 10, 3) m looking back
// along (10, 10, 5), view width 2, the sun towards (0.5, -1, 2), the "Ground"
// and "Sky High" colours, lit with the configured sun colour. Called once by
// start-up.
void InitProgramViewCamera();
// Sun colour from the "Sun Colour" setting, then the light levels, the ambient
// low colour and difference and the 2x blending flag of the lighting.
void UpdateCameraLighting();
// Back direction from heading and pitch.
void CameraDirectionFromAngles();
// The view transform of the current camera. A back direction without a
// horizontal part (looking straight up or down) leaves it unchanged.
void BuildViewMatrix();
// Turns the view transform about the view's up axis by yaw radians (positive
// looks to the left), keeping the current camera's position: a side screen's
// view of the driving view.
void TurnViewTransform(float yaw);
// Viewport, projection, camera matrix, side planes and the derived camera
// fields for the pixel rectangle; w is the view width at distance 1, zoom
// divides the projection's near distance, the shifts move the projection
// centre in -1..1 units.
void SetupCameraView(int left, int top, int right, int bottom, float shiftX, float shiftY, float w,
                     float zoom);

// The preview rectangle of the current screen in -1..1 units, set by the
// screen that shows a preview (the garage's car, the track picture).
struct PreviewArea {
    float heightFraction = 1, widthFraction = 1, centreY = 0, centreX = 0;
};
// Program lifetime: the preview rectangle a screen sets.
extern PreviewArea Preview;
void SetPreviewViewport(float w);
// A preview's own camera, made current: at `eye` looking along `back`,
// `viewWidth` wide, lit by `sun` with the scene light of the camera it
// replaces (`saved`, may be null), drawing into the preview rectangle
// (SetPreviewViewport with `viewport`).
void BeginPreviewCamera(ViewCamera& camera, const ViewCamera* saved, const FixedVector& eye,
                        const FixedVector& back, float viewWidth, const FixedVector& sun,
                        float viewport);
// The camera a preview replaced (the view camera when none) current again,
// over the whole screen.
void EndPreviewCamera(ViewCamera* saved);
// A unit direction from a heading and a tilt in 1/65536 turns.
FixedVector PreviewDirection(int heading, int tilt);
// A world point (16.16) in the current camera's view space.
FixedVector WorldPointInView(const FixedVector& point);
// Orthographic projection: width = the current projection width x scale.
void SetMapProjection(float scaleMetres);
// The screen position (-1..1) of a world point: 1 when it lies at least
// 0.25 m ahead and inside the view, else 0.
int ProjectToScreen(const FixedVector& point, float& x, float& y);

// Clip bits of SphereInView.
constexpr int kClipNear = 1, kClipLeft = 4, kClipRight = 8, kClipTop = 16, kClipBottom = 32;
constexpr int kOutsideView = 256;
// Whether a sphere (view-space centre, 16.16 radius) can be seen: 256 when it
// is certainly outside, else the kClip bits of the planes it crosses (0 wholly
// inside).
int SphereInView(const FixedVector& centre, int32_t radius);
