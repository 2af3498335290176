/*
 * Turns a car's simulated state into a lamp word, lit-light counts and short texts. CarDashLights
 * collects the lamp bits from the driver, engine and race progress, then masks them with the lamps
 * the car has. The rev-light functions work from plain numbers, and the formatters write into the
 * caller's buffer. Nothing here changes the car or keeps state between calls.
 */
#include "presentation/dash_lights.h"

#include "vehicle/car.h"
#include "vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Entries stand in the bit order of DashLightBit: entry i belongs to bit 1 << i, so DashLeft
// (0x20) is entry 5. The spare last entry has no bit.
const DashLamp DashLamps[DashLampCount] = {
    {0xFFFF3030, 0xC8, 0xC8}, // shift light
    {0xFF3030FF, 0xC0, 0xC0}, // headlights
    {0xFFFF3030, 0xC1, 0xC1}, // handbrake
    {0xFF30F030, 0xC9, 0xC9}, // pit lane speed limiter
    {0xFFF09030, 0xC4, 0xC4}, // traction control
    {0xFF30F030, 0xCC, 0xCE}, // left indicator
    {0xFF30F030, 0xCD, 0xCF}, // right indicator
    {0xFF30F030, 0xCA, 0xCB}, // any indicator
    {0xFFFF3030, 0xC5, 0xC5}, // engine warning A
    {0xFFFF3030, 0xC6, 0xC6}, // engine warning B
    {0xFFF09030, 0xC2, 0xC2}, // anti-lock brakes
    {0xFFFFFFFF, 0, 0},       // spare
};

float ShownEngineSpeed(const Car& car) {
    return car.engine.speed;
}

uint32_t CarDashLights(const Car& car) {
    const CarDriverState& d = car.driver;
    const EngineModel& e = car.engine;
    const float shown = ShownEngineSpeed(car);
    uint32_t w = 0;
    if ((car.flags & CarFlagShiftLight) &&
        ((!car.driverless && AutoGearDecision(car, shown) == 2) || shown > e.revLimit))
        w |= DashShift;
    if (car.progress.lights || car.controls[CarWordFlash]) w |= DashHeadlights;
    if (d.handbrake > 0) w |= DashHandbrake;
    if (d.pitLimiter) w |= DashPitLimiter;
    if (((car.tractionControl & AidTractionControl) && !car.tcOff) || d.tcFactor != 1.0f ||
        d.tcActive)
        w |= DashTraction;
    if (car.progress.blinkPhase < IndicatorLitMs) {
        if (car.progress.indicators & 1) w |= DashLeft;
        if (car.progress.indicators & 2) w |= DashRight;
    }
    // Set before the mask below, so a car with only the shared indicator lamp still blinks for
    // either side.
    if (w & (DashLeft | DashRight)) w |= DashIndicator;
    if (e.running && shown < 0.25f * e.idleSpeed) w |= DashEngineA | DashEngineB;
    bool absActive = false;
    for (uint8_t r : d.absRelease) absActive = absActive || r != 0;
    if (!d.absFitted || absActive) w |= DashAbs;
    return w & car.dashLights;
}

// The three thresholds are evenly spaced: with maxSpeed 800 and secondSpeed 750 the lowest is 700.
int LcdRevLevel(float shown, float maxSpeed, float secondSpeed, bool shiftLight) {
    if (shiftLight) return 4;
    if (shown > maxSpeed) return 3;
    if (shown > secondSpeed) return 2;
    if (shown > 2 * secondSpeed - maxSpeed) return 1;
    return 0;
}

int LedDashCount(float rpm, bool shiftLight) {
    if (shiftLight) return 9;
    if (!(rpm > 7700)) return 0;
    return std::min(int(std::floor((rpm - 7700) * 0.005f)) + 1, 8);
}

// With 10 lights and a red line of 8000 rpm the base is 6100, so 7950 rpm gives floor(9.25) + 1 =
// 10.
int LayoutLedCount(float rpm, float redLineRpm, int count) {
    const float base = redLineRpm - float(count - 1) * 200 - 100;
    if (!(rpm > base)) return 0;
    return std::min(int(std::floor((rpm - base) * 0.005f)) + 1, count);
}

// Rounding to whole tenths first carries into the units: 99.96 becomes 1000 tenths, "100.0". The
// cap at 9999 keeps three digits before the point.
void FormatLcdSpeed(float unitSpeed, char* out, int size) {
    long tenths = std::lround(std::clamp(unitSpeed, 0.0f, 1000.0f) * 10);
    tenths = std::min(tenths, 9999L);
    std::snprintf(out, size_t(size), "%03ld.%ld", tenths / 10, tenths % 10);
}

void FormatBoostText(float bar, bool psi, char* out, int size) {
    if (psi)
        std::snprintf(out, size_t(size), "%.1f", double(std::clamp(bar * 14.7f, -99.9f, 99.9f)));
    else
        std::snprintf(out, size_t(size), "%.2f", double(std::clamp(bar, -9.99f, 9.99f)));
}

float FuelPercent(const Car& car) {
    if (!(car.tankCapacity > 0)) return 0;
    return std::clamp(100 * car.fuel / car.tankCapacity, 0.0f, 99.9f);
}

void FormatFuelText(const Car& car, char* out, int size) {
    if (size <= 0) return;
    std::snprintf(out, size_t(size), "Fuel %.1f%%   ", double(FuelPercent(car)));
    const CarRaceProgress& p = car.progress;
    // Without a completed fuel lap or any use there is no rate to divide by. Otherwise 10 used
    // over 4 laps is 2.5 a lap, and 30 left shows "12.0L".
    if (p.fuelLaps <= 0 || !(p.fuelUsedTotal > 0) || size <= FuelLapsColumn) return;
    const float perLap = p.fuelUsedTotal / float(p.fuelLaps);
    const float laps = std::clamp(car.fuel / perLap, 0.0f, 99.9f);
    // The percentage text is padded past the column, so the laps follow it.
    std::snprintf(out + FuelLapsColumn, size_t(size - FuelLapsColumn), "%.1fL", double(laps));
}

bool FormatLapTimer(const Car& car, char* out, int size) {
    // Checked before the unsigned subtraction, which would wrap if the start lay ahead of the
    // counter. On false, out is left untouched.
    if (car.stepCounter < car.lapStartStep || car.lapStartStep == 0 || car.progress.finished)
        return false;
    const uint32_t hundredths = car.stepCounter - car.lapStartStep;
    // One step counts as a hundredth of a second. Whole minutes are dropped: 7512 steps show
    // "15.12".
    std::snprintf(out, size_t(size), "%2u.%02u", (hundredths / 100) % 60, hundredths % 100);
    return true;
}
