#pragma once
// Services of the track world.

// When a track world is loaded and its loader is idle, restarts the loader at
// its mesh preloading stage, so that meshes released by a display change are
// built again.
void StartWorldPreload();
