// Each car's dashboard in its style, drawn into the dashboard texture: the
// classic dials (styles 1 and 2), the layout of arcs or LED bar (style 3), the
// LCD panels (styles 4 and 5) and the LED panel (style 6). The layout bytes
// are the car definition's dashboard block (Car::dash).
#include "screens/dash_draw.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "platform/render_states.h"
#include "presentation/dash_lights.h"
#include "presentation/dashboard.h"
#include "race/pit_panels.h"
#include "render/batch.h"
#include "render/state_cache.h"
#include "ui/charset.h"
#include "ui/text.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Whether the dashboard texture is shown with doubled brightness (its
// material modulates twice): the dials then halve their colours. Set by each
// DrawCarDashboard.
bool doubled = false;

// Layout bytes: positions 0..200 to -1..1, sizes in hundredths, LCD values
// in 32nds.
float P(uint8_t b) {
    return float(b) * 0.01f - 1;
}
float S(uint8_t b) {
    return float(b) * 0.01f;
}
float Q(uint8_t b) {
    // 48 gives 1.5. Callers subtract 1 from positions, which makes that 0.5, but take sizes as
    // they are.
    return float(b) / 32;
}
uint32_t Colour3(const uint8_t* b) {
    // Red, green and blue in this order. LcdPanel keeps its two colours four bytes apart, and the
    // fourth byte is not read here.
    return 0xFF000000u | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[2]);
}
uint32_t Opaque(const RgbColour& c) {
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}
uint32_t Flags(const Car& car) {
    // The first byte is the lowest, so the flags 0x100 and 0x200 are bits 0 and 1 of dash[1].
    return uint32_t(car.dash[0]) | uint32_t(car.dash[1]) << 8 | uint32_t(car.dash[2]) << 16 |
           uint32_t(car.dash[3]) << 24;
}

bool HasDriver(const Car& car) {
    return !car.driverless;
}

bool DigitalSpeedCar(const Car& car) {
    // Only the first three characters count, so a longer code with the same start matches too. For
    // these cars DrawClassicDash puts figures in place of the speed dial.
    return std::strncmp(car.carCode, "SDW", 3) == 0 || std::strncmp(car.carCode, "PQD", 3) == 0 ||
           std::strncmp(car.carCode, "PKD", 3) == 0;
}

// A dial from five layout bytes.
void PlaceDashGauge(DashGauge& g, const uint8_t* b) {
    g.x = P(b[0]);
    g.y = P(b[1]);
    // Angles come in steps of 5 degrees, and the sweep is negated to run clockwise: bytes 45 and
    // 54 give a start at 225 degrees, lower left, and a sweep of -270 to the lower right. Value,
    // maximum, step and style are left as the caller has them.
    g.start = float(b[2]) * 5 * GaugePi / 180;
    g.sweep = -float(b[3]) * 5 * GaugePi / 180;
    g.radiusX = g.radiusY = float(b[4]) * 0.005f;
}

// The gear over its all-segments shadow, centred on x with its top at y.
void GearGlyph(const Car& car, float x, float y, float w, float h, uint32_t shadow,
               uint32_t colour) {
    char figure[2], all[2];
    DashGearFigure(car.driver.gear, figure);
    // An 8 has every segment on, so it serves as the unlit background of the figure. A shadow
    // colour of 0 leaves it out.
    DashFigures("8", DashDialFigures, all, sizeof all);
    if (shadow) DashTextCentred(all, x, y, w, h, shadow, kInstrumentCodePage);
    DashTextCentred(figure, x, y, w, h, colour, kInstrumentCodePage);
    DashFlush();
}

// A readout in LCD figures over its shadow, both from where the shadow
// centred on x starts.
void ShadowedReadout(const char* shadow, const char* text, float x, float y, float w, float h,
                     uint32_t colour) {
    char all[16], figures[16];
    DashFigures(shadow, DashLcdFigures, all, sizeof all);
    DashFigures(text, DashLcdFigures, figures, sizeof figures);
    // The left edge comes from the shadow and not from the text, so the figures keep their place
    // when the text is shorter than the shadow.
    const float left = x - MeasureText(all, w, kInstrumentCodePage) / 2;
    DashText(all, left, y, w, h, (colour & 0x00FFFFFFu) | 0x30000000u, kInstrumentCodePage);
    DashText(figures, left, y, w, h, colour, kInstrumentCodePage);
    DashFlush();
}

