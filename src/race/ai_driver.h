#pragma once
// A computer driver: drives one car of the race through the same control
// words a player's devices produce. It keeps its own path follower and the
// line planned for its car (ai_line.h); every race step it runs its mode and
// moves the car's steering, throttle and brake words towards the targets the
// mode chose. Its random draws come from the computer drivers' own stream of
// the race (`NextAIRandom`, core/base/race_random.h), so a race runs the same
// again from its seed, and a replay, which plays the recorded control words
// without running the drivers, leaves the race's generator as it was.
//
// Lifetime: one per computer-driven race entry, made when the entry's car is
// loaded and freed with the entry (race_record.cpp).

#include "race/ai_line.h"
#include "world/path_follower.h"

#include <cstdint>

struct Car;
struct RaceRecord;
class TrackObject;

enum AIMode : uint32_t {
    AIStartWaitMode = 1,
    AILeavePitsMode = 2,
    AIRaceMode = 3,
    AIInLapMode = 4,
    AIPullOverMode = 5,
    AIRecoverMode = 6,
    AIStoppedMode = 7,
};

// What the driver last saw of another car of the race (by slot).
struct AITrafficEntry {
    int32_t countdown = 0; ///< steps until the car is looked at again
    uint8_t overtake = 0;
    float offset = 0; ///< overtaking offset from the line, m
};

constexpr int AISkillLevels = 5;
extern const float AISkillTable[AISkillLevels];

struct AIDriver {
    Car* car = nullptr;
    uint32_t mode = AIStoppedMode;
    uint32_t recoverAligned = 0;
    int32_t recoverSteps = 0;         ///< steps spent backing away in the recover mode
    int32_t recoverNode = -1;         ///< path node of the last recovery
    uint8_t recoverTries = 0;         ///< recoveries in a row near that node
    uint8_t resetTries = 0;           ///< reset requests in a row near that node
    int32_t lineConfig[2] = {-1, -1}; ///< configuration and reversed flag of the line
    int32_t lineNodes = 0;
    PathFollower follower;
    AILine line;
    float throttleTarget = 0, brakeTarget = 0, steerTarget = 0;
    float targetDirection[3] = {0, 1, 0};
    int32_t history[4][2] = {};                ///< positions every 128 race steps, 16.16
    int32_t nodeHistory[4] = {-1, -2, -3, -4}; ///< path nodes at the same steps
    uint8_t skill = 0;
    // This driver's own pace: the share of its skill's grip it plans the
    // line's speeds with, drawn at every start (AIDriverStart), so drivers of
    // one skill in one car still lap apart and meet in traffic.
    float pace = 1;
    uint8_t shiftTimer = 0, targetGear = 0, upshiftLift = 0;
    uint8_t pullOverStarted = 0, pullOverSide = 0;
    uint16_t stintLap = 0;
    // The pit lane: the line through it (AIBuildPitLine) joins the main line
    // at its entry and exit nodes. The pit state set at the last split
    // (AIDriverPlanPitStop) takes the driver onto it at the entry node.
    uint8_t pitLine = 0;  ///< 1 when the line through the pit lane was built
    uint8_t pitState = 0; ///< 0 none, 1 drive-through, 2 stop-go, 3 pit stop, 4 garage
    uint8_t onPitLine = 0;
    AILine pitRoute;           ///< the pit line, when pitLine is set
    int32_t pitLineNode = 0;   ///< node of the pit line passed last
    int32_t pitEntryNode = -1; ///< main line node where the pit line leaves it
    int32_t pitExitNode = -1;  ///< main line node where the pit line rejoins it
    float pitSpeed = 0;        ///< m/s, just under the pit lane's limit
    // A stop in a garage (pit states 2 and 3): the stage of the manoeuvre
    // (AIPitManoeuvre) and the line it steers along, through `pitPoint`
    // (16.16) in the unit direction `pitHeading`. Parking (pit state 4) is
    // into the track's garage `pitBoxIndex` too, facing its way.
    uint8_t pitStage = 0; ///< 0 none, 1 approach .. 7 rejoin
    uint8_t pitBoxIndex = 0;
    FixedVector pitPoint{};
    float pitHeading[2] = {0, 1};
    int32_t heldSteps = 0; ///< steps standing behind a car in the way while parking
    int32_t delay = 0;     ///< steps left in a timed wait
    float steerRate = 0;
    float turningRadius = 0;
    float lateralOffsetTarget = 0, lateralOffset = 0;
    AITrafficEntry traffic[32];
    // Per step.
    uint8_t following = 0, blocked = 0;
    float speedCap = 200;
    // What the headless race table counts.
    uint32_t recoveries = 0;
};

