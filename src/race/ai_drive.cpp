// A computer driver on the move (race, in-lap and pull-over modes): where
// across the track to be (the line plus an offset for traffic), how fast
// (the line's speed, capped by traffic and the mode), and the throttle,
// brake, steering and gear requests that get it there. A predicted point is
// the car's position 0.1 s ahead.
#include "race/ai_driver.h"
#include "race/ai_plane.h"

#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/car_step.h"
#include "vehicle/drivetrain.h"
#include "vehicle/engine.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float LookAhead = 0.1f;
constexpr float TrafficDistance = 100;
constexpr float FollowDistance = 10;
constexpr float SpeedMargin = 3;
constexpr float MovingSpeed = 1;       ///< a car ahead slower than this stands
constexpr float CrawlThrottle = 0.15f; ///< the least a driver held in a queue gives
constexpr float ClutchMargin = 0.8f;   ///< of a hot clutch's grip the engine is let use
constexpr int NodesAhead = 20;
constexpr float ErrorGain = 0.1f;
constexpr float RateOvertake = 0.08f, RateReturn = 0.01f;
constexpr int RecoverTries = 3;
// A reset refused where the car lies (another wreck beside it blocks the
// place, as it blocks the other's) is asked for one path node further along
// at each new try, up to this many nodes ahead.
constexpr int ResetNodesAhead = 10;

using namespace aiplane;

// Within one count either side of the range, which is nearly always, the
// divisions are left out: they give the same.
int Wrap(int n, int count) {
    int once = n < 0 ? n + count : n;
    if (count > 0 && unsigned(once) < unsigned(count)) return once;
    return ((n % count) + count) % count;
}

// The offset of a point across a path node (right positive).
double AcrossNode(const PathNode& node, const FixedVector& p) {
    V2 r = Between(node.position, p);
    return r.x * node.direction[1] - r.y * node.direction[0];
}

// Whether point p (as an offset in metres from the car) lies past node n.
bool PastNode(const PathNode& node, const FixedVector& p) {
    return Dot(Between(node.position, p), Dir(node.direction)) > 0;
}

struct Step {
    const TrackPath* path = nullptr;
    int count = 0;
    int node = 0;
    FixedVector predicted{};
    float speed = 0;
    float halfWidth = 1;
    float front = 2, rear = -2; ///< the car's ends along its length from its centre
    float left[2] = {-256, -256}, right[2] = {256, 256};
    // The speed from which a driver taking another lane round a slower car
    // close ahead can still get across before it reaches that car.
    float swerveCap = 200;
    // The speed the moving cars close ahead leave the driver: a queue holds
    // it back even where a standing driver is let go (see LateralOffset);
    // a car standing ahead is gone round instead.
    float trafficCap = 200;
};

// 1 when a lane at `offset` from the line leaves the road within `time`
// seconds at `speed`, else 2.
int AILaneClearTime(const AIDriver& d, const Step& s, int node, float offset, float speed,
                    float time) {
    float distance = std::max(speed, 5.0f) * time;
    const float margin = s.halfWidth + 0.9f;
    for (int i = 0; i < s.count && distance > 0; ++i) {
        int n = Wrap(node + i, s.count);
        const PathNode& p = s.path->nodes[size_t(n)];
        float at = d.line.nodes[size_t(n)].offset + offset;
        if (at < p.roadLeft + margin || at > p.roadRight - margin) return 1;
        distance -= std::max(d.line.nodes[size_t(n)].segmentLength, 0.1f);
    }
    return 2;
}

// The deceleration a driver counts on for braking behind another car.
float TrafficBraking(const AIDriver& d, float speed) {
    return std::max(speed * speed * d.line.downforce[0] + 0.6f * AIGravity, 0.1f);
}

// Whether a car `dv` faster than one `g` metres beyond the following
// distance ahead still has time before it must brake to stay behind it.
// The other car's own braking is not counted: counting it sends drivers
// into another lane at every braking point, and off the road in the bend
// that follows.
bool TimeToSpare(const AIDriver& d, float ownSpeed, float dv, float g) {
    return g >= 0 && dv / TrafficBraking(d, ownSpeed) < g / dv;
}

float LineOffsetAt(const AIDriver& d, const Step& s, int node) {
    return node >= 0 && node < s.count ? d.line.nodes[size_t(node)].offset : 0.0f;
}

// Another car of the race as the driver sees it: its slot, the car, its
// view (the size the drivers judge it by), and where it lies from the
// driver's car, `along` the heading of the driver's car.
struct OtherCar {
    int slot;
    const Car& car;
    const CarViewState& view;
    V2 to;
    double along;
};

// Calls `visit` with every car of the race but the driver's own, in slot
// order, until it returns false.
template <class Visit> void ForOtherCars(const RaceRecord& race, const Car& own, Visit visit) {
    Vec3 f3 = CarAxis(own, 1);
    V2 forward{f3.x, f3.y};
    for (int i = 0; i < race.playerCount && i < 32; ++i) {
        const Car* other = race.slots[i].car;
        if (!other || other == &own) continue;
        V2 to = Between(own.position, other->position);
        if (!visit(OtherCar{i, *other, race.slots[i].view, to, Dot(to, forward)})) return;
    }
}

