// The layout editor's flat markers: their triangles lie where the route
// objects and circles are, at the given height.
#include "screens/layout_markers.h"

#include "platform/record/recording_device.h"
#include "render/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr float Pi = 3.14159265f;

struct Extent {
    float minA = 1e9f, maxA = -1e9f, minB = 1e9f, maxB = -1e9f;
};

// The triangles' extent along f = (-sin h, cos h) and s = (cos h, sin h)
// from the centre; every point at height z.
Extent Along(const std::vector<MarkerTriangle>& t, MarkerPoint c, float h) {
    Extent e;
    for (const MarkerTriangle& tri : t)
        for (const MarkerPoint& p : tri) {
            const float dx = p.x - c.x, dy = p.y - c.y;
            const float a = -std::sin(h) * dx + std::cos(h) * dy;
            const float b = std::cos(h) * dx + std::sin(h) * dy;
            e.minA = std::min(e.minA, a), e.maxA = std::max(e.maxA, a);
            e.minB = std::min(e.minB, b), e.maxB = std::max(e.maxB, b);
            EXPECT_EQ(p.z, c.z);
        }
    return e;
}

float Area(const std::vector<MarkerTriangle>& t) {
    float area = 0;
    for (const MarkerTriangle& p : t)
        area += std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) -
                          (p[1].y - p[0].y) * (p[2].x - p[0].x)) /
                2;
    return area;
}

// The start position's arrow (2 m long, 1 m wide) and a finish line of half
// width 4 m (1 m deep, its end pieces 2 m), at several headings.
TEST(LayoutMarkers, RouteObjectsSpanTheirLengthAndWidth) {
    const MarkerPoint c{100, -50, 3.125f};
    for (float h : {0.0f, Pi / 2, -2.0f, 3.0f}) {
        std::vector<MarkerTriangle> arrow;
        RouteMarker(arrow, 1, c, h, 0);
        ASSERT_EQ(arrow.size(), 5u);
        Extent e = Along(arrow, c, h);
        EXPECT_NEAR(e.maxA, 1, 1e-4) << h; // the tip ahead
        EXPECT_NEAR(e.minA, -1, 1e-4) << h;
        EXPECT_NEAR(e.maxB - e.minB, 1, 1e-4) << h;
        // Head 1 x 1 / 2, shaft 0.5 x 1.
        EXPECT_NEAR(Area(arrow), 1.0f, 1e-3) << h;
        std::vector<MarkerTriangle> line;
        RouteMarker(line, 2, c, h, 4);
        ASSERT_EQ(line.size(), 6u);
        e = Along(line, c, h);
        EXPECT_NEAR(e.minB, -4, 1e-4) << h;
        EXPECT_NEAR(e.maxB, 4, 1e-4) << h;
        EXPECT_NEAR(e.minA, -1, 1e-4) << h;
        EXPECT_NEAR(e.maxA, 1, 1e-4) << h;
        // Bar 6 x 1 and two end pieces 1 x 2.
        EXPECT_NEAR(Area(line), 10.0f, 1e-3) << h;
    }
    std::vector<MarkerTriangle> none;
    RouteMarker(none, 0, c, 0, 4);
    RouteMarker(none, 6, c, 0, 4);
    EXPECT_TRUE(none.empty());
}

