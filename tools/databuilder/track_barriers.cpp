// Barriers from a configuration's path: every node says, per side, whether a
// barrier stands beside it and of which kind; runs of nodes become curved
// surfaces of at most a few nodes each, so that on an arc their edges, cubics
// between the strips, stay close to it.
#include "track_barriers.h"

#include "track_generator.h"
#include "track_scenery.h"

#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NodeSpacing = 4.0;      ///< metres between the generated path's nodes
constexpr double BarrierOffset = 3.0;    ///< metres from the drivable edge to the barrier's face
constexpr double WallThickness = 0.6;    ///< metres, the concrete wall
constexpr double TyreThickness = 1.0;    ///< metres, the tyre wall
constexpr double BarrierTop = 0.6;       ///< metres over the road beside it
constexpr double BarrierFoot = 1.5;      ///< metres under the road: buried in the ground
constexpr double RoadClearance = 0.5;    ///< metres between a barrier and any road
constexpr int MaxStretch = 8;            ///< nodes a barrier surface spans at most
constexpr double MaxStretchTurn = 15;    ///< degrees of turn a barrier surface spans at most
constexpr int CornerSpan = 4;            ///< nodes each side of a node that tell a corner
constexpr double CornerTurn = 14;        ///< degrees over twice the span: a corner
constexpr double PitStraightMargin = 20; ///< metres before and after the pit straight
constexpr double LightsGap = 12;         ///< metres either side of the finish, on the left
constexpr double PitWallGap = 40;        ///< metres from either end of the pit lane to its wall
constexpr double PitLaneEdge = 4.5;      ///< metres from the pit lane's centre to its kerb's edge
constexpr double LineWidth = 0.2;        ///< metres, a painted line
constexpr double LineLift = 0.01;        ///< metres a painted line lies over the pavement

enum Kind { Gap, Wall, Tyres, PitWall };

double Thickness(int kind) {
    return kind == Tyres ? TyreThickness : WallThickness;
}

int KindMaterial(int kind) {
    return kind == Tyres ? MatTyreWall : kind == PitWall ? MatPitWall : MatBarrier;
}

// A ground point (metres) lateral metres right of a place heading along (dx, dy).
void Beside(double x, double y, double dx, double dy, double lateral, double& px, double& py) {
    px = x + lateral * dy;
    py = y - lateral * dx;
}

class BarrierMaker {
public:
    BarrierMaker(TrackWorld* w, int config, const RouteDescription& route, bool ownObjects,
                 const RoadTest& road, const std::vector<NodeBank>& routeBanks)
        : w(w), route(route), road(road), path(w->configs[size_t(config - 1)].path),
          n(int(path.nodes.size())), mask(ConfigMask(config, ownObjects)), banks(routeBanks) {
        if (int(banks.size()) != n) banks.assign(size_t(n), NodeBank{});
    }

