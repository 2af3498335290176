// A car's progress along the track path: node by node, handing the finish
// and split nodes it reaches to the lap timing; rolling back and driving the
// wrong way; the layout's restricted areas and route checks; cars that leave
// the world or run off the end of an open path.
#include "race/car_timing.h"
#include "race/race_rules.h"
#include "race/raf_recording.h"

#include "core/base/config.h"
#include "core/base/ui_hooks.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "race/results.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "world/layout_circles.h"
#include "world/path_follower.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;
// A car this far (metres) beyond the drivable limits has left the world, and
// one this far past the end of an open path is put back on it.
constexpr float kOutOfBounds = 20;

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

// Metres from the node's centre across the path, right positive.
float OffsetFrom(const Car& car, const PathNode& n) {
    double dx = (double(car.position.x) - n.position.x) / 65536.0;
    double dy = (double(car.position.y) - n.position.y) / 65536.0;
    return float(dx * n.direction[1] - dy * n.direction[0]);
}

// The timing lines whose node the car has just reached: 1 the finish node,
// 2..4 the split nodes.
void HandLinesOn(Car& car, const TrackWorld& w, const TrackPath& path, int node) {
    if (w.routeInfo != &path) return;
    int count = std::min(RouteCheckpointCount(&w), 4);
    for (int k = 1; k <= count; ++k) {
        int at = k == 1 ? path.finishNode : path.checkpointNodes[k - 2];
        if (at == node) {
            CarCrossLine(car, k);
            LessonLineCrossed(car);
        }
    }
}

// Distance along the path and the offset and band across it, between nodes c
// and its successor n at fraction f.
void Interpolate(Car& car, const TrackPath& path, const PathNode& c, const PathNode& n, int ci,
                 float f) {
    CarRaceProgress& p = car.progress;
    float cd = ci == path.finishNode ? 0.0f : c.distance;
    p.pathDistance = cd + (n.distance - cd) * f;
    PathNode at;
    const float spacing = std::max(PathNodeInterpolate(at, c, n, f, false), 0.0f);
    const double x = at.position.x, y = at.position.y;
    // Across a unit direction, so that the offset is in metres mid-bend too.
    double dx = at.direction[0], dy = at.direction[1];
    double length = std::hypot(dx, dy);
    if (length > 1e-9) dx /= length, dy /= length;
    p.lateralOffset = float(((car.position.x - x) * dy - (car.position.y - y) * dx) / 65536.0);
    p.movingThreshold = 0.5f * std::min(spacing, car.topSpeed > 0 ? car.topSpeed : 1e9f);
    const float left = at.drivableLeft, right = at.drivableRight;
    int band = right > left ? int(std::floor(8 * (p.lateralOffset - left) / (right - left))) : 0;
    p.lateralBand = std::clamp(band, 0, 7);
    car.roadBand = uint8_t(p.lateralBand);
    // A car moved by another computer's states is that computer's to halt.
    if (!car.driverless && !car.halted &&
        (p.lateralOffset < left - kOutOfBounds || p.lateralOffset > right + kOutOfBounds)) {
        CarHaltOutOfBounds(car);
        p.reversing = 0;
    }
}

bool LayoutStartActive() {
    return false; // layouts with their own start are not loaded into races
}

// Rolling back over node C: the reversing count on a hot lap; five nodes
// invalidate it.
void RolledBack(Car& car) {
    RaceRecord* race = CurrentRace;
    CarRaceProgress& p = car.progress;
    if (WrongWayRuleActive()) {
        CarCountWrongWay(car);
        return;
    }
    if (race && race->hotLapMode && ++p.reversing == 5) InvalidateHotLap(*race, 3);
}

} // namespace

bool CarAnyWheelOffRoad(const Car& car) {
    for (const CarWheel& w : car.wheelStates)
        if (w.surfaceType == 4 || w.surfaceType == 8) return true;
    return false;
}

bool CarWheelsOnRoad(const Car& car) {
    int off = 0;
    for (const CarWheel& w : car.wheelStates) off += w.surfaceType == 3 || w.surfaceType == 4;
    return off < 3;
}

