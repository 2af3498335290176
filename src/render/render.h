#pragma once
// The render engine as the main loop and start-up see it.

// Frame begin by the current screen mode, and the plain frame begin/end.
void BeginFrameByMode();
void BeginFrame();
bool FrameBegun();
void ClearFrameBegun();
void EndFrame();
int DevPresent();

// The back-buffer format changed since the last frame.
bool BackBufferFormatChanged();
// Applies the new back-buffer format to the colour helpers; returns its name
// for the log ("A888", "X888", "565", "X555" or "unknown").
const char* ApplyBackBufferFormat();

// Display-mode changes the main loop carries out between frames.
bool IsFullScreen();
int CurrentFullScreenMode();
void GoFullScreen(int mode);
void GoToWindow();
void OnWindowResize();
int CurrentMultisample();
int DevSetMode(int width, int height, int format, int windowed, int multisample);
bool WindowedDevice();

// The request, set after a display change, to reload what depends on it.
extern int AfterModeChangeRequest;
void AfterModeChange();

// Saves a screenshot of the frame just drawn.
void SaveScreenshot();

// Pointer positions in screen coordinates -1..1 from window pixels:
// screen x = pixel x / PixelScaleX - PixelOffsetX, likewise y.
extern float PixelScaleX, PixelScaleY, PixelOffsetX, PixelOffsetY;

// Texture refresh request: 0 none, 1 clear render-target textures, 2 the same
// after a display change.
extern int TextureRefreshRequest;

// The background picture of the current screen; null clears it.
void SetScreenBackground(const char* name);
// Name of the current background picture, "" when none.
const char* ScreenBackgroundName();
