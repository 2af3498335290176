#include "vehicle/car_view.h"

#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The eye of the driver sitting on the seat, from the seat's point: above the
// torso block of the occupant the mass model seats there. Car-local metres.
constexpr Vec3 SeatedEye = {0, 0.2f, 0.8f};
} // namespace

void CarFillViewState(const Car& car, CarViewState& view) {
    view.position = car.position;
    view.cameraTarget[0] = float(car.position.x) / 65536.0f;
    view.cameraTarget[1] = float(car.position.y) / 65536.0f;
    view.cameraTarget[2] = float(car.position.z) / 65536.0f;
    view.orientation = car.orientation;
    view.defaultEye = SeatedEye;
    view.seatOffset = car.driverSeat;
    view.mirroredSeat = car.sideSwap != 0;
    view.halfWidth = std::max(std::fabs(car.bounds[2]), std::fabs(car.bounds[3]));
    view.frontLimit = car.bounds[0];
    view.rearLimit = car.bounds[1];
    std::memcpy(view.carCode, car.carCode, sizeof view.carCode);
    view.carCode[sizeof view.carCode - 1] = 0;
}