// Whether a lane at `offset` from the line is free of other cars beside the
// driver and of slower ones ahead it could not brake behind in time.
// `passed` is the car the lane leads round.
bool LaneHasRoom(const AIDriver& d, const Step& s, float offset, const Car& passed) {
    const RaceRecord* race = CurrentRace;
    if (!race) return true;
    bool room = true;
    ForOtherCars(*race, *d.car, [&](const OtherCar& o) {
        const Car& other = o.car;
        if (&other == &passed || other.follower.node < 0) return true;
        int n = Wrap(other.follower.node - s.node + s.count / 2, s.count) - s.count / 2;
        if (n < -2 || n >= NodesAhead) return true;
        if (o.along + o.view.frontLimit <= s.rear) return true;
        float lateral = other.progress.lateralOffset - LineOffsetAt(d, s, other.follower.node);
        if (std::fabs(lateral - offset) > (s.halfWidth + o.view.halfWidth) * 1.4f) return true;
        if (o.along < s.front - o.view.rearLimit) return room = false; // beside the driver
        double distance = std::sqrt(Dot(o.to, o.to));
        float dv = s.speed - CarSpeed(other);
        if (distance >= TrafficDistance || dv <= 0) return true;
        room = TimeToSpare(d, s.speed, dv, float(distance) - FollowDistance);
        return room;
    });
    return room;
}

// The speed a car close ahead at `otherSpeed` leaves the driver, `cap`.
void CapBehind(AIDriver& d, Step& s, float otherSpeed, float cap) {
    d.speedCap = std::min(d.speedCap, cap);
    if (otherSpeed >= MovingSpeed) s.trafficCap = std::min(s.trafficCap, cap);
}

void AICheckCarAhead(AIDriver& d, Step& s, const Car& other, const CarViewState& view,
                     AITrafficEntry& t, V2 toOther, double distance) {
    const Car& own = *d.car;
    int otherNode = other.follower.node;
    int n = Wrap(otherNode - s.node + s.count / 2, s.count) - s.count / 2;
    // A car that hardly moves heads where its nose points: a standing
    // car's velocity says nothing of what lies ahead of it.
    V2 v{own.velocity.x, own.velocity.y};
    if (s.speed < 1) {
        Vec3 f = CarAxis(own, 1);
        v = {f.x, f.y};
    }
    if (n < 0 || n >= NodesAhead || Dot(v, toOther) <= 0) {
        t.countdown = 100, t.overtake = 0;
        return;
    }
    float otherSpeed = CarSpeed(other), ownSpeed = s.speed;
    // Lanes are where the cars are across the path at their own places, from
    // the line there; not where the driver means to be: a car still moving
    // out to its overtaking offset is in the lane it is in.
    float otherLateral = other.progress.lateralOffset - LineOffsetAt(d, s, otherNode);
    float ownLateral = own.progress.lateralOffset - LineOffsetAt(d, s, own.follower.node);
    float gap = (s.halfWidth + view.halfWidth) * 1.4f;
    if (otherSpeed + 0.001f >= ownSpeed) {
        t.overtake = 0;
        if (distance < FollowDistance) {
            CapBehind(d, s, otherSpeed, otherSpeed - SpeedMargin);
            t.countdown = 0;
        } else {
            t.countdown = 10;
        }
        return;
    }
    if (std::fabs(otherLateral - ownLateral) > gap) {
        t.countdown = 10, t.overtake = 0;
        return;
    }
    float g = float(distance) - FollowDistance, dv = ownSpeed - otherSpeed;
    if (TimeToSpare(d, ownSpeed, dv, g)) {
        t.countdown = 10;
        return;
    }
    float time = std::max(std::min(float(distance) / dv, 12.0f), 2.0f);
    float side = ownLateral <= otherLateral ? -1.0f : 1.0f;
    // Only a racing driver moves over to pass; on the in-lap it follows.
    for (float sign : {side, -side}) {
        if (d.mode != AIRaceMode) break;
        float offset = otherLateral + sign * gap;
        if (AILaneClearTime(d, s, s.node, offset, ownSpeed, time) == 2 &&
            LaneHasRoom(d, s, offset, other)) {
            t.overtake = 1, t.offset = offset, t.countdown = 0;
            // The way across takes the offset's rate and half a second for
            // the car to answer; nearer than that the driver brakes as well.
            float room = float(distance) - (s.front - view.rearLimit) - 1;
            float across = std::fabs(offset - ownLateral) / (RateOvertake * 100) + 0.5f;
            float cap = std::max(otherSpeed + std::max(room, 0.0f) / across, 2.0f);
            s.swerveCap = std::min(s.swerveCap, cap);
            if (otherSpeed >= MovingSpeed) s.trafficCap = std::min(s.trafficCap, cap);
            return;
        }
    }
    t.overtake = 0, t.countdown = 0;
    d.following = 1;
    CapBehind(d, s, otherSpeed, otherSpeed - SpeedMargin);
}

