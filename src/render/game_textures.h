#pragma once
// Game textures as the frame begin and the display switching use them.

struct Material;

// The current screen background picture, or none.
extern Material* BackgroundPicture;
// The texture refresh after a display change, carried out by the main loop
// (AfterModeChange); 0 none.
extern int AfterModeChangeRequest;
