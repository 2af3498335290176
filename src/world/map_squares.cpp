// The map-square grid: its geometry, the static lists built per configuration
// and the movable lists kept current by the physics during a race.
#include "world/map_squares.h"

#include "world/track_object.h"
#include "world/track_world.h"

#include "core/base/start_mode.h"
#include "core/base/ui_hooks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t PathMargin = 20 * 65536;

// Works in 64 bits because an origin near the int32 limit plus sixteen squares can pass that
// limit.
int64_t SquareMin(int32_t origin, int32_t size, int i) {
    return int64_t(origin) + int64_t(i) * size;
}

// An offset in 16.16 units from values a file gave, kept far inside 64 bits;
// a value that is not a number gives 0.
int64_t OffsetUnits(double value) {
    if (!std::isfinite(value)) return 0;
    // The clamp keeps the value in the range llround can return, and leaves room to add a 32-bit
    // position without overflow.
    return std::llround(std::clamp(value, -1e15, 1e15));
}

// The box of the current path's drivable limits moved 20 m outwards; false
// without a path with nodes.
bool PathBox(const TrackWorld* w, int64_t box[4]) {
    const TrackPath* path = w->currentPath;
    if (w->config == 0 || !path || path->nodes.empty()) return false;
    // The box starts inside out, so the first point sets all four sides.
    box[0] = box[2] = INT64_MAX;
    box[1] = box[3] = INT64_MIN;
    for (const PathNode& n : path->nodes) {
        // (ax, ay) is the node's direction turned a quarter turn to the right: direction (0, 1)
        // gives (1, 0). Offsets along it grow to the right, so taking the margin off the left
        // limit and adding it to the right one moves both outwards.
        double ax = n.direction[1], ay = -n.direction[0];
        for (double offset : {double(n.drivableLeft) * 65536 - PathMargin,
                              double(n.drivableRight) * 65536 + PathMargin}) {
            int64_t px = n.position.x + OffsetUnits(offset * ax);
            int64_t py = n.position.y + OffsetUnits(offset * ay);
            box[0] = std::min(box[0], px);
            box[1] = std::max(box[1], px);
            box[2] = std::min(box[2], py);
            box[3] = std::max(box[3], py);
        }
    }
    return true;
}

// A sixteenth of the span, held between 10 m and the largest size whose sixteenfold still fits in
// int32. A span of 800 m gives 50 m squares; 100 m would give 6.25 m and is raised to 10 m, so the
// grid then reaches past the span. A negative span also ends at the minimum, so callers can divide
// by the result.
int32_t SquareSize(int64_t low, int64_t high) {
    int64_t size = (high - low) / MapSquareColumns;
    return int32_t(std::clamp<int64_t>(size, MinMapSquareSize, INT32_MAX / MapSquareColumns));
}

// Both ranges are closed: an object that just touches a shared border is listed in the squares on
// both sides.
bool Overlaps(int64_t aLow, int64_t aHigh, int64_t bLow, int64_t bHigh) {
    return aHigh >= bLow && bHigh >= aLow;
}

// Whether square (i, j) gets a bounds entry (kind 0) or an obstacle entry
// (kind 1) for the object.
bool SquareHolds(const MapSquareGrid& g, const TrackObject* o, int i, int j, int kind) {
    int64_t x0 = SquareMin(g.originX, g.sizeX, i), x1 = x0 + g.sizeX;
    int64_t y0 = SquareMin(g.originY, g.sizeY, j), y1 = y0 + g.sizeY;
    if (kind == 0)
        return o->ExtendsExtent() && Overlaps(x0, x1, o->rect[0], o->rect[1]) &&
               Overlaps(y0, y1, o->rect[2], o->rect[3]);
    if (o->obstacleRadius == 0) return false;
    // 655 units are just under 0.01 m, so an obstacleRadius of 250 reaches 163750 units, about 2.5
    // m, to each side.
    int64_t r = int64_t(o->obstacleRadius) * 655;
    return Overlaps(x0, x1, int64_t(o->x) - r, int64_t(o->x) + r) &&
           Overlaps(y0, y1, int64_t(o->y) - r, int64_t(o->y) + r);
}

