// The layout editor's edit keys on a generated site: each key queues its
// packets, which come back through the frame packet handlers as they do in a
// session, and the world shows the result.
#include "screens/layout_editor.h"

#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "race/layout_net.h"
#include "race/race_net.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<uint8_t>;

std::deque<Packet>& Queue() {
    static std::deque<Packet> q;
    return q;
}
std::vector<std::string>& Lines() {
    static std::vector<std::string> l;
    return l;
}

class LayoutEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ResetUiTexts();
        dir = new TempDir;
        ASSERT_TRUE(platform::MakeDirectory("data") && platform::MakeDirectory("data/wld") &&
                    platform::MakeDirectory("data/knw"));
        TrackWorld* made = NewWorld();
        std::string error;
        ASSERT_TRUE(BuildSite(made, "Dunmere", error)) << error;
        ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Dunmere.wld"));
        DeleteWorld(made);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        saved = Ui;
        Ui.message = [](const char* text, int) { Lines().push_back(text); };
        Ui.notice = [](const char* text) { Lines().push_back(text); };
        Lines().clear();
        Queue().clear();
        RaceNet = {};
        RaceNet.queuePacket = [](const uint8_t* p, int size) { Queue().emplace_back(p, p + size); };
        LayoutClearCircles();
        LayoutRouteReset();
        w = NewWorld();
        ASSERT_EQ(OpenTrackWorld(w, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
        int steps = 0;
        while (!LoadTrackWorldStep(w) && ++steps < 100000) {
        }
        ASSERT_FALSE(w->failed);
        CurrentWorld = w;
        for (size_t d = 0; d < w->duplicators.size(); ++d)
            if (w->duplicators[d].layoutUse &&
                LayoutObjectCategory(InstanceObjectName(w->duplicators[d])) == CategoryCones)
                cone = int(d);
        ASSERT_GE(cone, 0);
        float heading;
        GetStartPosition(w, onRoad, heading, 0);
        onRoad.z = VerticalRayHit(onRoad.x, onRoad.y, 0, true);
        ahead = onRoad;
        ahead.y += 5 * 65536;
    }
    void TearDown() override {
        LayoutClearAll(w);
        CurrentWorld = nullptr;
        DeleteWorld(w);
        RaceNet = {};
        Ui = saved;
    }
    void Key(int key, const FixedVector* cursor) {
        LayoutEditorEditKey(choices, w, key, cursor);
        while (!Queue().empty()) {
            Packet p = Queue().front();
            Queue().pop_front();
            if (p[0] == FrameLayoutEdit) OnLayoutEditPacket(p.data(), int(p.size()), 0);
        }
    }
    const PlacedObject* Selected() const {
        int i = choices.selectedObject;
        if (i < w->objectCount - w->layoutObjectCount || i >= w->objectCount) return nullptr;
        return static_cast<const PlacedObject*>(w->objects[i]);
    }
    static TempDir* dir;
    TrackWorld* w = nullptr;
    UiHooks saved;
    LayoutEditorChoices choices;
    int cone = -1;
    FixedVector onRoad{}, ahead{};
};
TempDir* LayoutEditorTest::dir = nullptr;

// Add a cone, move it, delete it again: the layout is back as it was.
TEST_F(LayoutEditorTest, AConeIsAddedMovedAndDeleted) {
    const int before = w->objectCount;
    Key('O', &onRoad);
    EXPECT_EQ(Lines().back(), "No object type is selected");
    choices.selectedType = cone;
    Key('O', &onRoad);
    ASSERT_EQ(w->layoutObjectCount, 1);
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(Selected()->duplicator, cone);
    EXPECT_NEAR(Selected()->x, onRoad.x, 4096);
    EXPECT_EQ(choices.layoutState, 2);
    Key('M', &ahead);
    ASSERT_EQ(w->layoutObjectCount, 1);
    ASSERT_NE(Selected(), nullptr);
    EXPECT_NEAR(Selected()->y, ahead.y, 4096);
    Key(platform::VkDelete, nullptr);
    EXPECT_EQ(w->layoutObjectCount, 0);
    EXPECT_EQ(w->objectCount, before);
    EXPECT_EQ(choices.selectedObject, -1);
    Key(platform::VkDelete, nullptr);
    EXPECT_EQ(Lines().back(), "No object is selected to delete");
}

