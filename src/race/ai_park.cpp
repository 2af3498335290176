// A computer driver parking in its garage once its session is over (pit
// state 4). The car drives down the middle of the pit lane, past the
// garages before its own and whatever stands in them, and turns in over the
// room left behind its garage: an S-bend from the lane onto the garage's
// line that ends with the car's centre on the garage point, facing the
// garage's way. Cars in its way (one turning in ahead, one standing in the
// lane) are waited for; a car held for long behind one that does not move
// parks where it stands.
#include "race/ai_driver.h"
#include "race/ai_plane.h"

#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_physics_view.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;
constexpr double LongestTurn = 20;   ///< m, the S-bend into the garage at most
constexpr double ShortestTurn = 6;   ///< m, and at least
constexpr double TurnGrip = 3;       ///< m/s^2 sideways while turning in
constexpr double SlowDown = 2.5;     ///< m/s^2 planned for slowing down
constexpr double Clearance = 0.2;    ///< m kept beside a car in the way
constexpr double MergeClearance = 1; ///< m more beside a moving car, which may come across
constexpr double Straight = 3;       ///< m straight on the garage line before the point
constexpr double Beside = 0.5;       ///< m out of the lane while beside the garage behind
constexpr double WaitGap = 1.5;      ///< m left to a car in the way
constexpr double LookAhead = 50;     ///< m ahead that cars in the way are looked for
constexpr int32_t LongWait = 1500;   ///< steps held before parking where the car stands
constexpr float StoppingPoint = 0.5; ///< m before the garage point the car brakes to stop
constexpr double GarageStop = 1.5;   ///< m before the garage point the car comes to a crawl
constexpr double Crawl = 3;          ///< m/s, that crawl

using namespace aiplane;

// The garage frame: along the garage's heading from its point, and across
// it (right positive).
struct GarageFrame {
    FixedVector origin{};
    V2 along, across;
    double Along(const FixedVector& p) const { return Dot(Between(origin, p), along); }
    double Across(const FixedVector& p) const { return Dot(Between(origin, p), across); }
    FixedVector At(double s, double a) const {
        return {origin.x + int32_t(std::lround((along.x * s + across.x * a) * 65536)),
                origin.y + int32_t(std::lround((along.y * s + across.y * a) * 65536)), origin.z};
    }
};

// The frame of the garage the driver parks in, from the garage's placement.
GarageFrame FrameOf(const AIDriver& d) {
    GarageFrame f;
    const TrackWorld* w = CurrentWorld;
    const TrackObject* garage =
        w && d.pitBoxIndex < w->pitGarageCount ? w->pitGarages[d.pitBoxIndex] : nullptr;
    if (garage) {
        f.origin = {garage->x, garage->y, 0};
        float h[2];
        AIGarageHeading(*garage, h);
        f.along = {h[0], h[1]};
    } else {
        f.along = {0, 1};
    }
    f.across = RightOf(f.along);
    return f;
}

const CarViewState* ViewOf(const RaceRecord& race, const Car* car) {
    int slot = FindSlotOfCar(race, car);
    return slot >= 0 ? &race.slots[slot].view : nullptr;
}

// The length of the S-bend, which ends `Straight` metres before the garage
// point: as long as it can be while the car leaves the lane by no more than
// `Beside` metres until it has passed a car standing in the garage behind
// (`lane` metres across), and no longer than `LongestTurn`.
double TurnLength(const AIDriver& d, double lane) {
    const TrackWorld* w = CurrentWorld;
    const RaceRecord* race = CurrentRace;
    const CarViewState* view = race ? ViewOf(*race, d.car) : nullptr;
    double length = view ? view->frontLimit - view->rearLimit : 4.5;
    GarageFrame f = FrameOf(d);
    double room = LongestTurn + length + 1;
    for (int i = 0; w && i < w->pitGarageCount; ++i) {
        const TrackObject* g = w->pitGarages[i];
        FixedVector p{g->x, g->y, 0};
        double s = f.Along(p);
        if (s < -0.5 && std::fabs(f.Across(p)) < 1) room = std::min(room, -s);
    }
    // The share of the bend (a half cosine) done while still beside it.
    double share =
        2 * Beside < std::fabs(lane) ? std::acos(1 - 2 * Beside / std::fabs(lane)) / Pi : 1;
    if (share >= 1) return ShortestTurn;
    return std::clamp((room - length - Straight) / (1 - share), ShortestTurn, LongestTurn);
}

