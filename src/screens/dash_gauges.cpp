// The instruments' drawing: primitives, dial gauges, readouts, fixed-cell
// texts and the dashboard lamps.
#include "screens/dash_draw.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/player_profile.h"
#include "presentation/dash_lights.h"
#include "render/batch.h"
#include "render/game_textures.h"
#include "screens/race_display.h"
#include "ui/charset.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// Turns dial descriptions, texts and lamp bytes into quads and glyphs. Shapes from DashRect, the
// dial marks and the needles pass through DashQuad, which settles their winding, while the text
// helpers measure and then end in DashText. Round lamps go around the queue: DashLampAt flushes it
// first and draws its own batch, so the call order decides what lies on top. The shared
// DashPaint.texture flag makes DashFlush work in the texture and do nothing on the screen, which
// lets both use the same dial and readout code.
DashPaintState DashPaint;

namespace {

// The alpha stays 0, so a caller must OR one in before drawing; r 1, g 2, b 3 gives 0x010203.
constexpr uint32_t Rgb(const RgbColour& c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// A point at angle a on the ellipse of radii rx, ry about (x, y).
void Polar(float x, float y, float rx, float ry, float a, float& px, float& py) {
    // The sine is subtracted because y runs downwards: an angle of 90 degrees lies above the
    // centre, and growing angles turn anticlockwise on the picture.
    px = x + rx * std::cos(a);
    py = y - ry * std::sin(a);
}

// A wedge between the radius factors inner and outer, a +- halfAngle.
void Wedge(const DashGauge& g, float a, float halfAngle, float inner, float outer, uint32_t c) {
    // The corners follow DashQuad's order, the inner pair and then the outer pair. The edges are
    // straight, which passes for an arc only while halfAngle is small.
    float x[4], y[4];
    Polar(g.x, g.y, g.radiusX * inner, g.radiusY * inner, a - halfAngle, x[0], y[0]);
    Polar(g.x, g.y, g.radiusX * inner, g.radiusY * inner, a + halfAngle, x[1], y[1]);
    Polar(g.x, g.y, g.radiusX * outer, g.radiusY * outer, a - halfAngle, x[2], y[2]);
    Polar(g.x, g.y, g.radiusX * outer, g.radiusY * outer, a + halfAngle, x[3], y[3]);
    DashQuad(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], c);
}

} // namespace

// 10 m/s become 36 km/h or 22.37 mph. LcdPanel tells the two units apart by whether this factor
// exceeds 3, so both values must stay on their side of it.
float DashSpeedFactor() {
    return RaceDisplayOpts.kmh ? 3.6f : 2.237f;
}

const char* DashSpeedUnit() {
    return RaceDisplayOpts.kmh ? "km/h" : "mph";
}

bool DashPressureInBar() {
    return PlayerProfile.pressureDisplay == 1;
}

void DashFlush() {
    if (DashPaint.texture) FlushAllGlyphs();
}

void DashQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
              uint32_t colour) {
    // The corners of a rectangle (top-left, top-right, bottom-left,
    // bottom-right) turn one way; a quad given the other way round is
    // mirrored so that it is never culled.
    if ((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1) < 0) {
        // Left and right change places in both rows together; swapping one row alone would cross
        // the quad's edges. For the corners (0,0), (1,0), (0,1) the cross product is 1 and nothing
        // is swapped.
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(x3, x4);
        std::swap(y3, y4);
    }
    QueueQuad2D(x1, y1, x2, y2, x3, y3, x4, y4, colour);
}

void DashRect(float x0, float y0, float x1, float y1, uint32_t colour) {
    DashQuad(x0, y0, x1, y0, x0, y1, x1, y1, colour);
}

void DashLampAt(float x, float y, float h, uint32_t colour) {
    if (!DashPaint.texture || !Builtins.light) return;
    // What was queued earlier has to be drawn now, or it would later cover this lamp, which is
    // drawn at once.
    DashFlush();
    Batch2DBegin(Builtins.light);
    DrawCentredQuad(x, y, h, colour, false);
    Batch2DFlush();
}

void DashText(const char* text, float x, float y, float w, float h, uint32_t colour, int codePage) {
    DrawTextPlain(text, x, y, w, h, colour, kCursorNone, codePage);
}

void DashTextCentred(const char* text, float x, float y, float w, float h, uint32_t colour,
                     int codePage) {
    // The text is measured with the same width and code page as it is drawn with; otherwise it
    // would sit off centre.
    DashText(text, x - MeasureText(text, w, codePage) / 2, y, w, h, colour, codePage);
}

void DashTextRight(const char* text, float x, float y, float w, float h, uint32_t colour,
                   int codePage) {
    DashText(text, x - MeasureText(text, w, codePage), y, w, h, colour, codePage);
}

