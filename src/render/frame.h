#pragma once
// Frame begin, screen modes and the device side of display-mode switching:
// the glue between the main loop and the render device.
//
// Each frame the main loop clears Frame.begun and Frame.skyCleared and sets Frame.skip, the
// background aspect and the pixel sizes; then calls BeginFrameByMode before the
// root screen's frame function, BeginFrame after it (a frame function may call
// it earlier itself) and EndFrame before DevPresent. A skipped frame draws and
// presents nothing. Display-mode requests run GoFullScreen, GoToWindow,
// OnWindowResize or DevSetMode between frames, with the sound stopped around
// the first two.

#include <cstdint>

struct DisplayMode;

// Screen modes: 0 interface frame (black, then the background picture), 1 the
// same as an overlay kept on top, 3 a 3D frame cleared to the view camera's
// colour, 2 and others no automatic begin.
constexpr int kMaxPushedScreenModes = 15;

struct ScreenModeStack {
    int entries[kMaxPushedScreenModes + 1] = {0}; ///< [0] the base entry, mode 0
    int pushed = 0;
};
// Program lifetime: pushes and pops pair up within a screen.
extern ScreenModeStack ScreenModes;
// Set by screens that draw their own background and by the game frame.
extern bool NoBackground;

struct FrameState {
    bool begun = false;
    bool skyCleared = false;      ///< the main scene's sky has cleared this frame
    bool skip = false;            ///< no graphics, an empty window or a lost device
    float backgroundAspect = 1;   ///< c: the background keeps v from 0.5 - c/2 to (c + 1)/2
    float pixelX = 0, pixelY = 0; ///< one pixel in -1..1 units
    float aspect = 1;             ///< width / height of the drawing area
};
// Frame lifetime: the main loop clears it at the start of every frame.
extern FrameState Frame;

// Set while a display change is in progress and while graphics start and stop,
// so that window messages caused by the change are ignored.
// Program lifetime: set only while a display change runs.
extern bool ModeChangeGuard;
int CurrentScreenMode();
void ScreenModePush(int mode);
void ScreenModePop();
void ScreenModePushUnderOverlay(int mode);
void ScreenModePopUnderOverlay();

void BeginFrameByMode();
// Begins the frame as screen mode 0 does whatever mode is on top: cleared,
// with the background picture.
void BeginInterfaceFrame();
void BeginFrame();
void EndFrame();
void RenderAheadSync();
// The next render-ahead wait starts with block surface 0.
void ResetRenderAheadIndex();
// 1 when the frame must be skipped, else 0.
int BeginDeviceFrame();

// 1 started, 0 failed (start-up then shows "Could not initialise graphics").
int InitGraphics();
void KillGraphics();
// The window's client size becomes the screen area.
void TakeClientSize();
// After the device changed its mode: notes the new size, asks for a texture
// refresh and lets the world reload what the change dropped.
void AfterDisplayChange(const char* text);
// Whether the device exists and can draw.
bool DeviceExists();
// 1 when windowed mode is refused (with a message line).
int CheckWindowedMode();
const DisplayMode& CurrentDisplayMode();
void SetTextureFiltering();
void LogScreenDimensions(const char* text);