    void Build() {
        if (n < 2) return;
        for (int side : {-1, 1}) BuildSide(side);
        BuildPitWall();
    }

private:
    const PathNode& At(int i) const { return path.nodes[size_t((i % n + n) % n)]; }
    // The lateral position (metres right of the node) of the side's drivable edge.
    double Edge(const PathNode& node, int side) const {
        return side > 0 ? node.drivableRight : node.drivableLeft;
    }
    // Whether the barrier's footprint beside a place, widened by the
    // clearance, keeps off every road.
    bool ClearBeside(double x, double y, double dx, double dy, double edge, int side,
                     int kind) const {
        const double near = edge + side * (BarrierOffset - RoadClearance);
        const double far = edge + side * (BarrierOffset + Thickness(kind) + RoadClearance);
        for (double lateral : {near, (near + far) / 2, far}) {
            double px, py;
            Beside(x, y, dx, dy, lateral, px, py);
            if (road(px, py)) return false;
        }
        return true;
    }
    bool NodeClear(int i, int side, int kind) const {
        const PathNode& node = At(i);
        return ClearBeside(node.position.x / 65536.0, node.position.y / 65536.0, node.direction[0],
                           node.direction[1], Edge(node, side), side, kind);
    }
    bool MidClear(int i, int side, int kind) const {
        const PathNode &a = At(i), &b = At(i + 1);
        double dx = double(a.direction[0]) + b.direction[0],
               dy = double(a.direction[1]) + b.direction[1];
        const double length = std::hypot(dx, dy);
        if (length == 0) return false;
        dx /= length, dy /= length;
        return ClearBeside((a.position.x + double(b.position.x)) / 2 / 65536,
                           (a.position.y + double(b.position.y)) / 2 / 65536, dx, dy,
                           std::max(side * Edge(a, side), side * Edge(b, side)) * side, side, kind);
    }
    // The kind of barrier the node wants on the side, before the road test:
    // none along the pit lane's side of the start straight (the way into the
    // lane and out of it), nor beside the start lights; tyres on the outside
    // of a corner.
    int Wanted(int i, int side) const {
        const double along = i * NodeSpacing;
        const double total = n * NodeSpacing;
        const int pitSide = route.pits.offset > 0 ? 1 : route.pits.offset < 0 ? -1 : 0;
        if (side == pitSide && !route.course.empty()) {
            const double straight = route.course[0].length;
            if (along <= straight + PitStraightMargin ||
                (route.closed && along >= total - PitStraightMargin))
                return Gap;
        }
        if (side < 0) {
            double fromFinish = std::fabs(along - route.finishAt);
            if (route.closed) fromFinish = std::min(fromFinish, total - fromFinish);
            if (fromFinish <= LightsGap) return Gap;
        }
        const int a = route.closed ? i - CornerSpan : std::max(i - CornerSpan, 0);
        const int b = route.closed ? i + CornerSpan : std::min(i + CornerSpan, n - 1);
        const double turn = PathTurn(At(a), At(b)) * 180 / Pi;
        // A left turn has its outside on the right.
        if (std::fabs(turn) >= CornerTurn && (turn > 0) == (side > 0)) return Tyres;
        return Wall;
    }

    // The heights (metres) of a barrier's foot and top beside node i on
    // `side`: the top stands over the side's drivable edge, which a bank
    // raises or lowers; the foot lies under the land.
    void Heights(int i, int side, double& foot, double& top) const {
        const PathNode& node = At(i);
        const NodeBank& bank = banks[size_t((i % n + n) % n)];
        const double z = node.position.z / 65536.0;
        foot = z - bank.lift - BarrierFoot;
        top = z - std::tan(bank.roll) * Edge(node, side) + BarrierTop;
    }

    // The lateral position (metres right of the node) of a barrier's face:
    // BarrierOffset beyond the side's drivable edge, unless `at` gives it.
    double Face(const PathNode& node, int side, double at) const {
        return std::isnan(at) ? Edge(node, side) + side * BarrierOffset : at;
    }

    // A strip across the node for a barrier of `kind` on `side`: its points
    // from left to right, the foot and the top of the side away from the
    // road and of the face.
    int Strip(int i, int side, int kind, double at = NAN) {
        const PathNode& node = At(i);
        auto* s = new PointStripObject(node.position.x, node.position.y);
        s->heading = float(std::atan2(node.direction[1], node.direction[0]) - Pi / 2);
        s->material = uint16_t(KindMaterial(kind));
        const double face = Face(node, side, at);
        const double back = face + side * Thickness(kind);
        double foot, top;
        Heights(i, side, foot, top);
        const double left = std::min(face, back), right = std::max(face, back);
        const double offsets[4] = {left, left, right, right};
        const double heights[4] = {foot, top, top, foot};
        for (int k = 0; k < 4; ++k) {
            StripPoint point;
            point.offset = int32_t(std::lround(offsets[k] * 65536));
            point.height = int32_t(std::lround(heights[k] * 65536));
            s->points.push_back(point);
        }
        s->configMask = mask;
        w->objects[w->objectCount++] = s;
        return w->objectCount - 1;
    }

    // The barrier between two strips: the faces join the strips' points in
    // order (the road side's face, the top, the back), each facing out of
    // the box.
    void Join(int stripA, int stripB, int kind) {
        const int material = KindMaterial(kind);
        const int materials[3] = {material, material, material};
        CurvedSurfaceObject* c = JoinStrips(w, stripA, stripB, materials);
        c->configMask = mask;
        w->objects[w->objectCount++] = c;
    }

