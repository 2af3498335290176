// The race screen's clocks: the speed dial or digital speed, the rev dial
// with the gear, two rows of lamps, the turbo dial and the fuel gauge, drawn
// over the race picture into the screen queue.
#include "screens/dash_draw.h"

#include "core/base/config.h"
#include "presentation/dash_lights.h"
#include "presentation/race_camera.h"
#include "render/frame.h"
#include "screens/game_keys.h"
#include "screens/race_display.h"
#include "ui/charset.h"
#include "ui/primitives_2d.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fills the alpha byte and packs red, green and blue below it: 255, 128, 0 becomes 0xFFFF8000.
uint32_t Opaque(const RgbColour& c) {
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// One row of lamps centred on x: each lamp the car has takes a place, only
// the lit ones are drawn.
void LampRow(const Car& car, const int* bits, int count, float x, float y, float h, uint32_t lit) {
    // A first pass counts the places, since the row's left end depends on its full width. Three
    // lamps at 0.04 each start 0.06 left of x.
    int places = 0;
    for (int i = 0; i < count; ++i)
        if (car.dashLights & (1u << bits[i])) ++places;
    float left = x - 0.04f * float(places) / 2;
    for (int i = 0; i < count; ++i) {
        const uint32_t bit = 1u << bits[i];
        if (!(car.dashLights & bit)) continue;
        // The indicators show their second form here.
        if (lit & bit) {
            const DashLamp& lamp = DashLamps[bits[i]];
            const char symbol[2] = {char(lamp.secondGlyph ? lamp.secondGlyph : lamp.glyph), 0};
            DashTextCentred(symbol, left + 0.02f, y - 0.02f * h, 0.03f, 0.04f * h, lamp.colour,
                            kInstrumentCodePage);
        }
        // An unlit lamp still uses up its place, so the lit ones don't shift as others go on and
        // off.
        left += 0.04f;
    }
}

} // namespace

bool RaceClocksInView(int viewMode) {
    if (viewMode == ViewInCar || viewMode == ViewCustom) return (Config.clocksInternal & 2) != 0;
    return Config.clocksExternal != 0;
}

