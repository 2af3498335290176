#pragma once
// The layout editor: a screen over the running game that flies the free
// camera over the track and places, moves and deletes layout objects. It
// never changes the layout itself: every edit goes out as a layout edit
// packet (race/layout_net.h) and takes effect when the frame packet comes
// back, on this machine as on every other.

#include "core/base/fixed_math.h"

#include <cstdint>

struct Screen;
struct TrackPath;
struct TrackWorld;

enum LayoutCategory : int {
    CategoryChalk = 0,
    CategoryCones = 1,
    CategoryTyres = 2,
    CategoryObjects = 3,
    CategoryCircles = 4, ///< restricted areas and route checks
    CategoryCount = 5,
};

// The editor's choices; one record while the editor is open.
struct LayoutEditorChoices {
    int category = CategoryCones;
    int selectedType = -1;   ///< library entry to place; circles: 0 restricted, 1 route check
    int selectedObject = -1; ///< world object index, or circle index in the circle category
    int figure = 0;          ///< marshal figure of a new restricted area, 0..3
    float heading = 0;       ///< radians, -pi..pi
    float width = 6;         ///< metres, 2..30
    int layoutState = 1;     ///< 1 as loaded or saved, 2 changed
    // Measuring: 0 none, 1 the first point set, 2 both points set.
    int measuring = 0;
    FixedVector measureFrom{}, measureTo{}; ///< 16.16 ground points
};

// The category a library entry's name gives: "chalk", "cone", "tyre" at its
// start (without case), else objects.
int LayoutObjectCategory(const char* name);

// One edit key of the editor (O add, M move, Delete, S start, F finish line,
// 1..3 checkpoints, C clear the selection) with the ground point under the
// pointer (null when none was found). Refusals are message lines; accepted
// edits are queued as packets.
void LayoutEditorEditKey(LayoutEditorChoices& choices, const TrackWorld* world, int key,
                         const FixedVector* cursor);

// The route index typed for the selected route check: a whole number from 0
// to the number of route checks - 1 moves the check to that place in the
// order (sent as a remove and an add of the same circle), and the selection
// follows it; its own index changes nothing. Anything else is false, with
// last set to the highest index (the caller's answer names it).
bool LayoutEditorRouteIndexEntered(LayoutEditorChoices& choices, const char* text, int& last);

// D: a measurement that exists is cleared; otherwise the ground point under
// the pointer becomes its first point. False (the caller beeps) when there
// is neither.
bool LayoutEditorMeasureKey(LayoutEditorChoices& choices, const FixedVector* cursor);
// Every frame of a measurement: the pointer's ground point is its second
// point (state 2); without one only the first point stands (state 1).
void LayoutEditorMeasureFrame(LayoutEditorChoices& choices, const FixedVector* cursor);
// The straight-line distance between the two points, metres; 0 unless both
// are set.
double LayoutEditorMeasuredDistance(const LayoutEditorChoices& choices);

// The pose of the library object O would add at the cursor, as the world will
// set it: on the ground there with the ground's slope, at the chosen
// heading. False without a selected library entry or without ground.
bool LayoutEditorPreviewPose(const LayoutEditorChoices& choices, const TrackWorld* world,
                             const FixedVector& cursor, FixedTransform& pose);

// The camera's held keys, over seconds of time (a frame's, or 0.01 for each
// 10 ms step while following a car).
// Ctrl with Up (direction 1) doubles the height above the ground each
// second, with Down (-1) halves it; kept within 0.4 m .. top.
float LayoutEditorHeightKeys(float height, int direction, float seconds, float top);
// Ctrl with Right alone rolls by pi/2 a second up to pi/2, with Left alone
// down to -pi/2; both together bring the roll back to 0 and hold it there.
float LayoutEditorRollKeys(float roll, bool left, bool right, float seconds);
// Keys 4 to 7 zoom through s = sin(fov / 2): 7 widens fast (s grows by 0.3 a
// second), 6 slowly (0.0333), both together by 0.1, at most 0.95; 4 and 5
// narrow the same way, s at least 0.05. Degrees, kept within 10..120.
float LayoutEditorZoomKeys(float fov, bool k4, bool k5, bool k6, bool k7, float seconds);
// Where a followed car will be half the smoothing time ahead: each axis of
// the 16.16 position plus round(smoothing x velocity x 32768); velocity in
// m/s, smoothing in seconds.
FixedVector LayoutEditorFollowLead(const FixedVector& position, const float velocity[3],
                                   float smoothing);
// Keeps a camera point (16.16) at least 1 m inside the drivable limits of
// the path where it is: node is the path node the point was found after
// last (-1 to search the whole path), updated by stepping along the path
// (wrapping on a closed one); at the ends of an open path the point stays
// 2 m inside. Only x and y change. False without nodes.
bool LayoutEditorKeepInside(const TrackPath& path, int& node, FixedVector& point);

// The race length code the minus (up false) or plus button sends: one less
// only above 1 (at most 190), one more only below 190; -1 when the button
// does nothing.
int LayoutEditorLengthStep(int code, bool up);
// The "-" and "+" buttons of the race length: refused with a notice while a
// guest is connecting; otherwise the length reset packet goes out and the
// layout counts as changed.
void LayoutEditorLengthKey(LayoutEditorChoices& choices, bool up);

// The scene's pass while the editor is open: the route objects and the
// circles as flat markers on the ground, the one a key would place at the
// pointer, and the measured points.
void LayoutEditorDraw3D();

// Opens the editor as the game screen's child (Shift+U in the game); null
// when no game or world is there or the editor is open already.
Screen* EnterLayoutEditor(Screen* gameScreen);
bool LayoutEditorOpen();
// The editor's interface is shown: the pointer stays visible over the view.
bool LayoutEditorUsesPointer();
