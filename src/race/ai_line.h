#pragma once
// A computer driver's line: where across the track it drives at every path
// node and how fast, planned for one car from its grip, downforce and brakes.
// The shape comes from a knowledge file (one per track configuration and
// car, docs/knowledge_file_format.md) made of curve segments between path
// nodes; the speeds are planned here.
//
// Knowledge file "data\knw\<track code>_<car code>.knw", a tagged stream
// with magic "TVNKNW" and version 5 (no other version is read):
//   4 x u8  setup key bytes 1 and 2, two spare bytes
//   u16     setup key value
//   u16     spare
//   4 x f32 lap fuel (litres), value b (unused), lap time (s), tank size
//   u16     node count; must equal the path's
//   u16     segment count, 1..node count
//   segment count x curve segment record (world/curve_segment.h), in path
//           order; value a is the line's offset at the start node (metres,
//           right positive), value b the line's angle to the path there
//           (radians, towards the right positive). Each segment ends at the
//           next one's start node; on a looped path the last ends at the
//           first's start.
//
// Axles: index 0 is the car's rear axle, 1 the front (vehicle/car.h).

#include "core/base/fixed_math.h"
#include "world/curve_segment.h"

#include <cstdint>
#include <vector>

struct Car;
struct TaggedStream;
struct TrackPath;

constexpr const char* KnowledgeMagic = "TVNKNW";
constexpr int KnowledgeVersion = 5;
constexpr float AIGravity = 9.81f;

struct AILineNode {
    float offset = 0;    ///< m from the path node centre, right positive
    float speed = 0;     ///< target speed, m/s
    float curvature = 0; ///< 1/m, positive turning right
    float verticalCurvature = 0;
    float grip[2] = {1, 1}; ///< tyre-surface grip of the rear and front axle
    float bank = 0;         ///< sideways slope (sine), the right side down positive
    float gradient = 0;     ///< slope along the line (sine of the climb)
    /// 1 + |bank| where the bank leans into the turn, 1 - |bank| against it
    float bankFactor = 1;
    float segmentLength = 0; ///< m, horizontal distance to the next node
    float surfaceDrag = 0;
    uint8_t surfaceLeft = 0, surfaceRight = 0, surface = 0, offRoad = 0;
    uint8_t brake = 0;       ///< braking needed here, 1/255 of the braking deceleration
    uint8_t throttle = 0;    ///< reserved
    uint8_t pitLimit = 0;    ///< pit line: inside the pit lane's speed limit
    FixedVector position{};  ///< 16.16, height 1/32 m over the ground
    float direction[3] = {}; ///< unit, horizontal, to the next node
    float normal[3] = {0, 0, 1};
};

struct AILine {
    Car* car = nullptr;
    float brakingDeceleration = 0; ///< m/s^2 with every brake at full torque
    float downforce[2] = {};       ///< lift per axle over the mass that axle carries
    float roll[2] = {};
    float effectiveMass = 0;
    float axleShare[2] = {0.5f, 0.5f}; ///< static weight shares
    uint8_t key[2] = {}, spare[2] = {};
    uint16_t keyValue = 0, spareValue = 0;
    float lapFuel = 0, valueB = 0, lapTime = 0, tankSize = 0;
    int looped = 1;
    std::vector<AILineNode> nodes;
    std::vector<CurveSegment> segments;
};

// Results of reading a knowledge file.
enum KnowledgeRead : int {
    KnowledgeOk = 0,
    KnowledgeUnreadable = 1, ///< missing, wrong version, short or out of range
    KnowledgeNodeCount = 2,  ///< written for another path
};

// "data\knw\<track code>_<car code>.knw" into out (64 bytes).
void KnwFileName(char* out, size_t size, const char* trackCode, const char* carCode);
// The body of a version-5 stream (after its header).
int AILineRead(AILine& line, TaggedStream& s, int pathNodes);
// Opens and reads the file; "Wrong number of nodes" for another path.
int AILineLoad(AILine& line, const char* fileName, int pathNodes);
// The knowledge file of a line's segments (the data builder writes them).
void AILineWrite(const AILine& line, TaggedStream& s);

// Shapes the line from its segments over the path and measures every node
// (ground, surfaces, curvature). False when a line point comes within 0.9 m
// of a road limit for a car of half width w.
bool AILineBuild(AILine& line, const TrackPath& path, float w);
void AILineCurvature(AILine& line);
// The surface under a node's position and its height (1/32 m over it);
// false, the node untouched, when there is none.
bool AILineNodeGround(AILineNode& n);
// Brakes, downforce, roll stiffness, mass and tank of the line's car.
void AICarLimitsInit(AILine& line);
// A pit line's plan: nodes inside the speed limit (and the one before each)
// keep to the pit speed, and the last node takes the main line's speed at
// the exit node.
struct AIPitPlan {
    const AILine* main = nullptr;
    int exitNode = 0;
    float pitSpeed = 0; ///< m/s
};
// The speed plan at grip factor k (skill x condition).
void AINodeSpeedLimit(AILine& line, float k, const AIPitPlan* pit = nullptr);
AILineNode AILineNodeInterpolate(const AILineNode& a, const AILineNode& b, float f);

// Lateral grip available at a node, m/s^2, for a car at speed squared vsq.
float AIGripForce(const AILineNode& n, float k, float vsq, const float downforce[2],
                  float shift = 0);
// Deceleration the tyres allow at a node beside its cornering.
float AIBrakeCapacity(const AILine& line, const AILineNode& n, float k, float vsq);
// Acceleration the driven tyres allow beside the cornering.
float AITractionCapacity(const AILine& line, const AILineNode& n, float k, float vsq);

// The fuel to start with (percent of the tank) and the number of stints, for
// a race of `laps` laps (0: no race length) or qualifying; `garages` when
// the track has pit garages and `mustPit` when a stop is required.
int AIFuelPlan(const AILine& line, int laps, bool garages, bool mustPit, int* stints);