// Returns 1 when the speed is drawn as a dial and 2 when it is digital. The y given is the bottom
// edge the clocks hang from, and vertical sizes are multiplied by the frame's aspect to match the
// horizontal ones.
int DrawRaceClocks(const Car& car, float y) {
    const float h = Frame.aspect;
    const bool top = (RaceDisplayOpts.flags & 0x20000) && GameKeys.hudLevel != 1;
    // Left clocks sit around P - 0.8 and right ones around 0.8 - P, so one value mirrors both:
    // 0.61 puts them near the middle at -0.19 and 0.19, and -0.04 puts them out at -0.84 and 0.84.
    const float P = top ? -0.04f : 0.61f;
    // The engine sound editor's panel takes the right of the view: the clocks
    // move left of it (at the top, the right-hand ones beside the rev dial).
    const bool editor = GameKeys.analysisOverlay == 2;
    const float shift = editor && !top ? -0.5f : 0.0f;
    const auto right = [&](float x) { return editor && top ? x + 2 * P - 1.3f : x + shift; };
    const float unit = DashSpeedFactor();
    int result = 0;
    // The gauge is copied from the shared table, so the position, style and value set here don't
    // reach other users of that table. The speed, turbo and fuel gauges do the same.
    DashGauge rev = DashGauges[GaugeRev];
    SetTachoGauge(rev, car.engine);
    rev.style = 2;
    rev.x = P - 0.8f + shift;
    rev.y = y - 0.15f * h;
    rev.radiusX = 0.11f;
    rev.radiusY = 0.11f * h;
    // The scale is in thousands of revolutions per minute, hence the factor 0.001 after the
    // conversion from radians per second.
    rev.value = ShownEngineSpeed(car) * RadPerSecToRpm * 0.001f;
    DrawDashGauge(rev, 2, 1, false, 0xFF000000u, false);
    const float gearY = top ? y - 0.105f * h : y - 0.1f - 0.105f * h;
    char gear[2];
    DashGearFigure(car.driver.gear, gear);
    DashTextCentred(gear, rev.x + 0.055f, gearY, 0.07f, 0.105f * h, Opaque(Config.clockText),
                    kInstrumentCodePage);
    // Dash kinds 1 and 2 get a speed dial, except for cars whose code starts with one of these
    // three; the rest get the digital figure.
    const bool dial =
        (car.dashKind == 1 || car.dashKind == 2) && std::strncmp(car.carCode, "SDW", 3) != 0 &&
        std::strncmp(car.carCode, "PQD", 3) != 0 && std::strncmp(car.carCode, "PKD", 3) != 0;
    if (dial) {
        DashGauge speed = DashGauges[GaugeSpeed];
        speed.style = 1;
        // The scale ends at the top speed rounded down to a multiple of ten, so 187 gives 180. The
        // floor of 10 keeps a car with a tiny or zero top speed from getting an empty scale.
        speed.maximum = std::max(int(std::floor(unit * car.topSpeed * 0.1f)) * 10, 10);
        speed.value = unit * car.speed;
        speed.x = right(0.8f - P);
        speed.y = y - 0.15f * h;
        speed.radiusX = 0.11f;
        speed.radiusY = 0.11f * h;
        DrawDashGauge(speed, 2, 1, false, 0xFF000000u, false);
        result = 1;
    } else {
        DashGauge digital;
        digital.x = right(top ? 0.83f : 0.27f);
        digital.y = top ? y - 0.12f * h : y - 0.19f * h;
        digital.radiusX = 0.07f;
        digital.radiusY = 0.105f * h;
        digital.value = car.speed;
        DrawSpeedReadout(digital, false, 0xFF000000u);
        result = 2;
    }
    const uint32_t lit = CarDashLights(car);
    // The numbers are bit positions in the lamp masks and also indices into DashLamps, listed from
    // left to right. The counts passed below must match the lengths of these arrays.
    static const int row1[] = {5, 8, 0, 9, 4}, row2[] = {10, 3, 2, 7, 1, 6};
    LampRow(car, row1, 5, P - 0.8f + shift, y - 0.19f * h, h, lit);
    // At the top with a digital speed, this row moves down to the readout's own height.
    LampRow(car, row2, 6, right(0.8f - P), top && result == 2 ? y - 0.12f * h : y - 0.19f * h, h,
            lit);
    if (car.engine.flags & EngineTurbo) {
        DashGauge turbo = DashGauges[GaugeTurbo];
        const bool bar = DashPressureInBar();
        // The factor sets both scale and value, so they must change together: a maximum boost of
        // 0.8 gives a scale of 8 with factor 10, or 11.76 rounded to 12 with 14.7. The scale is at
        // least 1, and boost below zero is shown as zero.
        const float factor = bar ? 10 : 14.7f;
        turbo.maximum = std::max(int(std::lround(factor * car.engine.maxBoost)), 1);
        turbo.style = bar ? 4 : 1;
        turbo.value = std::max(factor * car.engine.boost, 0.0f);
        turbo.x = P - 0.63f + shift;
        turbo.y = y - 0.07f * h;
        turbo.radiusX = 0.045f;
        turbo.radiusY = 0.045f * h;
        DrawDashGauge(turbo, 3, 2, false, 0xFF000000u, false);
    }
    DashGauge fuel = DashGauges[GaugeFuel];
    fuel.style = 6;
    // Fuel is scaled to 0 to 10, so 30 in a tank of 60 gives 5. A driverless car or a tank without
    // capacity gets -1 instead, which also avoids dividing by zero.
    fuel.value = !car.driverless && car.tankCapacity > 0 ? 10 * car.fuel / car.tankCapacity : -1;
    fuel.x = P - 0.61f + shift;
    fuel.y = y - 0.16f * h;
    fuel.radiusX = 0.06f;
    fuel.radiusY = 0.06f * h;
    DrawDashGauge(fuel, 2, 2, false, 0xFF000000u, false);
    return result;
}

