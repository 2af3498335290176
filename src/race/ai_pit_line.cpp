// The computer driver's line through the pit lane: from a node of the main
// line along a curve onto the pit lane's path, down the lane and along a
// second curve back onto the main line.
#include "race/ai_driver.h"

#include "vehicle/car.h"
#include "world/curve_segment.h"
#include "world/path_follower.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int JoinStart = 6;      ///< main line nodes between a join and the lane's end
constexpr int MaxJoinNodes = 100; ///< longest join tried, in main line nodes

int Wrap(int n, int count) {
    return ((n % count) + count) % count;
}

// A way between the main line and one end of the pit lane.
struct Join {
    int mainNode = -1;
    CurveSegment curve;
};

// Tries joins from the main line node `JoinStart` nodes before (entering)
// or after (leaving) the lane end's projection, one node further each try,
// until a try leaves the road; the last one that fitted is kept, one that
// touched a kerb only while none fitted cleanly.
Join FindJoin(const AIDriver& d, const TrackPath& path, const std::vector<float>& offsets,
              const PathNode& laneEnd, int projection, bool entering, float halfWidth) {
    const int count = int(path.nodes.size());
    const bool looped = (path.flags & PathClosed) != 0;
    Join best;
    bool clean = false;
    for (int k = 0; k < MaxJoinNodes && k < count / 2; ++k) {
        int m = entering ? projection - JoinStart - k : projection + JoinStart + k;
        if (looped)
            m = Wrap(m, count);
        else if (m < 0 || m >= count)
            break;
        const AILineNode& line = d.line.nodes[size_t(m)];
        const int32_t linePoint[2] = {line.position.x, line.position.y};
        const int32_t lanePoint[2] = {laneEnd.position.x, laneEnd.position.y};
        float laneDirection[2] = {laneEnd.direction[0], laneEnd.direction[1]};
        float length = std::hypot(laneDirection[0], laneDirection[1]);
        if (length < 1e-6f) return Join{};
        laneDirection[0] /= length, laneDirection[1] /= length;
        const int32_t* a = entering ? linePoint : lanePoint;
        const int32_t* b = entering ? lanePoint : linePoint;
        const float* da = entering ? line.direction : laneDirection;
        const float* db = entering ? laneDirection : line.direction;
        int start = entering ? m : projection, end = entering ? projection : m;
        int steps = Wrap(end - start, count);
        if (steps < 2) continue;
        double chord = std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
        auto tangent = int32_t(std::lround(chord / steps));
        CurveSegment curve;
        InitCurveSegment(curve, path, start, end, a, b, da, db, tangent, tangent);
        int touched = 0;
        if (CheckCurveSegment(curve, path, offsets.data(), &touched, halfWidth, 0)) break;
        if (!touched || !clean) {
            best.mainNode = m;
            best.curve = curve;
            clean = clean || !touched;
        }
    }
    return best;
}

// The ground under a new pit line node, or the previous node's when none.
void Ground(AILine& pit, AILineNode& n) {
    if (!AILineNodeGround(n) && !pit.nodes.empty()) {
        const AILineNode& p = pit.nodes.back();
        n.position.z = p.position.z;
        n.surfaceLeft = p.surfaceLeft, n.surfaceRight = p.surfaceRight;
    }
}

void AppendCurve(AILine& pit, const CurveSegment& curve, const TrackPath& path) {
    const int count = int(path.nodes.size());
    int steps = RingNodeDistance(curve, path);
    for (int j = 1; j < steps; ++j) {
        auto t = int32_t(int64_t(j) * 65536 / steps);
        AILineNode n;
        n.position = {CubicValue(curve.x, t), CubicValue(curve.y, t),
                      path.nodes[size_t(Wrap(curve.startNode + j, count))].position.z};
        Ground(pit, n);
        pit.nodes.push_back(n);
    }
}

} // namespace

bool AIBuildPitLine(AIDriver& d) {
    d.pitLine = 0;
    d.onPitLine = 0;
    d.pitRoute = AILine{};
    d.pitEntryNode = d.pitExitNode = -1;
    const TrackWorld* w = CurrentWorld;
    if (!w || !w->routeInfo || !d.car) return false;
    const TrackPath& path = *w->routeInfo;
    const int count = int(path.nodes.size());
    if (count < 3 || int(d.line.nodes.size()) != count) return false;
    size_t first = 0;
    while (first < path.secondNodes.size() && !(path.secondNodes[first].flags & PathNodePitLane))
        ++first;
    if (path.secondNodes.size() < first + 2) return false;
    const PathNode& laneFirst = path.secondNodes[first];
    const PathNode& laneLast = path.secondNodes.back();
    auto follower = std::make_unique<PathFollower>();
    PathFollowerConstruct(*follower);
    int entryProjection = PathFollowerFindPosition(*follower, laneFirst.position, false);
    int exitProjection = PathFollowerFindPosition(*follower, laneLast.position, false);
    if (entryProjection < 0 || exitProjection < 0) return false;
    std::vector<float> offsets(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) offsets[size_t(i)] = d.line.nodes[size_t(i)].offset;
    float halfWidth = d.car->bodyHalfWidth > 0 ? d.car->bodyHalfWidth : 1;
    Join entry = FindJoin(d, path, offsets, laneFirst, entryProjection, true, halfWidth);
    Join exit = FindJoin(d, path, offsets, laneLast, exitProjection, false, halfWidth);
    if (entry.mainNode < 0 || exit.mainNode < 0) return false;

    AILine& pit = d.pitRoute;
    pit.car = d.car;
    pit.looped = 0;
    pit.nodes.push_back(d.line.nodes[size_t(entry.mainNode)]);
    AppendCurve(pit, entry.curve, path);
    for (size_t i = first; i < path.secondNodes.size(); ++i) {
        AILineNode n;
        n.position = path.secondNodes[i].position;
        Ground(pit, n);
        pit.nodes.push_back(n);
    }
    AppendCurve(pit, exit.curve, path);
    pit.nodes.push_back(d.line.nodes[size_t(exit.mainNode)]);
    AILineCurvature(pit);
    for (AILineNode& n : pit.nodes)
        n.pitLimit = FindSpeedLimitArea(w, n.position.x, n.position.y) != nullptr;
    d.pitEntryNode = entry.mainNode;
    d.pitExitNode = exit.mainNode;
    d.pitLine = 1;
    return true;
}

void AIPlanPitLine(AIDriver& d, float k) {
    if (!d.pitLine || d.pitRoute.nodes.empty()) return;
    d.pitRoute.car = d.car;
    AICarLimitsInit(d.pitRoute);
    AIPitPlan plan{&d.line, d.pitExitNode, d.pitSpeed};
    AINodeSpeedLimit(d.pitRoute, k, &plan);
}