// How far across the garage line the lane runs beside the garage.
double LaneAcross(const AIDriver& d, const GarageFrame& f) {
    const AILineNode& lane = d.pitRoute.nodes[size_t(d.pitLineNode)];
    V2 u{lane.direction[0], lane.direction[1]};
    V2 r = Between(lane.position, f.origin);
    FixedVector beside = lane.position;
    double s = Dot(r, u);
    beside.x += int32_t(std::lround(u.x * s * 65536));
    beside.y += int32_t(std::lround(u.y * s * 65536));
    return f.Across(beside);
}

// The S-bend's offset across the garage line at `s` along it: the lane's
// `a` before the bend, 0 on the straight before the garage point and beyond,
// a half cosine between.
double PathAcross(double s, double a, double turn) {
    double start = -Straight - turn;
    if (s <= start) return a;
    if (s >= -Straight) return 0;
    return a * (1 + std::cos(Pi * (s - start) / turn)) / 2;
}

// The speed at which the S-bend is taken with `TurnGrip` sideways.
double TurnSpeed(double a, double turn) {
    double curvature = std::fabs(a) * Pi * Pi / (2 * turn * turn);
    return curvature > 1e-6 ? std::sqrt(TurnGrip / curvature) : 30;
}

// The speed from which the car slows to `end` within `distance` metres.
double SlowingTo(double end, double distance) {
    return std::sqrt(end * end + 2 * SlowDown * std::max(0.0, distance));
}

// The speed that still lets the car stop `gap` metres on.
float StopWithin(double gap) {
    return float(SlowingTo(0, gap));
}

// How fast the driver may go `along` metres along its garage's line (negative
// before the garage point): down to the bend's speed by the bend, and to a
// crawl by where it stops, allowing the fifth of a second the pedals take to
// swap; the garage braking keeps the rest in hand. A car already past its
// garage keeps the bend's speed.
float ApproachSpeed(double lane, double turn, double along, double speed) {
    double bend = SlowingTo(TurnSpeed(lane, turn), -turn - Straight - along);
    if (along >= Straight) return float(bend);
    return float(std::min(bend, SlowingTo(Crawl, -along - GarageStop - 0.2 * speed)));
}

// Half the extent of a car's body along the unit direction `u`.
double ExtentAlong(const Car& car, const CarViewState& view, V2 u, double* centreShift) {
    Vec3 f3 = CarAxis(car, 1), r3 = CarAxis(car, 0);
    double fu = f3.x * u.x + f3.y * u.y, ru = r3.x * u.x + r3.y * u.y;
    double half = (view.frontLimit - view.rearLimit) / 2;
    *centreShift = fu * (view.frontLimit + view.rearLimit) / 2;
    return std::fabs(fu) * half + std::fabs(ru) * view.halfWidth;
}

// The speed at which the driver can still stop behind the nearest car in
// its way: a car whose body overlaps the strip the own body sweeps ahead.
float SpeedForCarsAhead(const AIDriver& d) {
    const RaceRecord* race = CurrentRace;
    if (!race) return 200;
    const Car& own = *d.car;
    const CarViewState* ownView = ViewOf(*race, &own);
    if (!ownView) return 200;
    Vec3 f3 = CarAxis(own, 1);
    double fl = std::hypot(f3.x, f3.y);
    if (fl < 1e-6) return 200;
    V2 forward{f3.x / fl, f3.y / fl}, side = RightOf(forward);
    float cap = 200;
    for (int i = 0; i < race->playerCount && i < MaxRacePlayers; ++i) {
        const Car* other = race->slots[i].car;
        if (!other || other == &own) continue;
        const CarViewState& view = race->slots[i].view;
        V2 r = Between(own.position, other->position);
        double shiftAlong = 0, shiftAcross = 0;
        double reachAlong = ExtentAlong(*other, view, forward, &shiftAlong);
        double reachAcross = ExtentAlong(*other, view, side, &shiftAcross);
        double along = Dot(r, forward) + shiftAlong, across = Dot(r, side) + shiftAcross;
        double gap = along - reachAlong - ownView->frontLimit;
        if (along <= 0 || gap > LookAhead) continue;
        double clearance = Clearance + (CarSpeed(*other) > 0.5f ? MergeClearance : 0);
        if (std::fabs(across) >= reachAcross + ownView->halfWidth + clearance) continue;
        cap = std::min(cap, StopWithin(gap - WaitGap));
    }
    return cap;
}

} // namespace

