// The small map of the race display: its geometry, the lap relations that
// colour the markers, and the drawing.
#include "screens/race_small_map.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "race/game_session.h"
#include "race/race.h"
#include "race/race_record.h"
#include "render/batch.h"
#include "render/frame.h"
#include "screens/game_keys.h"
#include "ui/charset.h"
#include "ui/colours.h"
#include "ui/primitives_2d.h"
#include "vehicle/car.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

// The markers' palette slots (MapColours) by marker colour 0..6.
constexpr int MarkerPalette[7] = {5, 3, 7, 4, 6, 8, 2};

} // namespace

// A frame whose valid is not set comes back for a path without nodes, one not closed or without
// route info, or a heading that points almost straight up or down. Column 1 of the matrix supplies
// the heading that will point up on the map. A null orientation keeps +y up and leaves centre and
// half width at their defaults.
SmallMapFrame MakeSmallMapFrame(const TrackPath& path, const Matrix3* orientation, float left,
                                float top, float size, float aspect) {
    SmallMapFrame f;
    if (path.nodes.empty() || !(path.flags & PathClosed) || !(path.flags & PathRouteInfo)) return f;
    float dx = orientation ? orientation->m[0][1] : 0;
    float dy = orientation ? orientation->m[1][1] : 1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.0001f) return f;
    f.dx = dx / length;
    f.dy = dy / length;
    // One radius in metres spans size horizontally and aspect * size vertically, so the path keeps
    // its proportions on screen. The floor of 1 keeps the divisions below from blowing up on a
    // tiny radius.
    const double radius = orientation ? std::max(path.radius / 65536.0, 1.0) : aspect * 288.0;
    f.scaleX = float(size / radius);
    // Negative because screen y grows downward while the heading must point up.
    f.scaleY = float(-(aspect * size) / radius);
    f.screenX = left + size;
    f.screenY = top + aspect * size;
    if (orientation) {
        f.centreX = path.centreX / 65536.0;
        f.centreY = path.centreY / 65536.0;
        // The band widens with the square root of the radius: 20 at radius 1024, 10 at 256. On
        // screen a larger track therefore still gets a thinner line, but not in full proportion.
        f.halfWidth = float(20 * std::sqrt(path.radius / 65536.0 / 1024));
    }
    f.valid = true;
    return f;
}

namespace {

// Splits the offset from the centre into c along the heading and t to its right. With heading (1,
// 0), a point one metre along +x gives t = 0, c = 1 and lands straight above the centre.
void MapMetres(const SmallMapFrame& f, double x, double y, float& sx, float& sy) {
    const double qx = x - f.centreX, qy = y - f.centreY;
    const double t = qx * f.dy - qy * f.dx;
    const double c = qy * f.dy + qx * f.dx;
    sx = float(f.screenX + f.scaleX * t);
    sy = float(f.screenY + f.scaleY * c);
}

} // namespace

void SmallMapToScreen(const SmallMapFrame& f, int32_t x, int32_t y, float& sx, float& sy) {
    MapMetres(f, x / 65536.0, y / 65536.0, sx, sy);
}

// The finish is tested first, so it wins over a checkpoint on the same node. Negative checkpoint
// entries match nothing.
uint32_t SmallMapNodeColour(uint32_t colour, const TrackPath& path, int node) {
    if (node == path.finishNode) return 0xFFFFFF80u;
    for (int c : path.checkpointNodes)
        if (c >= 0 && node == c) return 0xFFE0E0E0u;
    return colour;
}

// Each quad joins the cross-section of one sampled node to that of the next. The frame must have
// been made from this same path: its valid flag is what guarantees that node 0 exists. With
// nodeColours, only sampled nodes can show a finish or checkpoint colour, each on the quad that
// ends there.
std::vector<SmallMapQuad> SmallMapOutline(const SmallMapFrame& f, const TrackPath& path, int step,
                                          uint32_t colour, bool nodeColours) {
    std::vector<SmallMapQuad> quads;
    if (!f.valid) return quads;
    step = std::max(step, 1);
    const int count = int(path.nodes.size());
    auto edge = [&](int i, float out[4]) {
        const PathNode& n = path.nodes[size_t(i)];
        // The node's direction turned a quarter to the right, so m and halfWidth are measured
        // across the road.
        const double rx = n.direction[1], ry = -n.direction[0];
        const double m = (double(n.roadLeft) + n.roadRight) * 21823 / 65536;
        const double x = n.position.x / 65536.0, y = n.position.y / 65536.0;
        MapMetres(f, x + (m - f.halfWidth) * rx, y + (m - f.halfWidth) * ry, out[0], out[1]);
        MapMetres(f, x + (m + f.halfWidth) * rx, y + (m + f.halfWidth) * ry, out[2], out[3]);
    };
    float previous[4];
    edge(0, previous);
    auto join = [&](int i) {
        float next[4];
        edge(i, next);
        SmallMapQuad q{{previous[0], previous[2], next[0], next[2]},
                       {previous[1], previous[3], next[1], next[3]},
                       nodeColours ? SmallMapNodeColour(colour, path, i) : colour};
        quads.push_back(q);
        std::copy(next, next + 4, previous);
    };
    for (int i = step; i < count; i += step) join(i);
    // The last quad may span fewer nodes: 10 nodes at step 4 give joins to 4, 8 and then 0.
    join(0); // the loop closes
    return quads;
}