void Lamp(float x, float y, int bit, uint32_t lit) {
    // Unlike DrawDashLamps this does not look at car.dashLights: the lamp is drawn unlit even on a
    // car without it.
    DashLampAt(x, y, 0.08f, (lit & (1u << bit)) ? DashLamps[bit].colour : DashLampUnlit);
}

// The two text lines of a car with a driver: the fuel, then the panel line.
void DriverLines(Car& car, float x, float y1, float y2, float cell, float height, uint32_t colour) {
    if (!HasDriver(car)) return;
    char text[40];
    // One buffer serves both lines. The fuel text must be drawn before DashPanelLine may overwrite
    // it.
    FormatFuelText(car, text, sizeof text);
    DrawMonoText(text, x, y1, cell, height, colour);
    // The returned pointer has to be used, because DashPanelLine can answer with a fixed text and
    // leave the buffer untouched.
    DrawMonoText(DashPanelLine(car, text, sizeof text), x, y2, cell, height, colour);
}

void DrawLcdDash(Car& car, uint32_t lit) {
    // While this runs, DrawCarDashboard has replaced clockText with the style's own colour, so
    // this is not the player's dial text colour.
    const uint32_t text = Opaque(Config.clockText);
    // Lamps 0 and 2 appear on both sides; lamps 3 and 4 below have one side each, left and right.
    for (float side : {-1.0f, 1.0f}) {
        Lamp(0.85f * side, -0.425f, 0, lit);
        Lamp(0.85f * side, -0.175f, 2, lit);
    }
    Lamp(-0.85f, -0.3f, 3, lit);
    Lamp(0.85f, -0.3f, 4, lit);
    const EngineModel& e = car.engine;
    const int level =
        LcdRevLevel(ShownEngineSpeed(car), e.revLimit, e.maxPowerSpeed, (lit & DashShift) != 0);
    static const uint32_t leds[4] = {0xFF1EB41E, 0xFFA0A01E, 0xFFE6781E, 0xFFFA1E1E};
    // The two rows fill from the middle outwards, at 0.2, 0.32, 0.44 and 0.56 on either side. A
    // level of 2 lights the inner two of each row.
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = i < level ? leds[i] : DashLampUnlit;
        DashLampAt(0.2f + 0.12f * float(i), -0.8f, 0.08f, c);
        DashLampAt(-0.2f - 0.12f * float(i), -0.8f, 0.08f, c);
    }
    GearGlyph(car, 0, -0.85f, 0.22f, 0.33f, (text & 0x00FFFFFFu) | 0x30000000u, text);
    char buffer[16];
    FormatLcdSpeed(car.speed * DashSpeedFactor(), buffer, sizeof buffer);
    ShadowedReadout("888.8", buffer, 0.45f, -0.72f, 0.15f, 0.225f, text);
    // Without a lap time the text is emptied, so only the shadow figures remain visible.
    if (!FormatLapTimer(car, buffer, sizeof buffer)) buffer[0] = 0;
    ShadowedReadout("88.88", buffer, -0.45f, -0.72f, 0.15f, 0.225f, text);
    DriverLines(car, -0.75f, -0.44f, -0.24f, 0.094f, 0.16f, text);
}