// Cars beside the driver narrow where it may be; cars ahead are followed or
// overtaken.
void Traffic(AIDriver& d, Step& s) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    const Car& own = *d.car;
    const PathNode& pn = s.path->nodes[size_t(s.node)];
    float lineOffset = d.line.nodes[size_t(s.node)].offset;
    float ownLateral = float(AcrossNode(pn, own.position)) - lineOffset;
    int ownSlot = FindSlotOfLiveCar(*race, own);
    const CarViewState* ownView = ownSlot >= 0 ? &race->slots[ownSlot].view : nullptr;
    float ownFront = ownView ? ownView->frontLimit : 2, ownRear = ownView ? ownView->rearLimit : -2;
    s.front = ownFront, s.rear = ownRear;
    ForOtherCars(*race, own, [&](const OtherCar& o) {
        const Car& other = o.car;
        int dn = Wrap(other.follower.node - own.follower.node + 1, s.count);
        if (other.follower.node >= 0 && dn <= 2 && o.along < ownFront - o.view.rearLimit) {
            float gap = (s.halfWidth + o.view.halfWidth) * 1.4f;
            float across = float(AcrossNode(pn, other.position)) - lineOffset;
            bool leftOf = across <= ownLateral;
            for (int pair = 0; pair < 2; ++pair) {
                double reach = pair == 0 ? 0.0 : ownRear;
                if (o.along + o.view.frontLimit <= reach) continue;
                if (leftOf)
                    s.left[pair] = std::max(s.left[pair], across + gap);
                else
                    s.right[pair] = std::min(s.right[pair], across - gap);
            }
        }
        AITrafficEntry& t = d.traffic[o.slot];
        if (--t.countdown > 0) return true;
        double distance = std::sqrt(Dot(o.to, o.to));
        if (distance >= TrafficDistance) {
            t.countdown = 100, t.overtake = 0;
            return true;
        }
        AICheckCarAhead(d, s, other, o.view, t, o.to, distance);
        return true;
    });
}

// Where across the line the driver aims, and how fast it moves there.
void LateralOffset(AIDriver& d, Step& s) {
    bool overtaking = false;
    if (d.mode == AIRaceMode && !d.following) {
        float chosen = 0;
        bool any = false;
        for (const AITrafficEntry& t : d.traffic) {
            if (!t.overtake) continue;
            if (!any)
                chosen = t.offset, any = true;
            else if (t.offset * chosen > 0) {
                if (std::fabs(t.offset) > std::fabs(chosen)) chosen = t.offset;
            } else {
                d.following = 1;
            }
        }
        if (any && !d.following) {
            d.lateralOffsetTarget = chosen;
            overtaking = true;
        }
    }
    if (d.mode != AIPullOverMode && d.lateralOffset != 0 &&
        AILaneClearTime(d, s, s.node, d.lateralOffset, s.speed, 2) == 1) {
        d.blocked = 1;
        bool any = false;
        for (AITrafficEntry& t : d.traffic) any = any || t.overtake, t.overtake = 0;
        if (any) d.following = 1;
        overtaking = false;
    }
    // The traffic speed cap holds for the step whether or not the driver
    // follows a car, but for a racing driver below 3 m/s that follows none:
    // held behind a close car that is not slower, a standing field waits on
    // the grid row by row until the stuck test sends its cars backwards.
    // Lifted at speed, the gap kept behind a close car would go: the field
    // then runs closer, leaves the road and gets stuck more often, even with
    // the lane checks. A driver taking another lane round a close car keeps
    // the speed it can get across from.
    if (!d.following && d.mode == AIRaceMode && s.speed < 3) d.speedCap = 200;
    d.speedCap = std::min(d.speedCap, s.swerveCap);
    float rate = RateReturn;
    if (d.blocked) {
        rate = RateOvertake;
        if (s.left[0] <= 0 && 0 <= s.right[0]) {
            d.lateralOffsetTarget = 0;
        } else {
            d.following = 1;
            d.lateralOffsetTarget = s.left[0] > 0 ? s.left[0] : s.right[0];
            d.speedCap = 0;
        }
    } else if (overtaking) {
        rate = RateOvertake;
    } else if (d.mode == AIRaceMode) {
        if (s.left[1] > 0)
            d.lateralOffsetTarget = s.left[1], rate = RateOvertake;
        else if (s.right[1] < 0)
            d.lateralOffsetTarget = s.right[1], rate = RateOvertake;
        else
            d.lateralOffsetTarget = 0;
    }
    d.lateralOffset += std::clamp(d.lateralOffsetTarget - d.lateralOffset, -rate, rate);
}

