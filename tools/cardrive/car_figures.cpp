/*
 * Measures braking, cornering, curve following and top speed by driving a car read afresh through
 * a scripted run on level ground. Each public function reads the car, builds a script, hands both
 * to DriveOnFlat and copies the result out of the script. In a script, Controls writes the
 * steering, pedal and gear words from the car's state, while Watch samples that state, builds up
 * the figures and answers false once it has seen enough. The two share the script's fields, so a
 * script object carries its phase and sums along and serves a single drive. A car that cannot be
 * read yields the default figures, or 0 for a speed.
 */
#include "car_figures.h"

#include "flat_drive.h"

#include "core/base/player_profile.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_step.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float G = 9.81f;
// Seconds that one call of Controls or Watch stands for. The timers and integrals below add it per
// call, so it has to equal the step of the drive.
constexpr float Step = 0.01f;

struct CarDeleter {
    void operator()(Car* car) const { DestroyCar(car); }
};
using CarPointer = std::unique_ptr<Car, CarDeleter>;

// Returns null when the definition cannot be read; the change is then not called. The pointer
// destroys the car on every way out of the caller.
CarPointer ReadCar(const char* code, CarChange change = nullptr) {
    CarPointer car(CreateCarFromFile(code));
    if (car && change) change(*car);
    return car;
}

// Where this is false the load sums stay at zero, and the transfer shares keep their NoShare
// value.
bool TwoTrack(const Car& car) {
    return car.axles[0].inUse && car.axles[1].inUse;
}

// Where the tyres stand and what they carry, in the car's axes on the level
// ground.
struct Stance {
    float load[2] = {}, left[2] = {}, right[2] = {}; ///< N per axle (0 rear, 1 front)
    float track[2] = {};                             ///< m between the two contact points
    float wheelbase = 0;                             ///< m between the axles' contact points
    float height = 0; ///< m of the centre of mass above the contact points
};

// Reads the stance from the wheels' present contacts and loads. Lengths come from projecting the
// contacts on the car's own forward and right axes, so the direction it faces does not matter.
// Axle numbers must be 0 or 1, as they index the arrays directly.
Stance Measure(const Car& car) {
    Stance s;
    Vec3 right = Column(car.orientation, 0), forward = Column(car.orientation, 1);
    float along[2] = {}, across[2][2] = {}, ground = 0;
    int count[2] = {}, touching = 0;
    for (size_t i = 0; i < car.wheelStates.size() && i < car.wheels.size(); ++i) {
        const CarWheel& w = car.wheelStates[i];
        int axle = car.wheels[i].axle, side = car.wheels[i].side > 0 ? 1 : 0;
        s.load[axle] += w.load;
        (side ? s.right : s.left)[axle] += w.load;
        along[axle] += Dot(w.contact, forward);
        across[axle][side] = Dot(w.contact, right);
        ++count[axle];
        // Only wheels on the ground set the ground height; a lifted wheel would shift the mean.
        // With none touching, the height is counted from the car's origin instead.
        if (w.contactFlags[0]) ground += w.contact.z, ++touching;
    }
    for (int a = 0; a < 2; ++a) {
        if (count[a]) along[a] /= float(count[a]);
        s.track[a] = std::fabs(across[a][1] - across[a][0]);
    }
    s.wheelbase = along[1] - along[0];
    float centre = MulMat(car.orientation, car.centreOfMass).z;
    s.height = centre - (touching ? ground / float(touching) : 0);
    return s;
}

// The lateral acceleration towards the left (m/s²) and the forward one.
float LeftAcceleration(const Car& car) {
    return -car.accelerationG.x * G;
}
float ForwardAcceleration(const Car& car) {
    return car.accelerationG.y * G;
}

