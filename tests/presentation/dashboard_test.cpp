// The dashboard's numbers: the lamp word, the rev lights, the readouts' texts
// and the scales of the dials.
#include "presentation/car_overlay.h"
#include "presentation/dash_lights.h"
#include "presentation/gauges.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A car with the low twelve lamp bits available and anti-lock brakes fitted, so that their lamp is
// not lit merely for being absent. The idle speed of 100 is the base for the engine lamp limits
// below.
std::unique_ptr<Car> LitCar() {
    auto car = std::make_unique<Car>();
    car->dashLights = 0xFFF;
    car->driver.absFitted = 1;
    car->engine.idleSpeed = 100;
    car->engine.revLimit = 800;
    return car;
}

TEST(DashLightsTest, IndicatorsBlinkInTheFirstHalfOfEachPeriod) {
    auto car = LitCar();
    car->progress.indicators = 1;
    struct Case {
        int32_t phase;
        bool lit;
    } cases[] = {{0, true}, {499, true}, {500, false}, {990, false}};
    // Phases 499 and 500 pin the switch from lit to dark. The right lamp must stay dark
    // throughout, since only the left indicator is on.
    for (const Case& c : cases) {
        car->progress.blinkPhase = c.phase;
        const uint32_t w = CarDashLights(*car);
        EXPECT_EQ((w & DashLeft) != 0, c.lit) << c.phase;
        EXPECT_EQ((w & DashIndicator) != 0, c.lit) << c.phase;
        EXPECT_EQ(w & DashRight, 0u) << c.phase;
    }
    // A car whose indicators show as one lamp has only bit 7.
    car->dashLights = 0xFFF & ~(DashLeft | DashRight);
    // The loop left the phase at 990, in the dark half, so it must go back to a lit one before the
    // lamp can show.
    car->progress.blinkPhase = 100;
    EXPECT_EQ(CarDashLights(*car) & (DashLeft | DashIndicator), uint32_t(DashIndicator));
}

TEST(DashLightsTest, EngineLampsAndTheMaskOfAvailableLights) {
    auto car = LitCar();
    car->engine.running = 1;
    // With an idle speed of 100 the limit is 25: a running engine at 20 lights both bits of 0x300,
    // and at exactly 25 neither.
    car->engine.speed = 20; // a fifth of idle speed
    EXPECT_EQ(CarDashLights(*car) & 0x300u, 0x300u);
    car->engine.speed = 25; // a quarter: not below it
    EXPECT_EQ(CarDashLights(*car) & 0x300u, 0u);
    // Speed 0 is also below the limit, but a stopped engine must not light these lamps.
    car->engine.running = 0;
    car->engine.speed = 0;
    EXPECT_EQ(CarDashLights(*car) & 0x300u, 0u);

    car->driver.pitLimiter = 80;
    EXPECT_NE(CarDashLights(*car) & DashPitLimiter, 0u);
    // The limiter is still set here; taking its bit out of the mask is enough to hide the lamp.
    car->dashLights &= ~uint32_t(DashPitLimiter);
    EXPECT_EQ(CarDashLights(*car) & DashPitLimiter, 0u);
    // Without the fitted anti-lock brakes its lamp stays lit.
    car->driver.absFitted = 0;
    EXPECT_NE(CarDashLights(*car) & DashAbs, 0u);
}

TEST(DashLightsTest, RevLightCounts) {
    // The first light comes just above 7700 rpm and another with each further 200: 9100 is 1400
    // over, giving 1 + 7 = 8. More speed adds none, while the shift flag gives 9 even at 7000.
    struct Case {
        float rpm;
        bool shift;
        int count;
    } cases[] = {{7700, false, 0}, {7701, false, 1},  {7900, false, 2},
                 {9100, false, 8}, {12000, false, 8}, {7000, true, 9}};
    for (const Case& c : cases) EXPECT_EQ(LedDashCount(c.rpm, c.shift), c.count) << c.rpm;
    // A layout's bar of 5 over a red line of 8000 rpm starts at 7100 rpm.
    EXPECT_EQ(LayoutLedCount(7100, 8000, 5), 0);
    EXPECT_EQ(LayoutLedCount(7101, 8000, 5), 1);
    EXPECT_EQ(LayoutLedCount(9000, 8000, 5), 5);
    // The level rises just above 600, 700 and 800, and the last argument forces level 4 even at
    // speed 0.
    EXPECT_EQ(LcdRevLevel(600, 800, 700, false), 0);
    EXPECT_EQ(LcdRevLevel(701, 800, 700, false), 2);
    EXPECT_EQ(LcdRevLevel(601, 800, 700, false), 1);
    EXPECT_EQ(LcdRevLevel(801, 800, 700, false), 3);
    EXPECT_EQ(LcdRevLevel(0, 800, 700, true), 4);
}