// The state of the car's wheels for racing on: whether a stop for repairs
// or tyres is needed (a deflated tyre, one worn beyond 70 percent, or
// suspension and steering damage summing to a broken part), and in
// `factor` the share of the line's grip the driver still plans with,
// 0.5..1.
bool AITyreCondition(const Car& car, float* factor);

// Whether the race asks every car for a pit stop (an online host's rule,
// for races longer than a lap).
bool AIMustPit(const RaceRecord& race);

// The skill a local computer driver of race slot `slot` gets: the race's
// level, or in a training lesson (2 - slot) x 2, at least 0.
int AISkillForSlot(const RaceRecord& race, int slot, bool lesson);

AIDriver* AIDriverConstruct(int skill);
// The grip the driver's main line is planned with: its skill's value times
// its own pace.
float AIDriverGrip(const AIDriver& driver);
void AIDriverDestruct(AIDriver* driver);
// 0 grid start, 1 leave the pits after a random wait, 2 leave the pits after
// 1 s. Loads the line for the current track and car.
void AIDriverStart(AIDriver& driver, Car& car, int startType);
void AIDriverStop(AIDriver& driver);
// One race step (dt 0.01 s).
void AIDriverUpdate(AIDriver& driver, float dt);
// At the car's lap line.
void AIDriverAfterLap(AIDriver& driver);
// At the car's split line `split` (its timing line number): at the last one
// before the lap line a racing driver with a pit line decides whether to
// come in. A drive-through penalty is served even on the last lap; on the
// last lap, or without pit garages, nothing else is.
void AIDriverPlanPitStop(AIDriver& driver, int split);
// At the end of the driver's session (the in-lap): with a line through the
// pit lane, the garage of its race entry, one car to a garage, along the
// lane, becomes where the car parks (pit state 4); false when there is none
// for it (the driver pulls over instead).
bool AIChooseParkingGarage(AIDriver& driver);
// Loads the line of the current track configuration for the driver's car;
// false (with the message) when there is none.
bool AILoadLines(AIDriver& driver);
// The line from the main line through the pit lane (the route's second node
// list from its first node flagged as the pit lane's) and back; false when
// the track has none or no way in or out fits the road.
bool AIBuildPitLine(AIDriver& driver);
// The pit line's speeds at grip factor k; they end at the main line's speed
// at the exit node.
void AIPlanPitLine(AIDriver& driver, float k);
// "%s : lap fuel %.1f%% - total %d%% (%d stint%s)" for the entry's car, and
// the fuel percent the plan gives (the car starts with it).
int AIPrintLapFuel(AIDriver& driver, const char* carName, bool qualifying);

// The pieces of the step (ai_drive.cpp).
void AIDrive(AIDriver& driver, float dt);
void AIControlOutput(AIDriver& driver, float dt);
void AIShiftUp(AIDriver& driver);
void AIShiftDown(AIDriver& driver);
// Whether the stuck test fires this step (every 128 race steps): the car has
// not moved for four tests. With byProgress, also when it has stayed at one
// path node for four tests: a driving car that rocks against a wall or
// another car without getting on is as stuck as one that stands.
bool AICheckStuck(AIDriver& driver, uint32_t raceStep, bool byProgress = false);
void AIResumeDrive(AIDriver& driver);
// Parking on the pit line (ai_park.cpp): the point of the way into the
// garage that the driver steers at from the predicted point `predicted`
// (given as the line point `L`; left as it is while the car is still to
// drive down the lane); returns the speed it may drive at (the bend ahead,
// the stop, cars in its way). Ends the driving (mode 7) once the car stands
// in its garage or has waited long behind a car that does not move.
float AIParkManoeuvre(AIDriver& driver, const FixedVector& predicted, AILineNode& L);
// The unit direction (x, y) a car parked in `garage` faces.
void AIGarageHeading(const TrackObject& garage, float heading[2]);
void AIEnterRecover(AIDriver& driver);
