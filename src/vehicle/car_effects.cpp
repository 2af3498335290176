/*
 * Turns each wheel's slip, load and tread heat into road marks and puffs of smoke or dust, passed
 * on through the callbacks in CarEffects. The slide share is the common input: it scales the skid
 * value, which together with the wheel load gives the mark intensity, and it must reach a full
 * slide before smoke is considered. The mark step joins the present contact point to the one of
 * the step before, so it has to run every step to keep a strip going. Its memory is the wheel's
 * WheelTrail, where the smoke step uses nothing but the counter.
 */
#include "vehicle/car_effects.h"

#include "core/base/config.h"
#include "vehicle/car.h"
#include "vehicle/tyre_tables.h"

#include <algorithm>
#include <cmath>

CarEffectSink CarEffects;

// Grey smoke for the road tyres, paler for the soft ones.
const TyreSmokeColour TyreSmokeColours[8] = {
    {{100, 100, 100}, 55}, {{100, 100, 100}, 62}, {{105, 105, 105}, 70}, {{110, 110, 110}, 78},
    {{96, 96, 96}, 45},    {{96, 96, 96}, 40},    {{96, 96, 96}, 45},    {{96, 96, 96}, 35},
};

namespace {

// Loose ground throws up dust of this colour.
constexpr uint8_t DustColour[3] = {92, 80, 62};
// A wheel marks the road only while it carries more than 1.2 times this share
// of its static load (so a lifted wheel leaves no mark).
constexpr float ReferenceLoadShare = 0.25f;
constexpr float MarkThreshold = 0.0625f;
constexpr int32_t MarkRaise = 1024; ///< 1/64 m above the road
constexpr int32_t SmokeLifetimeMs = 2400;

// Gives null for an index outside the wheels present or beyond CarMaxWheels; the step functions
// index car.trails only after this test.
const CarWheel* WheelAt(const Car& car, int i) {
    if (i < 0 || i >= int(car.wheelStates.size()) || i >= CarMaxWheels) return nullptr;
    return &car.wheelStates[size_t(i)];
}

const WheelTyre& TyreOf(const Car& car, const CarWheel& w) {
    return car.axles[size_t(std::clamp(w.axleIndex, 0, 1))].tyre;
}

// In newtons: a 1200 kg car on four wheels gives 1200 * 9.81 / 4 * 0.25 = about 736. The wheel
// count is held to at least 1 so that a car without wheels does not divide by zero.
float ReferenceLoad(const Car& car) {
    const int wheels = std::max<int>(1, int(car.wheelStates.size()));
    return car.mass * 9.81f / float(wheels) * ReferenceLoadShare;
}

// The contact point in 16.16, raised off the road.
FixedVector WheelMarkPoint(const Car& car, const CarWheel& w) {
    FixedVector p = AddFixed(car.position, RoundVector(w.contact));
    p.z = WrapAdd(p.z, MarkRaise);
    return p;
}

// The tread segment on the road at a spin angle (radians, kept within ±32π
// by the step): 16 segments a turn. An angle out of range or not a number (a
// wheel gone wrong) reads segment 0 rather than overflowing.
int TreadSegmentAt(float spinAngle) {
    // The mask wraps negative angles too: 1.6 rad gives 4.07 and segment 4, while -1.6 rad gives
    // -4 and segment 12.
    const float turns = 16.0f * spinAngle / 6.2831853f;
    return turns > -1024 && turns < 1024 ? int(turns) & (TreadSegments - 1) : 0;
}

// The hottest tread surface of the segment on the road, in °C.
float TreadSurfaceCelsius(const Car& car, const CarWheel& w) {
    const WheelTyre& t = TyreOf(car, w);
    // Heat capacity of one rib's surface layer, so that heat divided by it is a temperature in
    // kelvin. The negated test below also catches a capacity that is not a number.
    const float capacity = t.treadMassFactor * 2000.0f * 910.0f * t.radius * 0.001f;
    if (!(capacity > 0)) return 0;
    int segment = 0;
    // A driverless car is read at segment 0 whatever its spin angle.
    if (!car.driverless) segment = TreadSegmentAt(w.spinAngle);
    float hottest = 0;
    for (const TreadRib& rib : w.tread[segment].ribs)
        hottest = std::max(hottest, rib.surfaceHeat / capacity);
    return hottest - 273.15f;
}

void CloseMark(WheelTrail& trail) {
    // Negative, so the next addTyreMark call starts a new strip.
    trail.markIndex = -2;
}

} // namespace