// A stop in a garage: the garage of the driver's race slot among the
// track's; without garages the lane is only driven through.
void ChooseGarage(AIDriver& d) {
    const TrackWorld* w = CurrentWorld;
    const RaceRecord* race = CurrentRace;
    int slot = race ? FindSlotOfCar(*race, d.car) : -1;
    if (!w || w->pitGarageCount <= 0 || slot < 0) {
        d.pitState = 1;
        d.pitStage = 0;
        return;
    }
    d.pitBoxIndex = uint8_t(slot % w->pitGarageCount);
    d.pitStage = 1;
}

// Moves the driver's node along with the predicted point; false when the
// driver had to stop (the end of an open path).
bool FollowNode(AIDriver& d, Step& s) {
    int next = s.node + 1;
    if (next >= s.count) {
        if (!d.line.looped) {
            if (PastNode(s.path->nodes[size_t(s.count - 1)], s.predicted)) {
                d.mode = AIStoppedMode;
                return false;
            }
            return true;
        }
        next = 0;
    }
    if (PastNode(s.path->nodes[size_t(next)], s.predicted)) {
        d.follower.node = next;
        s.node = next;
        if (d.pitState && d.pitLine && !d.onPitLine && next == d.pitEntryNode) {
            d.onPitLine = 1;
            d.pitLineNode = 0;
            d.lateralOffset = d.lateralOffsetTarget = 0;
            float condition = 1;
            AITyreCondition(*d.car, &condition);
            AIPlanPitLine(d, 0.8f * AISkillTable[d.skill] * condition);
            if (d.pitState == 2 || d.pitState == 3)
                ChooseGarage(d);
            else if (d.pitState == 4)
                d.pitStage = 1;
        }
    } else if (!PastNode(s.path->nodes[size_t(s.node)], s.predicted)) {
        if (s.node == 0 && !d.line.looped) {
            d.mode = AIStoppedMode;
            return false;
        }
        s.node = Wrap(s.node - 1, s.count);
        d.follower.node = s.node;
    }
    return true;
}

// The fraction of p between two line nodes by their planes (0 when they
// are too close to tell), 0..1.
float PlaneFraction(const AILineNode& a, const AILineNode& b, const FixedVector& p) {
    double da = Dot(Between(a.position, p), Dir(a.direction));
    double db = Dot(Between(b.position, p), Dir(b.direction));
    return da - db > 0.001 ? float(std::clamp(da / (da - db), 0.0, 1.0)) : 0.0f;
}

// The point of the pit line beside the predicted point; false once the
// driver has come to its end and left it for the main line.
bool PitLinePoint(AIDriver& d, const Step& s, AILineNode& L) {
    const std::vector<AILineNode>& nodes = d.pitRoute.nodes;
    const int count = int(nodes.size());
    while (d.pitLineNode + 1 < count &&
           Dot(Between(nodes[size_t(d.pitLineNode + 1)].position, s.predicted),
               Dir(nodes[size_t(d.pitLineNode + 1)].direction)) > 0)
        ++d.pitLineNode;
    if (d.pitLineNode + 1 >= count) {
        if (d.pitState != 4) d.pitState = 0;
        d.pitStage = 0;
        d.onPitLine = 0;
        d.pitLineNode = 0;
        d.lateralOffset = d.lateralOffsetTarget = 0;
        return false;
    }
    const AILineNode& a = nodes[size_t(d.pitLineNode)];
    const AILineNode& b = nodes[size_t(d.pitLineNode + 1)];
    L = AILineNodeInterpolate(a, b, PlaneFraction(a, b, s.predicted));
    return true;
}

// The turn at the pit lane's speed: its radius with a sideways pull of
// g / sqrt 2 is speed^2 x GarageTurn.
constexpr float GarageTurn = 0.14416178f;
constexpr float GarageDeceleration = 6.936651f;
constexpr int32_t StopGoSteps = 1000;

// u turned towards side `sign` (1 right, -1 left) by the angle of an S-bend
// that moves `across` metres sideways over `along` metres.
V2 TurnedTowards(V2 u, double sign, double across, double along) {
    double a = 2 * std::atan2(across, std::max(along, 0.01));
    V2 r = RightOf(u);
    return {u.x * std::cos(a) + r.x * sign * std::sin(a),
            u.y * std::cos(a) + r.y * sign * std::sin(a)};
}

void SetPitLine(AIDriver& d, const FixedVector& point, V2 heading) {
    d.pitPoint = point;
    d.pitHeading[0] = float(heading.x);
    d.pitHeading[1] = float(heading.y);
}

FixedVector Offset(const FixedVector& p, V2 by) {
    return {p.x + int32_t(std::lround(by.x * 65536)), p.y + int32_t(std::lround(by.y * 65536)),
            p.z};
}

// Whether `p` is within 1.5 m of passing the point of the driver's pit line.
bool NearlyPast(const AIDriver& d, const FixedVector& p) {
    return Dot(Between(d.pitPoint, p), Dir(d.pitHeading)) > -1.5;
}

const TrackObject* ChosenGarage(const AIDriver& d) {
    const TrackWorld* w = CurrentWorld;
    if (!w || d.pitBoxIndex >= w->pitGarageCount) return nullptr;
    return w->pitGarages[d.pitBoxIndex];
}

