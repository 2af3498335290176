// The light grids the data builder writes for its sites.
#include "track_light.h"

#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr int32_t M = 65536;

// A straight path of ten nodes 5 m apart heading +y, drivable 5 m either
// side, lit by a sun due east (+x) 45 degrees up; a tree whose crown stands
// over the right-hand edge at node 4 shades the cells west of it.
TEST(TrackLightTest, GridCellsCarryTheSunAndTheShadeOfTrees) {
    auto world = std::make_unique<TrackWorld>();
    TreeObject tree(int32_t(5.75 * M), 20 * M);
    tree.baseHeight = 0;
    tree.trunkLength = 2;
    tree.leafWidth = tree.leafHeight = 2;
    world->objects[0] = &tree;
    world->objectCount = 1;
    TrackPath path;
    for (int i = 0; i < 10; ++i) {
        PathNode n;
        n.position = {0, 5 * i * M, 0};
        n.direction[1] = 1;
        n.drivableLeft = -5;
        n.drivableRight = 5;
        path.nodes.push_back(n);
    }
    LightScheme scheme;
    const uint8_t sun[4] = {200, 180, 160, 0}, sky[4] = {100, 120, 140, 0};
    std::copy(sun, sun + 4, scheme.sunColour);
    std::copy(sky, sky + 4, scheme.skyLight);
    scheme.sunLevel = 1;
    scheme.skyLightLevel = 0.5f;
    scheme.sunHeading = float(-std::numbers::pi / 2); // towards +x
    scheme.sunElevation = float(std::numbers::pi / 4);
    PathLightMap grid;
    BuildLightGrid(world.get(), path, scheme, 1, grid);
    ASSERT_EQ(grid.columns, LightGridColumns);
    ASSERT_EQ(grid.rows, 10);
    ASSERT_EQ(grid.colours.size(), size_t(10 * LightGridColumns));
    ASSERT_EQ(grid.entries.size(), size_t(80 * LightGridColumns));
    auto entry = [&](int row, int column) { return &grid.entries[size_t(row * 6 + column) * 8]; };
    auto ambient = [&](int row, int column) { return grid.colours[size_t(row * 6 + column)]; };
    // In the open: the sun's direction and full light, half the sky's light.
    const uint8_t* open = entry(0, 0);
    EXPECT_EQ(open[0], 127 + 90); // 127 + 127 cos 45
    EXPECT_EQ(open[1], 127);
    EXPECT_EQ(open[2], 127 + 90);
    EXPECT_EQ(open[4], 200);
    EXPECT_EQ(open[5], 180);
    EXPECT_EQ(open[6], 160);
    EXPECT_EQ(ambient(0, 0), 25u | 30u << 8 | 35u << 16);
    // Under the crown's shadow (the crown's middle 3 m up, straight towards
    // the sun from the edge column): less sun and a little less sky.
    const uint8_t* shaded = entry(4, 5);
    EXPECT_EQ(shaded[4], 60);
    EXPECT_EQ(shaded[0], open[0]);
    EXPECT_EQ(ambient(4, 5), 20u | 24u << 8 | 28u << 16);
    // The far side of the road and the rows away from the tree stay lit.
    EXPECT_EQ(entry(4, 0)[4], 200);
    EXPECT_EQ(entry(8, 5)[4], 200);
    // A tree of another configuration casts nothing.
    tree.configMask = 2;
    BuildLightGrid(world.get(), path, scheme, 4, grid);
    EXPECT_EQ(entry(4, 5)[4], 200);
}

} // namespace
