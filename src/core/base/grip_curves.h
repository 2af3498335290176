#pragma once
// Tyre grip as a function of slip: two curves of 64 samples that rise from 0
// to a peak at the knee and settle to an end value. Race state checksums cover
// both curves, so every machine must build them bit for bit alike (f32
// arithmetic in a fixed order, no fused multiply-add).

struct GripCurve {
    static constexpr int Samples = 64;
    float knee;              // slip of the knee (B)
    float end;               // slip of the last sample (E)
    float startSlopeProduct; // A x B
    float step;              // E / 64
    float samples[Samples];  // value at slip (i + 1) x step
};

// Program lifetime: built once at start-up.
extern GripCurve FirstGripCurve;
extern GripCurve SecondGripCurve;

// Two cubic Hermite segments: from 0 to the peak d at the knee b, leaving with
// slope a (per unit of x / b) and arriving with slope b x c; then from d to the
// end value f at slip e, leaving with slope c x (e - b) and arriving flat.
void BuildGripCurve(GripCurve& curve, float a, float b, float c, float d, float e, float f);
// Builds both curves at start-up.
void InitTyreCurves();