const char* DashFigures(const char* text, int raise, char* out, int size) {
    int n = 0;
    // One place is kept for the end, so a long text is cut to size - 1 characters. Each character
    // is read before its place is written, so out may be text itself, as LcdPanel uses it.
    for (; text[n] && n + 1 < size; ++n) {
        const char c = text[n];
        const bool figure = (c >= '0' && c <= '9') || c == '.' || c == ':';
        // '8' is 56, so it becomes 152 with DashDialFigures and 168 with DashLcdFigures.
        out[n] = figure ? char(uint8_t(c) + raise) : c;
    }
    if (size > 0) out[n] = 0;
    return out;
}

void DashGearFigure(int gear, char out[2]) {
    static const char gears[] = ",+1234567";
    // Entry 0 is the comma, raised to 140 for reverse, and entry 1 the plus, raised to 139 for
    // neutral; gear 2 gives '1'. The clamp keeps an index outside 0..8 within the table.
    out[0] = char(uint8_t(gears[std::clamp(gear, 0, 8)]) + DashDialFigures);
    out[1] = 0;
}

void DrawNeedle(const DashGauge& g, float angle, float lengthX, float lengthY, float widthX,
                float widthY, uint32_t colour, bool tail) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float back = tail ? -0.12f : 0.12f;
    // Across the needle: the direction turned a quarter.
    const float nx = -s, ny = -c;
    const float bx = g.x + back * lengthX * c, by = g.y - back * lengthY * s;
    const float tx = g.x + lengthX * c, ty = g.y - lengthY * s;
    // Half widths at the back and at the tip as shares of widthX and widthY: the needle is 0.068
    // wide at its back and 0.044 at its tip.
    const float wb = 0.034f, wt = 0.022f;
    DashQuad(bx + nx * wb * widthX, by + ny * wb * widthY, bx - nx * wb * widthX,
             by - ny * wb * widthY, tx + nx * wt * widthX, ty + ny * wt * widthY,
             tx - nx * wt * widthX, ty - ny * wt * widthY, colour);
}

void DrawDashGauge(const DashGauge& g, float labelSize, float markWeight, bool half,
                   uint32_t colourBits, bool hub) {
    uint32_t text = Rgb(Config.clockText), needle = Rgb(Config.clockNeedle);
    uint32_t red = 0xC82020u, white = 0xFFFFFFu;
    if (half) {
        text = HalfColour(text);
        needle = HalfColour(needle);
        red = HalfColour(red);
        white = 0x808080u;
    }
    text |= colourBits;
    needle |= colourBits;
    red |= colourBits;
    // The scale reaches 1.36 times the gauge's radii, and markWeight only moves the inner ends. At
    // weight 1 major marks start at 1.224, minor ones at 1.292 and labels sit at 1.156; at weight
    // 2 these are 1.088, 1.224 and 0.952.
    const float outer = 1.36f, labelR = 1.36f * (1 - 0.15f * markWeight);
    const float majorInner = 1.36f * (1 - 0.1f * markWeight);
    const float minorInner = 1.36f * (1 - 0.05f * markWeight);
    GaugeMark marks[MaxGaugeMarks];
    const int n = GaugeMarks(g, marks);
    const float labelW = 0.11f * g.radiusX * labelSize;
    // A label is 4:3 high to wide, corrected by the ratio of the radii so that it is stretched
    // like the dial. A zero radiusX would divide by zero and takes the plain width instead.
    const float labelH = g.radiusX > 0 ? labelW * 1.333f * g.radiusY / g.radiusX : labelW;
    for (int k = 0; k < n; ++k) {
        const GaugeMark& m = marks[k];
        if (!m.label[0]) continue;
        float x, y;
        Polar(g.x, g.y, g.radiusX * labelR, g.radiusY * labelR, m.angle, x, y);
        DashTextCentred(m.label, x, y - labelH / 2, labelW, labelH, text);
    }
    for (int k = 0; k < n; ++k) {
        const GaugeMark& m = marks[k];
        Wedge(g, m.angle, (m.major ? 0.02f : 0.015f) * markWeight,
              m.major ? majorInner : minorInner, outer, m.red ? red : text);
    }
    if (g.style == 5) {
        const float hours = float(Timing.localHour % 12), minutes = float(Timing.localMinute);
        // The clock ignores g.value and reads the local time. At 15:30 the hour needle stands at 3
        // + 30 * 0.01667 = 3.5 and the minute needle at 30 * 0.2 = 6 scale units, so both share
        // one scale on which five minutes equal one hour.
        const float hourAngle = g.start + g.sweep * (hours + minutes * 0.01667f) / float(g.maximum);
        const float minuteAngle = g.start + g.sweep * minutes * 0.2f / float(g.maximum);
        DrawNeedle(g, hourAngle, 0.6f * majorInner * g.radiusX, 0.6f * majorInner * g.radiusY,
                   1.6f * g.radiusX, 1.6f * g.radiusY, needle, true);
        DrawNeedle(g, minuteAngle, majorInner * g.radiusX, majorInner * g.radiusY, 1.6f * g.radiusX,
                   1.6f * g.radiusY, needle, true);
    } else if (g.needleShown && g.value != -1.0f) {
        // Exactly -1 stands for no reading and leaves the needle out; the classic dashboard's fuel
        // dial passes it when there is nothing to show.
        DrawNeedle(g, GaugeAngle(g, g.value), majorInner * g.radiusX, majorInner * g.radiusY,
                   g.radiusX, g.radiusY, needle, true);
    }
    if (hub) {
        const float hx = 0.11f * majorInner * g.radiusX, hy = 0.11f * majorInner * g.radiusY;
        // The hub comes after the needle to cover its pivot. It takes full alpha here, whatever
        // colourBits holds.
        QueueRect2D(g.x - hx, g.y - hy, g.x + hx, g.y + hy, white | 0xFF000000u);
    }
    DashFlush();
}