// A free node from the search index on, the index left on it; -1 when the
// whole pool is taken.
int32_t TakeFreeNode(MapSquareGrid& g) {
    // The index stays on the node returned, so the caller must set that node's object before the
    // next call or it gets the same node again. Nodes freed behind the index are found once the
    // search wraps round.
    int32_t size = int32_t(g.pool.size());
    for (int32_t tried = 0; tried < size; ++tried) {
        if (g.nextFree >= size) g.nextFree = 0;
        if (!g.pool[size_t(g.nextFree)].object) return g.nextFree;
        ++g.nextFree;
    }
    return -1;
}

} // namespace

// Everything that maps a position to squares uses the origin and sizes set here, so the static and
// movable lists have to be built afterwards.
void ComputeGridGeometry(TrackWorld* w, const int64_t objectBox[4]) {
    int64_t box[4] = {objectBox[0], objectBox[1], objectBox[2], objectBox[3]};
    int64_t path[4];
    if (PathBox(w, path)) {
        // Keeps only what the object box and the path box share: objects over 0..2000 m and a path
        // box over 500..1300 m give an origin at 500 m and 50 m columns. If the two don't meet,
        // the span turns negative and SquareSize falls back to its minimum.
        box[0] = std::max(box[0], path[0]);
        box[1] = std::min(box[1], path[1]);
        box[2] = std::max(box[2], path[2]);
        box[3] = std::min(box[3], path[3]);
    }
    MapSquareGrid& g = w->grid;
    g.sizeX = SquareSize(box[0], box[1]);
    g.sizeY = SquareSize(box[2], box[3]);
    g.originX = int32_t(std::clamp<int64_t>(box[0], INT32_MIN, INT32_MAX));
    g.originY = int32_t(std::clamp<int64_t>(box[2], INT32_MIN, INT32_MAX));
    g.endX = int32_t(
        std::clamp<int64_t>(int64_t(g.originX) + 16 * int64_t(g.sizeX), INT32_MIN, INT32_MAX));
    g.endY = int32_t(
        std::clamp<int64_t>(int64_t(g.originY) + 16 * int64_t(g.sizeY), INT32_MIN, INT32_MAX));
}

int WorldSquareRange(const TrackWorld* w, int& x0, int& x1, int& y0, int& y1, int32_t x, int32_t y,
                     int32_t r) {
    const MapSquareGrid& g = w->grid;
    // Integer division rounds toward zero: a circle reaching up to one square
    // beyond the low edges still counts as column or row 0.
    int64_t a = (int64_t(x) - r - g.originX) / g.sizeX;
    int64_t b = (int64_t(x) + r - g.originX) / g.sizeX;
    int64_t c = (int64_t(y) - r - g.originY) / g.sizeY;
    int64_t d = (int64_t(y) + r - g.originY) / g.sizeY;
    // The four outputs are left unset on this return, so callers must test the result first. With
    // the origin at 0 and 50 m squares, x = 120 m and r = 40 m give a = 80 / 50 = 1 and b = 160 /
    // 50 = 3, so columns 1 to 3.
    if (a > 15 || b < 0 || c > 15 || d < 0) return 0;
    x0 = int(std::clamp<int64_t>(a, 0, 15));
    x1 = int(std::clamp<int64_t>(b, 0, 15));
    y0 = int(std::clamp<int64_t>(c, 0, 15));
    y1 = int(std::clamp<int64_t>(d, 0, 15));
    return 1;
}

