// The computer drivers' line: knowledge files, shaping and the speed plan.
#include "race/ai_line.h"

#include "core/base/message_colours.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "vehicle/car.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/tyre_tables.h"
#include "world/track_materials.h"
#include "world/track_path.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Positions and ray vectors are 16.16 fixed point, so 1.5 m is 98304. Offsets, lengths and speeds
// are floats in metres and have to be scaled at each crossing.
constexpr int32_t Metre = 65536;
constexpr int32_t LineHeight = 2048; ///< 1/32 m over the ground

bool NodeInRange(int32_t n, int count) {
    return n >= 0 && n < count;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The surface kind under a point and the ground height there; false when
// the ray finds nothing.
bool GroundAt(const FixedVector& p, SurfaceHit& hit) {
    // The point is lowered by 4 m before the test, which is why the callers pass points 2 m above
    // the height they expect.
    FixedVector end{p.x, p.y, p.z - 4 * Metre};
    return WorldRayTest(end, {0, 0, -6 * Metre}, hit);
}

int SurfaceKindOf(const SurfaceHit& hit) {
    // A hit without a material, and a kind of 12 or more, both count as kind 0, so callers get
    // 0..11.
    int kind = hit.material ? int(hit.material->surfaceType) : 0;
    return kind >= 12 ? 0 : kind;
}

// Places one node beside its path node and samples the ground at both sides of the car. A positive
// offset lies to the right: with direction (0, 1) and offset 2 the node moves 2 m along +x. It
// uses nothing from the neighbouring nodes, so it can run node by node before AILineCurvature.
void Geometry(AILineNode& n, const PathNode& p, float w) {
    float dx = p.direction[0], dy = p.direction[1];
    n.position.x = p.position.x + int32_t(std::lround(n.offset * dy * Metre));
    n.position.y = p.position.y - int32_t(std::lround(n.offset * dx * Metre));
    n.position.z = p.position.z;
    SurfaceHit left, right, centre;
    // The vector from the car's middle to its right side, w metres long; subtracted, it gives the
    // left side.
    FixedVector across{int32_t(std::lround(w * dy * Metre)), int32_t(-std::lround(w * dx * Metre)),
                       0};
    FixedVector pr{n.position.x + across.x, n.position.y + across.y, n.position.z + 2 * Metre};
    FixedVector pl{n.position.x - across.x, n.position.y - across.y, n.position.z + 2 * Metre};
    n.bank = 0;
    // Both sides have to hit. With one side missing there is no slope to measure, so the bank
    // stays 0 and a single ray under the middle decides height and surface.
    if (GroundAt(pr, right) && GroundAt(pl, left)) {
        n.surfaceRight = uint8_t(SurfaceKindOf(right));
        n.surfaceLeft = uint8_t(SurfaceKindOf(left));
        // The sum is made in 64 bits because two 16.16 heights can overflow 32 bits before the
        // halving.
        n.position.z = int32_t((int64_t(left.point.z) + right.point.z) / 2) + LineHeight;
        // The sideways slope between the two hits, the right side down positive.
        const double fall = (double(left.point.z) - right.point.z) / Metre;
        // Dividing by the sloping distance makes the bank the sine of the angle: w = 1 and a fall
        // of 0.2 m give 0.2 / 2.01, about 0.0995.
        const double run = std::hypot(2.0 * w, fall);
        n.bank = run > 0 ? float(fall / run) : 0.0f;
    } else if (GroundAt({n.position.x, n.position.y, n.position.z + 2 * Metre}, centre)) {
        n.surfaceLeft = n.surfaceRight = uint8_t(SurfaceKindOf(centre));
        n.position.z = centre.point.z + LineHeight;
    } else {
        // No ground found at all: the node keeps the path's own height and counts as kind 0.
        n.surfaceLeft = n.surfaceRight = 0;
    }
}

// Grip of one axle's tyres on a surface kind, with their cold pressures.
float AxleGrip(const Car& car, int axle, int surface) {
    const CarAxle& a = car.axles[axle];
    int type = std::clamp(a.tyre.type, 0, TyreTypeCount - 1);
    // The table holds one row of SurfaceTypeCount values per tyre type; the type is clamped so
    // that the index stays inside a row.
    float base = TyreSurfaceTable[type * SurfaceTypeCount + std::clamp(surface, 0, 16)];
    if (surface == 1 || surface == 16)
        base *= 0.92f;
    else if (surface == 14)
        base *= 0.96f;
    else if (surface == 15)
        base *= 0.84f;
    float pressure = 0;
    int wheels = 0;
    for (int side = 0; side < 2; ++side) {
        int i = a.wheel[side];
        // An axle may have a side without a wheel, so the pressure is averaged over the wheels
        // that exist.
        if (i < 0 || i >= CarWheelCount(car)) continue;
        pressure += SimWheel(car, i).coldPressure;
        ++wheels;
    }
    if (wheels) pressure /= float(wheels);
    // The table's friction is the tyre's peak on a steady load; in a corner
    // the outside tyres' load sensitivity and the slip angles the car runs
    // at leave it about 0.78 of it: what a car holds steadily round a
    // circle of constant radius.
    float grip = 0.78f * base * 960000.0625f / (std::max(pressure, 0.0f) + 700000);
    if (!SurfaceTable[std::clamp(surface, 0, SurfaceTypeCount - 1)].loose) grip *= 0.95f;
    return grip;
}

} // namespace

