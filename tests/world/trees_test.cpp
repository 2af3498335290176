// The swaying point field and the trees grown along it.
#include "world/point_field.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PointFieldTest : public ::testing::Test {
protected:
    void SetUp() override { InitPointField(); }
    void TearDown() override { InitPointField(); }
};

TEST_F(PointFieldTest, AFrameTakesOneToFourSteps) {
    const int cases[][2] = {{80, 4}, {5, 1}, {0, 1}, {25, 2}, {40, 4}, {1000, 4}};
    for (const auto& c : cases) EXPECT_EQ(PointFieldSteps(c[0]), c[1]) << c[0] << " ms";
}

// The wind pushes a leaning point downwind; without wind every point
// springs back to rest.
TEST_F(PointFieldTest, WindPushesThePointsAndTheyComeBackWithout) {
    TrackWorld* w = NewWorld();
    w->windX = 15;
    SwayPoint& side = PointField.points[8][0]; // leaning along +x
    const int32_t restX = side.rest.x;
    for (int i = 0; i < 50; ++i) UpdatePointField(w, 40);
    EXPECT_GT(side.current.x, restX + 65536 / 100);
    w->windX = 0;
    for (int i = 0; i < 2000; ++i) UpdatePointField(w, 40); // 80 s
    for (const auto& ring : PointField.points)
        for (const SwayPoint& p : ring) {
            EXPECT_NEAR(p.current.x, p.rest.x, 64);
            EXPECT_NEAR(p.current.y, p.rest.y, 64);
            EXPECT_NEAR(p.current.z, p.rest.z, 64);
        }
    DeleteWorld(w);
}

TEST(TreeGrowth, LevelsSpreadAndLeafRing) {
    TreeObject tree(10 << 16, 20 << 16);
    tree.branchCount = 1;
    tree.ComputeBounds(nullptr);
    ASSERT_EQ(tree.nodes.size(), 1u); // the trunk alone
    EXPECT_EQ(tree.nodes[0].position.x, tree.x);
    EXPECT_NEAR(tree.nodes[0].position.z / 65536.0, tree.trunkLength, 1e-4);

    // No spread: every branch goes the way of the trunk, a straight pole.
    tree.branchCount = 8;
    tree.spread = 0;
    tree.ComputeBounds(nullptr);
    ASSERT_EQ(tree.nodes.size(), 15u);
    EXPECT_EQ(tree.levelCount, 3);
    for (const TreeNode& n : tree.nodes) {
        EXPECT_EQ(n.position.x, tree.x);
        EXPECT_EQ(n.position.y, tree.y);
        EXPECT_EQ(n.ring, 0);
    }

    // A spread tree: its branches leave the vertical, its bounds hold them.
    tree.spread = 3;
    tree.seed = 11;
    tree.ComputeBounds(nullptr);
    int off = 0;
    for (const TreeNode& n : tree.nodes) {
        off += n.position.x != tree.x || n.position.y != tree.y;
        const double d = std::hypot(double(n.position.x) - tree.boundsCentre.x,
                                    double(n.position.y) - tree.boundsCentre.y,
                                    double(n.position.z) - tree.boundsCentre.z);
        EXPECT_LE(d, tree.boundsRadius);
    }
    EXPECT_GT(off, 0);
    int ring = -1, azimuth = -1;
    TreeLeafPoint(tree, tree.nodes.back(), ring, azimuth);
    EXPECT_EQ(ring, tree.nodes.back().ring);
    tree.treeFlags = 1;
    tree.leafRing = 5;
    TreeLeafPoint(tree, tree.nodes.back(), ring, azimuth);
    EXPECT_EQ(ring, 5);
    EXPECT_EQ(azimuth, tree.nodes.back().azimuth);

    // A branch count from a file is held to 1024 leaves.
    tree.branchCount = 1 << 30;
    tree.ComputeBounds(nullptr);
    EXPECT_EQ(tree.nodes.size(), 2047u);
}

} // namespace