// Runs in three phases: a second at rest, a run-up to 100 km/h, then full braking until the car
// stands. If the run-up takes 60 s or the stop 30 s, the figures keep their defaults, distance -1
// among them.
class BrakeScript : public DriveScript {
public:
    explicit BrakeScript(bool abs) : abs(abs) {}
    void Controls(Car& car, float time) override {
        car.driver.absFitted = abs ? 1 : 0;
        if (!heldAt) heading = CarHeading(car), heldAt = true;
        car.controls[CarWordSteer] = HoldHeading(car, heading);
        if (time < 1) return; // at rest
        if (!braking) {
            HoldSpeed(car, Target, car.controls[CarWordThrottle], car.controls[CarWordBrake]);
            EngageFirstGear(car);
            // The speed must stay within 0.3 m/s of the target for two unbroken seconds, since one
            // step outside sets the timer back to 0. Braking thus starts from a settled car, not
            // one still pitching under throttle.
            bool steady = std::fabs(car.speed - Target) < 0.3f;
            steadyTime = steady ? steadyTime + Step : 0;
            if (steadyTime >= 2) {
                braking = true;
                from = car.position;
                start = car.speed;
            }
        }
        if (braking) {
            car.controls[CarWordThrottle] = 0;
            car.controls[CarWordBrake] = 65535;
            // Clears both shift words so that no gear request from the run-up stays held through
            // the stop.
            car.controls[CarWordShiftUp] = car.controls[CarWordShiftDown] = 0;
        }
    }
    bool Watch(const Car& car, float time) override {
        // The window is one step wide and lies just before the run-up begins at 1 s, so these are
        // the loads of the car at rest. The braking transfer is counted from them.
        if (time >= 0.9f && time < 0.91f) standing = Measure(car);
        if (!braking) return time < 60;
        stopTime += Step;
        float kmh = car.speed * 3.6f;
        // Leaves out the onset of braking above 50 km/h and the last roll to rest, where the loads
        // are still swinging.
        if (kmh > 15 && kmh < 50 && TwoTrack(car)) {
            Stance s = Measure(car);
            float a = -ForwardAcceleration(car);
            // Load gained by the front axle times the wheelbase, in Nm. With 1800 N gained over
            // 2.5 m this is 4500; a 1000 kg car slowing at 9 m/s² with its centre of mass 0.5 m up
            // gives 4500 for the rigid body too, a share of 1. The sums are divided only at the
            // end, so hard braking weighs more than light.
            float moved = (s.load[1] - standing.load[1]) * s.wheelbase;
            transferMoved += moved;
            transferRigid += car.mass * a * s.height;
        }
        if (car.speed > 0.2f) return stopTime < 30;
        // Subtracts in fixed point, 65536 to the metre, before going to float, which keeps the
        // precision and copes with coordinates that wrap.
        float dx = float(WrapSub(car.position.x, from.x)) / 65536;
        float dy = float(WrapSub(car.position.y, from.y)) / 65536;
        // Within 1 km/h of 100 km/h: the distance is scaled to the stop from
        // 100 km/h exactly.
        figures.distance = std::sqrt(dx * dx + dy * dy) * (Target / start) * (Target / start);
        // From v² = 2·a·d. A 40 m stop from 27.5 m/s is scaled to about 40.8 m, and 27.78² / (2 ×
        // 40.8) / 9.81 gives about 0.96 g.
        figures.decel = Target * Target / (2 * figures.distance) / G;
        if (transferRigid > 0) figures.transfer = transferMoved / transferRigid;
        return false;
    }
    BrakingFigures figures;

private:
    static constexpr float Target = 100 / 3.6f;
    bool abs;
    bool heldAt = false, braking = false;
    float heading = 0, steadyTime = 0, stopTime = 0, start = Target;
    FixedVector from{};
    Stance standing;
    float transferMoved = 0, transferRigid = 0;
};