void KnwFileName(char* out, size_t size, const char* trackCode, const char* carCode) {
    // The car code is cut to its first three characters, so cars whose codes begin alike share a
    // file for a track.
    std::snprintf(out, size, "data\\knw\\%s_%.3s.knw", trackCode, carCode);
}

// Reads the fields in the order AILineWrite puts them down and checks each value that AILineBuild
// later uses as an index or an angle. On failure the line is left partly filled; AILineLoad then
// clears the segments.
int AILineRead(AILine& line, TaggedStream& s, int pathNodes) {
    ReadBytes(s, line.key, 2);
    ReadBytes(s, line.spare, 2);
    line.keyValue = uint16_t(ReadShort(s));
    line.spareValue = uint16_t(ReadShort(s));
    line.lapFuel = ReadFloat(s);
    line.valueB = ReadFloat(s);
    line.lapTime = ReadFloat(s);
    line.tankSize = ReadFloat(s);
    // The mask keeps the low 16 bits, so a count above 32767 does not turn negative.
    int nodes = ReadShort(s) & 0xFFFF;
    int count = ReadShort(s) & 0xFFFF;
    if (s.overrun) return KnowledgeUnreadable;
    if (nodes != pathNodes) return KnowledgeNodeCount;
    // The count is checked against the bytes left before the segments are allocated, so a damaged
    // file cannot ask for more records than it holds.
    if (count < 1 || count > nodes || TaggedRemaining(s) < size_t(count) * CurveSegmentRecordBytes)
        return KnowledgeUnreadable;
    if (!std::isfinite(line.lapFuel) || !std::isfinite(line.lapTime) ||
        !std::isfinite(line.tankSize))
        return KnowledgeUnreadable;
    line.segments.assign(size_t(count), CurveSegment{});
    for (CurveSegment& seg : line.segments) {
        if (!ReadCurveSegment(seg, s)) return KnowledgeUnreadable;
        // AILineBuild indexes the path's nodes with these without checking again. valueB is an
        // angle in radians, so its limit of 1.6 is just over a quarter turn.
        if (!NodeInRange(seg.startNode, nodes) || !NodeInRange(seg.endNode, nodes) ||
            !std::isfinite(seg.valueA) || !std::isfinite(seg.valueB) ||
            std::fabs(seg.valueA) > 1000 || std::fabs(seg.valueB) > 1.6f)
            return KnowledgeUnreadable;
    }
    // The segments chain along the path.
    for (int i = 0; i + 1 < count; ++i)
        if (line.segments[size_t(i)].endNode != line.segments[size_t(i) + 1].startNode)
            return KnowledgeUnreadable;
    return KnowledgeOk;
}

