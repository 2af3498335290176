#pragma once
// Game textures as the frame begin and the display switching use them.

struct Material;

// The current screen background picture, or none.
extern Material* BackgroundPicture;
// The texture refresh after a display change, carried out by the main loop
// (AfterModeChange); 0 none.
extern int AfterModeChangeRequest;

// Reloads what depends on the display after a change (AfterModeChangeRequest).
void AfterModeChange();

// Texture refresh request: 0 none, 1 clear render-target textures, 2 the same
// after a display change.
extern int TextureRefreshRequest;

// The background picture of the current screen; null clears it.
void SetScreenBackground(const char* name);
// Name of the current background picture, "" when none.
const char* ScreenBackgroundName();
