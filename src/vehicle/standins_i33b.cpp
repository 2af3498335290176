// Stand-ins for the tyre model, the engine curves and the light hook until
// they land.
#include "vehicle/car.h"

float EngineTorqueAt(const EngineModel& engine, float w) {
    if (w <= 0) return 0;
    float x = (w - engine.peakTorqueSpeed) / (engine.curveWidth > 0 ? engine.curveWidth : 1);
    return engine.peakTorque / (x * x + 1);
}

float EngineFrictionAt(const EngineModel& engine, float w) {
    return w > 0 ? -w * w * engine.frictionCoefficient - engine.peakTorque * 0.015f : 0;
}

void UpdateTyreContact(CarWheel&, const WheelTyre&, const Matrix3&, const Vec3&, float, float*,
                       float, float, float, PhysicsObject&, Vec3&, bool) {}

void CarLightEvent(Car&, int, int) {}

void CarRequestReset(Car&, int) {}