int AILineLoad(AILine& line, const char* fileName, int pathNodes) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, fileName, KnowledgeMagic, version, KnowledgeVersion, false);
    // Stays the result when the file does not open or has another version, as AILineRead is not
    // called then.
    int result = KnowledgeUnreadable;
    if (s.HasFile() && version == KnowledgeVersion) result = AILineRead(line, s, pathNodes);
    CloseTagged(s);
    if (result == KnowledgeNodeCount) UiMessage("Wrong number of nodes", ColourError);
    // An empty segment list makes AILineBuild refuse the line, so a failed load cannot be built by
    // mistake.
    if (result != KnowledgeOk) line.segments.clear();
    return result;
}

void AILineWrite(const AILine& line, TaggedStream& s) {
    WriteBytes(s, line.key, 2);
    WriteBytes(s, line.spare, 2);
    WriteShort(s, line.keyValue);
    WriteShort(s, line.spareValue);
    WriteFloat(s, line.lapFuel);
    WriteFloat(s, line.valueB);
    WriteFloat(s, line.lapTime);
    WriteFloat(s, line.tankSize);
    // The count comes from the built nodes, so the line has to be built before it is written;
    // AILineRead rejects a file whose count differs from the path's.
    WriteShort(s, int(line.nodes.size()));
    WriteShort(s, int(line.segments.size()));
    for (const CurveSegment& seg : line.segments) {
        WriteShort(s, seg.kind);
        WriteShort(s, 0);
        WriteByte(s, seg.startSlope);
        WriteByte(s, seg.endSlope);
        WriteShort(s, 0);
        WriteInt(s, seg.startNode);
        WriteInt(s, seg.endNode);
        WriteFloat(s, seg.valueA);
        WriteFloat(s, seg.valueB);
    }
}

