#pragma once
// Drawing the instruments: the dial gauges and readouts, the dashboard
// lamps and texts, each car's dashboard in its style, and the race screen's
// clocks. Coordinates are -1..1 with y downwards: of the dashboard texture
// while a dashboard is drawn, else of the interface.
//
// Into the texture everything goes through the instrument text queue, drawn
// part by part (DashFlush) so that later parts lie over earlier ones and the
// small queue never fills; on the screen texts and quads join the screen
// queue, which the toolkit draws after the scene.

#include "presentation/gauges.h"

#include <cstdint>

struct Car;
struct Material;

// Frame lifetime: set by DrawCarDashboard while it draws into the texture.
struct DashPaintState {
    bool texture = false;
};
extern DashPaintState DashPaint;

// Each colour channel halved, alpha kept.
constexpr uint32_t HalfColour(uint32_t argb) {
    return (argb & 0xFF000000u) | ((argb >> 1) & 0x007F7F7Fu);
}
// The speed unit's factor from m/s and its name.
float DashSpeedFactor();
const char* DashSpeedUnit();
// Pressures in bar, else in psi.
bool DashPressureInBar();

void DashFlush();
void DashQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
              uint32_t colour);
void DashRect(float x0, float y0, float x1, float y1, uint32_t colour);
// A round lamp or LED of half size h (into the texture only).
void DashLampAt(float x, float y, float h, uint32_t colour);
// Texts in the interface's character set, or with figures in the
// instrument page: w the character width, h the height; top-left, centred on
// x, or ending at x.
void DashText(const char* text, float x, float y, float w, float h, uint32_t colour,
              int codePage = 0);
void DashTextCentred(const char* text, float x, float y, float w, float h, uint32_t colour,
                     int codePage = 0);
void DashTextRight(const char* text, float x, float y, float w, float h, uint32_t colour,
                   int codePage = 0);
// The instrument page's figures: the digits, point and colon of text raised
// by DashDialFigures (dials and LEDs) or DashLcdFigures (LCDs) into out;
// other characters stay. Drawn with the page kInstrumentCodePage.
constexpr int DashDialFigures = 96, DashLcdFigures = 112;
const char* DashFigures(const char* text, int raise, char* out, int size);
// The gear's figure ("r", "n", "1".."7" in the dial figures) for a gear
// index (0 reverse, 1 neutral); one character and its end.
void DashGearFigure(int gear, char out[2]);

// Marks, labels, needle and hub of a dial; the marks and labels in the
// "Clock Text" colour, the needle in "Clock Needle", both halved with half;
// colourBits (an alpha) are ORed in.
void DrawDashGauge(const DashGauge& gauge, float labelSize, float markWeight, bool half,
                   uint32_t colourBits, bool hub);
// A tapered needle from 12 % of its length behind the centre (in front of it
// without tail) to the tip.
void DrawNeedle(const DashGauge& gauge, float angle, float lengthX, float lengthY, float widthX,
                float widthY, uint32_t colour, bool tail);
// The gauge's value (m/s) in the speed unit right-aligned at its centre x,
// its top at the centre y, digits radius x wide and radius y high, the unit
// below at 0.3 of the size.
void DrawSpeedReadout(const DashGauge& gauge, bool half, uint32_t colourBits);
// The gauge's value (bar) in the pressure unit, laid out as the speed.
void DrawBoostReadout(const DashGauge& gauge, bool half, uint32_t colourBits);
// Up to 16 characters in cells cell wide from x: a glyph narrower than its
// cell is centred in it, a wider one squeezed to it; height the glyphs'.
void DrawMonoText(const char* text, float x, float y, float cell, float height, uint32_t colour);
// The car's lamps at the 12 layout entries from entries (4 bytes each).
void DrawDashLamps(const Car& car, const uint8_t* entries, uint32_t lit);

// The four pedal bars ending at x = full, rising from y by 0.15 at 1.0 (a
// value of exactly 1.0 gets a white cap): throttle, brake, clutch and
// handbrake from the right.
void DrawInputBars(float handbrake, float clutch, float brake, float throttle, float full, float y);
// The steering dial: a shallow arc over the bottom of the screen from y
// with two needles, values[0] (the "Clock Needle" colour) and values[1]
// (black) against the full lock values[2] (radians), which spans the arc.
void DrawDialGauge(const float values[3], float y);

// Renders the car's dashboard into the dashboard texture in its style and
// gives the texture's material; null when the style draws none or there is
// no texture. Call inside the frame's scene before the 3D view; the back
// buffer is restored. frameRate: the average of the last frames.
Material* DrawCarDashboard(Car& car, float frameRate);
// The race screen's clocks of the car from the base line y: 1 when it drew
// the speed dial, 2 the digital speed.
int DrawRaceClocks(const Car& car, float y);
// Whether the view shows the race screen's clocks: the driver views with bit
// 1 of "Clocks Internal", the outside views with "Clocks External".
bool RaceClocksInView(int viewMode);

// The dashboard's own lines: "Pit Instructions" while the pit instructions
// panel is open, else the in-car panel's line for the car.
const char* DashPanelLine(Car& car, char* buffer, int size);
