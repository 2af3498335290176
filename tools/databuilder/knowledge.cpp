#include "knowledge.h"

#include "core/base/car_table.h"
#include "core/base/tagged_stream.h"
#include "race/ai_line.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"
#include "vehicle/tyre_tables.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int SegmentNodes = 4;     ///< path nodes per curve segment
constexpr int ShortestRounds = 400; ///< rounds of the line optimiser's first stage
constexpr int BendRounds = 4000;    ///< and of its second
/// Each step of the second stage goes this many times as far as its best
/// point (over-relaxation): the bends settle in a few thousand rounds
/// rather than tens of thousands.
constexpr double BendOverRelaxation = 1.8;
/// Weight of the line's squared node steps beside its squared bends in the
/// second stage: a slight pull towards the shorter line. Stronger, the line
/// falls back to the inside of gentle bends (0.05 already gives the
/// shortest line's entry there).
constexpr double Shortness = 0.005;
constexpr float FuelEnergy = 3.42e7f; ///< J per litre of petrol
constexpr float EngineEfficiency = 0.3f;
/// Drag of the tyres' slip angles as a share of the cornering force.
constexpr float CorneringDrag = 0.06f;
/// Share of the engine's full power a traction-limited launch burns.
constexpr float SpinShare = 0.5f;

struct P2 {
    double x, y;
};

P2 Centre(const PathNode& n) {
    return {n.position.x / 65536.0, n.position.y / 65536.0};
}
// The unit vectors along the ground ahead of a node and to its right. The
// node's direction climbs with the road, so its level part is shorter than
// a metre where the road rises or falls, as on the way up to a banked
// bend's raised middle.
P2 Ahead(const PathNode& n) {
    const double x = n.direction[0], y = n.direction[1], length = std::hypot(x, y);
    return length > 1e-9 ? P2{x / length, y / length} : P2{1, 0};
}
P2 Right(const PathNode& n) {
    const P2 a = Ahead(n);
    return {a.y, -a.x};
}

// The line's point at node i, `offset` metres right of the node: a closed
// path's index wraps round, an open one's stops at its ends.
P2 LinePoint(const TrackPath& path, const std::vector<float>& offset, int i) {
    const int count = int(path.nodes.size());
    if (path.flags & PathClosed) i = (i + count) % count;
    i = std::clamp(i, 0, count - 1);
    const PathNode& n = path.nodes[size_t(i)];
    P2 c = Centre(n), r = Right(n);
    return {c.x + offset[size_t(i)] * r.x, c.y + offset[size_t(i)] * r.y};
}

// The offsets of the racing line within [lo, hi] at every node: the line of
// least bending, which swings out before a bend, cuts to its inside and runs
// out again, rather than the shortest one, which hugs the inside and bends
// hard where it meets the edge. The shortest line (each round moves every
// point halfway to the middle of its neighbours) is the start; each round of
// the second stage then moves every point towards where, with its neighbours
// held, the squared bends (second differences) of the three points about it
// are least, taken across the node and kept within the road.
std::vector<float> SmoothOffsets(const TrackPath& path, float margin) {
    const int count = int(path.nodes.size());
    const bool looped = path.flags & PathClosed;
    std::vector<float> offset(size_t(count), 0.0f), lo(size_t(count), 0.0f),
        hi(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        const PathNode& n = path.nodes[size_t(i)];
        lo[size_t(i)] = n.roadLeft + margin;
        hi[size_t(i)] = n.roadRight - margin;
        if (lo[size_t(i)] > hi[size_t(i)])
            lo[size_t(i)] = hi[size_t(i)] = (n.roadLeft + n.roadRight) / 2;
        offset[size_t(i)] = std::clamp(0.0f, lo[size_t(i)], hi[size_t(i)]);
    }
    auto point = [&](int i) { return LinePoint(path, offset, i); };
    // Moves node i's offset `by` times the way to q's, within the road.
    auto place = [&](int i, P2 q, double by) {
        const PathNode& n = path.nodes[size_t(i)];
        P2 c = Centre(n), r = Right(n);
        double want = (q.x - c.x) * r.x + (q.y - c.y) * r.y;
        want = offset[size_t(i)] + by * (want - offset[size_t(i)]);
        offset[size_t(i)] = std::clamp(float(want), lo[size_t(i)], hi[size_t(i)]);
    };
    for (int round = 0; round < ShortestRounds; ++round)
        for (int i = 0; i < count; ++i) {
            if (!looped && (i == 0 || i == count - 1)) continue;
            P2 a = point(i - 1), b = point(i + 1);
            place(i, {(a.x + b.x) / 2, (a.y + b.y) / 2}, 0.5);
        }
    for (int round = 0; round < BendRounds; ++round)
        for (int i = 0; i < count; ++i) {
            // An open line's ends and the nodes beside them stay as they are.
            if (!looped && (i < 2 || i > count - 3)) continue;
            P2 a = point(i - 2), b = point(i - 1), c = point(i + 1), d = point(i + 2);
            const double k = 4 + Shortness, w = 6 + 2 * Shortness;
            place(i, {(k * (b.x + c.x) - a.x - d.x) / w, (k * (b.y + c.y) - a.y - d.y) / w},
                  BendOverRelaxation);
        }
    return offset;
}