// Turns the segments into one node per path node: first the offset and direction at each segment
// start, then the curve between them, then the ground and curvature. `w` is the sideways distance
// from the car's middle to its side. False means that a segment did not fit or a node left the
// road; the line's nodes are then not usable.
bool AILineBuild(AILine& line, const TrackPath& path, float w) {
    const int count = int(path.nodes.size());
    if (count < 3 || line.segments.empty()) return false;
    line.looped = (path.flags & PathClosed) ? 1 : 0;
    line.nodes.assign(size_t(count), AILineNode{});
    std::vector<float> offsets(size_t(count), 0.0f);
    std::vector<float> directions(size_t(count) * 2, 0.0f);
    auto startOf = [&](CurveSegment& seg) {
        const PathNode& p = path.nodes[size_t(seg.startNode)];
        // Keeps the car's side 1 m inside the road edge and writes the result back to the segment.
        // With a road from -5 to 5 and w = 1, the offset is held to -3..3.
        seg.valueA = Clamp(seg.valueA, p.roadLeft + w + 1, p.roadRight - w - 1);
        offsets[size_t(seg.startNode)] = seg.valueA;
        // Turned towards the right-hand axis (dy, -dx) by the angle.
        float c = std::cos(seg.valueB), sn = std::sin(seg.valueB);
        float dx = p.direction[0], dy = p.direction[1];
        directions[size_t(seg.startNode) * 2] = dx * c + dy * sn;
        directions[size_t(seg.startNode) * 2 + 1] = dy * c - dx * sn;
    };
    // All starts are set before any segment is fitted, because a segment takes its end offset and
    // direction from the node where the next one starts.
    for (CurveSegment& seg : line.segments) startOf(seg);
    const CurveSegment& last = line.segments.back();
    // No segment starts at the end of an open line, so the loop above has not set its offset and
    // direction.
    if (!line.looped && last.endNode != last.startNode) {
        // The end of an open line follows the path at the last segment's offset.
        const PathNode& p = path.nodes[size_t(last.endNode)];
        offsets[size_t(last.endNode)] = Clamp(last.valueA, p.roadLeft + w + 1, p.roadRight - w - 1);
        directions[size_t(last.endNode) * 2] = p.direction[0];
        directions[size_t(last.endNode) * 2 + 1] = p.direction[1];
    }
    for (CurveSegment& seg : line.segments) {
        size_t a = size_t(seg.startNode) * 2, b = size_t(seg.endNode) * 2;
        const float ends[2][2] = {{directions[a], directions[a + 1]},
                                  {directions[b], directions[b + 1]}};
        if (!InitCurveSegmentFromNodes(seg, path, ends, seg.startNode, seg.endNode,
                                       offsets[size_t(seg.startNode)], offsets[size_t(seg.endNode)],
                                       w))
            return false;
        // Fills the nodes between the segment's ends in the shared offsets array.
        CurveSegmentOffsets(seg, path, offsets.data());
    }
    for (int i = 0; i < count; ++i) {
        const PathNode& p = path.nodes[size_t(i)];
        AILineNode& n = line.nodes[size_t(i)];
        n.offset = offsets[size_t(i)];
        // The margin is 0.1 m looser than at the segment starts, which leaves the curve between
        // them a little room. Written as a negated range, the test also rejects a NaN offset.
        if (!(n.offset >= p.roadLeft + w + 0.9f && n.offset <= p.roadRight - w - 0.9f))
            return false;
        Geometry(n, p, w);
    }
    // Has to wait until every node is placed, since it reads the positions of both neighbours.
    AILineCurvature(line);
    return true;
}

// Resamples a node with one ray under its middle, so both sides get the same surface and the bank
// is left as it was. When nothing is hit, the node stays unchanged.
bool AILineNodeGround(AILineNode& n) {
    SurfaceHit hit;
    if (!GroundAt({n.position.x, n.position.y, n.position.z + 2 * Metre}, hit)) return false;
    n.surfaceLeft = n.surfaceRight = uint8_t(SurfaceKindOf(hit));
    n.position.z = hit.point.z + LineHeight;
    return true;
}

