/*
 * Samples two joined Hermite segments into each grip table, with InitTyreCurves supplying the
 * shape parameters.
 */
#include "core/base/grip_curves.h"

GripCurve FirstGripCurve;
GripCurve SecondGripCurve;

namespace {

// h(t) = a t^3 + b t^2 + c t + d through p0 and p1 with end slopes d0 and d1.
struct Hermite {
    float a, b, c, d;

    Hermite(float p0, float p1, float d0, float d1)
        : a(2 * p0 - 2 * p1 + d0 + d1), b(3 * p1 - 3 * p0 - 2 * d0 - d1), c(d0), d(p0) {}

    float operator()(float t) const {
        float t2 = t * t, t3 = t2 * t;
        return a * t3 + b * t2 + c * t + d;
    }
};

} // namespace

void BuildGripCurve(GripCurve& curve, float a, float b, float c, float d, float e, float f) {
    curve.knee = b;
    curve.end = e;
    curve.startSlopeProduct = a * b;
    curve.step = e * 0.015625f;
    // Hermite slopes are per unit of t, so slope c is multiplied by each segment's width; the two
    // segments then meet at the knee with equal slope.
    Hermite rise(0.0f, d, a, b * c);
    Hermite fall(d, f, c * (e - b), 0.0f);
    float x = 0.0f;
    for (float& sample : curve.samples) {
        // Advances before sampling, so the first sample is at one step. The running sum's rounding
        // is part of the checksummed result.
        x += curve.step;
        sample = x < b ? rise(x / b) : fall((x - b) / (e - b));
    }
}

void InitTyreCurves() {
    const float knee = 1.8f / 1.5f;
    BuildGripCurve(FirstGripCurve, 1.5f, knee, 0.0f, 1.15f, 2.0f * knee, 0.95f);
    BuildGripCurve(SecondGripCurve, 1.5f, 0.95f * knee, 0.0f, 0.95f, 2.0f * knee, 0.95f);
}