void DrawLedDash(Car& car, uint32_t lit) {
    // LedDashCount takes rpm, while the engine speed is in radians per second, hence the factor.
    // The shift lamp's state goes in as well.
    const int n = LedDashCount(ShownEngineSpeed(car) * RadPerSecToRpm, (lit & DashShift) != 0);
    for (int i = 0; i < 9; ++i) {
        uint32_t c = i < 2 ? 0xFF30FF30u : i < 4 ? 0xFFFFC030u : 0xFFFF3030u;
        // Nine LEDs run from x = -0.49 to 0.47: two green, two amber, then five red, lit from the
        // left.
        DashLampAt(float(i - 4) * 0.12f - 0.01f, -0.9f, 0.07f, i < n ? c : DashLampUnlit);
    }
    GearGlyph(car, -0.79f, -0.92f, 0.3f, 0.6f, 0x30FF3030u, 0xFFFF3030u);
    DashRect(-0.48f, -0.74f, 0.48f, -0.38f, Opaque(Config.phsDash));
    // The panel has to be drawn before the texts that lie on it.
    DashFlush();
    char line[40];
    // The speed is cut and not rounded, so 99.9 shows 99. Together with the next line it stays
    // within 0..999.
    const int speed = std::min(int(car.speed * DashSpeedFactor()), 999);
    // The five blanks make the line at least six characters long, so the fuel text written from
    // index 6 always joins on without a string end in between. It starts in the same cell for "7"
    // and for "123", and with "Fuel 45.0%" the line has exactly the 16 characters that
    // DrawMonoText draws.
    std::snprintf(line, sizeof line, "%d     ", std::max(speed, 0));
    if (HasDriver(car))
        std::snprintf(line + 6, sizeof line - 6, "Fuel %4.1f%%", double(FuelPercent(car)));
    DrawMonoText(line, -0.43f, -0.7f, 0.07f, 0.154f, 0xD0000000u);
    if (HasDriver(car))
        DrawMonoText(DashPanelLine(car, line, sizeof line), -0.43f, -0.55f, 0.07f, 0.154f,
                     0xD0000000u);
}

void DrawRevArc(const Car& car) {
    const uint8_t* d = car.dash;
    DashGauge g;
    g.x = P(d[4]);
    g.y = P(d[5]);
    g.start = float(d[6]) * 5 * GaugePi / 180;
    g.sweep = -float(d[7]) * 5 * GaugePi / 180;
    g.radiusX = S(d[8]);
    g.radiusY = S(d[9]);
    const float inner = S(d[10]), outer = S(d[11]);
    // The factor turns radians per second into thousands of rpm: a limit of 800 gives 7.64.
    const float red = car.engine.revLimit * 0.009549305f;
    // The scale ends one thousand above the rounded limit and has four steps to each thousand. For
    // 7.64 that is G = 9 and N = 36, so 37 marks from 0 to 9000 rpm.
    const int G = int(std::lround(red)) + 1, N = 4 * G;
    // The two factors together again give thousands of rpm: 500 radians per second are about 4.78,
    // which lies 4.78 / 9 along the sweep.
    const float revs = ShownEngineSpeed(car) * 0.15923566f * 0.06f;
    const float revAngle = g.start + g.sweep * revs / float(G);
    const float spacing = g.sweep / float(N);
    const uint32_t normal = 0xD0000000u, redMark = 0xFFFF3030u;
    for (int k = 0; k <= N; ++k) {
        const float a = g.start + float(k) * spacing;
        // Marks fill the arc as the revs rise; every whole thousand stays.
        const bool reached = g.sweep < 0 ? a >= revAngle : a <= revAngle;
        if (!reached && k % 4 != 0) continue;
        // Each mark reaches from t to the full radius, and t moves evenly from inner at the first
        // mark to outer at the last, so the mark length changes along the arc.
        const float t = inner + (outer - inner) * float(k) / float(N);
        // Odd marks are 1.2 steps wide and even ones 0.4, which together cover the two steps of
        // each pair with a small gap between neighbours.
        const float half = std::fabs(spacing) * (k % 2 ? 0.6f : 0.2f);
        // Only the wide odd marks turn red. For a limit of 7.64, 4 * 7.64 rounds to 31, so marks
        // 31, 33 and 35 are red.
        const bool isRed = k % 2 == 1 && k >= int(std::lround(4 * red));
        float x[4], y[4];
        const float rs[2] = {t, 1};
        for (int i = 0; i < 4; ++i) {
            // i / 2 picks the inner or outer radius and i % 2 the side, which gives the corner
            // order DashQuad expects.
            const float r = rs[i / 2], an = a + (i % 2 ? half : -half);
            x[i] = g.x + g.radiusX * r * std::cos(an);
            y[i] = g.y - g.radiusY * r * std::sin(an);
        }
        DashQuad(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], isRed ? redMark : normal);
        if (k % 4 == 0) {
            char label[16], figures[16];
            std::snprintf(label, sizeof label, "%d", k / 4);
            // The label sits on the mark's own inner radius scaled by d[12], so it follows the
            // changing mark length.
            const float w = S(d[13]), h = 1.5f * w, r = t * S(d[12]);
            DashTextCentred(DashFigures(label, DashLcdFigures, figures, sizeof figures),
                            g.x + g.radiusX * r * std::cos(a),
                            g.y - g.radiusY * r * std::sin(a) - h / 2, w, h, normal,
                            kInstrumentCodePage);
        }
    }
    DashFlush();
}