// Derives the shape of each node from the chord between its two neighbours. The curvature is 8 x
// height / chord squared: a node 0.5 m left of a 20 m chord gives 8 x 0.5 / 400 = 0.01, a right
// turn of 100 m radius. The speed plan depends on these values, so this runs again whenever
// positions change.
void AILineCurvature(AILine& line) {
    const int count = int(line.nodes.size());
    for (int i = 0; i < count; ++i) {
        // A loop wraps to the other end. On an open line the end nodes stand in for their missing
        // neighbour, and their curvature is set to 0 below.
        int pi = i - 1, qi = i + 1;
        if (line.looped)
            pi = (pi + count) % count, qi %= count;
        else
            pi = std::max(pi, 0), qi = std::min(qi, count - 1);
        AILineNode& n = line.nodes[size_t(i)];
        const AILineNode& p = line.nodes[size_t(pi)];
        const AILineNode& q = line.nodes[size_t(qi)];
        double cx = double(q.position.x - p.position.x) / Metre;
        double cy = double(q.position.y - p.position.y) / Metre;
        double cz = double(q.position.z - p.position.z) / Metre;
        double k = std::hypot(cx, cy);
        // Neighbours on the same spot would otherwise lead to a division by zero.
        if (k < 1e-6) k = 1e-6;
        float dx = float(cx / k), dy = float(cy / k);
        n.direction[0] = dx, n.direction[1] = dy, n.direction[2] = 0;
        double nx = double(n.position.x - q.position.x) / Metre;
        double ny = double(n.position.y - q.position.y) / Metre;
        // The middle node left of the chord: the line turns right.
        n.curvature = float(8 * (dx * ny - dy * nx) / (k * k));
        double hp = double(p.position.z) / Metre, hq = double(q.position.z) / Metre;
        // Positive in a dip, where speed presses the car down, and negative over a crest. A node
        // 0.1 m below the middle of a 20 m chord gives 0.002, which at 50 m/s adds 5 m/s² of load.
        n.verticalCurvature = float(8 * ((hp + hq) / 2 - double(n.position.z) / Metre) / (k * k));
        if (pi == i || qi == i) n.curvature = n.verticalCurvature = 0;
        // The sine of the slope, positive uphill, so that times gravity it is the pull along the
        // road.
        n.gradient = float(cz / std::sqrt(k * k + cz * cz));
        const AILineNode& next =
            line.nodes[size_t(line.looped ? (i + 1) % count : std::min(i + 1, count - 1))];
        n.segmentLength = float(std::hypot(double(next.position.x - n.position.x) / Metre,
                                           double(next.position.y - n.position.y) / Metre));
        // The surface under the outside wheels counts, as they carry more of the load: the left
        // ones in a right turn.
        n.surface = n.curvature > 0 ? n.surfaceLeft : n.surfaceRight;
        const SurfaceProperties& sp = SurfaceTable[std::min<int>(n.surface, SurfaceTypeCount - 1)];
        n.surfaceDrag = sp.dragFactor;
        n.offRoad = sp.loose;
        // A bank leaning into the turn (the right side down in a right
        // turn) presses the tyres harder into the road.
        const float lean = n.curvature * n.bank;
        // A bank of 0.05 gives 1.05 in a right turn and 0.95 in a left one; a straight or level
        // node stays at 1.
        n.bankFactor = std::fabs(lean) <= 1e-6f ? 1
                       : lean > 0               ? 1 + std::fabs(n.bank)
                                                : 1 - std::fabs(n.bank);
        n.normal[0] = n.normal[1] = 0;
        n.normal[2] = 1;
    }
}

// Reduces the car to the few figures the capacity functions use. It has to run before
// AINodeSpeedLimit, and again after a change of the car's mass, brakes, axles or aerodynamics.
// Without a car it changes nothing.
void AICarLimitsInit(AILine& line) {
    const Car* car = line.car;
    if (!car) return;
    float mass = car->massModel.mass;
    float inertia = 0;
    for (int i = 0; i < CarWheelCount(*car); ++i) {
        const CarWheelSetup& ws = car->wheels[size_t(i)];
        float r = AxleTyreRadius(*car, ws.axle);
        // A spinning wheel resists a change of speed like extra mass: an inertia of 1.2 at a
        // radius of 0.3 m counts as 13.3 kg.
        if (r > 0) inertia += ws.tyreInertia / (r * r);
    }
    line.effectiveMass = std::max(mass + inertia, 1.0f);
    float torque = 0;
    for (int i = 0; i < CarWheelCount(*car); ++i) {
        const CarWheelSetup& ws = car->wheels[size_t(i)];
        float r = AxleTyreRadius(*car, ws.axle);
        if (r > 0) torque += ws.brakeTorque / r;
    }
    // What the brakes alone could do, whatever the grip. The minimum of 1 keeps it usable as a
    // divisor for the brake share.
    line.brakingDeceleration = std::max(torque / line.effectiveMass, 1.0f);
    float wb = car->wheelbase;
    // The front's share of the weight is the distance of the mass centre from the rear axle, over
    // the wheelbase: 1.2 m of 2.5 m gives 0.48. Index 0 is the rear axle and 1 the front in all
    // the pairs here.
    float front = wb > 0 ? (car->massModel.centre.y - car->axles[0].lengthwise) / wb : 0.5f;
    front = Clamp(front, 0.1f, 0.9f);
    line.axleShare[0] = 1 - front;
    line.axleShare[1] = front;
    float lift[2];
    CarAxleDownforce(*car, lift[0], lift[1]);
    // Divided by the mass the axle carries, so that times speed squared it adds directly to
    // gravity in AIGripForce.
    for (int a = 0; a < 2; ++a) line.downforce[a] = lift[a] / (line.axleShare[a] * mass);
    CarAxleRollStiffness(*car, line.roll[0], line.roll[1]);
    // Replaces the tank size read from the file, so AIFuelPlan works with this car's own tank.
    line.tankSize = car->tankCapacity;
}

