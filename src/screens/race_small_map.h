#pragma once
// The small map: the outline of the current configuration's track in a
// square of the screen with a marker for every car, coloured by its relation
// to the viewed car. The geometry is kept apart from the drawing so that it
// can be checked without a device.

#include "core/base/fixed_math.h"

#include <cstdint>
#include <vector>

struct Car;
struct TrackPath;
struct TrackWorld;
struct GameSession;

// How world points map into the square. Screen units -1..1, y downward.
struct SmallMapFrame {
    bool valid = false;
    double centreX = 0, centreY = 0; ///< world point at the map centre, metres
    float dx = 0, dy = 1;            ///< the world direction that points up
    float scaleX = 0, scaleY = 0;    ///< screen units per metre (scaleY negative)
    float screenX = 0, screenY = 0;  ///< the square's centre
    float halfWidth = 20;            ///< outline half width, metres
};

// The screen flag (Config.screenFlags) that turns the race's small map with
// the viewed car; without it the track's start direction points up.
constexpr int ScreenRotateSmallMap = 0x40000;

// The race's map turns with the viewed car when the screen flags ask, else
// it keeps the track's start orientation.
Matrix3 SmallMapOrientation(const TrackWorld& world, const Car& viewed, int screenFlags);

// No frame (valid false) for a path without nodes, not a closed loop or
// without route information, or an orientation whose forward axis is level
// with nothing (length below 0.0001). With an orientation the map turns with
// it and fits the path's radius; without, y points up and 288 m fill it.
// size: half the square's width; aspect: height-to-width factor of a unit.
SmallMapFrame MakeSmallMapFrame(const TrackPath& path, const Matrix3* orientation, float left,
                                float top, float size, float aspect);
void SmallMapToScreen(const SmallMapFrame& frame, int32_t x, int32_t y, float& sx, float& sy);

struct SmallMapQuad {
    float x[4], y[4]; ///< in the order the 2D queue takes them
    uint32_t colour;
};
// The finish node's colour 0xFFFFFF80, a checkpoint node's 0xFFE0E0E0,
// another node's the given colour.
uint32_t SmallMapNodeColour(uint32_t colour, const TrackPath& path, int node);
// The outline strip: node 0 and every step-th node, closed back to node 0;
// nodeColours gives each quad the colour of its end node.
std::vector<SmallMapQuad> SmallMapOutline(const SmallMapFrame& frame, const TrackPath& path,
                                          int step, uint32_t colour, bool nodeColours);

// A car's place in the lap for the marker colours: r is its node counted
// from the finish node, laps its laps done, one less while it has not
// crossed the line yet at the start (its next line is the first split and it
// lies beyond half way to it, round the back of the loop).
struct SmallMapLap {
    int r = 0, laps = 0;
};
SmallMapLap SmallMapLapOf(int node, int laps, int nextLine, int finishNode, int checkpoint1,
                          int nodeCount);
// The marker colour of another car: 1 a driver ahead, 2 behind, 3 and 4 the
// same for computer drivers, 5 lapped by the viewed car, 6 it lapped the
// viewed car.
int SmallMapMarkerColour(const SmallMapLap& viewed, const SmallMapLap& other, bool computer,
                         bool behind, bool finished);

// A car marker's half size in screen units; it is the picking distance too.
constexpr float SmallMapMarkerSize = 0.012f;
// The marker's turn (radians, anticlockwise on the screen) for a car whose
// forward axis is (forwardX, forwardY): 0 when it points the way the map's
// up does.
float SmallMapMarkerAngle(const SmallMapFrame& frame, float forwardX, float forwardY);

// Whether a click at (px, py) picks the marker at (mx, my): within 0.012
// screen units (y shrunk by the aspect) and nearer than best, which it then
// becomes.
bool SmallMapPick(float px, float py, float mx, float my, float aspect, float& best);

// The race display's map of the running race; a car whose marker was clicked
// (click set this frame) becomes the viewed car.
void DrawRaceSmallMap(GameSession& game, bool click);