float WheelSlideShare(const Car& car, int i) {
    const CarWheel* w = WheelAt(car, i);
    if (!w || !w->contactFlags[0]) return 0;
    const float s = w->longitudinalSlipScale;
    if (!(s > 0)) return 0;
    // 0 up to a slip equal to the scale, 1 from twice the scale: with a scale of 0.1, a slip of
    // 0.15 gives 0.5.
    return std::clamp((w->displaySlip - s) / s, 0.0f, 1.0f);
}

float WheelSkidValue(const Car& car, int i) {
    const CarWheel* w = WheelAt(car, i);
    if (!w) return 0;
    return std::fabs(w->gripLimit * w->frictionRatio) * WheelSlideShare(car, i);
}

float TyreMarkIntensity(const Car& car, int i) {
    const CarWheel* w = WheelAt(car, i);
    const float reference = ReferenceLoad(car);
    if (!w || !(reference > 0) || !(car.mass > 0)) return 0;
    // The load term is capped at 1 but goes negative below 1.2 times the reference. For the 1200
    // kg car a wheel at its static 2943 N gives 4 - 1.2, capped to 1; a skid value of 2943 N then
    // yields 2943 / 11772 = 0.25, well over MarkThreshold.
    const float m =
        std::min(1.0f, w->load / reference - 1.2f) * WheelSkidValue(car, i) / (car.mass * 9.81f);
    return std::isfinite(m) ? m : 0.0f;
}

void CarTyreMarkStep(Car& car, int i) {
    const CarWheel* w = WheelAt(car, i);
    if (!w) return;
    WheelTrail& trail = car.trails[i];
    const float m = TyreMarkIntensity(car, i);
    const int node = car.follower.node;
    // The order matters: the range tests on surfaceType must pass before SurfaceTable is indexed.
    const bool eligible = CarEffects.addTyreMark && Config.noRubber < 2 && m > MarkThreshold &&
                          node >= 0 && !w->contactFlags[2] && w->contactFlags[0] &&
                          w->surfaceType >= 0 && w->surfaceType < SurfaceTypeCount &&
                          SurfaceTable[w->surfaceType].roadFlag;
    if (!eligible) {
        CloseMark(trail);
        // Dropping the last point as well keeps a later mark from being stretched across the gap.
        trail.lastValid = 0;
        return;
    }
    const FixedVector point = WheelMarkPoint(car, *w);
    bool laid = false;
    if (trail.lastValid) {
        const Vec3 d = {FixedToFloat(WrapSub(point.x, trail.lastPoint.x)),
                        FixedToFloat(WrapSub(point.y, trail.lastPoint.y)),
                        FixedToFloat(WrapSub(point.z, trail.lastPoint.z))};
        const float length = Length(d);
        // A move of 2 cm or less has no dependable direction, and one beyond the speed-based limit
        // (0.7 m at 30 m/s) is taken as a jump; both end the strip. The lower bound also keeps the
        // division by length sound.
        if (length > 0.02f && length < car.speed * 0.01f + 0.4f) {
            const Vec3 direction = d * (1.0f / length);
            const Vec3 axle = MulMat(car.orientation, w->planeDirection);
            const Vec3 normal = Column(car.orientation, 2);
            const float c = std::fabs(Dot(direction, axle));
            const WheelTyre& t = TyreOf(car, *w);
            // Blends the two widths by how far the motion lies along planeDirection: all
            // treadWidth when parallel, all rimWidth when perpendicular. 39321.6 is 0.6 * 65536,
            // so a blended width of 0.2 m gives a half width of 0.12 m in 16.16.
            const float half = (c * t.treadWidth + (1 - c) * t.rimWidth) * 39321.6f;
            const Vec3 across = Normalised(Cross(direction, normal)) * half;
            const FixedVector offset = {FixedRound(across.x), FixedRound(across.y),
                                        FixedRound(across.z)};
            const FixedVector left = {WrapSub(point.x, offset.x), WrapSub(point.y, offset.y),
                                      WrapSub(point.z, offset.z)};
            const FixedVector right = AddFixed(point, offset);
            trail.markIndex =
                CarEffects.addTyreMark(left, right, std::min(m, 1.0f), trail.markIndex, node);
            laid = true;
        }
    }
    if (!laid) CloseMark(trail);
    // Stored even when nothing was laid, so the first eligible step supplies the starting point
    // for the next.
    trail.lastPoint = point;
    trail.lastValid = 1;
}