TEST(DashLightsTest, ReadoutTexts) {
    char text[32];
    struct Case {
        // Speeds are padded with zeros to three whole digits and held at 999.9, so the text keeps
        // its width of five characters.
        float speed;
        const char* shown;
    } speeds[] = {{123.4f, "123.4"}, {999.9f, "999.9"}, {1500, "999.9"}, {0, "000.0"}};
    for (const Case& c : speeds) {
        FormatLcdSpeed(c.speed, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
    }
    FormatBoostText(1.2345f, false, text, sizeof text);
    EXPECT_STREQ(text, "1.23");
    // The flag changes the unit by a factor of about 14.7: 1.2345 becomes roughly 18.1, shown with
    // one decimal.
    FormatBoostText(1.2345f, true, text, sizeof text);
    EXPECT_STREQ(text, "18.1");
    // Without the flag the text is held at 9.99, which keeps it at four characters.
    FormatBoostText(20, false, text, sizeof text);
    EXPECT_STREQ(text, "9.99");
}

TEST(DashLightsTest, FuelTextKeepsBothPartsInSixteenCells) {
    auto car = LitCar();
    car->tankCapacity = 50;
    car->fuel = 50;
    char text[40];
    FormatFuelText(*car, text, sizeof text);
    // Searching backwards from position 0 tests only the start of the text. A full tank is 100%,
    // but the figure is held at 99.9.
    EXPECT_EQ(std::string(text).rfind("Fuel 99.9%", 0), 0u) << text;
    // Once a lap's use is known the laps left show inside the first 16 cells.
    car->progress.fuelLaps = 2;
    car->progress.fuelUsedTotal = 5; // 2.5 litres a lap
    // 30 of 50 litres is 60.0%, and 30 / 2.5 gives 12.0 laps.
    car->fuel = 30;
    FormatFuelText(*car, text, sizeof text);
    EXPECT_STREQ(std::string(text, 16).c_str(), "Fuel 60.0% 12.0L");
    car->fuel = 2;
    FormatFuelText(*car, text, sizeof text);
    // The shorter percentage is followed by an extra space, so the laps start in the same column
    // as before; 2 / 2.5 gives 0.8.
    EXPECT_STREQ(std::string(text, 15).c_str(), "Fuel 4.0%  0.8L");
    // Two laps on 0.01 litres would leave 10000 laps in the tank, so the laps are held at 99.9 as
    // well.
    car->progress.fuelUsedTotal = 0.01f;
    car->fuel = 50;
    FormatFuelText(*car, text, sizeof text);
    EXPECT_STREQ(std::string(text, 16).c_str(), "Fuel 99.9% 99.9L");
}

TEST(GaugeTest, SpeedDialMarksAndLabels) {
    InitDashGauges();
    // The gauge is a copy, so changing its style and maximum here leaves the shared table as it
    // was.
    DashGauge g = DashGauges[GaugeSpeed];
    g.style = 1;
    GaugeMark marks[MaxGaugeMarks];
    // Marks stand 5 apart with one at each end: 180 / 5 + 1 = 37. Every fourth is major and
    // labelled, in steps of 20.
    ASSERT_EQ(GaugeMarks(g, marks), 37);
    std::string labels;
    for (int k = 0; k < 37; ++k) {
        if (marks[k].label[0]) labels += std::string(marks[k].label) + " ";
        EXPECT_EQ(marks[k].major, k % 4 == 0) << k;
    }
    EXPECT_EQ(labels, "0 20 40 60 80 100 120 140 160 180 ");
    EXPECT_FLOAT_EQ(marks[0].angle, -0.667f * GaugePi);
    EXPECT_NEAR(marks[36].angle, -2.0f * GaugePi, 1e-5);
    // 45 marks and more: a label every 8th.
    g.maximum = 220;
    ASSERT_EQ(GaugeMarks(g, marks), 45);
    // 220 / 5 + 1 = 45 marks. Mark 8 stands at 40 and keeps its label, while mark 4, at 20, loses
    // the one it had on the smaller scale.
    EXPECT_STREQ(marks[8].label, "40");
    EXPECT_STREQ(marks[4].label, "");
}

TEST(GaugeTest, RevDialOfAnEightThousandRedLine) {
    InitDashGauges();
    DashGauge g = DashGauges[GaugeRev];
    EngineModel engine;
    // The limit is in radians per second: 837.8 x 60 / (2 pi) is about 8000 rpm. The dial then
    // counts in thousands up to 9, and red index 16 is 8 in half steps.
    engine.revLimit = 837.8f;
    SetTachoGauge(g, engine);
    EXPECT_EQ(g.step, 1);
    EXPECT_EQ(g.maximum, 9);
    EXPECT_EQ(g.redIndex, 16);
    g.style = 2;
    GaugeMark marks[MaxGaugeMarks];
    // Half steps up to 9 give 9 x 2 + 1 = 19 marks. Mark 17 stands at 8.5 and has no label.
    ASSERT_EQ(GaugeMarks(g, marks), 19);
    for (int k = 0; k < 19; ++k) EXPECT_EQ(marks[k].red, k >= 16) << k;
    EXPECT_STREQ(marks[16].label, "8");
    EXPECT_STREQ(marks[17].label, "");
    // Fifth-step marks turn red from 2.5 x the red index.
    g.style = 3;
    // Fifth steps give 9 x 5 + 1 = 46 marks, and 2.5 x 16 = 40 is the first red one.
    ASSERT_EQ(GaugeMarks(g, marks), 46);
    EXPECT_FALSE(marks[39].red);
    EXPECT_TRUE(marks[40].red);
}

TEST(GaugeTest, OtherScaleStyles) {
    InitDashGauges();
    GaugeMark marks[MaxGaugeMarks];
    DashGauge clock = DashGauges[GaugeClock];
    clock.style = 5;
    // Twelve marks close the circle, so mark 0 carries the label 12 and there is no thirteenth.
    ASSERT_EQ(GaugeMarks(clock, marks), 12);
    EXPECT_STREQ(marks[0].label, "12");
    EXPECT_STREQ(marks[3].label, "3");
    EXPECT_STREQ(marks[9].label, "9");
    EXPECT_TRUE(marks[6].major);
    EXPECT_FALSE(marks[7].major);
    DashGauge turbo = DashGauges[GaugeTurbo];
    turbo.style = 4;
    turbo.maximum = 12;
    ASSERT_EQ(GaugeMarks(turbo, marks), 13);
    // Labels on this dial are tenths of the mark's number: mark 8 reads 0.8.
    EXPECT_STREQ(marks[8].label, "0.8");
    DashGauge fuel = DashGauges[GaugeFuel];
    fuel.style = 6;
    ASSERT_EQ(GaugeMarks(fuel, marks), 11);
    EXPECT_TRUE(marks[10].major);
    EXPECT_FALSE(marks[5].major);
    EXPECT_STREQ(marks[10].label, "1");
    DashGauge zero = fuel;
    // A scale without a range must give no marks at all.
    zero.maximum = 0;
    EXPECT_EQ(GaugeMarks(zero, marks), 0);
}

} // namespace