void DrawLayoutDash(Car& car, uint32_t lit) {
    const uint8_t* d = car.dash;
    // The black ground fills the texture from y = 0.2 down and is flushed at once, so everything
    // after it lies on top.
    DashRect(-1, 0.2f, 1, 1, 0xFF000000u);
    DashFlush();
    DrawDashLamps(car, d + 16, lit);
    // Flag 4 chooses the LED bar over the arc, and both read the same bytes differently: d[6] is
    // the number of LEDs here but the start angle in DrawRevArc.
    if (Flags(car) & 4) {
        const int c = d[6];
        const float rpm = ShownEngineSpeed(car) * RadPerSecToRpm;
        const int n = LayoutLedCount(rpm, car.engine.revLimit * RadPerSecToRpm, c);
        // The bar is centred on d[4]: with 8 LEDs the offsets run from -3.5 to 3.5 spacings.
        for (int i = 0; i < c; ++i)
            DashLampAt(P(d[4]) + (float(i) - float(c - 1) / 2) * S(d[7]), P(d[5]), S(d[8]),
                       i < n ? 0xFFFF3030u : DashLampUnlit);
    } else {
        DrawRevArc(car);
    }
    // d[65] gives the middle of the gear figure, so half the height is taken off to get its top.
    const float gw = S(d[66]), gh = S(d[67]);
    if (Flags(car) & 1)
        GearGlyph(car, P(d[64]), P(d[65]) - gh / 2, gw, gh, 0x30FF3030u, 0xFFFF3030u);
    else
        GearGlyph(car, P(d[64]), P(d[65]) - gh / 2, gw, gh, 0, 0xD0000000u);
    if (HasDriver(car)) {
        // d[72] is the middle of the text lines. They have 16 cells, so they start 8 cells further
        // left.
        const float cell = S(d[74]), x = P(d[72]) - 8 * cell;
        // d[75] is the distance from the first line to the second, not a position of its own.
        DriverLines(car, x, P(d[73]), P(d[73]) + S(d[75]), cell, 2.2f * cell, 0xD0000000u);
    }
    DashGauge g;
    g.x = P(d[68]);
    g.y = P(d[69]);
    g.radiusX = S(d[70]);
    g.radiusY = S(d[71]);
    // The readout converts from m/s itself; passing a converted speed would apply the unit twice.
    g.value = car.speed;
    DrawSpeedReadout(g, doubled, 0xD0000000u);
    // The same gauge is reused, since the readouts take only the position, the size and the value,
    // and all five are set anew.
    if (car.engine.flags & EngineTurbo) {
        g.x = P(d[76]);
        g.y = P(d[77]);
        g.radiusX = S(d[78]);
        g.radiusY = S(d[79]);
        g.value = car.engine.boost;
        DrawBoostReadout(g, doubled, 0xD0000000u);
    }
}