// The stop in a garage along the pit line: turning in (stages 1 to 3),
// stopping and waiting for the crew or the stop-go's ten seconds (4, 5),
// and pulling back into the lane (6, 7), after which the rest of the lane
// is driven as for a drive-through. Steers along the stage's line by
// giving it as the line point `L`.
void AIPitManoeuvre(AIDriver& d, const Step& s, AILineNode& L) {
    Car& car = *d.car;
    const TrackObject* garage = ChosenGarage(d);
    const AILineNode& lane = d.pitRoute.nodes[size_t(d.pitLineNode)];
    V2 u = Dir(lane.direction);
    const double radius = double(d.pitSpeed) * d.pitSpeed * GarageTurn;
    if (!garage) {
        d.pitState = 1, d.pitStage = 0;
        return;
    }
    const FixedVector g{garage->x, garage->y, car.position.z};
    switch (d.pitStage) {
    case 1: {
        if (!car.progress.inPitArea) return;
        V2 r = Between(s.predicted, g);
        double distance = std::sqrt(Dot(r, r)) - 1.5;
        if (distance >= 2 * radius) return;
        double across = Dot(r, RightOf(u)), along = Dot(r, u);
        double c = std::fabs(across) / 2;
        if (2 * c * radius - c * c < 0) {
            d.pitState = 1, d.pitStage = 0;
            return;
        }
        if (2 * std::sqrt(2 * c * radius - c * c) > along) return;
        FixedVector mid{int32_t((int64_t(g.x) + s.predicted.x) / 2),
                        int32_t((int64_t(g.y) + s.predicted.y) / 2), g.z};
        SetPitLine(d, mid, TurnedTowards(u, across >= 0 ? 1 : -1, c, along / 2));
        d.pitStage = 2;
        break;
    }
    case 2:
        if (NearlyPast(d, s.predicted)) {
            SetPitLine(d, g, u);
            d.pitStage = 3;
        }
        break;
    case 3:
        if (NearlyPast(d, s.predicted)) d.pitStage = 4;
        break;
    case 4:
        if (car.stopped) d.pitStage = car.driver.pitWorkStage ? 5 : 6;
        break;
    case 5: {
        bool done = d.pitState == 2 ? int32_t(car.stepCounter - car.raceStopStep) > StopGoSteps
                                    : car.driver.pitWorkStage == 0 || car.driver.pitLaneState == 4;
        if (done) d.pitStage = 6;
        break;
    }
    case 6: {
        float condition = 1;
        AITyreCondition(car, &condition);
        AIPlanPitLine(d, 0.8f * AISkillTable[d.skill] * condition);
        double e = Cross(Between(lane.position, s.predicted), u);
        double c = std::fabs(e) / 2;
        if (2 * c * radius - c * c < 0) {
            d.pitState = 1, d.pitStage = 0;
            return;
        }
        double a = std::sqrt(2 * c * radius - c * c);
        double towards = e > 0 ? -1 : 1; // the lane lies on this side
        V2 r = RightOf(u);
        FixedVector exit =
            Offset(s.predicted, {u.x * a + r.x * towards * c, u.y * a + r.y * towards * c});
        SetPitLine(d, exit, TurnedTowards(u, towards, c, a));
        d.pitStage = 7;
        break;
    }
    case 7:
        if (NearlyPast(d, s.predicted)) {
            d.pitState = 1, d.pitStage = 0;
            return;
        }
        break;
    default:
        break;
    }
    L.position = d.pitPoint;
    L.direction[0] = d.pitHeading[0];
    L.direction[1] = d.pitHeading[1];
    L.direction[2] = 0;
    L.curvature = 0;
}

// The distance (m) from the car to where it stops for its garage, 1.5 m
// short of it; none (a large distance) without a garage.
double ToGarage(const AIDriver& d) {
    const TrackObject* garage = ChosenGarage(d);
    if (!garage) return 1e6;
    V2 r = Between(d.car->position, {garage->x, garage->y, 0});
    return std::sqrt(Dot(r, r)) - 1.5;
}

// While turning in: the speed from which the car slows to 3 m/s by the
// time it gets to the garage at half the garage's deceleration, allowing
// the fifth of a second the pedals take to swap; the braking rule below
// keeps the rest in hand for a car whose brakes do less than planned.
float GarageApproachSpeed(const AIDriver& d, float speed) {
    if (d.pitStage < 1 || d.pitStage > 3) return 200;
    double room = std::max(0.0, ToGarage(d) - 0.2 * speed);
    return float(std::sqrt(9 + room / GarageTurn));
}

// Slowing for the garage while turning in, and standing in it.
void GarageBraking(AIDriver& d, float speed) {
    if (d.pitStage < 1 || d.pitStage > 5) return;
    float brake = std::min(1.0f, GarageDeceleration / std::max(d.line.brakingDeceleration, 1.0f));
    if (d.pitStage >= 4) {
        d.throttleTarget = 0;
        d.brakeTarget = brake;
        return;
    }
    if (ToGarage(d) >= (speed + 3) * (speed - 3) * GarageTurn * 0.5) return;
    if (speed > 3) {
        d.throttleTarget = 0;
        d.brakeTarget = brake;
    } else if (speed > 1) {
        d.brakeTarget = 0;
        d.throttleTarget *= 3 - speed;
    }
}

