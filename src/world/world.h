#pragma once
// The track world: what the program core asks of it.

// True while a track world is being loaded in time slices.
bool IsWorldLoading();