// DrawClassicDash calls this twice around the lamps: first for the ground, lines and gear marker,
// then with textsOnly for the texts, so the lamps lie over the ground. Mode 1 has a row of gears;
// the other modes show one large gear figure.
void LcdPanel(const Car& car, int mode, bool textsOnly) {
    const uint8_t* d = car.dash;
    const float x0 = Q(d[72]) - 1, y0 = Q(d[73]) - 1, W = Q(d[74]), h = Q(d[75]);
    const float x1 = x0 + W, y1 = y0 + h;
    // The margins are 4 % of the width on all four sides, so they stay equal whatever the height.
    const float ix0 = x0 + 0.04f * W, ix1 = x1 - 0.04f * W, iy0 = y0 + 0.04f * W,
                iy1 = y1 - 0.04f * W, iw = ix1 - ix0;
    const uint32_t lcd = Colour3(d + 8), text = Colour3(d + 12);
    const float lines[3] = {iy0 + 0.25f * W, iy1 - 0.45f * W, iy1 - 0.22f * W};
    const float line = 1.0f / 64;
    // At least one gear is assumed, or the cell width would divide by zero.
    const int gears = std::max(car.gearCount, 1);
    const float cellW = iw / float(gears);
    if (!textsOnly) {
        DashRect(x0, y0, x1, y1, lcd);
        if (mode == 1) {
            for (float top : lines) DashRect(ix0, top, ix1, top + line, text);
            // The current gear's cell is filled with the text colour, and the text pass writes
            // that gear in the ground colour, so it appears inverted. Both passes must use the
            // same cell width.
            const float g = ix0 + cellW * float(car.driver.gear);
            DashRect(g, lines[2] + line, g + cellW, iy1, text);
        }
        DashFlush();
        return;
    }
    char time[16], odo[24];
    std::snprintf(time, sizeof time, "%.2d:%.2d", Timing.localHour, Timing.localMinute);
    // The distance is held in 1/65536 metre.
    const double metres = double(car.progress.distanceDriven) / 65536.0;
    // Tenths of a kilometre or of a mile, cut and not rounded: 12345 m give 123 and read "12.3" in
    // km, or 76 and "7.6" in miles.
    const long tenths = long(std::floor(metres * (DashSpeedFactor() > 3 ? 0.01 : 0.00621371)));
    std::snprintf(odo, sizeof odo, "%ld.%ld", tenths / 10, tenths % 10);
    if (mode == 1) {
        DashTextRight(time, ix1, iy0, 0.2f * iw, 0.3f * iw, text);
        static const char* const names[] = {"R", "N", "1", "2", "3", "4", "5", "6", "7"};
        const float w = 0.14f * iw;
        // The second limit keeps the index inside the nine names.
        for (int i = 0; i < gears && i < 9; ++i)
            DashTextCentred(names[i], ix0 + cellW * (float(i) + 0.5f), lines[2] + line, w, 1.5f * w,
                            i == car.driver.gear ? lcd : text);
        DashTextRight(odo, ix1, lines[1] + line, w, 1.5f * w, text);
    } else {
        // Mode 3 shows the time and distance in LCD figures.
        const int page = mode == 3 ? kInstrumentCodePage : 0;
        char figures[24];
        if (mode == 3) DashFigures(time, DashLcdFigures, time, sizeof time);
        if (mode == 3) DashFigures(odo, DashLcdFigures, odo, sizeof odo);
        // The gear uses the dial figures even in mode 3, where the time and distance are raised to
        // the LCD figures.
        DashGearFigure(car.driver.gear, figures);
        // The gear takes the panel's whole height on the left; the time and the distance share the
        // right side, half the height each.
        DashText(figures, x0 + 0.05f * W, y0, 2 * h / 3, h, text, kInstrumentCodePage);
        DashTextRight(time, x1 - 0.05f * W, y0, h / 3, h / 2, text, page);
        DashTextRight(odo, x1 - 0.05f * W, y0 + h / 2, h / 3, h / 2, text, page);
    }
    DashFlush();
}

void Dial(DashGauge g, const uint8_t* placement, float label, float weight) {
    // g is a copy, so the placement does not reach the caller's gauge. The opaque alpha passed
    // next is needed because the configured colours carry none.
    PlaceDashGauge(g, placement);
    DrawDashGauge(g, label, weight, doubled, 0xFF000000u, true);
}

