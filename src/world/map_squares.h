#pragma once
// The ground under a track divided into 16 x 16 map squares, so that collision
// and ray queries look only at the objects near a point. Each square keeps
// the objects whose ground rectangle touches it, the objects whose obstacle
// square reaches it, and a linked list of the movable objects now in it.
// Square (column i, row j) covers x from origin x + i x size x to origin x +
// (i + 1) x size x, and the same in y; its index is j x 16 + i.

#include <algorithm>
#include <cstdint>
#include <vector>

struct TrackWorld;
class TrackObject;

constexpr int MapSquareColumns = 16;
constexpr int MapSquareCount = MapSquareColumns * MapSquareColumns;
constexpr int32_t MinMapSquareSize = 0xA0000; ///< 10 m

struct MapSquare {
    uint16_t boundsCount = 0;
    uint16_t obstacleCount = 0;
    uint32_t firstBounds = 0;   ///< index into the grid's entry block
    uint32_t firstObstacle = 0; ///< index into the grid's entry block
};

// One entry of a square's movable list; free while its object is null.
struct MapSquareNode {
    int32_t next = -1; ///< pool index, -1 ends the list
    TrackObject* object = nullptr;
};

// A movable object as the physics knows it: its body's ground position and
// radius.
struct MovableBody {
    TrackObject* object;
    int32_t x, y; ///< 16.16
    float radius; ///< metres
};

struct MapSquareGrid {
    int32_t originX = 0, originY = 0, endX = 0, endY = 0; ///< 16.16
    int32_t sizeX = MinMapSquareSize, sizeY = MinMapSquareSize;
    MapSquare squares[MapSquareCount];
    // Every square's bounds entries (squares in index order), then every
    // square's obstacle entries; empty when no square has any.
    std::vector<TrackObject*> entries;
    int32_t heads[MapSquareCount]; ///< first node of each movable list, -1 none
    std::vector<MapSquareNode> pool;
    int32_t nextFree = 0; ///< where the search for a free node starts
    std::vector<TrackObject*> movable;
    MapSquareGrid() { std::fill_n(heads, MapSquareCount, -1); }
};

// The grid geometry from the objects that extend the world and the current
// path's drivable area widened by 20 m; PrepareStartObjects calls it.
void ComputeGridGeometry(TrackWorld* world, const int64_t objectBox[4]);

// 0 when the circle of radius r (16.16) around (x, y) lies wholly outside the
// grid, else 1 with the covered columns x0..x1 and rows y0..y1, each 0..15.
int WorldSquareRange(const TrackWorld* world, int& x0, int& x1, int& y0, int& y1, int32_t x,
                     int32_t y, int32_t r);

// Rebuilds the static lists for the current configuration and direction.
void BuildStaticSquares(TrackWorld* world);
// The objects of one square's lists.
const TrackObject* const* SquareBoundsEntries(const TrackWorld* world, int square, int& count);
const TrackObject* const* SquareObstacleEntries(const TrackWorld* world, int square, int& count);

// The movable lists: every placed object of the current configuration whose
// library entry has physics gets its collision hull (BuildPlacedObject); those
// whose range lies in the grid become the movable objects and are registered
// at their placed position, the others lose their hull. Returns how many. A
// dedicated host keeps none. The loader calls it once the static lists are
// built, and again whenever a configuration becomes current.
int BuildObjectGrid(TrackWorld* world);
// The registering half of it for bodies already known: those whose range
// lies in the grid are kept and registered; returns how many.
int BuildObjectGrid(TrackWorld* world, const MovableBody* bodies, int count);
// Puts every model-bearing object back in place (displaced and restorable
// cleared), drops the placed objects' hulls, forgets the movable objects,
// frees the node pool and empties every list.
void ClearObjectGrid(TrackWorld* world);
// Registers a movable object in every square of its body's range, or removes
// it from them. The physics removes a body before it moves and adds it after,
// so the position given to a removal is the one its addition used. False when
// the pool has no free node left (the object was added twice); the squares
// that did get it keep it.
bool AddToMapSquares(TrackWorld* world, const MovableBody& body);
void RemoveFromMapSquares(TrackWorld* world, const MovableBody& body);