float PathNodeHeadingAtOffset(const PathNode& node, float d) {
    float base = std::atan2(-node.direction[0], node.direction[1]);
    float L = node.roadLeft, R = node.roadRight;
    if (d >= 0 && d <= R) return R > 0 ? base + d / R * Pi / 4 : base;
    if (d < 0 && d >= L) return L < 0 ? base - d / L * Pi / 4 : base;
    if (d > R) {
        float room = node.drivableRight - R;
        return base + ((room > 0 ? (d - R) / room : 1) + 1) * Pi / 4;
    }
    float room = node.drivableLeft - L;
    return base - ((room < 0 ? (d - L) / room : 1) + 1) * Pi / 4;
}

void CarReturnToPathEnd(Car& car, const PathNode& node) {
    float w = car.bodyHalfWidth;
    float offset = OffsetFrom(car, node);
    if (CarAnyWheelOffRoad(car) || offset < node.drivableLeft + w ||
        offset > node.drivableRight - w) {
        float low = node.roadLeft + w, high = node.roadRight - w;
        offset = low <= high ? std::clamp(offset, low, high) : 0.0f;
    }
    // Onto the node's cross-section at that offset.
    car.position.x = node.position.x + ToFixed(offset * node.direction[1]);
    car.position.y = node.position.y - ToFixed(offset * node.direction[0]);
    car.predictedPosition = car.position;
    PlaceCarOnTrack(car, PathNodeHeadingAtOffset(node, offset), 1, 1);
    EngineStart(car.engine);
}

void CarLayRubber(Car& car, PathNode& c) {
    const float w = car.bodyHalfWidth;
    float u = OffsetFrom(car, c);
    if (u < c.roadLeft - 2 * w || u > c.roadRight + 2 * w) return;
    // Each side's share of the car's weight, and of it what slides.
    float loadL = 0, loadR = 0, slipL = 0, slipR = 0;
    const float weight = car.mass * 9.81f;
    for (size_t i = 0; i < car.wheelStates.size() && weight > 0; ++i) {
        const CarWheel& wheel = car.wheelStates[i];
        float q = wheel.load / weight;
        float s = wheel.longitudinalSlipScale;
        float slid = s > 0 ? q * std::min(wheel.displaySlip, s) / s : 0.0f;
        if (wheel.sideSign > 0)
            loadR += q, slipR += slid;
        else
            loadL += q, slipL += slid;
    }
    loadL = std::clamp(loadL, 0.0f, 1.0f), loadR = std::clamp(loadR, 0.0f, 1.0f);
    slipL = std::clamp(slipL, 0.0f, 1.0f), slipR = std::clamp(slipR, 0.0f, 1.0f);
    u += (loadR - loadL) * w;
    auto limit = [&](float x) { return std::clamp(x, c.roadLeft, c.roadRight); };
    const float target[3] = {limit(u - w), limit(u), limit(u + w)};
    const float value[3] = {slipL * slipL, slipL * slipL + slipR * slipR, slipR * slipR};
    const float r = Config.rubberLay;
    for (int k = 0; k < 3; ++k) c.line[k].weight += (value[k] - c.line[k].weight) * r * 0.1f;
    // The tracks widen quickly and close in slowly.
    RacingLinePoint& left = c.line[0];
    RacingLinePoint& centre = c.line[1];
    RacingLinePoint& right = c.line[2];
    centre.offset += (target[1] - centre.offset) * r * 0.1f;
    left.offset += (target[0] - left.offset) * r * (target[0] >= left.offset ? 0.05f : 0.2f);
    right.offset += (target[2] - right.offset) * r * (target[2] > right.offset ? 0.2f : 0.05f);
    PathNodeGroundCheck(c, nullptr);
    if (CurrentWorld) CurrentWorld->pathStateChanged = 1;
}

