/*
 * Steps a car's path follower to the next or previous node as the car crosses node planes, then
 * halts the car if it is too far to the side. Velocity along the node directions picks the way to
 * step, and each call moves one node at most. The side test runs on the updated span, with centre
 * line and limits interpolated at the car's place.
 */
#include "race/car_route.h"

#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "world/path_follower.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>

namespace {

// A car this far (metres) beyond the drivable limits is out of bounds.
constexpr double kOutOfBounds = 20;

// How far (metres) the car is past node n's plane, along its direction.
double PastNode(const TrackPath& path, int n, const FixedVector& p) {
    // Fixed-point positions, 65536 to the metre; subtracting as doubles cannot wrap as integers
    // could.
    const PathNode& node = path.nodes[size_t(n)];
    return ((double(p.x) - node.position.x) * node.direction[0] +
            (double(p.y) - node.position.y) * node.direction[1] +
            (double(p.z) - node.position.z) * node.direction[2]) /
           65536;
}

double Along(const PathNode& node, const Vec3& v) {
    return v.x * node.direction[0] + v.y * node.direction[1] + v.z * node.direction[2];
}

} // namespace

void CarFollowRoute(Car& car, PathFollower& f) {
    if (!CurrentWorld || car.driverless || car.halted) return;
    if (PathFollowerEnsurePosition(f, car.position) || !f.path) return;
    const TrackPath& path = *f.path;
    int count = int(path.nodes.size());
    bool closed = (path.flags & PathClosed) != 0;
    int c = f.node, n = PathFollowerNextNode(f);
    double dC = PastNode(path, c, car.position), dN = PastNode(path, n, car.position);
    if (Along(path.nodes[size_t(n)], car.velocity) > 0) {
        // Forwards past the next node; an open path keeps its last span.
        if (dN > 0 && (closed || c < count - 2)) {
            f.node = n;
            PathFollowerApplyLights(f, n);
        }
    } else if (Along(path.nodes[size_t(c)], car.velocity) < 0 && dC < 0 && (closed || c > 0)) {
        // The lights call gets the node whose plane was crossed: c going backwards, n going
        // forwards.
        PathFollowerApplyLights(f, c);
        f.node = (c + count - 1) % count;
    }
    c = f.node, n = PathFollowerNextNode(f);
    dC = PastNode(path, c, car.position), dN = PastNode(path, n, car.position);
    if (dN > 0 || dC < 0) return; // not between the two
    // Here dC >= 0 and dN <= 0: 3 m past c and 7 m short of n give t = 0.3. Nearly coincident
    // planes take 0 instead of dividing by almost nothing.
    double t = std::fabs(dC - dN) <= 0.001 ? 0 : std::clamp(dC / (dC - dN), 0.0, 1.0);
    const PathNode& a = path.nodes[size_t(c)];
    const PathNode& b = path.nodes[size_t(n)];
    auto mix = [t](double u, double v) { return u + (v - u) * t; };
    double x = mix(a.position.x, b.position.x) / 65536, y = mix(a.position.y, b.position.y) / 65536;
    double dx = mix(a.direction[0], b.direction[0]), dy = mix(a.direction[1], b.direction[1]);
    // Positive to the right of the path direction; with limits of -8 and 8 the car is halted
    // beyond -28 or 28.
    double offset = (car.position.x / 65536.0 - x) * dy - (car.position.y / 65536.0 - y) * dx;
    if (offset < mix(a.drivableLeft, b.drivableLeft) - kOutOfBounds ||
        offset > mix(a.drivableRight, b.drivableRight) + kOutOfBounds)
        CarHaltOutOfBounds(car);
}
