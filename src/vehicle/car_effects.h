#pragma once
// What a car's sliding tyres leave behind: a mark segment per wheel on the
// road and smoke or dust particles. The car step decides, per wheel and step,
// where a mark or a particle goes; the effects themselves (the mark ring and
// the particle list) belong to the presentation, which fills CarEffects.
//
// Nothing here changes the race: a wheel's trail only remembers what the
// effects were told last.

#include "core/base/fixed_math.h"

#include <cstdint>

struct Car;

// The mark strip a wheel is laying and the last point it was laid from.
struct WheelTrail {
    int32_t markIndex = -2; ///< the segment to continue; negative: none
    FixedVector lastPoint{};
    uint8_t lastValid = 0;
    uint8_t smokeCounter = 0;
};

// One particle to add: 16.16 position, velocity in m/s, sizes in 16.16
// metres, colour bytes red, green, blue, alpha, lifetime in ms.
struct SmokeEmission {
    FixedVector position{};
    Vec3 velocity{};
    int32_t startSize = 0, endSize = 0;
    uint8_t colour[4] = {};
    int32_t lifetimeMs = 0;
};

// Program lifetime: filled at start-up by the presentation; a null entry
// means nothing is laid or emitted.
struct CarEffectSink {
    // Adds or extends a mark and returns the index to continue from; any
    // negative previous index starts a new mark.
    int (*addTyreMark)(const FixedVector& left, const FixedVector& right, float intensity,
                       int previous, int pathNode) = nullptr;
    void (*addSmoke)(const SmokeEmission& emission) = nullptr;
};
extern CarEffectSink CarEffects;

// Per tyre type: the smoke colour (red, green, blue) and the smoke temperature
// in °C; a tyre smokes from twice that temperature.
struct TyreSmokeColour {
    uint8_t colour[3];
    float temperature;
};
extern const TyreSmokeColour TyreSmokeColours[8];

// How hard the wheel slides: the share of the way from the peak of the slip
// curve to the full slide (0..1), and the skid value (N) it gives.
float WheelSlideShare(const Car& car, int wheel);
float WheelSkidValue(const Car& car, int wheel);
// The intensity of the mark a wheel would lay this step (not limited below).
float TyreMarkIntensity(const Car& car, int wheel);

// The post-step effects of one wheel (the car step's hooks).
void CarTyreMarkStep(Car& car, int wheel);
void CarSmokeStep(Car& car, int wheel);
// Every wheel forgets its strip (the car was placed or reset).
void CarClearTrails(Car& car);