void DrawClassicDash(Car& car, uint32_t lit, float frameRate) {
    const uint8_t* d = car.dash;
    const uint32_t flags = Flags(car);
    const int mode = d[4];
    if (mode) LcdPanel(car, mode, false);
    // Style 2 has an extra black field, flushed before the lamps and dials that may lie on it.
    if (car.dashKind == 2) {
        DashRect(Q(d[68]) - 1, Q(d[69]) - 1, Q(d[68]) - 1 + Q(d[70]), Q(d[69]) - 1 + Q(d[71]),
                 0xFF000000u);
        DashFlush();
    }
    DrawDashLamps(car, d + 16, lit);
    if (mode) LcdPanel(car, mode, true);
    // The flags 0x80, 0x20 and 0x10 take away the gear, the boost dial and the clock, while 0x100
    // and 0x200 add dials.
    if (!(flags & 0x80)) {
        const float gh = S(d[67]);
        GearGlyph(car, P(d[64]), P(d[65]) - gh / 2, S(d[66]), gh, 0x20802020u, 0xFF802020u);
    }
    // Each dial starts as a copy of its entry in DashGauges, so the changes for this car do not
    // stay in the shared table.
    DashGauge rev = DashGauges[GaugeRev];
    SetTachoGauge(rev, car.engine);
    rev.style = (flags & 8) ? 3 : 2;
    // The dial counts thousands: 6500 rpm becomes 6.5.
    rev.value = ShownEngineSpeed(car) * RadPerSecToRpm * 0.001f;
    Dial(rev, d + 88, 2, 1);
    const float unit = DashSpeedFactor();
    if (DigitalSpeedCar(car)) {
        const float w = S(d[66]), h = S(d[67]);
        char text[16];
        std::snprintf(text, sizeof text, "%.0f",
                      double(std::clamp(unit * car.speed, 0.0f, 999.0f)));
        char all[8], figures[16];
        DashFigures("888", DashDialFigures, all, sizeof all);
        DashFigures(text, DashDialFigures, figures, sizeof figures);
        // Shadow and figures both end at x = 0.65, so a shorter number stays lined up on the
        // right. The unit starts at that same x.
        DashTextRight(all, 0.65f, -0.75f, w, h, 0x20802020u, kInstrumentCodePage);
        DashTextRight(figures, 0.65f, -0.75f, w, h, 0xFF802020u, kInstrumentCodePage);
        const uint32_t unitColour = Opaque(Config.clockText);
        DashText(DashSpeedUnit(), 0.65f, -0.75f + 0.59f * h, 0.3f * w, 0.3f * h,
                 doubled ? HalfColour(unitColour) : unitColour);
        DashFlush();
    } else {
        DashGauge speed = DashGauges[GaugeSpeed];
        // The top speed is rounded down to a full ten: 83 m/s are 298.8 km/h and give 290. The
        // lower bound of 10 keeps the scale from being empty.
        speed.maximum = std::max(int(std::floor(unit * car.topSpeed * 0.1f)) * 10, 10);
        speed.style = 1;
        // The dial's scale is in the display unit, so the value is converted here, unlike for
        // DrawSpeedReadout.
        speed.value = unit * car.speed;
        Dial(speed, d + 80, 2, 1);
    }
    if (!(flags & 0x20)) {
        DashGauge g = DashGauges[GaugeTurbo];
        if (car.engine.flags & EngineTurbo) {
            const bool bar = DashPressureInBar();
            // The scale counts tenths of a bar or whole psi. A maximum boost of 0.8 bar gives 8,
            // or 11.76 rounded to 12.
            const float factor = bar ? 10 : 14.7f;
            g.maximum = std::max(int(std::lround(factor * car.engine.maxBoost)), 1);
            g.step = 1;
            g.style = bar ? 4 : 1;
            g.value = std::max(factor * car.engine.boost, 0.0f);
        } else {
            // A car without a turbo uses this dial for the frame rate, on a scale of 0 to 100.
            g.maximum = 100;
            g.step = 5;
            g.style = 1;
            g.value = std::min(frameRate, 100.0f);
        }
        Dial(g, d + 96, 3, 2);
    }
    if (!(flags & 0x10)) {
        DashGauge clock = DashGauges[GaugeClock];
        // Style 5 makes DrawDashGauge take its two needles from the local time, so no value is
        // set.
        clock.style = 5;
        Dial(clock, d + 104, 3, 2);
    }
    DashGauge temp = DashGauges[GaugeTemperature];
    temp.style = 6;
    // There is no measured temperature behind this dial; its needle rests at a third of the scale.
    temp.value = float(temp.maximum) / 3;
    Dial(temp, d + 112, 2, 2);
    DashGauge fuel = DashGauges[GaugeFuel];
    fuel.style = 6;
    // The test for a tank comes before the division. Without a driver or a tank the value is -1,
    // which hides the needle.
    fuel.value = HasDriver(car) && car.tankCapacity > 0
                     ? float(fuel.maximum) * car.fuel / car.tankCapacity
                     : -1.0f;
    Dial(fuel, d + 120, 2, 2);
    if (flags & 0x100) {
        DashGauge t2 = DashGauges[GaugeTemperature2];
        t2.style = 7;
        t2.value = float(t2.maximum) / 3;
        Dial(t2, d + 128, 2, 2);
    }
    if (flags & 0x200) {
        DashGauge p = DashGauges[GaugePressure];
        p.style = 7;
        p.value = std::min(float(p.maximum) / 3, float(p.maximum));
        Dial(p, d + 136, 2, 2);
    }
}

} // namespace

