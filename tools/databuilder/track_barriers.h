#pragma once
// Barriers along a generated route: a concrete wall a few metres beyond the
// outer edge of each side's run-off, a tyre wall instead on the outside of
// the corners. Each stretch is a curved surface between two point strips of
// its own whose cross-section is a box: a face towards the road that a car
// runs into, a top and a back, with its foot buried in the ground.

#include "track_description.h"
#include "track_generator.h"

#include <functional>
#include <vector>

struct TrackWorld;

// Whether a road, kerb, loose road or pit lane of the configuration lies
// under the ground point (metres).
using RoadTest = std::function<bool(double x, double y)>;

// Adds the barriers of configuration `config` (1-based; its path must be
// built), in that configuration only when the site has several. A barrier
// leaves a gap wherever its footprint, widened by half a metre, would touch
// the configuration's road (`road`), along the pit lane's side of the start
// straight and beside the start lights. `banks` are the route's, one per
// path node (BuildRoute); without one per node the route stands level.
void AddRouteBarriers(TrackWorld* world, int config, const RouteDescription& route, bool ownObjects,
                      const RoadTest& road, const std::vector<NodeBank>& banks);
