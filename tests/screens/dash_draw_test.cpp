// The race screen's clocks and the live suspension view, read back from the
// screen queue: which speed display a car gets, which lamps take a place, and
// what a driverless car or a single-wheel axle leaves out.
#include "presentation/gauges.h"
#include "render/frame.h"
#include "screens/car_overlays.h"
#include "screens/dash_draw.h"
#include "screens/race_display.h"
#include "ui/charset.h"
#include "ui/text.h"
#include "ui/text_local.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class DashDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        Frame = FrameState{};
        Frame.aspect = 4.0f / 3.0f;
        TextWidthScale = 1.0f;
        ResetRaceDisplayOptions();
        InitDashGauges();
        ResetCarOverlays();
        Clear();
    }
    void TearDown() override {
        Clear();
        FreeCharacterSet();
    }
    static void Clear() {
        CurrentTextQueue().count = 0;
        CurrentTextQueue().rectCount = 0;
        CurrentTextQueue().quadCount = 0;
    }
    // Whether the text's glyphs stand in the queue in a row.
    static bool Queued(const std::string& text) {
        std::vector<int> want;
        for (unsigned char c : text)
            if (int s = Charset.codePages[0].Entry(c).shape) want.push_back(s);
        const TextQueue& q = CurrentTextQueue();
        for (int i = 0; i + int(want.size()) <= q.count; ++i) {
            int k = 0;
            while (k < int(want.size()) && q.glyphs[size_t(i + k)].shape == want[size_t(k)]) ++k;
            if (k == int(want.size())) return true;
        }
        return false;
    }

    static std::unique_ptr<Car> ClockCar(const char* code, int style) {
        auto car = std::make_unique<Car>();
        std::memcpy(car->carCode, code, 4);
        car->dashKind = uint8_t(style);
        car->engine.revLimit = 837.8f;
        car->topSpeed = 50;
        return car;
    }
};

TEST_F(DashDrawTest, RaceClocksChooseTheDialOrTheDigitalSpeed) {
    struct Case {
        const char* code;
        int style, result;
    } cases[] = {{"KPN", 1, 1}, {"DIV", 2, 1}, {"SDW", 1, 2}, {"PQD", 2, 2}, {"PE8", 4, 2}};
    for (const Case& c : cases) {
        auto car = ClockCar(c.code, c.style);
        Clear();
        EXPECT_EQ(DrawRaceClocks(*car, 1.0f), c.result) << c.code;
        // The speed dial of 180 km/h (top speed 50 m/s) labels 0 .. 180.
        EXPECT_EQ(Queued("180"), c.result == 1) << c.code;
    }
}

// The lamps' symbols queued: the two engine lamps' glyphs of the instrument
// page.
int EngineLampSymbols() {
    const CodePageRecord& page = Charset.codePages[kInstrumentCodePage];
    const int a = page.Entry(0xC5).shape, b = page.Entry(0xC6).shape;
    const TextQueue& q = CurrentTextQueue();
    int n = 0;
    for (int i = 0; i < q.count; ++i)
        n += q.glyphs[size_t(i)].shape == a || q.glyphs[size_t(i)].shape == b;
    return n;
}

TEST_F(DashDrawTest, OnlyLitLampsTheCarHasAreDrawn) {
    auto car = ClockCar("KPN", 1);
    car->engine.running = 1;
    car->engine.idleSpeed = 100;
    car->engine.speed = 10; // both engine lamps lit
    car->driver.absFitted = 1;
    car->dashLights = 0x300;
    DrawRaceClocks(*car, 1.0f);
    EXPECT_EQ(EngineLampSymbols(), 2);
    Clear();
    car->dashLights = 0x100;
    DrawRaceClocks(*car, 1.0f);
    EXPECT_EQ(EngineLampSymbols(), 1);
    Clear();
    car->engine.speed = 50; // unlit
    DrawRaceClocks(*car, 1.0f);
    EXPECT_EQ(EngineLampSymbols(), 0);
}