const char* DashPanelLine(Car& car, char* buffer, int size) {
    // The fixed text comes back directly and the buffer stays unwritten, so callers must draw the
    // result and not their buffer.
    if (RaceView.infoView == 4) return "Pit Instructions";
    LiveSettingsShortText(car, buffer, size);
    return buffer;
}

Material* DrawCarDashboard(Car& car, float frameRate) {
    // This has to be set first, since the background and all dial colours below depend on it.
    doubled = Config.allow2xBlend != 0;
    const uint32_t background = DashboardBackground(car.dashKind, doubled);
    if (!background) return nullptr;
    Material* texture = BeginDashboardTexture(background);
    if (!texture) return nullptr;
    // The view, width scale and colours are shared with the rest of the interface. They are saved
    // only after the early returns, so an exit added between here and the restoring lines would
    // leave them changed.
    const View2D savedView = Current2DView;
    const float savedWidthScale = TextWidthScale;
    const RgbColour savedText = Config.clockText, savedNeedle = Config.clockNeedle;
    Set2DView(0, 0, 1, 1);
    TextWidthScale = 1;
    SelectTextQueue(1);
    DashPaint.texture = true;
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    const uint32_t lit = CarDashLights(car);
    constexpr RgbColour black = {0, 0, 0};
    switch (car.dashKind) {
    case 1:
        DrawClassicDash(car, lit, frameRate);
        break;
    case 2:
        // The drawing code reads its colours from Config, so a style recolours its instruments by
        // replacing them until the drawing is done.
        Config.clockText = Config.clockNeedle = black;
        DrawClassicDash(car, lit, frameRate);
        break;
    case 3:
        Config.clockText = Config.clockNeedle = black;
        DrawLayoutDash(car, lit);
        break;
    case 4:
        Config.clockText = Config.pe8Dash;
        DrawLcdDash(car, lit);
        break;
    case 5:
        Config.clockText = Config.hp1Dash;
        DrawLcdDash(car, lit);
        break;
    case 6:
        Config.clockText = Config.pe8Dash;
        DrawLedDash(car, lit);
        break;
    }
    // What is still queued must be drawn while the texture, its view, its queue and the blending
    // are all still in force.
    FlushAllGlyphs();
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    DashPaint.texture = false;
    SelectTextQueue(0);
    Config.clockText = savedText;
    Config.clockNeedle = savedNeedle;
    TextWidthScale = savedWidthScale;
    Current2DView = savedView;
    // This closes BeginDashboardTexture and comes last, after the state has been put back.
    EndDashboardTexture();
    return texture;
}
