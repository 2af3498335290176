// The car's part of the session's state checksum.
#include "vehicle/car_checksums.h"

#include "core/base/crc_tea.h"
#include "vehicle/car.h"
#include "vehicle/tyre_tables.h"

#include <algorithm>
#include <bit>

namespace {

uint32_t AddFloat(uint32_t r, float value) {
    return CrcAddInt(r, std::bit_cast<uint32_t>(value));
}

} // namespace

void ComputeCarChecksums(const Car& car, CarChecks& checks) {
    uint32_t a = checks.body;
    a = AddFloat(a, car.massModel.mass);
    a = AddFloat(a, float(car.driveByte));
    a = AddFloat(a, car.driveFactor);
    a = AddFloat(a, car.aeroDrag);
    a = AddFloat(a, car.aeroLift);
    checks.body = CrcAddInt(a, uint32_t(car.tractionControl));

    uint32_t b = checks.wheels;
    for (const CarAxle& axle : car.axles) {
        b = AddFloat(b, axle.torqueFactor);
        const WheelTyre& tyre = axle.tyre;
        for (float v : {tyre.radius, tyre.rimRadius, tyre.rimWidth, tyre.treadWidth})
            b = AddFloat(b, v);
        int type = std::clamp<int>(tyre.type, 0, TyreTypeCount - 1);
        for (int s = 0; s < SurfaceTypeCount; ++s)
            b = AddFloat(b, TyreSurfaceTable[type * SurfaceTypeCount + s]);
    }
    checks.wheels = b;

    const EngineModel& e = car.engine;
    uint32_t c = checks.engine;
    for (float v : {e.peakTorque, e.peakTorqueSpeed, e.revLimit, e.inertia, e.frictionCoefficient})
        c = AddFloat(c, v);
    if (e.flags & EngineTurbo) c = AddFloat(c, e.maxBoost);
    checks.engine = c;

    // The timing as the packets left it, the same on every peer; the driving
    // peer's own timing runs ahead of it until its packets come back.
    const CarCheckedProgress& r = car.progress.checked;
    uint32_t d = checks.progress;
    d = CrcAddInt(d, uint32_t(r.nextLine));
    d = CrcAddInt(d, uint32_t(r.lapLineTime));
    d = CrcAddShort(d, r.laps);
    d = CrcAddByte(d, r.penalty);
    d = CrcAddByte(d, r.falseStart);
    checks.progress = CrcAddByte(d, r.finished);
}
