#pragma once
// The path of one track configuration: a chain of nodes along the route with
// the road's side limits, the object lists that change along it and the
// light-map data of each light scheme.
//
// Path record (in the world file or the lighting side file):
//   i32 flags           bit 0 closed loop, bit 2 lap timing and route
//                       information, bit 3 reversible, bit 4 colour blocks
//   i32 reserved
//   u16 node count, u16 second node count
//   node records        (with colour blocks when flags bit 4)
//   second node records (never with colour blocks)
//   3 object reference lists (object_refs.h)
//   i32 light-map count, then per light map: i32 columns, i32 rows,
//       columns x rows u32 colours, columns x rows 8-byte entries
// Node record:
//   u8 flags, 3 bytes reserved, 3 x i32 position (16.16),
//   7 x f32 direction x y z, drivable left, drivable right, road left, road right,
//   128-byte colour block (only with path flags bit 4),
//   i32 camera object index (-1 none), 3 object reference lists
// Old path file "data\pth\<code><n>.pth" (magic "KQPATH", versions 250..251):
//   i32 flags (bit 4 colour blocks), i32 reserved, u16 node count, u16
//   reserved, node records.
// Path state file "data\knw\<track code>.trs" (magic "KQTRST", version 246):
//   i32 node count, then per main node three (f32 offset, f32 weight).

#include "core/base/fixed_math.h"
#include "world/object_refs.h"

#include <cstdint>
#include <vector>

struct TaggedStream;
struct TrackWorld;

enum PathFlags : int32_t {
    PathClosed = 1,
    PathRouteInfo = 4,
    PathReversible = 8,
    PathColourBlocks = 16,
};

// A node flag of the route's second node list: the node lies in the pit lane.
constexpr uint8_t PathNodePitLane = 8;

struct RacingLinePoint {
    float offset; ///< metres along the node's right-hand axis
    float weight;
    FixedVector point;
    uint32_t colour; ///< alpha in the top byte
};

struct PathNode {
    uint8_t flags = 0;
    FixedVector position{};                    ///< 16.16
    float direction[3] = {};                   ///< unit direction of travel
    float drivableLeft = 0, drivableRight = 0; ///< metres, left negative
    float roadLeft = 0, roadRight = 0;         ///< metres, within the drivable limits
    float distance = 0;                        ///< metres from the finish node (computed)
    RacingLinePoint line[3] = {{-1, 0, {}, 0}, {0, 0, {}, 0}, {1, 0, {}, 0}};
    uint8_t colours[128] = {}; ///< 8 groups of two 8-byte halves
    int32_t cameraObject = -1;
    ObjectRefList lists[3];
};

struct PathLightMap {
    int32_t columns = 0, rows = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> entries; ///< 8 bytes per cell
};

struct TrackPath {
    int32_t flags = 0;
    std::vector<PathNode> nodes;
    std::vector<PathNode> secondNodes;
    std::vector<PathLightMap> lightMaps;
    ObjectRefList lists[3];
    int32_t centreX = 0, centreY = 0, reserved = 0;
    int32_t radius = 0; ///< 16.16
    float roadFraction = 1.0f;
    int32_t finishNode = -1;
    int32_t checkpointNodes[3] = {-1, -1, -1};
};

// Reads a path record; false when it does not fit the data (the path is
// then partly filled and the caller discards it).
bool PathRead(TrackPath& path, TaggedStream& s, int version);
void PathWrite(const TrackPath& path, TaggedStream& s);
bool PathNodeRead(PathNode& node, TaggedStream& s, int version, bool colourBlocks);
void PathNodeWrite(const PathNode& node, TaggedStream& s, bool colourBlocks);
// Reads an old path file into the second node chain; false when it does not
// open or does not fit (the chain stays empty).
bool ReadOldPathFile(TrackPath& path, const char* fileName, int version);

// The point at lateral offset L (metres) across the node, L kept within
// [road left + m + 1, road right - m - 1] (the lower bound wins when both
// apply); z is the node's.
FixedVector PathNodeSidePoint(const PathNode& node, float m, float L);

// Fills `out` between nodes a and b at fraction f: the position a + round(f x
// (b - a)) per coordinate, the direction and the four side limits linear;
// with `full` also the racing-line offsets -1, 0, 1, no camera object and
// every colour-block byte rounded between the two. Returns 5 x the step from
// a to b in the ground plane (metres) along the interpolated direction.
float PathNodeInterpolate(PathNode& out, const PathNode& a, const PathNode& b, float f, bool full);
// The same into a new node (empty object lists, default racing-line points).
PathNode PathNodeInterpolateConstruct(const PathNode& a, const PathNode& b, float f, bool full,
                                      float* spacing = nullptr);

// Widens the road by at most one metre per node on each side.
void SmoothRoadLimits(std::vector<PathNode>& nodes);

// Asks the world under the node (with road): its checkpoint number, and
// whether it is road; with graphics it also places the node's racing-line
// points on the ground (their alpha 0 where no road lies under them).
int PathNodeGroundCheck(PathNode& node, int* road);
// Finish and checkpoint nodes from the surfaces under the nodes (route
// information only), the road fraction, distances, centre and radius.
void PathFindCheckpoints(TrackWorld* world, TrackPath& path);

// Reverses the node order and every node's direction, limits, colour groups
// and list bits.
void PathReverse(std::vector<PathNode>& nodes);
// Reverses the current configuration when its path can be driven reversed and
// toggles the world's reversed flag; without a configuration the flag is 0.
void ReverseTrackConfig(TrackWorld* world);

// "<code><configuration>[R]" as used in state file names; buffer of 8.
void FormatWorldTrackCode(const TrackWorld* world, char* buffer);
// Reads the current configuration's state file; a file that does not fit its
// path ("Path info changed") or none gives every node the default points.
void ReadTrackState(TrackWorld* world);
// The body of a state file; false (points untouched) when it is not one of
// this path.
bool ReadPathState(TrackPath& path, TaggedStream& s);
bool WriteTrackState(TrackWorld* world);