// Driving a left-hand circle about (-radius, 0) from the start at the origin
// facing +y: the steering of a car follows the line ahead (pure pursuit);
// the two-wheeler leans for the speed and the radius.
class CircleDriver {
public:
    explicit CircleDriver(float radius) : radius(radius) {}
    float Radius(const Car& car) const {
        return std::hypot(CarGroundX(car) + radius, CarGroundY(car));
    }
    uint16_t Steer(const Car& car) {
        float x = CarGroundX(car) + radius, y = CarGroundY(car);
        float r = std::hypot(x, y), theta = std::atan2(y, x);
        // Takes out a lasting offset from the line: 1 m wide for 10 s adds 0.02 rad. Each call
        // adds a step, so Steer must run once per step. The clamp keeps a long time off the line
        // from winding it up.
        integral = std::clamp(integral + (r - radius) * Step * 0.002f, -0.2f, 0.2f);
        if (car.classId == 0) {
            // The two-wheeler's steering word asks for a lean: the lean of a
            // steady turn of the radius, and more while it runs wide or
            // points out of the turn (gently at walking pace).
            float lean = std::atan(car.speed * car.speed / (G * radius));
            // The line's direction at angle theta is heading theta, so this is positive when the
            // machine points out of the turn. The remainder removes the jump of atan2 at half a
            // circle.
            float heading = std::remainder(theta - CarHeading(car), 2 * Pi);
            float gain = std::min(1.0f, car.speed / 12);
            lean += gain * (0.02f * (r - radius) + heading) + integral;
            float lock = float(car.setup.steerLock) * Pi / 180;
            return SteerWordFor(car, lock * std::sin(std::clamp(lean, -1.2f, 1.2f)) / 2);
        }
        // A car steers for the point of the line a little ahead (pure pursuit).
        float ahead = std::max(6.0f, car.speed * 0.6f);
        float t = theta + ahead / radius;
        float tx = std::cos(t) * radius - x, ty = std::sin(t) * radius - y;
        float h = CarHeading(car);
        float fx = -std::sin(h), fy = std::cos(h);
        float alpha = std::atan2(fx * ty - fy * tx, fx * tx + fy * ty);
        // On the line this comes to wheelbase over radius: 6 m ahead on a 40 m circle gives alpha
        // 0.075 and a chord of 5.99 m, and a 2.5 m wheelbase then gives 0.0625 rad, which is 2.5 /
        // 40.
        float angle = std::atan2(2 * car.wheelbase * std::sin(alpha), std::hypot(tx, ty));
        return SteerWordFor(car, angle + integral);
    }

private:
    float radius;
    float integral = 0;
};