AILineNode LinePoint(const AIDriver& d, const Step& s) {
    int next = d.line.looped ? (s.node + 1) % s.count : std::min(s.node + 1, s.count - 1);
    const PathNode& a = s.path->nodes[size_t(s.node)];
    const PathNode& b = s.path->nodes[size_t(next)];
    double da = Dot(Between(a.position, s.predicted), Dir(a.direction));
    double db = Dot(Between(b.position, s.predicted), Dir(b.direction));
    float f = da - db > 0.001 ? float(std::clamp(da / (da - db), 0.0, 1.0)) : 0.0f;
    return AILineNodeInterpolate(d.line.nodes[size_t(s.node)], d.line.nodes[size_t(next)], f);
}

float Throttle(AIDriver& d, const AILineNode& L, float demand, float k) {
    Car& car = *d.car;
    float speed = CarSpeed(car);
    float a = AITractionCapacity(d.line, L, k, speed * speed);
    if (a <= 0) return 0;
    float throttle;
    // Under way the pedal asks the engine for the acceleration wanted, at
    // most what the tyres have left beside the corner's pull: the share of
    // the engine's full pull beyond its own friction. A car short of the
    // line's speed at the limit of a corner holds its speed there instead
    // of pushing wide on full throttle.
    const EngineModel& e = car.engine;
    float w = e.speed, torque = EngineTorqueAt(e, w) * (e.boostAvailable + 1);
    float friction = EngineFrictionAt(e, w);
    float pull = (friction + torque) * car.driveFactor * w / std::max(speed, 1.0f);
    if (speed >= 5 && pull >= 1 && torque > 1) {
        float ae = pull / std::max(d.line.effectiveMass, 1.0f);
        float z = std::min(std::fabs(friction / torque), 1.0f);
        a = std::min(a, demand / 0.1f);
        throttle = std::min(1.0f, (1 - z) * a / ae + z);
    } else {
        // Starting off: the demand against what the tyres can take.
        throttle = std::min(1.0f, demand / 0.1f / std::max(a, 0.5f));
    }
    // Wheelspin: no throttle while every driven wheel on the ground slips
    // beyond its grip under drive (pushed forward by its own deformation). A
    // wheel that slides sideways, as on a car pinned or sliding across the
    // road, does not spin: lifting there would hold the car crawling.
    int driven = 0, spinning = 0;
    for (int i = 0; i < CarWheelCount(car); ++i) {
        if (!car.wheels[size_t(i)].driven) continue;
        const CarWheel& w = SimWheel(car, i);
        if (!WheelInContact(w)) continue;
        ++driven;
        float limit = 2 * std::max(w.lateralSlipScale, 0.01f);
        if (w.combinedSlip >= limit && w.longitudinalDeformation > 0) ++spinning;
    }
    if (driven > 0 && spinning == driven && speed >= 1) throttle = 0;
    // A clutch that slips with the pedal up has given out (heat takes its
    // grip): the pedal asks no more of the engine than the clutch carries,
    // so that it grips again instead of slipping on and heating until it
    // carries nothing.
    if (e.slipping && e.appliedClutch < 0.05f && torque > 1) {
        float carry = (1 - e.clutchHeat) * e.maxClutchTorque * ClutchMargin;
        throttle = std::min(throttle, std::max(carry - friction, 0.0f) / torque);
    }
    return std::max(throttle, 0.0f);
}

// Held by traffic at a crawl (a start queue), the pedal asks the engine for
// no more speed than the wheels give it at the speed wanted: the automatic
// clutch of a launch holds the engine at the throttle's launch speed and
// slips until the wheels catch up, and a car that never gets there (a queue
// at walking pace) slips it all the time. The clutch heats, holds less and
// slips more, until the car runs on its limiter at a fraction of its speed.
// Enough is left to creep from a standstill.
float QueueThrottle(const Car& car, float speed) {
    return std::max(AutoClutchThrottleFor(car, EngineSpeedAtRoadSpeed(car, speed)), CrawlThrottle);
}