void BuildStaticSquares(TrackWorld* w) {
    MapSquareGrid& g = w->grid;
    g.entries.clear();
    g.entries.shrink_to_fit();
    for (MapSquare& s : g.squares) s = MapSquare{};
    // First pass counts, second fills; bounds entries of every square come
    // before any obstacle entry.
    size_t total = 0;
    // The running total becomes each square's first index: if square 0 has two bounds entries and
    // square 1 has three, square 2 starts at 5. The filling pass only appends, so it must use the
    // same loop order and the same tests, or the stored indices point at other squares' entries.
    for (int kind = 0; kind < 2; ++kind)
        for (int j = 0; j < MapSquareColumns; ++j)
            for (int i = 0; i < MapSquareColumns; ++i) {
                MapSquare& s = g.squares[j * MapSquareColumns + i];
                (kind == 0 ? s.firstBounds : s.firstObstacle) = uint32_t(total);
                for (int k = 0; k < w->objectCount; ++k) {
                    const TrackObject* o = w->objects[k];
                    if (!ObjectActive(w, o) || !SquareHolds(g, o, i, j, kind)) continue;
                    ++(kind == 0 ? s.boundsCount : s.obstacleCount);
                    ++total;
                }
            }
    if (total == 0) return;
    g.entries.reserve(total);
    for (int kind = 0; kind < 2; ++kind)
        for (int j = 0; j < MapSquareColumns; ++j)
            for (int i = 0; i < MapSquareColumns; ++i)
                for (int k = 0; k < w->objectCount; ++k) {
                    TrackObject* o = w->objects[k];
                    if (ObjectActive(w, o) && SquareHolds(g, o, i, j, kind)) g.entries.push_back(o);
                }
}

// The pointer leads into the shared entry block and holds until BuildStaticSquares runs again. The
// square index is not checked and must be 0..255.
const TrackObject* const* SquareBoundsEntries(const TrackWorld* w, int square, int& count) {
    const MapSquare& s = w->grid.squares[square];
    count = s.boundsCount;
    return count ? w->grid.entries.data() + s.firstBounds : nullptr;
}

const TrackObject* const* SquareObstacleEntries(const TrackWorld* w, int square, int& count) {
    const MapSquare& s = w->grid.squares[square];
    count = s.obstacleCount;
    return count ? w->grid.entries.data() + s.firstObstacle : nullptr;
}

namespace {

// Forgets the movable objects and empties every movable list.
void ClearMovableLists(TrackWorld* w) {
    // Heads are indices into the pool, so both are emptied together. Hulls are left alone here.
    MapSquareGrid& g = w->grid;
    g.movable.clear();
    g.pool.clear();
    g.pool.shrink_to_fit();
    g.nextFree = 0;
    std::fill_n(g.heads, MapSquareCount, -1);
}

} // namespace

int BuildObjectGrid(TrackWorld* w, const MovableBody* bodies, int count) {
    MapSquareGrid& g = w->grid;
    ClearMovableLists(w);
    if (StartMode.dedicated != kDedicatedNo) return 0;
    size_t poolSize = 0;
    // Points into the caller's array. Bodies are gathered first because the pool gets its full
    // size before any node is handed out.
    std::vector<const MovableBody*> kept;
    for (int k = 0; k < count; ++k) {
        const MovableBody& b = bodies[k];
        int x0, x1, y0, y1;
        if (!WorldSquareRange(w, x0, x1, y0, y1, b.x, b.y, ToFixed(b.radius))) continue;
        kept.push_back(&b);
        // Room for every square the diameter can cover, plus one per axis,
        // never more than the whole grid (a file may give any radius).
        double radius = b.radius > 0 ? std::min(double(b.radius), 1.0e6) : 0.0;
        // 131072 is 2 x 65536: radius in metres to diameter in 16.16. A 6 m diameter on 50 m
        // squares gives 0 + 2 per axis, so four nodes, enough for a body lying across a corner.
        int64_t diameter = std::llround(radius * 131072);
        int64_t across = std::clamp<int64_t>(diameter / g.sizeX + 2, 1, MapSquareColumns);
        int64_t down = std::clamp<int64_t>(diameter / g.sizeY + 2, 1, MapSquareColumns);
        poolSize += size_t(across * down);
    }
    if (kept.empty()) return 0;
    g.pool.assign(poolSize, MapSquareNode{});
    for (const MovableBody* b : kept) {
        g.movable.push_back(b->object);
        AddToMapSquares(w, *b);
    }
    return int(kept.size());
}

