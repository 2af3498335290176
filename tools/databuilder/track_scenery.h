#pragma once
// Track-side objects of a generated route: tyre walls on the outside of its
// corners just beyond the run-off, a few cones on the inside, and the start
// lights beside the finish line. Everything stands off the road and off the
// run-off, in the route's own configuration only when the site has several.

#include "track_description.h"

#include <cstdint>
#include <functional>

struct PathNode;
struct TrackWorld;

// Library entries the scenery places (indices into the world's entries).
struct SceneryEntries {
    int cone = -1, tyres = -1, lights = -1;
};

// Adds the scenery of configuration `config` (1-based; its path must be
// built) from its route description.
void AddRouteScenery(TrackWorld* world, int config, const RouteDescription& route, bool ownObjects,
                     const SceneryEntries& entries);

// Trackside cameras for configuration `config`: one beside every 160 m of
// its path, on the outside of that stretch's turn, which every node of the
// stretch names as its camera. Nodes over a camera's ground triangle keep
// that camera; a stretch wholly over triangles gets none of its own.
void AddRouteCameras(TrackWorld* world, int config, bool ownObjects);

// Whether grass lies all round the ground point (metres) out to `clearance`
// metres, and the ground's height there.
using GrassTest = std::function<bool(double x, double y, double clearance, double& z)>;

// The people and flags of configuration `config`: flags beside the finish
// line and beyond the pit lane, a marshal at a post on the inside of every
// corner, and crowds behind the tyre walls of the sharpest few corners.
// Each stands only where grass lies all round it (so never on a road).
void AddRouteSpectators(TrackWorld* world, int config, const RouteDescription& route,
                        bool ownObjects, const GrassTest& grass, int flagMaterial);

// Radians from a's direction to b's, left positive.
double PathTurn(const PathNode& a, const PathNode& b);

// The configuration mask of an object of configuration `config` (both
// directions), or of every configuration when the site has only one.
uint32_t ConfigMask(int config, bool ownObjects);