namespace {

TEST(CarOverlayTest, TemperatureColours) {
    const float optimum = 363.15f;
    // Colours are alpha, red, green, blue. Green at the optimum blends to red at +25 and to blue
    // at -25, then blue fades to black at -50; beyond either end the colour holds. Halfway, at
    // +12.5, red and green are both 0x80.
    struct Case {
        float offset;
        uint32_t colour;
    } cases[] = {{0, 0xFF00FF00u},     {25, 0xFFFF0000u},     {60, 0xFFFF0000u},
                 {-50, 0xFF000000u},   {-80, 0xFF000000u},    {-25, 0xFF0000FFu},
                 {12.5f, 0xFF808000u}, {-37.5f, 0xFF000080u}, {-12.5f, 0xFF008080u}};
    for (const Case& c : cases)
        EXPECT_EQ(TemperatureColour(optimum + c.offset, optimum), c.colour) << c.offset;
}

TEST(CarOverlayTest, AnOverloadedLinkFlashesYellowOnce) {
    // This variable carries the last state between calls: a repeated 2 turns grey, and a 1 in
    // between lets the next 2 flash again.
    uint8_t seen = 0;
    EXPECT_EQ(LinkBarColours(2, seen).base, 0xFFFFFF00u);
    EXPECT_EQ(LinkBarColours(2, seen).base, 0xFF808080u);
    EXPECT_EQ(LinkBarColours(1, seen).base, 0xFF808080u);
    EXPECT_EQ(LinkBarColours(2, seen).base, 0xFFFFFF00u);
    EXPECT_EQ(LinkBarColours(3, seen).lit, 0xFFFF0000u);
    EXPECT_EQ(LinkBarColours(1, seen).lit, 0xFFFF8000u);
}

} // namespace