// Route objects: one of each kind; the second finish line is answered and
// not sent. A point without ground is refused before anything is sent.
TEST_F(LayoutEditorTest, RouteObjectsAreOnePerKind) {
    Key('S', &onRoad);
    Key('F', &ahead);
    EXPECT_TRUE(LayoutHasStart(w));
    EXPECT_TRUE(LayoutHasKind(w, 2));
    Key('F', &onRoad);
    EXPECT_EQ(Lines().back(), "A finish line has already been created");
    EXPECT_EQ(w->layoutObjectCount, 2);
    choices.selectedType = cone;
    FixedVector nowhere{onRoad.x, onRoad.y, onRoad.z + 40 * 65536};
    Key('O', &nowhere);
    EXPECT_EQ(Lines().back(), "Can't add : invalid position");
    EXPECT_EQ(w->layoutObjectCount, 2);
    Key('C', nullptr);
    EXPECT_EQ(choices.selectedType, -1);
}

// A cone placed into another is added, answered and taken away again; the
// older one stays, even when the two have the same record. One clear of it
// stays.
TEST_F(LayoutEditorTest, AConeIntoAnotherGoesAgain) {
    choices.selectedType = cone;
    Key('O', &onRoad);
    ASSERT_EQ(w->layoutObjectCount, 1);
    const int32_t firstX = Selected()->x, firstY = Selected()->y;
    struct Case {
        const char* what;
        int32_t dx; ///< 16.16 across from the first cone
        int count;
    } cases[] = {
        {"the same place", 0, 1},
        {"10 cm away", 6554, 1},
        {"3 m away", 3 * 65536, 2},
    };
    for (const Case& c : cases) {
        Lines().clear();
        FixedVector at{onRoad.x + c.dx, onRoad.y, onRoad.z};
        Key('O', &at);
        EXPECT_EQ(w->layoutObjectCount, c.count) << c.what;
        const bool refused = c.count == 1;
        EXPECT_EQ(!Lines().empty() && Lines().back() == "Can't add : intersecting object", refused)
            << c.what;
        const auto* kept = static_cast<const PlacedObject*>(w->objects[w->objectCount - c.count]);
        EXPECT_EQ(kept->x, firstX) << c.what;
        EXPECT_EQ(kept->y, firstY) << c.what;
    }
}

// D sets the first point where the pointer finds ground (nothing without);
// the pointer gives the second every frame; D again clears the measurement.
TEST(LayoutEditor, MeasuringTakesTwoGroundPoints) {
    LayoutEditorChoices c;
    const FixedVector from{10 << 16, 20 << 16, 1 << 16}, to{13 << 16, 24 << 16, 1 << 16};
    EXPECT_FALSE(LayoutEditorMeasureKey(c, nullptr));
    EXPECT_EQ(c.measuring, 0);
    EXPECT_TRUE(LayoutEditorMeasureKey(c, &from));
    EXPECT_EQ(c.measuring, 1);
    EXPECT_EQ(LayoutEditorMeasuredDistance(c), 0);
    LayoutEditorMeasureFrame(c, &to);
    EXPECT_EQ(c.measuring, 2);
    EXPECT_NEAR(LayoutEditorMeasuredDistance(c), 5.0, 1e-9);
    LayoutEditorMeasureFrame(c, nullptr); // the pointer off the ground
    EXPECT_EQ(c.measuring, 1);
    EXPECT_TRUE(LayoutEditorMeasureKey(c, &to));
    EXPECT_EQ(c.measuring, 0);
    LayoutEditorMeasureFrame(c, &to); // no measurement: nothing starts
    EXPECT_EQ(c.measuring, 0);
}

TEST(LayoutEditor, CategoriesComeFromTheEntryName) {
    struct Case {
        const char* name;
        int category;
    } cases[] = {{"chalk_line", CategoryChalk}, {"Cone", CategoryCones},
                 {"TYRES", CategoryTyres},      {"post", CategoryObjects},
                 {"", CategoryObjects},         {nullptr, CategoryObjects}};
    for (const Case& c : cases) EXPECT_EQ(LayoutObjectCategory(c.name), c.category);
}

} // namespace