    // The end of a barrier run beside node i at a gap: a face across the
    // barrier from its foot to its top, facing `outward` along the path (+1
    // the way the path runs, -1 against it), so that a car arriving at the
    // end meets it instead of slipping into the barrier and behind it. Its
    // two strips stand at the road side's face and at the back, each with one
    // point at the foot and one at the top on the end's line; the surface
    // between them stands in the middle of the end. It spans the heights of
    // the barrier it closes, on a bank too.
    void Cap(int i, int side, int kind, int outward, double at = NAN) {
        if (w->objectCount + 3 >= MaxWorldObjects) return;
        const PathNode& node = At(i);
        // Level: the node's direction climbs with the road.
        const double level = std::hypot(double(node.direction[0]), double(node.direction[1]));
        if (level == 0) return;
        const double dx = node.direction[0] / level, dy = node.direction[1] / level;
        const double face = Face(node, side, at);
        double foot, top;
        Heights(i, side, foot, top);
        int strips[2];
        for (int k = 0; k < 2; ++k) {
            double px, py;
            Beside(node.position.x / 65536.0, node.position.y / 65536.0, dx, dy,
                   face + k * side * Thickness(kind), px, py);
            auto* s = new PointStripObject(int32_t(std::lround(px * 65536)),
                                           int32_t(std::lround(py * 65536)));
            s->heading = float(std::atan2(dy * outward, dx * outward));
            s->material = uint16_t(KindMaterial(kind));
            // Top first: the face from the top down faces along the strip.
            for (double height : {top, foot}) {
                StripPoint point;
                point.height = int32_t(std::lround(height * 65536));
                s->points.push_back(point);
            }
            s->configMask = mask;
            w->objects[w->objectCount++] = s;
            strips[k] = w->objectCount - 1;
        }
        Join(strips[0], strips[1], kind);
        // The face meets a car's body points; an end narrower than the car
        // may pass between them, so the end is also an upright cylinder of
        // the barrier's thickness that pushes the car's body out.
        w->objects[w->objectCount - 1]->obstacleRadius = uint8_t(std::lround(Thickness(kind) * 50));
    }

    void BuildSide(int side) {
        // Per node the kind it wants where its footprint keeps off every
        // road; per stretch between two nodes, the kind of both (tyres where
        // one wants them) where the footprint between them keeps off too.
        std::vector<int> node(size_t(n), Gap);
        for (int i = 0; i < n; ++i) {
            const int kind = Wanted(i, side);
            if (kind != Gap && NodeClear(i, side, kind)) node[size_t(i)] = kind;
        }
        const int intervals = route.closed ? n : n - 1;
        std::vector<int> kinds(size_t(intervals), Gap);
        for (int i = 0; i < intervals; ++i) {
            const int a = node[size_t(i)], b = node[size_t((i + 1) % n)];
            if (a == Gap || b == Gap) continue;
            const int kind = std::max(a, b);
            if (MidClear(i, side, kind)) kinds[size_t(i)] = kind;
        }
        // A closed route's barriers begin where the kind changes, so that no
        // surface spans the route's first node needlessly.
        int start = 0;
        if (route.closed)
            for (int i = 0; i < intervals; ++i)
                if (kinds[size_t(i)] != kinds[size_t((i + intervals - 1) % intervals)]) {
                    start = i;
                    break;
                }
        int endNode = -1, endKind = Gap, endStrip = -1;
        for (int k = 0; k < intervals;) {
            const int first = (start + k) % intervals;
            const int kind = kinds[size_t(first)];
            if (kind == Gap) {
                ++k;
                continue;
            }
            int count = 1;
            while (count < MaxStretch && k + count < intervals &&
                   kinds[size_t((first + count) % intervals)] == kind &&
                   std::fabs(PathTurn(At(first), At(first + count + 1))) * 180 / Pi <=
                       MaxStretchTurn)
                ++count;
            if (w->objectCount + 2 >= MaxWorldObjects) return;
            const int a = endNode == first && endKind == kind ? endStrip : Strip(first, side, kind);
            const int last = (first + count) % n;
            const int b = Strip(last, side, kind);
            Join(a, b, kind);
            // Ends at a gap (or at the end of an open route) are closed.
            const int before = route.closed ? (first + intervals - 1) % intervals : first - 1;
            const int after = route.closed ? (first + count) % intervals : first + count;
            if (before < 0 || kinds[size_t(before)] == Gap) Cap(first, side, kind, -1);
            if (after >= intervals || kinds[size_t(after)] == Gap) Cap(last, side, kind, 1);
            endNode = last, endKind = kind, endStrip = b;
            k += count;
        }
    }