// Reduces a car's progress to laps plus r, the nodes since the finish line, from 0 to nodeCount -
// 1. A nodeCount of zero or less returns the default lap, which also avoids a modulo by zero.
SmallMapLap SmallMapLapOf(int node, int laps, int nextLine, int finishNode, int checkpoint1,
                          int nodeCount) {
    SmallMapLap lap;
    if (nodeCount <= 0) return lap;
    // Adding nodeCount before the second modulo handles nodes numbered below the finish: node 5,
    // finish 10, 100 nodes gives -5, then 95.
    lap.r = ((node - finishNode) % nodeCount + nodeCount) % nodeCount;
    lap.laps = laps;
    // Midway between checkpoint 1 and the next pass of the finish. With 100 nodes, finish 10 and
    // checkpoint 40 it is (30 + 100) / 2 = 65, so a car with nextLine 2 and r = 95 counts as being
    // just short of the finish, one lap less.
    const int half =
        (((checkpoint1 - finishNode) % nodeCount + nodeCount) % nodeCount + nodeCount) / 2;
    if (nextLine == 2 && lap.r > half) lap.laps -= 1;
    return lap;
}

// Answers an index into MarkerPalette: base for a car ahead, base + 1 for one behind, 5 when the
// viewed car leads it by more than a full lap, 6 when it leads the viewed car by as much. Laps 3,
// r 50 against laps 2, r 40 is over a lap; against r 60 it is not. A finished car is never
// coloured as behind.
int SmallMapMarkerColour(const SmallMapLap& viewed, const SmallMapLap& other, bool computer,
                         bool behind, bool finished) {
    const int base = computer ? 3 : 1;
    if (behind && !finished) {
        const int ahead = viewed.laps - other.laps;
        if (ahead > 1 || (ahead == 1 && viewed.r > other.r)) return 5;
        return base + 1;
    }
    const int ahead = other.laps - viewed.laps;
    if (ahead > 1 || (ahead == 1 && other.r > viewed.r)) return 6;
    return base;
}

// Accepts a marker within 0.012 horizontal screen units of the pointer (0.012 squared is 0.000144)
// and nearer than best, which it then lowers. Dividing by aspect makes the area round on screen.
// On a tie the earlier marker stays.
bool SmallMapPick(float px, float py, float mx, float my, float aspect, float& best) {
    const float ddx = px - mx, ddy = (py - my) / aspect;
    const float d = ddx * ddx + ddy * ddy;
    if (d >= 0.000144f || d >= best) return false;
    best = d;
    return true;
}

// Both headings are angles counterclockwise from +y, so a car aligned with the map's heading gets
// 0. The difference is not wrapped and can lie beyond plus or minus pi.
float SmallMapMarkerAngle(const SmallMapFrame& f, float forwardX, float forwardY) {
    return std::atan2(-forwardX, forwardY) - std::atan2(-f.dx, f.dy);
}

namespace {

// The outline's quads in the sprite batch of the solid cell, the texture at
// the middle of the cell; each quad wound as a screen rectangle is (y
// downward), the other way round it would be culled.
void DrawOutline(const std::vector<SmallMapQuad>& quads) {
    const CharacterShape& cell = Charset.shapes[kShapeSolid];
    const float v = (cell.texTop + cell.texBottom) / 2;
    const float u[4] = {cell.texLeft, cell.texRight, cell.texLeft, cell.texRight};
    BeginSpriteBatch(kShapeSolid, true);
    for (const SmallMapQuad& q : quads) {
        // The sign tells which way corners 0, 1, 2 turn. With y downward, (0,0), (1,0), (0,1) give
        // +1, clockwise, and keep their order; a negative sign swaps both pairs.
        const float cross =
            (q.x[1] - q.x[0]) * (q.y[2] - q.y[0]) - (q.y[1] - q.y[0]) * (q.x[2] - q.x[0]);
        uint32_t k[4];
        for (int i = 0; i < 4; ++i) k[i] = Batch2DVertex(q.x[i], q.y[i], u[i], v, q.colour);
        // Strip order 0 1 2 3: the quad runs 0 1 3 2.
        if (cross > 0)
            Batch2DQuad(k[0], k[1], k[3], k[2]);
        else
            Batch2DQuad(k[1], k[0], k[2], k[3]);
    }
    EndSpriteBatch(true);
}

// A car's marker sprite at its place, turned as its forward axis shows on
// the map; answers the marker's screen point.
void DrawMarker(const SmallMapFrame& f, const Car& car, uint32_t colour, float& sx, float& sy) {
    SmallMapToScreen(f, car.position.x, car.position.y, sx, sy);
    const float angle = SmallMapMarkerAngle(f, car.orientation.m[0][1], car.orientation.m[1][1]);
    DrawRotatedSprite(kShapeMapMarker, sx, sy, SmallMapMarkerSize, colour, angle, true);
}

bool Computer(const RaceEntry& e) {
    return e.info.type == PlayerLocalAi || e.info.type == PlayerRemoteAi;
}

} // namespace

