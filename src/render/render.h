#pragma once
// The render engine: what the window code asks of it.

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