void DrawSpeedReadout(const DashGauge& g, bool half, uint32_t colourBits) {
    uint32_t colour = Rgb(Config.clockText);
    if (half) colour = HalfColour(colour);
    colour |= colourBits;
    char text[16];
    // Negative speeds show 0 and the cap keeps three digits. The format then rounds: 27.7 m/s is
    // 99.72 km/h and reads "100".
    const float v = std::clamp(g.value * DashSpeedFactor(), 0.0f, 999.0f);
    std::snprintf(text, sizeof text, "%.0f", double(v));
    char figures[16];
    DashTextRight(DashFigures(text, DashDialFigures, figures, sizeof figures), g.x, g.y, g.radiusX,
                  g.radiusY, colour, kInstrumentCodePage);
    DashTextRight(DashSpeedUnit(), g.x, g.y + g.radiusY, 0.3f * g.radiusX, 0.3f * g.radiusY,
                  colour);
    DashFlush();
}

void DrawBoostReadout(const DashGauge& g, bool half, uint32_t colourBits) {
    uint32_t colour = Rgb(Config.clockText);
    if (half) colour = HalfColour(colour);
    colour |= colourBits;
    char text[16];
    const bool bar = DashPressureInBar();
    // The second argument asks for psi, hence the negation; it must agree with the unit name drawn
    // below.
    FormatBoostText(g.value, !bar, text, sizeof text);
    char figures[16];
    DashTextRight(DashFigures(text, DashDialFigures, figures, sizeof figures), g.x, g.y, g.radiusX,
                  g.radiusY, colour, kInstrumentCodePage);
    DashTextRight(bar ? "bar" : "psi", g.x, g.y + g.radiusY, 0.3f * g.radiusX, 0.3f * g.radiusY,
                  colour);
    DashFlush();
}

void DrawMonoText(const char* text, float x, float y, float cell, float height, uint32_t colour) {
    // A glyph's natural width at this height: the cell of 7 design units is
    // 9 high.
    const float size = height * 7.0f / 9.0f;
    char one[2] = {0, 0};
    for (int i = 0; i < 16 && text[i]; ++i) {
        // A blank draws nothing but still uses up its cell, since the position comes from the
        // index i.
        if (text[i] == ' ') continue;
        one[0] = text[i];
        // The natural width decides the case: in a cell of 0.07 a glyph of 0.05 moves right by
        // 0.01, while one of 0.1 is drawn at 0.7 of its size in width only. A width of 0 takes the
        // centring branch and so never divides.
        const float w = MeasureText(one, size, 0);
        const float left = x + float(i) * cell;
        if (w <= cell || w <= 0)
            DashText(one, left + (cell - w) / 2, y, size, height, colour);
        else
            DashText(one, left, y, size * cell / w, height, colour);
    }
    DashFlush();
}

void DrawDashLamps(const Car& car, const uint8_t* e, uint32_t lit) {
    // The entry pointer advances in the loop header, so lamps skipped by continue still use up
    // their four bytes and later bits keep their own entries.
    for (int bit = 0; bit < DashLampCount; ++bit, e += 4) {
        // car.dashLights says which lamps are drawn at all, lit only which of them glow.
        if (!(car.dashLights & (1u << bit))) continue;
        const float x = float(e[0]) * 0.01f - 1, y = float(e[1]) * 0.01f - 1;
        const float size = float(e[2]) * 0.01f;
        if (size <= 0) continue;
        const uint32_t colour = (lit & (1u << bit)) ? DashLamps[bit].colour : DashLampUnlit;
        // The fourth byte picks the look: 0 a round lamp, 1 the symbol, 2 or more the second
        // symbol where the lamp has one, else the first. A lamp without a symbol falls back to the
        // round one.
        const uint8_t glyph = e[3] >= 2 && DashLamps[bit].secondGlyph ? DashLamps[bit].secondGlyph
                                                                      : DashLamps[bit].glyph;
        if (e[3] == 0 || glyph == 0) {
            DashLampAt(x, y, size, colour);
            continue;
        }
        const char symbol[2] = {char(glyph), 0};
        // The symbol is 2 * size high and starts size above y, so it is centred on the same point
        // as a round lamp.
        DashTextCentred(symbol, x, y - size, 1.5f * size, 2 * size, colour, kInstrumentCodePage);
    }
}
