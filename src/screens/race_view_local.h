#pragma once
// What the race view's files share: the open view's world and the view mode
// its cameras were last set up for.

struct TrackWorld;

TrackWorld* RaceViewWorld();
int& RaceViewDrawnMode();