// The speed rises slowly; every step on the line is a sample.
class CircleScript : public DriveScript {
public:
    CircleScript(float radius, float hold) : driver(radius), radius(radius), hold(hold) {}
    void Controls(Car& car, float time) override {
        car.controls[CarWordSteer] = driver.Steer(car);
        // Remembers the steering up to the lift, because after it the wheel is frozen at this word
        // and the driver's corrections are discarded.
        if (liftAt < 0) lastSteer = car.controls[CarWordSteer];
        if (time < 1) return;
        if (liftAt < 0) {
            // With hold 0 the target climbs 0.1 m/s each second from 6 m/s, slowly enough to count
            // as steady cornering: 16 m/s at 101 s, or 0.65 g on a 40 m circle. With a hold speed
            // it climbs five times as fast and stops there.
            float target =
                std::min(hold > 0 ? hold : 1e9f, 6 + (time - 1) * (hold > 0 ? 0.5f : 0.1f));
            HoldSpeed(car, target, car.controls[CarWordThrottle], car.controls[CarWordBrake]);
            EngageFirstGear(car);
        } else {
            car.controls[CarWordSteer] = liftSteer;
            car.controls[CarWordThrottle] = car.controls[CarWordBrake] = 0;
        }
    }
    bool Watch(const Car& car, float time) override {
        float r = driver.Radius(car);
        bool onLine = std::fabs(r - radius) < 1.5f && time > 4;
        if (hold > 0) return WatchLift(car, time, r, onLine);
        float lateral = car.speed * car.speed / r / G;
        // A ring of the last 100 steps, one second, where -1 marks a step off the line and spoils
        // the whole second. The zeros it starts with would pass as samples, but the first 4 s
        // count as off the line and overwrite them.
        window[next] = onLine ? lateral : -1;
        next = (next + 1) % Window;
        float sum = 0;
        bool full = true;
        for (float v : window) full = full && v >= 0, sum += v;
        if (full) best = std::max(best, sum / Window);
        if (onLine) {
            everOn = true;
            offTime = 0;
            samples.push_back({LeftAcceleration(car), Roll(car), Moved(car), Rigid(car)});
        } else if (everOn) {
            offTime += Step;
        }
        // The right-hand axis has tipped more than about 64 degrees from level.
        bool fallen = std::fabs(car.orientation.m[2][0]) > 0.9f;
        return offTime < 3 && !fallen && time < 240;
    }
    CircleFigures Figures() const {
        CircleFigures f;
        if (best <= 0) return f;
        f.lateral = best;
        float ar = 0, aa = 0, moved = 0, rigid = 0;
        for (const Sample& s : samples) {
            float g = s.accel / G;
            // Uses only the middle of the range, 0.3 to 0.7 g for a best of 1 g. The bounds depend
            // on the best value, so the samples are kept until the drive is over.
            if (g < 0.3f * best || g > 0.7f * best) continue;
            ar += g * s.roll;
            aa += g * g;
            moved += s.moved;
            rigid += s.rigid;
        }
        // Least-squares slope of a line through the origin. Samples of 1.2° at 0.4 g and 1.8° at
        // 0.6 g give 1.56 / 0.52 = 3 deg/g.
        if (aa > 0) f.roll = ar / aa;
        if (rigid > 0 && moved != 0) f.transfer = moved / rigid;
        return f;
    }
    float liftOff = 0;

private:
    struct Sample {
        float accel, roll, moved, rigid;
    };
    static float Roll(const Car& car) {
        return std::asin(std::clamp(-car.orientation.m[2][0], -1.0f, 1.0f)) * 180 / Pi;
    }
    float Moved(const Car& car) const {
        if (!TwoTrack(car)) return 0;
        Stance s = Measure(car);
        // Half the difference between the sides is the load that crossed over: 1000 N moved from
        // left to right makes the sides differ by 2000 N. Times the track it is a moment,
        // comparable with Rigid.
        return (s.right[0] - s.left[0]) * 0.5f * s.track[0] +
               (s.right[1] - s.left[1]) * 0.5f * s.track[1];
    }
    float Rigid(const Car& car) const {
        if (!TwoTrack(car)) return 0;
        return car.mass * LeftAcceleration(car) * Measure(car).height;
    }
    // Steady on the line at the held speed for 4 s, then the lift: the yaw
    // beyond what the radius held before the lift asks for at the speed.
    bool WatchLift(const Car& car, float time, float r, bool onLine) {
        if (liftAt < 0) {
            bool steady = onLine && std::fabs(car.speed - hold) < 0.3f;
            steadyTime = steady ? steadyTime + Step : 0;
            // Smoothed over about half a second and settling at 1/r. It starts at 0, but the 4 s
            // of steady driving needed before the lift leave almost nothing of that start.
            curvature = curvature * 0.98f + 0.02f / r;
            if (steadyTime >= 4) {
                liftAt = time;
                liftSteer = lastSteer;
            }
            return time < 120;
        }
        // Adds up the yaw beyond speed times curvature, in degrees. At 18 m/s on 40 m the line
        // asks for 0.45 rad/s; a steady 0.55 over the second makes 5.7°. Negative means the car
        // ran wide.
        liftOff += (CarYawRate(car) - car.speed * curvature) * Step * 180 / Pi;
        return time - liftAt < 1;
    }
    static constexpr int Window = 100;
    CircleDriver driver;
    float radius, hold;
    float window[Window] = {};
    int next = 0;
    float best = -1, offTime = 0;
    bool everOn = false;
    std::vector<Sample> samples;
    float liftAt = -1, steadyTime = 0, curvature = 0;
    uint16_t liftSteer = 0x8000, lastSteer = 0x8000;
};