// With the rotate flag the map turns with the viewed car; otherwise the start orientation keeps it
// fixed for the whole race.
Matrix3 SmallMapOrientation(const TrackWorld& world, const Car& viewed, int screenFlags) {
    if (screenFlags & ScreenRotateSmallMap) return viewed.orientation;
    Matrix3 start;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) start.m[r][c] = world.startOrientation[r][c];
    return start;
}

void DrawRaceSmallMap(GameSession& game, bool click) {
    RaceRecord* race = CurrentRace;
    const Car* viewed = game.viewedCar;
    const TrackWorld* world = CurrentWorld;
    if (!race || !viewed || !world || !world->routeInfo || Config.showMap == 0 || InLayoutEditor())
        return;
    const TrackPath& path = *world->routeInfo;
    const float size = 0.22f, aspect = Frame.aspect;
    const float left = Config.showMap == 1 ? -0.98f : 0.98f - 2 * size;
    const float top = -0.55f;
    const Matrix3 turn = SmallMapOrientation(*world, *viewed, Config.screenFlags);
    SmallMapFrame f = MakeSmallMapFrame(path, &turn, left, top, size, aspect);
    if (!f.valid) return;
    // Every fourth node is enough for the outline here. The mask caps the colour's top byte,
    // turning 0xFF into 0xA0, and leaves the rest alone.
    DrawOutline(SmallMapOutline(f, path, 4, MapColours[0] & 0xA0FFFFFFu, false));
    const int count = int(path.nodes.size());
    auto lapOf = [&](const Car& car) {
        return SmallMapLapOf(car.follower.node, car.progress.lapsDone, car.nextTimingLine,
                             path.finishNode, path.checkpointNodes[0], count);
    };
    const SmallMapLap own = lapOf(*viewed);
    // Stays -1 when the viewed car has no place; the markers then use the simpler colouring below.
    // Position entries beyond the slots are skipped before they can index them.
    int viewedPlace = -1;
    for (int p = 0; p < race->positionCount; ++p)
        if (race->positions[p] < MaxRacePlayers && race->slots[race->positions[p]].car == viewed)
            viewedPlace = p;
    Car* picked = nullptr;
    // Larger than the pick limit, so the first marker within reach is accepted.
    float best = 1;
    BeginSpriteBatch(kShapeMapMarker, true);
    for (int slot = 0; slot < MaxRacePlayers; ++slot) {
        const RaceEntry& e = race->slots[slot];
        if (!e.car || e.car == viewed) continue;
        int place = -1;
        for (int p = 0; p < race->positionCount; ++p)
            if (race->positions[p] == slot) place = p;
        int colour;
        if (viewedPlace >= 0 && place >= 0 && path.finishNode >= 0)
            colour = SmallMapMarkerColour(own, lapOf(*e.car), Computer(e), place > viewedPlace,
                                          e.car->progress.finished != 0);
        else
            colour = (Computer(e) ? 3 : 1) + (e.car->progress.lapsDone == 0 ? 1 : 0);
        // Picking reuses the point just drawn, so the click is tested against what is on screen.
        float sx, sy;
        DrawMarker(f, *e.car, MapColours[MarkerPalette[colour]], sx, sy);
        if (click && SmallMapPick(Input.mouseScreenX, Input.mouseScreenY, sx, sy, aspect, best))
            picked = e.car;
    }
    float sx, sy;
    // Drawn after the others so that they do not cover it.
    DrawMarker(f, *viewed, MapColours[MarkerPalette[0]], sx, sy);
    EndSpriteBatch(true);
    // Left until the loop and the batch are done, so the viewed car does not change while markers
    // are still being compared with it.
    if (picked) ViewCar(game, picked);
}