// The acceleration the tyres can hold at speed squared `vsq`, in m/s² and not as a force. The
// weaker axle sets it, since the car slides once either end lets go. `shift` moves load from the
// rear to the front under braking. Over a sharp crest the load may fall below zero, which counts
// as no grip.
float AIGripForce(const AILineNode& n, float k, float vsq, const float downforce[2], float shift) {
    float rear = (vsq * (n.verticalCurvature + downforce[0]) + AIGravity - shift) * n.grip[0];
    float front = (vsq * (n.verticalCurvature + downforce[1]) + AIGravity + shift) * n.grip[1];
    return k * n.bankFactor * std::max(0.0f, std::min(rear, front));
}

// The deceleration left beside the cornering at this speed, by the friction circle: with 10 m/s²
// of grip and 6 used for the turn, sqrt(100 - 36) = 8 remain. Returns 0 when the turn takes all
// the grip.
float AIBrakeCapacity(const AILine& line, const AILineNode& n, float k, float vsq) {
    float e = std::fabs(n.curvature) * vsq;
    float r = AIGripForce(n, k, vsq, line.downforce);
    if (r <= e) return 0;
    const Car* car = line.car;
    float hc = car ? std::max(car->rideReference, 0.2f) : 0.4f;
    float wb = car && car->wheelbase > 0 ? car->wheelbase : 2.5f;
    float a = r * std::sqrt(1 - (e / r) * (e / r));
    // Braking moves load between the axles, which changes the grip and so the braking itself; a
    // few rounds bring the two together.
    for (int round = 0; round < 5; ++round) {
        float shift = hc * std::min(a, line.brakingDeceleration) / wb;
        float h = AIGripForce(n, k, vsq, line.downforce, shift);
        if (e >= h) return 0;
        a = h * std::sqrt(1 - (e / h) * (e / h));
    }
    return std::min(a, line.brakingDeceleration * k);
}

float AITractionCapacity(const AILine& line, const AILineNode& n, float k, float vsq) {
    float e = std::fabs(n.curvature) * vsq;
    const Car* car = line.car;
    // The driven axles' share of the car's weight carries the drive.
    float share = 0;
    // An axle counts as driven when at least one of its wheels is.
    for (int a = 0; a < 2; ++a)
        if (car && car->axles[a].inUse) {
            bool driven = false;
            for (int side = 0; side < 2; ++side) {
                int i = car->axles[a].wheel[side];
                if (i >= 0 && i < CarWheelCount(*car) && car->wheels[size_t(i)].driven)
                    driven = true;
            }
            if (driven) share += line.axleShare[a];
        }
    // Without a car or a driven wheel the full grip is used instead of none.
    if (share <= 0) share = 1;
    float g = AIGripForce(n, k, vsq, line.downforce);
    if (g <= e) return 0;
    // The friction circle again, scaled by the driven share: 0.52 of the weight gives 0.598 of the
    // remaining grip, while a car driven on both axles gets all of it.
    return g * std::sqrt(1 - (e / g) * (e / g)) * std::min(share * 1.15f, 1.0f);
}