class CurveScript : public DriveScript {
public:
    CurveScript(float radius, float speed, float seconds)
        : driver(radius), radius(radius), speed(speed), seconds(seconds) {}
    void Controls(Car& car, float time) override {
        car.controls[CarWordSteer] = driver.Steer(car);
        if (time < 1) return;
        // The target climbs 2 m/s each second from 4 m/s, so 20 m/s is asked for from 9 s on. A
        // run of at least twice that time keeps the climb out of the averages.
        HoldSpeed(car, std::min(speed, 4 + (time - 1) * 2), car.controls[CarWordThrottle],
                  car.controls[CarWordBrake]);
        EngageFirstGear(car);
    }
    bool Watch(const Car& car, float time) override {
        float r = driver.Radius(car);
        // One step more than 2 m off the line in the second half clears the flag for good; the
        // first half is not judged.
        if (time >= seconds / 2 && std::fabs(r - radius) > 2) figures.held = false;
        if (time >= seconds / 2) {
            sum[0] += r, sum[1] += car.speed;
            sum[2] += std::asin(std::clamp(car.orientation.m[2][0], -1.0f, 1.0f)) * 180 / Pi;
            ++count;
            // The means are renewed each step, so they are complete whenever the drive ends.
            figures.radius = sum[0] / float(count);
            figures.speed = sum[1] / float(count);
            figures.lean = sum[2] / float(count);
        }
        return true;
    }
    CurveFigures figures{0, 0, 0, true};

private:
    CircleDriver driver;
    float radius, speed, seconds;
    float sum[3] = {};
    int count = 0;
};

// Full throttle, the heading held, until the speed stops rising.
class TopSpeedScript : public DriveScript {
public:
    void Controls(Car& car, float time) override {
        if (!started) heading = CarHeading(car), started = true;
        car.controls[CarWordSteer] = HoldHeading(car, heading);
        if (time < 1) return;
        car.controls[CarWordThrottle] = 65535;
        EngageFirstGear(car);
    }
    bool Watch(const Car& car, float time) override {
        float kmh = car.speed * 3.6f;
        // Only a gain of more than 0.5 km/h moves the mark and restarts the 10 s. A car creeping
        // up by 0.04 km/h per second therefore ends the run, and the result can lie up to 0.5 km/h
        // below the speed reached.
        if (kmh > top + 0.5f) top = kmh, since = time;
        return time - since < 10;
    }
    float top = 0;

private:
    bool started = false;
    float heading = 0, since = 0;
};

} // namespace

BrakingFigures BrakeFrom100(const char* code, bool abs, bool help, CarChange change) {
    CarPointer car = ReadCar(code, change);
    if (!car) return {};
    BrakeScript script(abs);
    // The help flag is cleared first, so the argument alone decides it, whatever the gearbox's
    // flags contain.
    script.playerFlags = PlayerControlFlags(car->gearboxType) & ~ControlFlagBrakeHelp;
    if (help) script.playerFlags |= ControlFlagBrakeHelp;
    DriveOnFlat(*car, script, 100);
    return script.figures;
}

CircleFigures DriveCircle(const char* code, float radius, CarChange change) {
    CarPointer car = ReadCar(code, change);
    if (!car) return {};
    CircleScript ramp(radius, 0);
    DriveOnFlat(*car, ramp, 240);
    CircleFigures f = ramp.Figures();
    if (f.lateral <= 0) return f;
    car = ReadCar(code, change);
    // Speed for 90 % of the best lateral acceleration, from v² = a·r: a best of 1 g on 40 m gives
    // about 18.8 m/s. The lift needs its own fresh car, as the first drive ended with the car off
    // its line or fallen, or at the time limit.
    CircleScript lift(radius, std::sqrt(0.9f * f.lateral * G * radius));
    DriveOnFlat(*car, lift, 120);
    f.liftOff = lift.liftOff;
    return f;
}

CurveFigures FollowCurve(const char* code, float radius, float speed, float seconds) {
    CarPointer car = ReadCar(code);
    if (!car) return {};
    CurveScript script(radius, speed, seconds);
    DriveOnFlat(*car, script, seconds);
    return script.figures;
}

float EstimatedTopSpeed(const char* code) {
    CarPointer car = ReadCar(code);
    return car ? car->topSpeed * 3.6f : 0;
}

float TopSpeed(const char* code) {
    CarPointer car = ReadCar(code);
    if (!car) return 0;
    TopSpeedScript script;
    DriveOnFlat(*car, script, 150);
    return script.top;
}
