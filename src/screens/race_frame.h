#pragma once
// The race frame: what the race view draws after the steps of a frame, in
// this order: the driver's look and the cursor, the shadow maps, the mirror
// picture into its render target, the camera of the chosen view with the
// field-of-view keys, the viewport (letterboxed when asked), the track
// scene, the cars, their effects, the listener, the race display.

struct GameSession;
struct TrackWorld;

// The rows a letterboxed 3D view keeps on a window of that height: an eighth
// of the height stays free above and below.
void LetterboxRows(int height, int& first, int& last);
// The mirror mode of the view (0 off, 1 real, 2 virtual, 3 all): the in-car
// view's "Mirror Internal", the custom view's own setting; only bit 0 while
// a look key is held and, in the custom view, only bit 1 when its clocks
// setting is below 2. 0 in other views and while looking back.
int MirrorModeOfView(int viewMode, int lookState);
// Whether the view draws the car's dashboard (into its texture, for the
// cockpit and the inset): the in-car view with bit 0 of "Clocks Internal",
// the custom view when its clocks setting is 2 and that bit is set.
bool DashboardInView(int viewMode);
// The system pointer shown again (the cars go, the game ends).
void ShowRaceCursor();
// Clears the frame's session state (a game starts).
void ResetRaceFrame();
// The race view's frame (GameSessionServices::drawFrame) over its world.
void DrawRaceFrame(GameSession& game, float seconds);
// The same over the given world (null: nothing drawn, the camera and the
// listener still follow).
void DrawRaceFrameOf(TrackWorld* world, GameSession& game, float seconds);