// Plans the speeds in two stages: the highest speed each node's own curve allows, then a sweep
// backwards that lowers the nodes before a slow one until the car can brake in time. `k` scales
// the grip. The line needs its curvature and the car's limits first, and a pit plan needs the main
// line's speeds.
void AINodeSpeedLimit(AILine& line, float k, const AIPitPlan* pit) {
    const Car* car = line.car;
    const int count = int(line.nodes.size());
    if (!car || count == 0) return;
    float top = std::max(car->topSpeed, 10.0f);
    int lastSurface = -1;
    float grip[2] = {1, 1};
    int slowest = 0;
    for (int i = 0; i < count; ++i) {
        AILineNode& n = line.nodes[size_t(i)];
        // The axle grips depend on the surface alone here, so they are worked out again just where
        // it changes.
        if (n.surface != lastSurface) {
            for (int a = 0; a < 2; ++a) grip[a] = AxleGrip(*car, a, n.surface);
            lastSurface = n.surface;
        }
        n.grip[0] = grip[0], n.grip[1] = grip[1];
        float c = std::fabs(n.curvature);
        float g0 = AIGripForce(n, k, 0, line.downforce);
        float v = top;
        // Skips nodes the car can take at top speed on its standing grip. With g0 = 10, c = 0.01
        // and a top speed of 60, 10 / 3600 is below 0.01, so the node is limited, at first to
        // sqrt(1000) = 31.6 m/s.
        if (c > 0 && g0 / (top * top) < c) {
            // Downforce grows with speed: the fixed point of the grip.
            float vsq = g0 / c;
            for (int round = 0; round < 8 && vsq < top * top; ++round)
                vsq = AIGripForce(n, k, vsq, line.downforce) / c;
            v = std::min(std::sqrt(vsq), top);
        }
        n.speed = v;
        n.brake = 0;
        if (v < line.nodes[size_t(slowest)].speed) slowest = i;
    }
    if (pit) {
        // The node before a limited one is capped too, so the car is already down to the pit speed
        // when it reaches the limit.
        for (int i = 0; i < count; ++i)
            if (line.nodes[size_t(i)].pitLimit)
                for (int j = std::max(i - 1, 0); j <= i; ++j) {
                    AILineNode& n = line.nodes[size_t(j)];
                    n.speed = std::min(n.speed, pit->pitSpeed);
                }
        const AILine& main = *pit->main;
        int exit = std::clamp(pit->exitNode, 0, std::max(int(main.nodes.size()) - 1, 0));
        // The last node hands over to the main line, so it takes the speed planned there; the
        // sweep below then fits the pit line's end to it.
        line.nodes[size_t(count - 1)].speed =
            main.nodes.empty() ? pit->pitSpeed : main.nodes[size_t(exit)].speed;
    } else if (!line.looped) {
        // An open line leads nowhere, so the car has to be almost standing at its end.
        line.nodes[size_t(count - 1)].speed = 1;
    }
    // Braking: backwards from the slowest node, until nothing changes.
    float dragPerMass = car->aeroDrag / line.effectiveMass;
    // On a loop the slowest node needs no braking for the one after it, so a sweep that starts
    // there mostly settles in one pass.
    int start = line.looped ? slowest : count - 1;
    bool lowered = true;
    for (int pass = 0; pass < 4 && lowered; ++pass) {
        lowered = false;
        for (int step = 0; step < count - 1; ++step) {
            int e = start - step;
            if (e < 0) {
                if (!line.looped) break;
                e += count;
            }
            int r = e - 1;
            if (r < 0) {
                if (!line.looped) break;
                r += count;
            }
            AILineNode& E = line.nodes[size_t(e)];
            AILineNode& R = line.nodes[size_t(r)];
            // The next node is at least as fast, so there is nothing to brake for.
            if (E.speed >= R.speed) {
                R.brake = 0;
                continue;
            }
            float vsq = E.speed * E.speed;
            float a = AIBrakeCapacity(line, E, k, vsq);
            // Air drag, the climb and rolling resistance slow the car besides the brakes. Downhill
            // the gradient is negative and takes away from them.
            float resist = vsq * dragPerMass + E.gradient * AIGravity + 0.015f * AIGravity;
            float decel = std::max(a + resist, 0.5f);
            // The highest speed from which the car still gets down to E's within the segment: 20
            // m/s with 8 m/s² over 10 m gives sqrt(400 + 160) = 23.7 m/s.
            float reach = std::sqrt(vsq + 2 * decel * R.segmentLength);
            if (reach >= R.speed) {
                R.brake = 0;
            } else {
                R.speed = reach;
                // Holds the brakes' part without the drag, as a share of 255: 4 m/s² of a possible
                // 10 is stored as 102.
                R.brake = uint8_t(std::lround(Clamp(a / line.brakingDeceleration, 0, 1) * 255));
                lowered = true;
            }
        }
        // A sweep round a loop covers count - 1 pairs and leaves out the one where `start` is the
        // earlier node. Moving the start back by one brings that pair into the next sweep.
        start = (start + count - 1) % count;
    }
}