    // The pit wall: a concrete wall on the pit lane's side of the start
    // straight, midway between the straight's kerb and the lane's, from
    // PitWallGap metres after the lane's start to as far before its end.
    // Painted lines carry its line on to the lane's ends, where cars cross
    // from the straight into the lane and back.
    void BuildPitWall() {
        const PitLane& p = route.pits;
        const int side = p.offset > 0 ? 1 : p.offset < 0 ? -1 : 0;
        if (side == 0 || route.course.empty() || route.course[0].radius != 0) return;
        const double middle =
            (std::fabs(p.offset) - PitLaneEdge + route.roadHalfWidth + route.kerbWidth) / 2;
        const double face = side * (middle - WallThickness / 2);
        const int laneStart = int(std::ceil(p.from / NodeSpacing));
        const int laneEnd = std::min(int(std::floor(p.to / NodeSpacing)), n - 1);
        const int first = int(std::ceil((p.from + PitWallGap) / NodeSpacing));
        const int last = std::min(int(std::floor((p.to - PitWallGap) / NodeSpacing)), n - 1);
        if (last - first < 2) return;
        int a = Strip(first, side, PitWall, face);
        Cap(first, side, PitWall, -1, face);
        for (int i = first; i < last;) {
            const int next = std::min(i + MaxStretch, last);
            if (w->objectCount + 2 >= MaxWorldObjects) return;
            const int b = Strip(next, side, PitWall, face);
            Join(a, b, PitWall);
            a = b, i = next;
        }
        Cap(last, side, PitWall, 1, face);
        PaintLine(laneStart, first, side * middle);
        PaintLine(last, laneEnd, side * middle);
    }

    // A painted line along the path from node i to node j at `lateral`
    // metres right of it, over the pavement there. Paint only: drawn, but
    // not a surface the cars' contacts look for.
    void PaintLine(int i, int j, double lateral) {
        int previous = -1;
        for (int k = i; k <= j;) {
            if (w->objectCount + 2 >= MaxWorldObjects) return;
            const PathNode& node = At(k);
            auto* s = new PointStripObject(node.position.x, node.position.y);
            s->heading = float(std::atan2(node.direction[1], node.direction[0]) - Pi / 2);
            s->material = MatLine;
            const double z = node.position.z / 65536.0 + LineLift;
            for (double offset : {lateral - LineWidth / 2, lateral + LineWidth / 2}) {
                StripPoint point;
                point.offset = int32_t(std::lround(offset * 65536));
                point.height = int32_t(std::lround(z * 65536));
                s->points.push_back(point);
            }
            s->configMask = mask;
            w->objects[w->objectCount++] = s;
            const int strip = w->objectCount - 1;
            if (previous >= 0) {
                const int materials[1] = {MatLine};
                CurvedSurfaceObject* c = JoinStrips(w, previous, strip, materials);
                c->surfaceFlags = 0;
                c->configMask = mask;
                w->objects[w->objectCount++] = c;
            }
            previous = strip;
            if (k == j) break;
            k = std::min(k + MaxStretch, j);
        }
    }

    TrackWorld* w;
    const RouteDescription& route;
    const RoadTest& road;
    const TrackPath& path;
    const int n;
    const uint32_t mask;
    std::vector<NodeBank> banks; ///< one per path node
};

} // namespace

void AddRouteBarriers(TrackWorld* w, int config, const RouteDescription& route, bool ownObjects,
                      const RoadTest& road, const std::vector<NodeBank>& banks) {
    if (config < 1 || config > int(w->configs.size())) return;
    BarrierMaker(w, config, route, ownObjects, road, banks).Build();
}