void Steer(AIDriver& d, const Step& s, const AILineNode& L) {
    Car& car = *d.car;
    float speed = s.speed;
    Vec3 f3 = CarAxis(car, 1);
    V2 forward{f3.x, f3.y};
    double fl = std::sqrt(Dot(forward, forward));
    if (fl < 1e-6) return;
    forward = {forward.x / fl, forward.y / fl};
    V2 h = speed > 0.001f ? V2{car.velocity.x / speed, car.velocity.y / speed} : forward;
    double hl = std::sqrt(Dot(h, h));
    if (hl > 1e-6) h = {h.x / hl, h.y / hl};
    V2 target = Dir(L.direction);
    d.targetDirection[0] = float(target.x);
    d.targetDirection[1] = float(target.y);
    double e = Cross(Between(L.position, s.predicted), target) - d.lateralOffset;
    double hd = Cross(h, target);
    double et = Dot(h, target) * e * ErrorGain;
    // The nose 0.1 s on, against the travel: damps the yaw.
    double turn = CarYawRate(car) * LookAhead;
    V2 fp{forward.x * std::cos(turn) - forward.y * std::sin(turn),
          forward.x * std::sin(turn) + forward.y * std::cos(turn)};
    double ps = std::asin(std::clamp(Cross(fp, h), -1.0, 1.0));
    double lock = std::max(float(car.setup.steerLock), 1.0f) * 3.14159265 / 180;
    double wheelbase = car.wheelbase > 0 ? car.wheelbase : 2.5;
    // The curve's own steering angle (left positive; the line's curvature is
    // positive to the right).
    double ff = -std::atan(wheelbase * L.curvature);
    // Beyond the front tyres' peak slip more lock only scrubs: the angle
    // stays within the curve's own angle, the body's slip and the tyres'.
    double peak = 0;
    for (int side = 0; side < 2; ++side) {
        int i = car.axles[1].wheel[side];
        if (i >= 0 && i < CarWheelCount(car))
            peak = std::max(peak, double(SimWheel(car, i).lateralSlipScale));
    }
    double slip = speed > 1 ? std::asin(std::clamp(Cross(forward, h), -1.0, 1.0)) : 0.0;
    double limit = std::min(lock, std::fabs(ff) + std::fabs(slip) + 1.5 * std::atan(peak));
    if (speed < 5) limit = lock;
    double sAngle = hd + et + ps + ff;
    if (std::fabs(sAngle) > 1.5 * limit && speed > 5) d.throttleTarget = 0;
    sAngle = std::clamp(sAngle, -limit, limit);
    d.steerTarget = float(std::clamp(-sAngle / lock, -1.0, 1.0));
}

void PullOver(AIDriver& d, const Step& s) {
    const PathNode& p = s.path->nodes[size_t(s.node)];
    float line = d.line.nodes[size_t(s.node)].offset;
    if (!d.pullOverStarted) {
        d.pullOverStarted = 1;
        d.pullOverSide = std::fabs(line - p.roadLeft) < std::fabs(line - p.roadRight) ? 0 : 1;
    }
    float limit =
        d.pullOverSide == 0 ? p.roadLeft + s.halfWidth + 1 : p.roadRight - s.halfWidth - 1;
    d.lateralOffsetTarget = limit - line;
    float rate = std::max(s.speed / 3, 0.5f);
    d.lateralOffset += (d.lateralOffsetTarget - d.lateralOffset) * 0.01f / rate;
}

bool ResetsAllowed() {
    return !RaceOnline() || (HostRules.flags & HostFlagCanReset);
}

// A racing driver whose engine died (stalled in a crash, or stopped while
// the car stood in a queue) starts it again once the car has almost
// stopped, with the brake held. Without fuel or a starter it pulls over.
// Runs after the stuck test, which asks for a reset for a car on its side.
bool RestartEngine(AIDriver& d, bool upright) {
    Car& car = *d.car;
    if (car.engine.running || (d.mode != AIRaceMode && d.mode != AIInLapMode)) return false;
    if (car.fuel <= 0 || car.classId == ClassP1) return false;
    d.throttleTarget = d.steerTarget = 0;
    d.brakeTarget = 1;
    // A car on its side waits for the reset its stuck test asks for.
    if (upright && CarSpeed(car) < 1 && !d.shiftTimer) {
        car.controls[CarWordIgnition] = 1;
        d.shiftTimer = 50; // the next press waits for this one to act
    }
    return true;
}

} // namespace

