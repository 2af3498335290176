#pragma once
// The race display: captions, timing, results and the replay bar over the
// race view.

struct GameSession;

// Draws the race display over the frame's 3D view (the race frame calls it
// after the cars and effects).
void DrawRaceDisplay(GameSession& game);