void AIGarageHeading(const TrackObject& garage, float heading[2]) {
    FixedVector at{};
    float h = 0;
    garage.GetPlacement(at, h);
    heading[0] = float(-std::sin(h + Pi));
    heading[1] = float(std::cos(h + Pi));
}

bool AIChooseParkingGarage(AIDriver& d) {
    const TrackWorld* w = CurrentWorld;
    const RaceRecord* race = CurrentRace;
    int slot = race && d.car ? FindSlotOfCar(*race, d.car) : -1;
    if (!w || !d.pitLine || d.pitRoute.nodes.size() < 2 || slot < 0 || slot >= w->pitGarageCount)
        return false;
    const TrackObject* garage = w->pitGarages[slot];
    if (!garage) return false;
    float h[2];
    AIGarageHeading(*garage, h);
    // Only a garage that the lane runs along is turned into from it.
    const AILineNode* nearest = nullptr;
    double best = 0;
    for (const AILineNode& n : d.pitRoute.nodes) {
        V2 r = Between(n.position, {garage->x, garage->y, 0});
        double distance = Dot(r, r);
        if (!nearest || distance < best) nearest = &n, best = distance;
    }
    if (!nearest || Dot({h[0], h[1]}, Dir(nearest->direction)) < 0.7071) return false;
    d.pitState = 4;
    d.pitBoxIndex = uint8_t(slot);
    d.heldSteps = 0;
    return true;
}

float AIParkManoeuvre(AIDriver& d, const FixedVector& predicted, AILineNode& L) {
    const Car& car = *d.car;
    GarageFrame f = FrameOf(d);
    double lane = LaneAcross(d, f), turn = TurnLength(d, lane);
    double speed = CarSpeed(car);
    double along = f.Along(car.position);
    float ahead = SpeedForCarsAhead(d);
    float cap = std::min(ApproachSpeed(lane, turn, along, speed), ahead);
    // Held still by a car that stays in the way: parked where it stands.
    if (ahead < 0.5f && speed < 0.5f) {
        if (++d.heldSteps > LongWait) d.mode = AIStoppedMode;
    } else {
        d.heldSteps = 0;
    }
    // A car already past its garage (come into the lane beyond it) drives
    // on down the lane rather than stopping there.
    if (d.pitStage >= 4) {
        if (car.stopped) {
            d.mode = AIStoppedMode;
            return cap;
        }
    } else if (along >= Straight) {
        return cap;
    } else if (along >= -StoppingPoint) {
        d.pitStage = 4;
    }
    double reach = std::clamp(speed * 0.6, 3.0, 8.0);
    double s = f.Along(predicted) + reach;
    if (s <= -turn - Straight) return cap; // down the lane as far as the bend
    if (d.pitStage < 2) d.pitStage = 2;
    FixedVector target = f.At(s, PathAcross(s, lane, turn));
    V2 to = Between(predicted, target);
    double length = std::sqrt(Dot(to, to));
    if (length < 1e-3) to = f.along, length = 1;
    // Steered at as a line through the target from the predicted point: the
    // driver turns towards the point a little way along the bend.
    L.position = target;
    L.direction[0] = float(to.x / length);
    L.direction[1] = float(to.y / length);
    L.direction[2] = 0;
    L.curvature = 0;
    return cap;
}