void CarCheckRestrictedAreas(Car& car) {
    CarRaceProgress& p = car.progress;
    for (int i = 0; i < LayoutCircles.count; ++i) {
        if (i == p.areaIndex) continue;
        const LayoutCircle& c = LayoutCircles.circles[i];
        int64_t r = int64_t(LayoutCircleRadius(c)) << 16;
        int64_t dx = int64_t(car.position.x) - c.x, dy = int64_t(car.position.y) - c.y;
        if (std::llabs(dx) >= r || std::llabs(dy) >= r || dx * dx + dy * dy >= r * r) continue;
        p.areaIndex = uint8_t(i);
        if (LayoutCircleRestricted(c)) {
            UiMessage("Restricted area", ColourWarning);
            CarReportRouteViolation(car, ViolationRestrictedArea);
        } else if (LayoutCircleOrder(c) > p.routeChecks) {
            UiMessage("Wrong route", ColourWarning);
            CarReportRouteViolation(car, ViolationWrongRoute);
        } else if (LayoutCircleOrder(c) == p.routeChecks) {
            p.routeChecks += 1;
        }
    }
}

void CarUpdateRoute(Car& car, float, int full) {
    WriteRafFrame(car);
    // A braking test needs no finish line: once the finish is due, a car at
    // rest crosses it at once.
    if (Lesson.noFinish && CurrentWorld && car.stopped && !car.progress.finished &&
        car.nextTimingLine > 1 && car.nextTimingLine == RouteCheckpointCount(CurrentWorld) + 1)
        CarCrossLine(car, 1);
    if (RaceControl.kind != SessionNone && LayoutCircles.count > 0 && !car.driverless)
        CarCheckRestrictedAreas(car);
    const TrackWorld* w = CurrentWorld;
    if (!w || PathFollowerEnsurePosition(car.follower, car.position)) return;
    PathFollower& f = car.follower;
    const TrackPath& path = *f.path;
    int count = int(path.nodes.size());
    bool closed = (path.flags & PathClosed) != 0;
    int ci = f.node, ni = PathFollowerNextNode(f);
    auto recompute = [&](float& dC, float& dN) {
        ci = f.node, ni = PathFollowerNextNode(f);
        dC = PastPlane(car, path.nodes[size_t(ci)]);
        dN = PastPlane(car, path.nodes[size_t(ni)]);
    };
    float dC = 0, dN = 0;
    recompute(dC, dN);
    CarRaceProgress& p = car.progress;
    if (AlongDirection(car, path.nodes[size_t(ni)]) > 0) {
        CarClearWrongWay(car);
        if (dN > 0) {
            if (p.reversing > 0) p.reversing -= 1;
            if (closed || ci < count - 2) {
                f.node = ni;
                PathFollowerApplyLights(f, f.node);
                recompute(dC, dN);
            } else if (!car.driverless && dN > kOutOfBounds) {
                // An open path keeps the car on its last span.
                CarReturnToPathEnd(car, path.nodes[size_t(ni)]);
                recompute(dC, dN);
            }
            HandLinesOn(car, *w, path, f.node);
        }
        // The world's own path, which the follower sees read-only.
        TrackPath* own = CurrentWorld->statePath;
        if (full && p.pathUpdate && own == &path && !p.finished && !car.statusText[0][0] && dN <= 0)
            CarLayRubber(car, own->nodes[size_t(f.node)]);
    } else if (AlongDirection(car, path.nodes[size_t(ci)]) < 0) {
        const PathNode& c = path.nodes[size_t(ci)];
        Vec3 forward = Column(car.orientation, 1);
        bool facingBack = forward.x * c.direction[0] + forward.y * c.direction[1] < 0;
        if (facingBack && w->routeInfo == &path && !LayoutStartActive())
            car.wrongWay[0] += 1;
        else if (car.speed < 1)
            CarClearWrongWay(car);
        if (dC < 0) {
            RolledBack(car);
            if (closed || ci > 0) {
                PathFollowerApplyLights(f, ci);
                f.node = ci > 0 ? ci - 1 : count - 1;
                recompute(dC, dN);
            } else if (!car.driverless && dC < -kOutOfBounds) {
                CarReturnToPathEnd(car, c);
                recompute(dC, dN);
            }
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