AILineNode AILineNodeInterpolate(const AILineNode& a, const AILineNode& b, float f) {
    // Starting from a copy of `a` keeps its surfaces and flags, which cannot be mixed; the fields
    // below are blended by the share `f` of the way to `b`.
    AILineNode n = a;
    auto mix = [f](float x, float y) { return x + (y - x) * f; };
    n.offset = mix(a.offset, b.offset);
    n.speed = mix(a.speed, b.speed);
    n.curvature = mix(a.curvature, b.curvature);
    n.verticalCurvature = mix(a.verticalCurvature, b.verticalCurvature);
    n.grip[0] = mix(a.grip[0], b.grip[0]);
    n.grip[1] = mix(a.grip[1], b.grip[1]);
    n.gradient = mix(a.gradient, b.gradient);
    n.bankFactor = mix(a.bankFactor, b.bankFactor);
    n.segmentLength = mix(a.segmentLength, b.segmentLength);
    n.brake = uint8_t(std::lround(mix(a.brake, b.brake)));
    // The difference is scaled in double, as a float would lose low bits of a 16.16 distance.
    n.position.x = a.position.x + int32_t(std::lround(double(b.position.x - a.position.x) * f));
    n.position.y = a.position.y + int32_t(std::lround(double(b.position.y - a.position.y) * f));
    n.position.z = a.position.z + int32_t(std::lround(double(b.position.z - a.position.z) * f));
    float dx = mix(a.direction[0], b.direction[0]), dy = mix(a.direction[1], b.direction[1]);
    float len = std::hypot(dx, dy);
    // Mixing two unit vectors shortens them, so the result is brought back to length 1. If they
    // cancel out, the direction of `a` stays.
    if (len > 1e-6f) n.direction[0] = dx / len, n.direction[1] = dy / len;
    return n;
}

// Finds the smallest number of stints whose fuel fits the tank and returns the fuel for one of
// them in percent. Without a line it gives 0, without a lap count 50, and with an unknown tank
// 100.
int AIFuelPlan(const AILine& line, int laps, bool garages, bool mustPit, int* stints) {
    *stints = 1;
    if (line.nodes.empty()) return 0;
    if (laps <= 0) return 50;
    if (line.tankSize <= 0) return 100;
    int first = garages && mustPit ? 2 : 1;
    for (int i = first;; ++i) {
        if (i > laps) return 1;
        // Each stint gets one lap spare and 5 percent more, rounded up. For 20 laps at 3 per lap
        // and a tank of 60, one stint needs 111 percent, while two need 11 laps each, or 58
        // percent.
        int percent = int(
            std::lround(line.lapFuel * float(laps / i + 1) * 1.05f * 100 / line.tankSize + 0.5f));
        if (percent <= 100) {
            *stints = i;
            return percent;
        }
        // Without garages there is no refuelling, so more stints are not tried and the car starts
        // with a full tank.
        if (!garages) break;
    }
    *stints = 1;
    return 100;
}
