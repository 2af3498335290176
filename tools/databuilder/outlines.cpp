/*
 * Copies a loaded world's route, node by node, into a TrackOutline and writes its encoded image
 * under a name made from the track code and configuration number.
 */
#include "outlines.h"

#include "platform/files.h"
#include "world/track_outline.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <cstdio>
#include <vector>

bool WriteOutlineFile(const TrackWorld* world, const char* code, int configuration) {
    const TrackPath* route = world->routeInfo;
    if (!route || route->nodes.empty()) return false;
    TrackOutline outline;
    for (const PathNode& p : route->nodes) {
        OutlineNode n;
        n.x = p.position.x;
        n.y = p.position.y;
        n.dirX = p.direction[0];
        n.dirY = p.direction[1];
        // The sign is turned on the left only: a left offset of -5 is stored as a distance of 5.
        n.left = -p.drivableLeft;
        n.right = p.drivableRight;
        outline.nodes.push_back(n);
    }
    const int finish = route->finishNode;
    // A finish index outside the node list falls back to node 0.
    outline.start = finish >= 0 && finish < int(route->nodes.size()) ? finish : 0;
    std::vector<uint8_t> image;
    WriteTrackOutline(outline, image);
    char path[64];
    // At most three characters of the code go into the name.
    std::snprintf(path, sizeof path, "data\\smx\\%.3s%d.pth", code, configuration);
    return platform::WriteWholeFile(path, image.data(), image.size());
}