void DrawInputBars(float handbrake, float clutch, float brake, float throttle, float full,
                   float y) {
    const struct {
        float value;
        uint32_t colour;
    } bars[4] = {{throttle, 0xFFA0FFA0u},
                 {brake, 0xFFFA8C78u},
                 {clutch, 0xFFA0A0FFu},
                 {handbrake, 0xFF949494u}};
    // The bars are laid out leftwards from the right edge, throttle first, and grow up from y to a
    // height of 0.15 at full value.
    for (int i = 0; i < 4; ++i) {
        const float right = full - 0.02f * float(i), left = right - 0.02f;
        const float v = bars[i].value;
        DashRect(left, y - 0.15f * v, right, y, bars[i].colour);
        // The white cap marks a fully applied control. The test is exact, so 0.99 gets none.
        if (v == 1.0f) DashRect(left, y - 0.15f * v, right, y - 0.15f + 0.006f, 0xFFFFFFFFu);
    }
}

// Draws an arc 18 degrees to either side of straight up, with two markers on it. The values are
// the needle's angle, the second marker's angle and the lock, all in the same unit because both
// angles are divided by the lock.
void DrawDialGauge(const float values[3], float y) {
    const float h = Frame.aspect, outer = 1.1f, inner = 1.1f - 0.006f * h;
    // The centre lies well below the view, which makes the arc nearly flat; its highest point is
    // 0.19 above y.
    const float cx = 0, cy = y + 1.1f - 0.19f;
    const float from = -GaugePi / 10, to = GaugePi / 10;
    // Angles from straight up, growing to the right.
    auto at = [&](float a, float r, float& x, float& yy) {
        x = cx + r * std::sin(a);
        yy = cy - r * std::cos(a);
    };
    const uint32_t text = Opaque(Config.clockText);
    // Twenty flat pieces stand in for the curve, with neighbours meeting at the same angle so that
    // no gaps show.
    for (int i = 0; i < 20; ++i) {
        const float a0 = from + (to - from) * float(i) / 20,
                    a1 = from + (to - from) * float(i + 1) / 20;
        float x[4], yy[4];
        at(a0, outer, x[0], yy[0]);
        at(a1, outer, x[1], yy[1]);
        at(a0, inner, x[2], yy[2]);
        at(a1, inner, x[3], yy[3]);
        DashQuad(x[0], yy[0], x[1], yy[1], x[2], yy[2], x[3], yy[3], text);
    }
    // A lock of zero would divide by zero below, so 1 takes its place.
    const float lock = values[2] != 0 ? values[2] : 1;
    const uint32_t colours[2] = {Opaque(Config.clockNeedle), 0xFF000000u};
    // Runs backwards so that the black marker for values[1] is drawn first and the coloured needle
    // for values[0] lies over it when they meet.
    for (int k = 1; k >= 0; --k) {
        // The minus sign puts positive angles on the left: half of the lock gives 9 degrees left.
        // Taking off 0.0094, half the marker's width of 0.0188, centres it on the angle. A value
        // beyond the lock is not clamped and runs past the end of the arc.
        const float a = -(GaugePi / 10 * values[k] / lock) - 0.0094f;
        float x[4], yy[4];
        at(a, 1.1004f, x[0], yy[0]);
        at(a + 0.0188f, 1.1004f, x[1], yy[1]);
        at(a, inner - 0.0004f, x[2], yy[2]);
        at(a + 0.0188f, inner - 0.0004f, x[3], yy[3]);
        DashQuad(x[0], yy[0], x[1], yy[1], x[2], yy[2], x[3], yy[3], colours[k]);
    }
}
