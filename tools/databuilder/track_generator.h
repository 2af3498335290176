#pragma once
// Turns a route description (track_description.h) into track objects: path
// nodes every few metres; every few nodes a cross-section (point strip), and
// each pair of neighbouring cross-sections joined by a curved surface: run-off
// a little below the road, kerbs and the road. Checkpoint surfaces mark the
// finish and the splits. The pit lane runs beside the start straight with its
// own surfaces, a speed-limit area and the pit boxes; the start grid stands
// behind the finish (and a second one behind it the other way round on a
// reversible route).

#include "track_description.h"

#include "world/layout_circles.h"

#include <string>
#include <vector>

class CurvedSurfaceObject;
struct TrackWorld;

struct RouteBuild {
    int config = 1;          ///< 1-based
    bool ownObjects = false; ///< the site has several configurations: mask every object to this one
    bool reversible = false;
};

// Per path node of a route (the nodes the generator makes, in order): how
// far its cross-section rolls (radians, the right side down positive) and
// how far the node's height lies over the land there (metres). Level
// routes are all zeros.
struct NodeBank {
    double roll = 0, lift = 0;
};

// Fills configuration `build.config` of the world (its record must exist)
// and appends the route's objects. False with the reason in `error` when the
// description does not make a drivable route: a loop that does not close, an
// arc tighter than the road's width, stretches of the route or the pit lane that
// overlap, a grid or finish off the start straight. When `banks` is given
// it receives the route's bank at every path node.
bool BuildRoute(TrackWorld* world, const RouteDescription& route, const RouteBuild& build,
                std::string& error, std::vector<NodeBank>* banks = nullptr);

// A curved surface joining two point strips of the world with the same
// number of points: strip B is read from its far end, so curve i runs from
// point i of A to point i of B, each climbing straight from one strip's
// height to the other's; the edge between curves i and i + 1 has material
// materials[i]. The caller adds it to the world.
CurvedSurfaceObject* JoinStrips(const TrackWorld* world, int stripA, int stripB,
                                const int* materials);

// The restricted areas of a circuit: one inside the middle bend of every
// chicane (three bends one after the other, turning back to the heading
// they began with), where a car that cuts straight across would run.
std::vector<LayoutCircle> RestrictedAreas(const RouteDescription& route);
