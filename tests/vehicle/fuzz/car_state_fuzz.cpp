// libFuzzer target for the car state block and the reset request that other
// computers send: the input is handed to both readers whole (any length), and
// an accepted state block is applied to a four-wheeled driverless car whose
// tyres then run a temperature step and are packed again.

#include "vehicle/car_state_packet.h"

#include <cmath>
#include <cstdlib>

namespace {

Car& TestCar() {
    static Car* car = [] {
        Car* c = ConstructCar();
        c->tankCapacity = 50;
        c->driverless = 1;
        for (CarAxle& a : c->axles) {
            a.tyre.radius = 0.3f;
            a.tyre.treadMassFactor = 0.1f;
            a.tyre.sidewallMassFactor = 0.1f;
            a.tyre.rimVolumeFactor = 0.0004f;
            a.tyre.lowerArmLength = 0.35f;
            a.tyre.upperArmLength = 0.3f;
        }
        for (int i = 0; i < 4; ++i) {
            CarWheelSetup w;
            w.axle = i / 2;
            w.side = i % 2 ? 1 : -1;
            w.spring = 30000;
            c->wheels.push_back(w);
            CarWheel s;
            InitWheel(s);
            s.axleIndex = w.axle;
            s.gasMass = 0.02f;
            InitTyreTemperatures(s, c->axles[w.axle].tyre, true);
            c->wheelStates.push_back(s);
        }
        return c;
    }();
    return *car;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    int length = int(size > 4096 ? 4096 : size);
    CarResetRequest request;
    uint8_t player = 0;
    if (ReadResetRequestPacket(input, length, request, player)) {
        if (!std::isfinite(request.lateral)) std::abort();
        Car& car = TestCar();
        CheckResetPosition(car, request, nullptr, 0, false); // no track: refused, never read
    }
    Car& car = TestCar();
    if (ApplyCarStatePacket(car, input, length)) {
        for (CarWheel& w : car.wheelStates)
            UpdateTyreTemperatures(w, car.axles[w.axleIndex].tyre, 0.01f, 1, true);
        uint8_t out[CarStatePacketSize];
        BuildCarStatePacket(car, out, player);
        if (out[0] != FrameCarState) std::abort();
    }
    return 0;
}