void CarSmokeStep(Car& car, int i) {
    const CarWheel* w = WheelAt(car, i);
    if (!w || !CarEffects.addSmoke || WheelSlideShare(car, i) < 1.0f) return;
    const WheelTyre& tyre = TyreOf(car, *w);
    const TyreSmokeColour& table = TyreSmokeColours[std::clamp<int>(tyre.type, 0, 7)];
    const float limit = table.temperature * 2;
    const float hottest = TreadSurfaceCelsius(car, *w);
    SmokeEmission e;
    const uint8_t* colour = nullptr;
    int alpha = 0;
    float size = 0;
    // Hot tread takes precedence over dust. Type 0 has a limit of 110 °C: at 132 °C alpha is 306 -
    // 255 = 51, and the cap of 128 is reached near one and a half times the limit. Just above the
    // limit alpha rounds to 0 and nothing is emitted.
    if (hottest > limit) {
        colour = table.colour;
        alpha = std::min(128, int(std::lround(hottest * 255 / limit)) - 255);
        size = 0.3f;
    } else if (w->load > ReferenceLoad(car) * (1 / ReferenceLoadShare) && w->surfaceType >= 0 &&
               w->surfaceType < SurfaceTypeCount && SurfaceTable[w->surfaceType].loose) {
        // Dust needs a load above the full static share, since dividing by ReferenceLoadShare
        // undoes the quarter, and a loose surface.
        colour = DustColour;
        alpha = 255;
        size = 1.0f;
    }
    if (!colour || alpha <= 0) return;
    const float setting = std::clamp(Config.dustLod, 0.2f, 1.0f);
    // Steps between particles: 4 at a setting of 1, 8 at 0.5, 20 at 0.2 and below.
    const int every = std::max(1, int(std::lround(4 / setting)));
    WheelTrail& trail = car.trails[i];
    // Counts only steps that have something to emit. The byte wraps from 255 to 0, so with an
    // interval of 20 the gap across the wrap is 16 steps.
    trail.smokeCounter = uint8_t(trail.smokeCounter + 1);
    if (trail.smokeCounter % every != 0) return;
    const float rim = w->angularSpeed * tyre.radius;
    const Vec3 up = Column(car.orientation, 2);
    e.position = WheelMarkPoint(car, *w);
    // The particle keeps the car's velocity, is thrown back at half the rim speed and rises
    // slowly: at 20 m/s with a rim speed of 30 m/s the upward part is (6 + 30) * 0.04 = 1.44 m/s.
    e.velocity = car.velocity - w->rollingDirection * (rim * 0.5f) +
                 up * ((car.speed * 0.3f + std::fabs(rim)) * 0.04f);
    e.startSize = FixedRound(size * 0.25f * 65536);
    e.endSize = FixedRound(size * 65536);
    // Table colours are stored at half strength: 100 becomes 200, and the cap keeps the byte from
    // wrapping.
    for (int k = 0; k < 3; ++k) e.colour[k] = uint8_t(std::min(255, colour[k] * 2));
    e.colour[3] = uint8_t(alpha);
    e.lifetimeMs = SmokeLifetimeMs;
    CarEffects.addSmoke(e);
}

void CarClearTrails(Car& car) {
    // A default trail has no valid last point, so no mark is drawn from the old place to the new
    // one.
    for (WheelTrail& t : car.trails) t = WheelTrail{};
}
