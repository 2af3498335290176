// The default cars' dashboards: a style each and, for the styles that read
// one, the layout block of the definition. Every style appears on some car.
//
// Layout values as the dashboard drawing reads them: positions 0..200 for
// -1..1 of the texture (y downwards), sizes in hundredths, LCD values in
// 32nds; dial placements x, y, start angle in 5 degree steps, sweep in -5
// degree steps, radius in 200ths.
#include "car_dashboards.h"

#include "vehicle/car.h"

#include <cstring>

namespace {

struct Layout {
    uint8_t b[CarDashSize] = {};
    void Flags(uint32_t f) {
        for (int i = 0; i < 4; ++i) b[i] = uint8_t(f >> (8 * i));
    }
    void Put(int at, std::initializer_list<int> values) {
        for (int v : values) b[at++] = uint8_t(v);
    }
    // The lamps in a row at y, from x on, step apart.
    void LampRow(int x, int y, int step, int size) {
        for (int i = 0; i < 12; ++i) Put(16 + 4 * i, {x + step * i, y, size, 0});
    }
    void Dial(int index, int x, int y, int start, int sweep, int radius) {
        Put(80 + 8 * index, {x, y, start, sweep, radius});
    }
};

// Big dials run 240 degrees clockwise from 7 o'clock, small ones 60 degrees
// at the top.
constexpr int BigStart = 48, BigSweep = 48, SmallStart = 24, SmallSweep = 12;

enum ClassicFlag : uint32_t {
    FifthMarks = 0x8,
    NoClock = 0x10,
    NoTurboDial = 0x20,
    SecondTemperature = 0x100,
    Pressure = 0x200,
};

// The dials and the LCD keep to the upper half of the texture, the part the
// inset view shows.
Layout Classic(uint32_t flags, int lcdMode) {
    Layout l;
    l.Flags(flags);
    l.b[4] = uint8_t(lcdMode);
    l.Put(8, {96, 118, 72});                        // LCD
    l.Put(12, {24, 32, 24});                        // LCD text and lines
    l.LampRow(70, 98, 5, 2);                        // under the gear
    l.Put(64, {100, 45, 15, 20});                   // gear
    l.Put(68, {27, 10, 10, 8});                     // the black panel behind the gear (style 2)
    l.Put(72, {24, 20, 16, 10});                    // LCD rectangle
    l.Dial(0, 155, 50, BigStart, BigSweep, 54);     // speed
    l.Dial(1, 45, 50, BigStart, BigSweep, 54);      // revs
    l.Dial(2, 100, 15, BigStart, BigSweep, 16);     // turbo or frame rate
    l.Dial(3, 100, 78, 18, 72, 18);                 // clock
    l.Dial(4, 15, 95, SmallStart, SmallSweep, 16);  // temperature
    l.Dial(5, 185, 95, SmallStart, SmallSweep, 16); // fuel
    l.Dial(6, 62, 95, SmallStart, SmallSweep, 14);  // second temperature
    l.Dial(7, 138, 95, SmallStart, SmallSweep, 14); // pressure
    return l;
}

Layout Arc(bool ledBar) {
    Layout l;
    l.Flags(ledBar ? 0x4 : 0x1);
    if (ledBar)
        l.Put(4, {100, 40, 9, 16, 6});
    else
        l.Put(4, {100, 120, 42, 48, 72, 72, 72, 92, 78, 9});
    l.LampRow(25, 170, 14, 5); // in the black lower part
    l.Put(64, {100, 88, 20, 30});
    l.Put(68, {142, 85, 10, 16}); // speed readout
    l.Put(72, {100, 5, 6, 14});   // text lines
    l.Put(76, {82, 85, 8, 13});   // boost readout
    return l;
}

struct Choice {
    const char* code;
    int style;
    Layout layout;
};

Layout DashFor(const char* code, int& style) {
    const Choice table[] = {
        {"DIV", 2, Classic(NoClock | SecondTemperature | Pressure, 3)},
        {"PQ5", 2, Classic(NoClock | FifthMarks, 2)},
        {"KDD", 1, Classic(NoClock, 1)},
        {"PEK", 3, Arc(false)},
        {"JPD", 3, Arc(true)},
        {"PE8", 4, Layout{}},
        {"HP1", 5, Layout{}},
        {"PHS", 6, Layout{}},
    };
    for (const Choice& c : table)
        if (std::strncmp(c.code, code, 3) == 0) {
            style = c.style;
            return c.layout;
        }
    style = 1;
    return Classic(0, 0);
}

} // namespace

void FillCarDashboard(Car& car, const char* code) {
    int style = 1;
    const Layout layout = DashFor(code, style);
    car.dashKind = uint8_t(style);
    car.dashLength = CarDashSize;
    std::memcpy(car.dash, layout.b, CarDashSize);
}
