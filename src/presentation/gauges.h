#pragma once
// The dial gauges of the dashboards and the race-screen clocks: their
// records and the scale each one walks (marks, labels, red marks). Drawing
// them is the screens' part; everything here is numbers, so the scales are
// the same wherever a dial is drawn.

#include <cstdint>

struct EngineModel;

struct DashGauge {
    int maximum = 0;  ///< top of the scale
    int step = 1;     ///< scale step between marks
    int redIndex = 0; ///< marks from this count on are red (styles 2 and 3)
    float x = 0, y = 0;
    uint8_t style = 0; ///< 1..7, below
    uint8_t needleShown = 1;
    float radiusX = 0.1f, radiusY = 0.1f;
    float start = 0, sweep = 0;  ///< radians, a negative sweep runs clockwise
    const char* label = nullptr; ///< glyphs drawn above the centre
    float value = 0;             ///< needle position in scale units, -1 none
};

// Scale styles: 1 numbered marks, a label every 4th (every 8th from 45 marks
// on); 2 half-step marks, labels on whole steps, red from the red index; 3
// fifth-step marks, labels on whole steps, red from 2.5 x the red index; 4
// as 1 with labels in tenths ("%d.%d"); 5 a clock face (12 marks, labels 3,
// 6, 9, 12, two hands); 6 a label (value / 10) every 10th mark; 7 no labels.
enum DashGaugeIndex {
    GaugeSpeed,
    GaugeRev,
    GaugeTurbo,
    GaugeClock,
    GaugeTemperature,
    GaugeFuel,
    GaugeTemperature2,
    GaugePressure,
    DashGaugeCount
};
// Session lifetime: InitDashGauges when a game starts; the dashboards place
// and range them again for each car they draw.
extern DashGauge DashGauges[DashGaugeCount];

constexpr float GaugePi = 3.14159265f;
void InitDashGauge(DashGauge& gauge, int maximum, int step, const char* label, float start,
                   float sweep);
void InitDashGauges();
// The rev dial's scale from the engine's red line (ComputeTachoScale).
void SetTachoGauge(DashGauge& gauge, const EngineModel& engine);

// One mark of a scale, from the start angle on.
struct GaugeMark {
    float angle = 0; ///< radians
    bool major = false, red = false;
    char label[24] = {}; ///< empty when the mark has no label
};
constexpr int MaxGaugeMarks = 96;
// The marks of the gauge's scale (at most MaxGaugeMarks); returns the count.
int GaugeMarks(const DashGauge& gauge, GaugeMark* out);
// The needle's angle for a value in scale units.
float GaugeAngle(const DashGauge& gauge, float value);
