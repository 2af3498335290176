#pragma once
// A position tracker along the current configuration's path: the node passed
// last, and three byte maps with one flag byte per world object. Passing a
// node XORs its object lists into the maps (object_refs.h); the world drawing
// picks the objects to draw from them. Cars, computer drivers, the layout
// editor's camera and the start-object preparation each own followers.
// Every operation works in place: none allocates.

#include "core/base/fixed_math.h"

#include <cstdint>

struct TrackPath;

constexpr int FollowerMapSize = 16384; ///< one byte per world object index

struct PathFollower {
    const TrackPath* path = nullptr; ///< the world's current path when found
    int node = -1;                   ///< node passed last, -1 unknown
    int lost = 0;                    ///< 1 when no position could be found
    uint8_t maps[3][FollowerMapSize] = {};
};

// Both reset the follower; null when no world is loaded. The bytes of the
// objects from the world file stay 0, those of layout objects and unused
// indices become 0xFF.
PathFollower* PathFollowerConstruct(PathFollower& follower);
PathFollower* PathFollowerReset(PathFollower& follower);
// The node whose span holds point (16.16) within 2 m of its drivable limits,
// or -1 with the follower lost. With apply the maps get the flags the path's
// lists and every node up to the found one give.
int PathFollowerFindPosition(PathFollower& follower, const FixedVector& point, bool apply);
// The lost flag, after finding the position first when the node is unknown.
int PathFollowerEnsurePosition(PathFollower& follower, const FixedVector& point);
int PathFollowerNextNode(const PathFollower& follower);
int PathNextNode(const PathFollower& follower, int n);
// XORs node n's three object lists into the three maps.
void PathFollowerApplyLights(PathFollower& follower, int n);
