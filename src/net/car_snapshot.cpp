/*
 * Turns the live state of a car into the snapshot its position packets are built from. Control
 * words are copied raw, fixed-point values become floating point, and speeds travel with the
 * reference scale the receiver needs to decode them. The car itself is only read.
 */
#include "net/car_snapshot.h"

#include "vehicle/car.h"
#include "vehicle/car_controls.h"

#include <algorithm>

namespace {

constexpr float Pi = 3.14159265f;
// The scales the receiving car decodes with: engine and wheel speeds up to
// 1000 pi rad/s, the turbo up to 5000 pi rad/s.
constexpr float EngineSpeedReference = 1000 * Pi;
constexpr float TurboSpeedReference = 15707.96f;
constexpr float WheelSpeedReference = 1000 * Pi;

} // namespace

CarSnapshot SnapshotOfCar(const Car& car) {
    // Zeroed first, so wheel slots beyond wheelCount stay 0.
    CarSnapshot s{};
    const uint16_t* w = car.controls;
    s.steering = w[CarWordSteer];
    s.throttleWord = w[CarWordThrottle];
    s.brakeWord = w[CarWordBrake];
    s.engineControl = false;
    // Masked to four bits, so gears 0 to 15 pass unchanged; the indicators below keep two bits.
    s.stateA1 = uint8_t(car.driver.gear & 15);
    s.stateA2 = uint8_t(car.progress.indicators & 3);
    s.noLapsDone = car.progress.lapsDone == 0;
    // Moving: the receiver counts its driver as active.
    s.stateA3 = !car.stopped;
    s.modeA4 = 0;
    s.lookWord = w[CarWordLook];
    s.flagB1 = car.tcOff != 0;
    s.flagC1 = car.halted != 0;
    s.valueC2 = car.progress.lights != 0;
    s.valueC3 = car.engine.running != 0;
    s.clutchWord = w[CarWordClutch];
    // Maps the full word range to 0..1: 0 gives 0 and 65535 gives exactly 1.
    s.valueC4 = float(w[CarWordHandbrake]) / 65535;
    // 65536 units make one whole unit, so 98304 becomes 1.5. The conversion to double comes before
    // the division, which keeps the fraction.
    s.position[0] = double(car.position.x) / 65536;
    s.position[1] = double(car.position.y) / 65536;
    s.position[2] = double(car.position.z) / 65536;
    // Each column of the orientation is spread over the three rows: column 1 fills axes[0][1],
    // axes[1][1] and axes[2][1].
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 c = Column(car.orientation, axis);
        s.axes[0][axis] = c.x;
        s.axes[1][axis] = c.y;
        s.axes[2][axis] = c.z;
    }
    s.velocity[0] = car.velocity.x;
    s.velocity[1] = car.velocity.y;
    s.velocity[2] = car.velocity.z;
    s.angularVelocity[0] = car.angularVelocity.x;
    s.angularVelocity[1] = car.angularVelocity.y;
    s.angularVelocity[2] = car.angularVelocity.z;
    s.engineN1 = car.engine.speed;
    s.refR1 = EngineSpeedReference;
    s.engineN2 = car.engine.turboSpeed;
    s.refR2 = TurboSpeedReference;
    s.refR3 = WheelSpeedReference;
    // The snapshot takes at most four wheels; a car with fewer sends just those it has.
    s.wheelCount = int(std::min<size_t>(car.wheelStates.size(), 4));
    for (int i = 0; i < s.wheelCount; ++i) {
        const auto& wheel = car.wheelStates[size_t(i)];
        s.wheelW1[i] = wheel.angularSpeed;
        s.wheelW2[i] = wheel.compression;
        s.wheelW3[i] = wheel.travelLimit;
    }
    return s;
}
