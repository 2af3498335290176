/*
 * Turns a dial's range, step and style into mark angles, labels and red flags, and a value into a
 * needle angle. Marks and needle share the start and sweep, but marks divide the sweep by whole
 * steps and the needle by the maximum, so they agree when the maximum is a multiple of the step.
 * The tacho setup replaces only the range, step and red index, so it must follow initialisation,
 * which resets the whole record.
 */
#include "presentation/gauges.h"

#include "vehicle/engine.h"

#include <algorithm>
#include <cstdio>

DashGauge DashGauges[DashGaugeCount];

void InitDashGauge(DashGauge& gauge, int maximum, int step, const char* label, float start,
                   float sweep) {
    // Style, position, radii and needle value return to their defaults too, so set them after this
    // call.
    gauge = DashGauge{};
    gauge.maximum = maximum;
    gauge.step = step;
    gauge.label = label;
    gauge.start = start;
    gauge.sweep = sweep;
}

void InitDashGauges() {
    // The big dials run clockwise over 240 degrees from 7 o'clock, the small
    // ones over 60 degrees at the top.
    const float bigStart = -0.667f * GaugePi, bigSweep = -1.333f * GaugePi;
    const float smallStart = 0.667f * GaugePi, smallSweep = -0.333f * GaugePi;
    InitDashGauge(DashGauges[GaugeSpeed], 180, 5, nullptr, bigStart, bigSweep);
    InitDashGauge(DashGauges[GaugeRev], 10, 1, nullptr, bigStart, bigSweep);
    InitDashGauge(DashGauges[GaugeTurbo], 15, 1, nullptr, bigStart, bigSweep);
    // Starts at the top and runs a full turn clockwise: hour 3 lands at pi/2 - 2 pi * 3/12 = 0,
    // pointing right.
    InitDashGauge(DashGauges[GaugeClock], 12, 1, nullptr, GaugePi / 2, -2 * GaugePi);
    InitDashGauge(DashGauges[GaugeTemperature], 10, 1, "\xBD", smallStart, smallSweep);
    InitDashGauge(DashGauges[GaugeFuel], 10, 1, "\xBE", smallStart, smallSweep);
    InitDashGauge(DashGauges[GaugeTemperature2], 150, 50, "\xC5\xC7", smallStart, smallSweep);
    InitDashGauge(DashGauges[GaugePressure], 8, 1, "\xC5", smallStart, smallSweep);
}

void SetTachoGauge(DashGauge& gauge, const EngineModel& engine) {
    TachoScale scale{};
    ComputeTachoScale(engine, scale);
    gauge.step = scale.step;
    gauge.redIndex = scale.markCount;
    gauge.maximum = scale.top;
}

namespace {

bool MajorMark(int style, int k, int n) {
    switch (style) {
    case 2:
        return k % 2 == 0;
    case 3:
        return k % 5 == 0;
    case 5:
        return k % 3 == 0;
    case 6:
    case 7:
        return k == 0 || k == n;
    default:
        return k % 4 == 0;
    }
}

// Writes only for marks that carry a label and leaves the buffer alone otherwise, so the caller
// must pass it cleared.
void MarkLabel(const DashGauge& g, int k, int count, char* out, int size) {
    const int step = g.step;
    switch (g.style) {
    case 1:
    case 4: {
        // A range of 180 in steps of 5 has 37 marks, labelled 0, 20, 40; a range of 240 has 49,
        // labelled 0, 40, 80.
        if (k % (count >= 45 ? 8 : 4) != 0) return;
        const int value = k * step;
        if (g.style == 1)
            std::snprintf(out, size_t(size), "%d", value);
        else
            std::snprintf(out, size_t(size), "%d.%d", value / 10, value % 10);
        return;
    }
    case 2:
        if (k % 2 == 0) std::snprintf(out, size_t(size), "%d", k / 2 * step);
        return;
    case 3:
        if (k % 5 == 0) std::snprintf(out, size_t(size), "%d", k / 5 * step);
        return;
    case 5:
        if (k % 3 == 0) std::snprintf(out, size_t(size), "%d", k == 0 ? 12 : k);
        return;
    case 6:
        if (k % 10 == 0) std::snprintf(out, size_t(size), "%d", k * step / 10);
        return;
    default:
        return;
    }
}

} // namespace

int GaugeMarks(const DashGauge& g, GaugeMark* out) {
    if (g.step <= 0 || g.maximum <= 0) return 0;
    int n = g.maximum / g.step;
    float red = float(g.redIndex);
    if (g.style == 2) n *= 2;
    if (g.style == 3) {
        n *= 5;
        // The red index counts half steps: 14 becomes mark 35 here, which is step 7, the same
        // place as mark 14 in style 2.
        red *= 2.5f;
    }
    // A step larger than the maximum leaves no intervals to divide the sweep by.
    if (n <= 0) return 0;
    // The clock's twelfth mark would lie on its first.
    const int count = std::min(g.style == 5 ? n : n + 1, MaxGaugeMarks);
    // Divides by the intervals, not the capped count, so a scale with too many marks loses its end
    // instead of being stretched.
    const float a = g.sweep / float(n);
    for (int k = 0; k < count; ++k) {
        GaugeMark& m = out[k];
        m = GaugeMark{};
        m.angle = g.start + float(k) * a;
        m.major = MajorMark(g.style, k, n);
        m.red = (g.style == 2 || g.style == 3) && float(k) >= red;
        MarkLabel(g, k, count, m.label, sizeof m.label);
    }
    return count;
}

float GaugeAngle(const DashGauge& g, float value) {
    // The value is not clamped, so one outside the scale puts the needle beyond its ends.
    if (g.maximum == 0) return g.start;
    return g.start + g.sweep * value / float(g.maximum);
}