// The instrument page carries the dashboards' own figures and lamp symbols,
// each a shape of its own beside the plain characters it keeps.
TEST_F(DashDrawTest, TheInstrumentPageHasFiguresAndLampSymbols) {
    ASSERT_GT(Charset.codePages.size(), size_t(kInstrumentCodePage));
    const CodePageRecord& latin = Charset.codePages[0];
    const CodePageRecord& page = Charset.codePages[kInstrumentCodePage];
    EXPECT_EQ(page.Entry('A').shape, latin.Entry('A').shape);
    std::vector<int> shapes;
    for (int raise : {DashDialFigures, DashLcdFigures})
        for (int c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', ':'})
            shapes.push_back(page.Entry(uint8_t(c + raise)).shape);
    for (int byte :
         {0xBD, 0xC0, 0xC1, 0xC2, 0xC4, 0xC5, 0xC6, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF})
        shapes.push_back(page.Entry(uint8_t(byte)).shape);
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Charset.shapes[size_t(shapes[i])].triangles.empty());
        for (size_t k = 0; k < i; ++k) EXPECT_NE(shapes[i], shapes[k]);
        for (int c = 32; c < 256; ++c) EXPECT_NE(shapes[i], latin.Entry(uint8_t(c)).shape);
    }
    char out[16], gear[2];
    EXPECT_STREQ(DashFigures("12.5 km", DashLcdFigures, out, sizeof out), "\xA1\xA2\x9E\xA5 km");
    EXPECT_STREQ(DashFigures("09:41", DashDialFigures, out, 4), "\x90\x99\x9A");
    const char expected[] = {char(',' + 96), char('+' + 96), char('1' + 96), char('7' + 96)};
    for (int g : {0, 1, 2, 8}) {
        DashGearFigure(g, gear);
        EXPECT_EQ(gear[0], expected[g == 8 ? 3 : g]);
    }
}

// A rigid axle of two wheels, or of one in the middle.
std::unique_ptr<Car> AxleCar(bool twoWheels) {
    auto car = std::make_unique<Car>();
    car->axles[1].graphics.halfTrack = twoWheels ? 0.7f : 0;
    const float sides[2] = {-1, 1};
    for (int i = 0; i < (twoWheels ? 2 : 1); ++i) {
        CarWheelSetup s;
        s.axle = 1;
        s.side = twoWheels ? int(sides[i]) : 0;
        car->wheels.push_back(s);
        CarWheel w;
        InitWheel(w);
        w.sideSign = twoWheels ? sides[i] : -1;
        w.position = {0.7f * w.sideSign, 1.2f, 0};
        w.pivotPosition = w.position;
        car->wheelStates.push_back(w);
    }
    return car;
}

TEST_F(DashDrawTest, SuspensionViewTextsAndTrack) {
    auto car = AxleCar(true);
    DrawSuspensionView(*car, 1, 0.05f, -0.95f, 0.9f, 0.68f);
    EXPECT_TRUE(Queued("FRONT : Rigid"));
    EXPECT_TRUE(Queued("Camber"));
    EXPECT_TRUE(Queued("Track : 1.400"));
    // A driverless car shows the outlines only.
    Clear();
    car->driverless = 1;
    DrawSuspensionView(*car, 1, 0.05f, -0.95f, 0.9f, 0.68f);
    EXPECT_FALSE(Queued("Camber"));
    EXPECT_TRUE(Queued("FRONT : Rigid"));
    // One wheel: no track.
    Clear();
    auto bike = AxleCar(false);
    DrawSuspensionView(*bike, 1, 0.05f, -0.95f, 0.9f, 0.68f);
    EXPECT_TRUE(Queued("Camber"));
    EXPECT_FALSE(Queued("Track"));
    // The rear axle has no wheels here: only its caption.
    Clear();
    DrawSuspensionView(*car, 0, 0.05f, 0.27f, 0.9f, 0.68f);
    EXPECT_TRUE(Queued("REAR : Rigid"));
    EXPECT_FALSE(Queued("Camber"));
}

} // namespace

namespace {

TEST_F(DashDrawTest, PedalBarsAtFullGetTheirCap) {
    DrawInputBars(0, 0, 0, 1.0f, 1.0f, 0.9f);
    EXPECT_EQ(CurrentTextQueue().quadCount, 5);
    Clear();
    DrawInputBars(0, 0, 0, 0.999f, 1.0f, 0.9f);
    EXPECT_EQ(CurrentTextQueue().quadCount, 4);
    Clear();
    DrawInputBars(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.9f);
    EXPECT_EQ(CurrentTextQueue().quadCount, 8);
}

} // namespace