double Distance(P2 a, P2 b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The slope byte that scales a segment end's tangent, which the reader
// measures in path node steps of `pathStep` metres, to the line's own step
// there: a line inside a bend is shorter than the path and one outside it
// longer, and a tangent of the wrong length bows the curve between its ends.
int8_t SlopeFor(double lineStep, double pathStep) {
    if (pathStep < 1e-3) return 0;
    return int8_t(std::clamp(std::lround(100 * lineStep / pathStep - 100), -90L, 127L));
}

// Segments starting every `step` nodes at the given offsets, each leaving
// along the line through its neighbours, with end tangents as long as the
// line's node steps there.
void Segments(AILine& line, const TrackPath& path, const std::vector<float>& offset, int step) {
    const int count = int(path.nodes.size());
    const bool looped = path.flags & PathClosed;
    line.segments.clear();
    auto point = [&](int i) { return LinePoint(path, offset, i); };
    auto neighbour = [&](int i, int by) {
        return looped ? (i + by + count) % count : std::clamp(i + by, 0, count - 1);
    };
    // The line's length per node step about node i.
    auto lineStep = [&](int i) {
        int a = neighbour(i, -1), b = neighbour(i, 1);
        return b - a == 0 ? 0.0 : Distance(point(a), point(b)) / ((b - a + count) % count);
    };
    auto pathStep = [&](int from) {
        return Distance(Centre(path.nodes[size_t(from)]),
                        Centre(path.nodes[size_t(neighbour(from, 1))]));
    };
    for (int start = 0; start < count - (looped ? 0 : 1); start += step) {
        CurveSegment seg;
        seg.startNode = start;
        int end = start + step;
        seg.endNode = looped ? (end >= count ? 0 : end) : std::min(end, count - 1);
        P2 pa = point(neighbour(start, -1)), pb = point(neighbour(start, 1));
        P2 d{pb.x - pa.x, pb.y - pa.y};
        const PathNode& n = path.nodes[size_t(start)];
        P2 ahead = Ahead(n), r = Right(n);
        double along = d.x * ahead.x + d.y * ahead.y;
        double across = d.x * r.x + d.y * r.y;
        seg.valueA = offset[size_t(start)];
        seg.valueB = float(std::atan2(across, std::max(along, 1e-6)));
        seg.valueB = std::clamp(seg.valueB, -1.5f, 1.5f);
        seg.startSlope = SlopeFor(lineStep(start), pathStep(start));
        seg.endSlope = SlopeFor(lineStep(seg.endNode), pathStep(neighbour(seg.endNode, -1)));
        line.segments.push_back(seg);
        if (looped && seg.endNode == 0) break;
    }
    if (!looped) {
        // The end of an open line: a segment of no length at the last node.
        CurveSegment seg;
        seg.startNode = seg.endNode = count - 1;
        seg.valueA = offset[size_t(count - 1)];
        line.segments.push_back(seg);
    }
}

float PlannedAcceleration(const AILine& line, const AILineNode& n, float v) {
    const Car& car = *line.car;
    float power = car.engine.maxPower * car.driveFactor / (line.effectiveMass * std::max(v, 5.0f));
    float traction = AITractionCapacity(line, n, 1, v * v);
    float drag = car.aeroDrag * v * v / line.effectiveMass + 0.015f * AIGravity;
    return std::max(std::min(power, traction) - drag - n.gradient * AIGravity, 0.2f);
}

} // namespace

void ShapeKnowledgeLine(AILine& line, const TrackPath& path, float halfWidth) {
    Segments(line, path, SmoothOffsets(path, halfWidth + 1.6f), SegmentNodes);
}

