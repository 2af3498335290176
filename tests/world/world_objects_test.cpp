#include "world_fixture.h"

#include "world/layout_circles.h"
#include "world/layout_objects.h"

namespace {

// A world of ten area objects numbered by their x and one configuration whose
// path, first node and second-chain node all list some of them.
class WorldObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = NewWorld();
        for (int i = 0; i < 10; ++i) w->objects[w->objectCount++] = new AreaObject(i, 0);
        w->configs.resize(1);
        TrackPath& p = w->configs[0].path;
        p.nodes = {TestNode(0, 0), TestNode(0, 10)};
        p.secondNodes = {TestNode(5, 0)};
        p.lists[0].entries = {{5, 1, 0}, {9, 2, 0}};
        p.nodes[0].lists[1].entries = {{9, 3, 0}, {2, 4, 0}};
        p.secondNodes[0].lists[0].entries = {{5, 1, 0}, {9, 1, 0}};
    }
    void TearDown() override { DeleteWorld(w); }
    TrackPath& Path() { return w->configs[0].path; }
    std::vector<int> Order() {
        std::vector<int> x;
        for (int i = 0; i < w->objectCount; ++i) x.push_back(w->objects[i]->x);
        return x;
    }
    TrackWorld* w = nullptr;
};

TEST_F(WorldObjectsTest, RemovingObjectFiveOfTenMovesTheLastIntoItsPlace) {
    RemoveWorldObject(w, 5, 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 9, 6, 7, 8}));
    ASSERT_EQ(Path().lists[0].entries.size(), 1u);
    EXPECT_EQ(Path().lists[0].entries[0].index, 5); // was 9
    EXPECT_EQ(Path().lists[0].entries[0].bits, 2);
    EXPECT_EQ(Path().nodes[0].lists[1].entries[0].index, 5);
    EXPECT_EQ(Path().nodes[0].lists[1].entries[1].index, 2);
    // The second chain keeps its lists as they were.
    EXPECT_EQ(Path().secondNodes[0].lists[0].entries.size(), 2u);
    EXPECT_EQ(Path().secondNodes[0].lists[0].entries[1].index, 9);
}

TEST_F(WorldObjectsTest, RemovingTheLastObjectRenumbersNothing) {
    RemoveWorldObject(w, 9, 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(Path().lists[0].entries.size(), 1u);
    EXPECT_EQ(Path().lists[0].entries[0].index, 5);
    ASSERT_EQ(Path().nodes[0].lists[1].entries.size(), 1u);
    EXPECT_EQ(Path().nodes[0].lists[1].entries[0].index, 2);
}

TEST_F(WorldObjectsTest, LayoutObjectsComeAndGo) {
    static int resets = 0;
    ResetCarFollowersHook = [] { ++resets; };
    for (int i = 0; i < 3; ++i) {
        int index = w->objectCount;
        w->objects[w->objectCount++] = new PlacedObject(100 + i, 0);
        ++w->layoutObjectCount;
        AddObjectRefEverywhere(w, index, 1);
    }
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(Path().lists[0].entries.size(), 5u);
    EXPECT_TRUE(Path().lists[1].entries.empty()); // empty lists stay empty
    // A knocked layout object: the grid is cleared and the physics set lets
    // go of the bodies before any object goes.
    static_cast<PlacedObject*>(w->objects[11])->displaced = 1;
    static TrackWorld* seen;
    static int objectsWhenEmptied;
    seen = w;
    objectsWhenEmptied = -1;
    LayoutRemovalHook = [] {
        objectsWhenEmptied = seen->objectCount;
        EXPECT_EQ(static_cast<PlacedObject*>(seen->objects[11])->displaced, 0);
    };
    // The layout's restricted area and route go with its objects.
    uint8_t circle[LayoutRecordSize];
    LayoutMakeCircle(circle, 5, 5, 4, true, 0);
    ASSERT_TRUE(LayoutAddCircle(circle, 0));
    LayoutRoute.lineCount = 2;
    RemoveLayoutObjects(w);
    EXPECT_EQ(LayoutCircles.count, 0);
    EXPECT_EQ(LayoutRoute.lineCount, 0);
    LayoutRemovalHook = nullptr;
    ResetCarFollowersHook = nullptr;
    EXPECT_EQ(objectsWhenEmptied, 13);
    EXPECT_EQ(w->layoutObjectCount, 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Path().lists[0].entries.size(), 2u);
}

} // namespace
