#pragma once
// The outline file of one loaded configuration, for the track selection
// screen: "data\smx\<code><n>.pth" (format in world/track_outline.h).

struct TrackWorld;

// The nodes of the world's route, its finish node as the start (0 without
// one). False when the world has no route or the file cannot be written.
bool WriteOutlineFile(const TrackWorld* world, const char* code, int configuration);