// A measured point: the line stands 2 m tall and 0.04 m wide across the
// camera's side at the foot; the square lies flat around it.
TEST(LayoutMarkers, MeasuredPointsStandOnTheirFoot) {
    const MarkerPoint foot{12, -7, 4.5f};
    for (float h : {0.0f, 1.0f, -2.5f}) {
        std::vector<MarkerTriangle> line, ground;
        MeasureLineMarker(line, foot, h);
        MeasureGroundMarker(ground, foot, h);
        ASSERT_EQ(line.size(), 2u);
        float low = 1e9f, high = -1e9f;
        for (const MarkerTriangle& t : line)
            for (const MarkerPoint& p : t) {
                low = std::min(low, p.z), high = std::max(high, p.z);
                const float dx = p.x - foot.x, dy = p.y - foot.y;
                EXPECT_NEAR(-std::sin(h) * dx + std::cos(h) * dy, 0, 1e-5) << h;
                EXPECT_NEAR(std::fabs(std::cos(h) * dx + std::sin(h) * dy), 0.02f, 1e-5) << h;
            }
        EXPECT_EQ(low, foot.z);
        EXPECT_NEAR(high, foot.z + 2, 1e-5);
        const Extent e = Along(ground, foot, h);
        EXPECT_NEAR(e.maxA - e.minA, 0.3f, 1e-5) << h;
        EXPECT_NEAR(e.maxB - e.minB, 0.3f, 1e-5) << h;
        EXPECT_NEAR(Area(ground), 0.09f, 1e-5) << h;
    }
}

TEST(LayoutMarkers, ColoursByKind) {
    const uint32_t expected[] = {0, 0xFF64DC3Cu, 0xFFE66E5Au, 0xFF0000FFu, 0xFFA0A0FFu, 0xFF00FFFFu,
                                 0};
    for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(RouteMarkerColour(kind), expected[kind]);
}

// A circle's ring: 24 quads a metre wide just inside its radius.
TEST(LayoutMarkers, RingsLieJustInsideTheRadius) {
    const MarkerPoint c{-20, 30, 1};
    std::vector<MarkerTriangle> ring;
    RingMarker(ring, c, 5);
    ASSERT_EQ(ring.size(), 48u);
    for (const MarkerTriangle& t : ring)
        for (const MarkerPoint& p : t) {
            const float r = std::hypot(p.x - c.x, p.y - c.y);
            EXPECT_TRUE(std::fabs(r - 4) < 1e-4f || std::fabs(r - 5) < 1e-4f) << r;
        }
    // 24 trapezoids of a 24-gon annulus.
    const float outer = 12 * 25 * std::sin(2 * Pi / 24), inner = 12 * 16 * std::sin(2 * Pi / 24);
    EXPECT_NEAR(Area(ring), outer - inner, 1e-2);
}

// The markers of a frame go to the device in one draw while they fit the
// batch stream (96 circles and the five route objects do), in more only
// beyond it; every triangle is drawn once.
TEST(LayoutMarkers, AFramesMarkersAreOneDraw) {
    DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
        return std::make_unique<platform::RecordingDevice>();
    });
    ASSERT_EQ(DevInit(true, -1, 0), 0);
    ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
    auto* rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
    const struct { int circles, draws; } cases[] = {{96, 1}, {120, 2}};
    for (const auto& k : cases) {
        MarkerBatch batch;
        for (int kind = 1; kind <= 5; ++kind) {
            RouteMarker(batch.triangles, kind, {float(10 * kind), 0, 0}, 0, 5);
            batch.Paint(RouteMarkerColour(kind));
        }
        for (int i = 0; i < k.circles; ++i) {
            RingMarker(batch.triangles, {float(i * 30), 100, 0}, 5);
            batch.Paint(0xFFFF0000u);
        }
        ASSERT_EQ(batch.colours.size(), batch.triangles.size());
        rec->calls.clear();
        DrawMarkerBatch(batch);
        unsigned drawn = 0;
        for (const std::string& c : rec->calls) {
            unsigned type, first, vertices, start, triangles;
            if (std::sscanf(c.c_str(), "DrawIndexed %u %u %u %u %u", &type, &first, &vertices,
                            &start, &triangles) == 5)
                drawn += triangles;
        }
        EXPECT_EQ(rec->Count("DrawIndexed"), k.draws) << k.circles;
        EXPECT_EQ(drawn, batch.triangles.size()) << k.circles;
    }
    DevRelease();
    DevSetFactory(platform::CreateGlGraphicsDevice);
}

} // namespace
