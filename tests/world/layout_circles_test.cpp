// The layout's circle list: overlaps refused, route checks kept in order,
// and the circles of a layout file read back.
#include "world/layout_circles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class LayoutCirclesTest : public ::testing::Test {
protected:
    void SetUp() override { LayoutClearCircles(); }
    void TearDown() override { LayoutClearCircles(); }

    bool Add(double x, double y, int radius, bool restricted, int order) {
        uint8_t record[LayoutRecordSize];
        LayoutMakeCircle(record, x, y, radius, restricted, order);
        return LayoutAddCircle(record);
    }
    std::vector<int> Orders() const {
        std::vector<int> out;
        for (int i = 0; i < LayoutCircles.count; ++i)
            out.push_back(LayoutCircleOrder(LayoutCircles.circles[i]));
        return out;
    }
};

// Two circles of 2 m whose centres are 4 m apart touch but do not overlap;
// 3.9 m apart they do.
TEST_F(LayoutCirclesTest, OverlappingCirclesAreRefused) {
    EXPECT_TRUE(Add(0, 0, 2, true, 0));
    EXPECT_TRUE(Add(4, 0, 2, true, 0));
    EXPECT_FALSE(Add(0, 3.9, 2, true, 0));
    EXPECT_EQ(LayoutCircles.count, 2);
    EXPECT_EQ(LayoutCircles.circles[1].x, 4 * 65536);
    EXPECT_EQ(LayoutCircleRadius(LayoutCircles.circles[1]), 2);
}

// A route check added at an order already taken goes in at that place: the
// old 1 and 2 become 2 and 3.
TEST_F(LayoutCirclesTest, ARouteCheckIsInsertedAtItsOrder) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Add(i * 100.0, 0, 3, false, i));
    EXPECT_TRUE(Add(0, 100, 3, true, 0)); // a restricted area keeps its byte
    EXPECT_TRUE(Add(400, 0, 3, false, 1));
    EXPECT_EQ(Orders(), (std::vector<int>{0, 2, 3, 0, 1}));
    EXPECT_EQ(LayoutCountRouteChecks(), 4);
}

// A file body: circles are added, other records skipped, a short body ends
// the read.
TEST_F(LayoutCirclesTest, AFileBodyAddsItsCircles) {
    uint8_t body[4 + 3 * LayoutRecordSize] = {3, 0, 1, 1};
    LayoutMakeCircle(body + 4, 10, 20, 5, true, 0);
    uint8_t library[LayoutRecordSize] = {0, 0, 0, 0, 0, 0, 2, 0}; // a library object
    std::copy(library, library + LayoutRecordSize, body + 12);
    LayoutMakeCircle(body + 20, -50, 20, 4, false, 0);
    EXPECT_EQ(LayoutReadCircles(body, sizeof body), 2);
    EXPECT_EQ(LayoutCircles.count, 2);
    EXPECT_TRUE(LayoutCircleRestricted(LayoutCircles.circles[0]));
    EXPECT_EQ(LayoutCircles.circles[1].x, -50 * 65536);
    LayoutClearCircles();
    EXPECT_EQ(LayoutReadCircles(body, 4 + LayoutRecordSize + 3), 1);
}

} // namespace