void EstimateLap(AILine& line) {
    const int count = int(line.nodes.size());
    if (!line.car || count < 2) return;
    // Twice round a looped line, so that the second lap starts at speed.
    const bool looped = line.looped;
    float v = 0, time = 0, energy = 0;
    for (int lap = 0; lap < (looped ? 2 : 1); ++lap) {
        time = energy = 0;
        for (int i = 0; i < count - (looped ? 0 : 1); ++i) {
            const AILineNode& n = line.nodes[size_t(i)];
            const AILineNode& next = line.nodes[size_t((i + 1) % count)];
            float a = PlannedAcceleration(line, n, v);
            float reach = std::sqrt(v * v + 2 * a * n.segmentLength);
            float v2 = std::min(reach, next.speed);
            float mean = std::max((v + v2) / 2, 1.0f);
            time += n.segmentLength / mean;
            // The wheels' work on the segment: the change of speed and height,
            // air drag, rolling resistance and the drag of the tyres' slip
            // angles in a corner. Only where the car slows by more than those
            // does it drive nothing.
            const float m = line.effectiveMass;
            float drive = m * (v2 - v) * mean / std::max(n.segmentLength, 0.1f) +
                          line.car->aeroDrag * mean * mean + 0.015f * AIGravity * m +
                          m * AIGravity * n.gradient +
                          CorneringDrag * m * mean * mean * std::fabs(n.curvature);
            float work = std::max(drive, 0.0f) * n.segmentLength;
            // Where the tyres, not the engine, limit the pull, the engine still
            // runs at full power and the surplus goes into wheel spin.
            const Car& car = *line.car;
            float full = car.engine.maxPower * car.driveFactor;
            if (v2 >= reach && AITractionCapacity(line, n, 1, v * v) * m * std::max(v, 5.0f) < full)
                work = std::max(work, full * n.segmentLength / mean * SpinShare);
            energy += work;
            v = v2;
        }
    }
    line.lapTime = time;
    line.lapFuel = energy / (EngineEfficiency * FuelEnergy);
}

bool WriteKnowledgeFiles(TrackWorld* world, const std::vector<Car*>& cars, std::string& error) {
    const TrackPath* path = world->routeInfo;
    if (!path || path->nodes.size() < 3) return true; // no route: computer drivers stay off it
    float widest = 0;
    for (const Car* car : cars) widest = std::max(widest, car->bodyHalfWidth);
    char code[8];
    FormatWorldTrackCode(world, code);
    AILine shape;
    ShapeKnowledgeLine(shape, *path, widest);
    for (Car* car : cars) {
        AILine line;
        line.segments = shape.segments;
        line.car = car;
        if (!AILineBuild(line, *path, car->bodyHalfWidth)) {
            // The road is too narrow for the smoothed line: the path's middle.
            line = AILine{};
            line.car = car;
            AILine centre;
            ShapeKnowledgeLine(centre, *path, 1e6f);
            line.segments = centre.segments;
            if (!AILineBuild(line, *path, car->bodyHalfWidth)) {
                error = std::string(code) + ": no line fits the road for " + car->carCode;
                return false;
            }
        }
        AICarLimitsInit(line);
        AINodeSpeedLimit(line, 1.0f);
        EstimateLap(line);
        line.key[0] = car->setup.rearWing;
        line.key[1] = car->setup.frontWing;
        TaggedStream s;
        std::vector<uint8_t> bytes;
        CreateTaggedMemory(s, bytes, KnowledgeMagic, KnowledgeVersion);
        AILineWrite(line, s);
        char file[64];
        KnwFileName(file, sizeof file, code, car->carCode);
        if (!SaveTaggedMemory(s, file)) {
            error = std::string("cannot write ") + file;
            return false;
        }
    }
    return true;
}

namespace {

// The files of the loaded configuration, forwards and, where it can be
// driven so, reversed.
bool WriteConfigKnowledge(TrackWorld* w, const std::vector<Car*>& cars) {
    std::string error;
    TrackWorld* previous = CurrentWorld;
    CurrentWorld = w;
    bool ok = WriteKnowledgeFiles(w, cars, error);
    if (ok) {
        ReverseTrackConfig(w);
        if (w->reversed) ok = WriteKnowledgeFiles(w, cars, error);
    }
    CurrentWorld = previous;
    if (!ok) std::fprintf(stderr, "tvn_databuilder: %s\n", error.c_str());
    return ok;
}

} // namespace

bool WriteKnowledge() {
    if (TyreSurfaceTable[0] == 0) BuildTyreSurfaceTable();
    std::vector<Car*> cars;
    for (const CarNameRow& row : CarNameTable)
        if (Car* car = CreateCarFromFile(row.code)) cars.push_back(car);
    bool ok = !cars.empty();
    if (!ok)
        std::fprintf(stderr, "tvn_databuilder: no car to plan the computer drivers' lines for\n");
    for (const TrackSiteRow& row : TrackSites)
        for (int c = 1; ok && c <= row.configCount; ++c) {
            TrackWorld* w = NewWorld();
            ok = OpenTrackWorld(w, row.longName, row.code, 0, 0, c, 0, 0) == 1;
            while (ok && !LoadTrackWorldStep(w)) {
            }
            ok = ok && !w->failed && WriteConfigKnowledge(w, cars);
            DeleteWorld(w);
        }
    for (Car* car : cars) DestroyCar(car);
    return ok;
}