void AIDrive(AIDriver& d, float dt) {
    Car& car = *d.car;
    const TrackWorld* w = CurrentWorld;
    if (!w || !w->routeInfo || d.line.nodes.empty() || d.follower.node < 0) {
        d.mode = AIStoppedMode;
        return;
    }
    Step s;
    s.path = w->routeInfo;
    s.count = int(std::min(s.path->nodes.size(), d.line.nodes.size()));
    s.node = std::clamp(d.follower.node, 0, s.count - 1);
    s.speed = CarSpeed(car);
    s.halfWidth = car.bodyHalfWidth > 0 ? car.bodyHalfWidth : 1;
    uint32_t raceStep = CurrentRace ? CurrentRace->step : 0;
    bool upright = CarAxis(car, 2).z >= 0.5f;
    // A car standing in its garage is not stuck, nor one waiting to park.
    bool inGarage = ((d.pitStage == 4 || d.pitStage == 5) && car.stopped) ||
                    (d.pitState == 4 && d.heldSteps > 0);
    if (d.mode != AIRecoverMode && !inGarage && AICheckStuck(d, raceStep, true)) {
        // Backing away that failed three times at the same place (wedged
        // among other cars or off the road) gives way to a reset as for a
        // car on its side.
        int near = std::abs(Wrap(s.node - d.recoverNode + s.count / 2, s.count) - s.count / 2);
        bool again = d.recoverNode >= 0 && near <= 2;
        d.recoverTries = again ? uint8_t(std::min(d.recoverTries + 1, 255)) : 1;
        if (!again) d.resetTries = 0;
        d.recoverNode = s.node;
        bool wedged = d.recoverTries > RecoverTries;
        if (upright && car.engine.running && car.gearboxType != 2 && !wedged)
            AIEnterRecover(d);
        else if (ResetsAllowed()) {
            // Refused when unsafe: asked again, further along, when next found stuck.
            CarRequestReset(car, 0, std::min<int>(d.resetTries, ResetNodesAhead));
            d.resetTries = uint8_t(std::min(d.resetTries + 1, ResetNodesAhead));
        } else
            d.mode = AIStoppedMode;
        return;
    }
    if (RestartEngine(d, upright)) return;
    if (car.driver.requestedGear <= GearNeutral) {
        if (car.gearboxType == 2)
            AIShiftDown(d);
        else
            AIShiftUp(d);
        d.throttleTarget = 0;
        return;
    }
    if (car.driver.gear <= GearNeutral) return;
    d.following = d.blocked = 0;
    d.speedCap = 200;
    float k = AISkillTable[d.skill];
    if (d.onPitLine)
        d.lateralOffset = d.lateralOffsetTarget = 0;
    else if (d.mode == AIPullOverMode)
        PullOver(d, s);
    else {
        Traffic(d, s);
        LateralOffset(d, s);
    }
    car.controls[CarWordHandbrake] = 0;
    d.throttleTarget = 0;

    Vec3 v = CarVelocity(car);
    s.predicted = {car.position.x + int32_t(std::lround(v.x * LookAhead * 65536)),
                   car.position.y + int32_t(std::lround(v.y * LookAhead * 65536)), car.position.z};
    if (!FollowNode(d, s)) return;
    AILineNode pitPoint;
    AILineNode L = LinePoint(d, s);
    float approach = 200;
    if (d.onPitLine && PitLinePoint(d, s, pitPoint)) {
        L = pitPoint;
        if (d.pitState == 4 && d.pitStage) {
            approach = AIParkManoeuvre(d, s.predicted, L);
        } else if (d.pitStage) {
            AIPitManoeuvre(d, s, L);
            approach = GarageApproachSpeed(d, s.speed);
        }
    }
    float V = std::min(L.speed, std::max(d.speedCap, 0.0f));
    if (car.driver.pitLaneState != 0 && d.pitSpeed < V) V = d.pitSpeed;
    V = std::min(V, approach);

    if ((d.mode == AIRaceMode || d.mode == AIInLapMode) && !car.engine.running)
        d.mode = AIPullOverMode;
    bool slow = (d.mode == AIInLapMode && RaceControl.kind != SessionQualifying) ||
                d.mode == AIPullOverMode;
    // A driver on its way to park in its garage drives the in-lap to the end.
    if (d.mode == AIInLapMode && d.pitState != 4 && --d.delay <= 0) d.mode = AIPullOverMode;
    if (d.mode == AIPullOverMode && s.speed < 0.1f) d.mode = AIStoppedMode;
    if (slow) V *= 0.667f;
    if (d.mode == AIStoppedMode) {
        d.throttleTarget = d.steerTarget = d.brakeTarget = 0;
        return;
    }
    float dragPerMass = car.aeroDrag / std::max(d.line.effectiveMass, 1.0f);
    float demand =
        (V - s.speed) + L.gradient * 0.1f * AIGravity + dragPerMass * 0.1f * s.speed * s.speed;
    if (demand <= 0 || d.mode == AIPullOverMode) {
        float vsq = std::min(L.speed, s.speed);
        vsq *= vsq;
        float wanted = d.mode == AIPullOverMode
                           ? 3.0f
                           : std::min(AIBrakeCapacity(d.line, L, k, vsq), -demand / 0.1f);
        d.brakeTarget = std::clamp(wanted / std::max(d.line.brakingDeceleration, 1.0f), 0.0f, 1.0f);
    } else {
        d.brakeTarget = 0;
        d.throttleTarget = Throttle(d, L, demand, k);
        if (s.trafficCap < L.speed) {
            float held = std::max(std::min(V, s.trafficCap), 0.0f);
            d.throttleTarget = std::min(d.throttleTarget, QueueThrottle(car, held));
        }
    }
    if (d.onPitLine) GarageBraking(d, s.speed);
    Steer(d, s, L);
    float rev = std::max(EngineSpeedFromWheels(car), car.engine.speed) * (slow ? 1.5f : 1.0f);
    switch (AutoGearDecision(car, rev)) {
    case 1:
        if (car.driver.gear > GearFirst) AIShiftDown(d);
        break;
    case 2:
        AIShiftUp(d);
        break;
    default:
        break;
    }
    (void)dt;
}
