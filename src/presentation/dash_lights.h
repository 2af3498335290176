#pragma once
// What a car's dashboard shows, as numbers and texts: the lamp word
// (`DashLights`), how many rev lights are lit, and the readouts' texts. The
// dashboards, the race-screen clocks and the dashboard data output all read
// these, so they agree on every car. Speeds in m/s, engine speeds in rad/s
// unless named rpm.

#include <cstdint>

struct Car;

// The lamp bits of `DashLights`; the word is always within the car's
// available-lights mask (Car::dashLights).
enum DashLightBit : uint32_t {
    DashShift = 0x1,
    DashHeadlights = 0x2,
    DashHandbrake = 0x4,
    DashPitLimiter = 0x8,
    DashTraction = 0x10,
    DashLeft = 0x20,
    DashRight = 0x40,
    DashIndicator = 0x80,
    DashEngineA = 0x100,
    DashEngineB = 0x200,
    DashAbs = 0x400,
};
constexpr int DashLampCount = 12;
constexpr uint32_t DashLampUnlit = 0xFF181818;

// A lamp's lit colour (ARGB) and its symbol glyphs in the character set (0:
// none); the second form is what the race screen's rows use.
struct DashLamp {
    uint32_t colour;
    uint8_t glyph, secondGlyph;
};
extern const DashLamp DashLamps[DashLampCount];

// The blink counter runs 0..990 ms; an indicator is lit in its first half.
constexpr int32_t IndicatorLitMs = 500;

uint32_t CarDashLights(const Car& car);

// The engine speed the dashboards show, rad/s.
float ShownEngineSpeed(const Car& car);
constexpr float RadPerSecToRpm = 60.0f / (2.0f * 3.14159265f);

// The LCD dashboards' rev lights per side, 0..4: 4 with the shift light, else
// 3 above maxSpeed, 2 above secondSpeed, 1 above 2 x secondSpeed - maxSpeed.
int LcdRevLevel(float shown, float maxSpeed, float secondSpeed, bool shiftLight);
// The LED dashboard's nine lights: none up to 7700 rpm, one more every
// 200 rpm above it, at most eight; all nine with the shift light.
int LedDashCount(float rpm, bool shiftLight);
// A layout's LED bar of count lights: the first lights 100 rpm below the red
// line less 200 rpm per further light, one more every 200 rpm.
int LayoutLedCount(float rpm, float redLineRpm, int count);

// "123.4": the speed in the display unit to a tenth, within 0..999.9.
void FormatLcdSpeed(float unitSpeed, char* out, int size);
// The boost gauge's text: bar within -9.99..9.99 as "%.2f", or in psi
// (x 14.7) within -99.9..99.9 as "%.1f".
void FormatBoostText(float bar, bool psi, char* out, int size);
// "Fuel %.1f%%" (at most 99.9) and, once the car's fuel use per lap is
// known, the laps the fuel left lasts as "%.1fL" (at most 99.9) from column
// FuelLapsColumn, so that both fit the 16 cells of a dashboard text line.
constexpr int FuelLapsColumn = 11;
void FormatFuelText(const Car& car, char* out, int size);
// The fuel left in percent of the tank, 0..99.9.
float FuelPercent(const Car& car);
// The lap timer of the LCD dashboards, "ss.hh" of the current lap; false
// while the car's lap timing does not run.
bool FormatLapTimer(const Car& car, char* out, int size);