int BuildObjectGrid(TrackWorld* w) {
    // Hulls and lists of the previous configuration go first, even on a dedicated host, which then
    // stops with nothing registered.
    ClearObjectGrid(w);
    if (StartMode.dedicated != kDedicatedNo) return 0;
    std::vector<MovableBody> bodies;
    for (int k = 0; k < w->objectCount; ++k) {
        TrackObject* o = w->objects[k];
        if (o->TypeCode() != ObjectPlaced || !ObjectActive(w, o)) continue;
        auto* placed = static_cast<PlacedObject*>(o);
        // The hull must be built before the body is recorded, since the body's radius is taken
        // from it.
        if (BuildPlacedObject(w, *placed))
            bodies.push_back({placed, placed->x, placed->y, PlacedHullRadius(*placed->hull)});
    }
    int kept = BuildObjectGrid(w, bodies.data(), int(bodies.size()));
    // Objects whose range lies outside the grid stay out of the physics.
    const std::vector<TrackObject*>& movable = w->grid.movable;
    for (const MovableBody& b : bodies)
        if (std::find(movable.begin(), movable.end(), b.object) == movable.end())
            static_cast<PlacedObject*>(b.object)->hull.reset();
    return kept;
}

void ClearObjectGrid(TrackWorld* w) {
    for (int k = 0; k < w->objectCount; ++k) {
        TrackObject* o = w->objects[k];
        // The cast below relies on this test; objects without a model have no displaced state to
        // reset.
        if (!o->HasModel()) continue;
        auto* model = static_cast<ModelTrackObject*>(o);
        model->displaced = model->restorable = 0;
        if (o->TypeCode() == ObjectPlaced) static_cast<PlacedObject*>(o)->hull.reset();
    }
    ClearMovableLists(w);
}

bool AddToMapSquares(TrackWorld* w, const MovableBody& body) {
    MapSquareGrid& g = w->grid;
    int x0, x1, y0, y1;
    // A body wholly outside the grid has nothing to register, which counts as success.
    if (!WorldSquareRange(w, x0, x1, y0, y1, body.x, body.y, ToFixed(body.radius))) return true;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            int32_t node = TakeFreeNode(g);
            if (node < 0) {
                UiMessageError("Map squares : no free node");
                return false;
            }
            int square = j * MapSquareColumns + i;
            // The new node takes over the old head before the head is pointed at it, so the newest
            // object comes first. Setting the object also marks the node as taken.
            g.pool[size_t(node)] = {g.heads[square], body.object};
            g.heads[square] = node;
        }
    return true;
}

void RemoveFromMapSquares(TrackWorld* w, const MovableBody& body) {
    MapSquareGrid& g = w->grid;
    int x0, x1, y0, y1;
    if (!WorldSquareRange(w, x0, x1, y0, y1, body.x, body.y, ToFixed(body.radius))) return;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            // link points at the index that leads to the current node, either the head or a
            // previous node's next, so the first node is unlinked in the same way as a later one.
            int32_t* link = &g.heads[j * MapSquareColumns + i];
            while (*link >= 0 && g.pool[size_t(*link)].object != body.object)
                link = &g.pool[size_t(*link)].next;
            if (*link < 0) continue;
            MapSquareNode& node = g.pool[size_t(*link)];
            *link = node.next;
            // Clearing the object frees the node for TakeFreeNode. It must follow the unlinking,
            // because it also resets next and the rest of the list would be lost.
            node = MapSquareNode{};
        }
}
