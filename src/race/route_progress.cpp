// A car's progress along the track path: node by node, handing the finish
// and split nodes it reaches to the lap timing.
#include "race/car_timing.h"

#include "race/race_record.h"
#include "race/results.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "world/path_follower.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

// Metres the car is past the node's plane along its horizontal direction.
float PastPlane(const Car& car, const PathNode& n) {
    double dx = (double(car.position.x) - n.position.x) / 65536.0;
    double dy = (double(car.position.y) - n.position.y) / 65536.0;
    return float(dx * n.direction[0] + dy * n.direction[1]);
}

float AlongDirection(const Car& car, const PathNode& n) {
    return car.velocity.x * n.direction[0] + car.velocity.y * n.direction[1] +
           car.velocity.z * n.direction[2];
}

// The timing lines whose node the car has just reached: 1 the finish node,
// 2..4 the split nodes.
void HandLinesOn(Car& car, const TrackWorld& w, const TrackPath& path, int node) {
    if (w.routeInfo != &path) return;
    int count = std::min(RouteCheckpointCount(&w), 4);
    for (int k = 1; k <= count; ++k) {
        int at = k == 1 ? path.finishNode : path.checkpointNodes[k - 2];
        if (at == node) CarCrossLine(car, k);
    }
}

// A car this far (metres) beyond the drivable limits has left the world.
constexpr float kOutOfBounds = 20;

// Distance along the path and the offset and band across it, between nodes c
// and its successor n at fraction f.
void Interpolate(Car& car, const TrackPath& path, const PathNode& c, const PathNode& n, int ci,
                 float f) {
    CarRaceProgress& p = car.progress;
    float cd = ci == path.finishNode ? 0.0f : c.distance;
    p.pathDistance = cd + (n.distance - cd) * f;
    double x = c.position.x + (double(n.position.x) - c.position.x) * f;
    double y = c.position.y + (double(n.position.y) - c.position.y) * f;
    double dx = c.direction[0] + (n.direction[0] - c.direction[0]) * f;
    double dy = c.direction[1] + (n.direction[1] - c.direction[1]) * f;
    double length = std::hypot(dx, dy);
    if (length > 1e-9) dx /= length, dy /= length;
    p.lateralOffset = float(((car.position.x - x) * dy - (car.position.y - y) * dx) / 65536.0);
    float left = c.drivableLeft + (n.drivableLeft - c.drivableLeft) * f;
    float right = c.drivableRight + (n.drivableRight - c.drivableRight) * f;
    int band = right > left ? int(std::floor(8 * (p.lateralOffset - left) / (right - left))) : 0;
    p.lateralBand = std::clamp(band, 0, 7);
    // A car moved by another computer's states is that computer's to halt.
    if (!car.driverless && !car.halted &&
        (p.lateralOffset < left - kOutOfBounds || p.lateralOffset > right + kOutOfBounds))
        CarHaltOutOfBounds(car);
}

} // namespace

void CarUpdateRoute(Car& car, float, int) {
    const TrackWorld* w = CurrentWorld;
    if (!w || PathFollowerEnsurePosition(car.follower, car.position)) return;
    PathFollower& f = car.follower;
    const TrackPath& path = *f.path;
    int count = int(path.nodes.size());
    bool closed = (path.flags & PathClosed) != 0;
    int ci = f.node, ni = PathFollowerNextNode(f);
    float dC = PastPlane(car, path.nodes[size_t(ci)]);
    float dN = PastPlane(car, path.nodes[size_t(ni)]);
    CarRaceProgress& p = car.progress;
    if (AlongDirection(car, path.nodes[size_t(ni)]) > 0) {
        CarClearWrongWay(car);
        if (dN > 0) {
            if (p.reversing > 0) p.reversing -= 1;
            // An open path keeps the car on its last span.
            if (closed || ci < count - 2) {
                f.node = ni;
                PathFollowerApplyLights(f, f.node);
                ci = f.node, ni = PathFollowerNextNode(f);
                dC = PastPlane(car, path.nodes[size_t(ci)]);
                dN = PastPlane(car, path.nodes[size_t(ni)]);
            }
            HandLinesOn(car, *w, path, f.node);
        }
    } else if (AlongDirection(car, path.nodes[size_t(ci)]) < 0 && dC < 0) {
        RaceRecord* race = CurrentRace;
        if (race && race->hotLapMode && ++p.reversing == 5) InvalidateHotLap(*race, 3);
        if (closed || ci > 0) {
            PathFollowerApplyLights(f, ci);
            f.node = ci > 0 ? ci - 1 : count - 1;
            ci = f.node, ni = PathFollowerNextNode(f);
            dC = PastPlane(car, path.nodes[size_t(ci)]);
            dN = PastPlane(car, path.nodes[size_t(ni)]);
        }
    }
    if (dN > 0 || dC < 0) {
        p.reversing = 0;
        return;
    }
    float span = dC - dN;
    float fraction = std::fabs(span) <= 0.001f ? 0.0f : std::clamp(dC / span, 0.0f, 1.0f);
    Interpolate(car, path, path.nodes[size_t(ci)], path.nodes[size_t(ni)], ci, fraction);
}
