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
#include "race/race.h"
#include "race/race_net.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "world/layout_circles.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    // Sends the packets a key queued; the others than edits are kept in sent.
    void Key(int key, const FixedVector* cursor) {
        LayoutEditorEditKey(choices, w, key, cursor);
        Deliver();
    }
    void Deliver() {
        while (!Queue().empty()) {
            Packet p = Queue().front();
            Queue().pop_front();
            if (p[0] == FrameLayoutEdit)
                OnLayoutEditPacket(p.data(), int(p.size()), 0);
            else
                sent.push_back(p);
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
    std::vector<Packet> sent;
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
// not sent. A point without ground is refused before anything is sent. A
// route object's key makes the event one lap long, found or not.
TEST_F(LayoutEditorTest, RouteObjectsAreOnePerKind) {
    Key('S', &onRoad);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Packet{FrameRaceLengthReset, 1, 0, 0}));
    Key('1', nullptr);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(LayoutHasKind(w, 3));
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

// The route index entry of a selected route check takes 0 .. count - 1 and
// moves the check to that place in the order; the others close up. Circles
// stand on the ground found under the point, not at its stored height.
TEST_F(LayoutEditorTest, TheRouteIndexEntryReordersTheRouteChecks) {
    choices.category = CategoryCircles;
    choices.selectedType = 1;
    for (int i = 0; i < 3; ++i) {
        FixedVector at = onRoad;
        at.y += i * 10 * 65536;
        at.z += 65536;
        Key('O', &at);
    }
    ASSERT_EQ(LayoutCountRouteChecks(), 3);
    EXPECT_NEAR(LayoutCircles.circles[0].z, onRoad.z, 655);
    choices.selectedObject = 0;
    auto orders = [] {
        std::vector<std::pair<int32_t, int>> byPlace;
        for (int i = 0; i < LayoutCircles.count; ++i)
            byPlace.emplace_back(LayoutCircles.circles[i].y,
                                 LayoutCircleOrder(LayoutCircles.circles[i]));
        std::sort(byPlace.begin(), byPlace.end());
        std::vector<int> out;
        for (const auto& p : byPlace) out.push_back(p.second);
        return out;
    };
    int last = -1;
    for (const char* refused : {"3", "-1", "x", ""}) {
        EXPECT_FALSE(LayoutEditorRouteIndexEntered(choices, refused, last)) << refused;
        EXPECT_EQ(last, 2);
    }
    EXPECT_TRUE(LayoutEditorRouteIndexEntered(choices, "0", last));
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(LayoutEditorRouteIndexEntered(choices, "2", last));
    Deliver();
    EXPECT_EQ(orders(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(LayoutCircleOrder(LayoutCircles.circles[choices.selectedObject]), 2);
    EXPECT_EQ(choices.layoutState, 2);
    EXPECT_TRUE(LayoutEditorRouteIndexEntered(choices, "1", last));
    Deliver();
    EXPECT_EQ(orders(), (std::vector<int>{1, 0, 2}));
}

// The length buttons send nothing while a guest is connecting; otherwise the
// length reset goes out and the layout counts as changed.
TEST_F(LayoutEditorTest, LengthButtonsWaitForAConnectingGuest) {
    const int saved = RaceLengthCode();
    RaceNet.guestConnecting = [] { return true; };
    LayoutEditorLengthKey(choices, true);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), "Please wait - a guest is connecting");
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(choices.layoutState, 1);
    RaceNet.guestConnecting = [] { return false; };
    SetRaceLengthCode(5);
    LayoutEditorLengthKey(choices, false);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue().front(), (Packet{FrameRaceLengthReset, 4, 0, 0}));
    EXPECT_EQ(choices.layoutState, 2);
    SetRaceLengthCode(saved);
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

// The object shown at the pointer stands where O puts it, heading and ground
// slope included; nothing shows without a library entry, in the circle
// category or where no ground is.
TEST_F(LayoutEditorTest, ThePreviewStandsWhereTheObjectWillStand) {
    FixedTransform pose;
    EXPECT_FALSE(LayoutEditorPreviewPose(choices, w, ahead, pose));
    choices.selectedType = cone;
    choices.heading = 0.7f;
    for (const FixedVector& at : {onRoad, ahead}) {
        ASSERT_TRUE(LayoutEditorPreviewPose(choices, w, at, pose));
        Key('O', &at);
        ASSERT_NE(Selected(), nullptr);
        FixedTransform placed;
        PlacedTransform(*Selected(), 1.0f, placed);
        EXPECT_EQ(pose.t.x, placed.t.x);
        EXPECT_EQ(pose.t.y, placed.t.y);
        EXPECT_EQ(pose.t.z, placed.t.z);
        EXPECT_TRUE(pose.m == placed.m);
    }
    const FixedVector nowhere{onRoad.x, onRoad.y, onRoad.z + 40 * 65536};
    EXPECT_FALSE(LayoutEditorPreviewPose(choices, w, nowhere, pose));
    choices.category = CategoryCircles;
    EXPECT_FALSE(LayoutEditorPreviewPose(choices, w, ahead, pose));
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

// Ctrl with Up and Down: a second from 1 m doubles it, from 2 m the low
// camera stops at 2.6 m; Down halves, never below 0.4 m.
TEST(LayoutEditor, HeightKeysDoubleAndHalveWithinTheirRange) {
    struct Case {
        float from;
        int direction;
        float seconds, top, to;
    } cases[] = {
        {1.0f, 1, 1.0f, 2.6f, 2.0f},  {2.0f, 1, 1.0f, 2.6f, 2.6f},  {20.0f, 1, 1.0f, 40.0f, 40.0f},
        {2.0f, -1, 1.0f, 2.6f, 1.0f}, {0.5f, -1, 1.0f, 2.6f, 0.4f}, {1.5f, 0, 1.0f, 2.6f, 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LayoutEditorHeightKeys(c.from, c.direction, c.seconds, c.top), c.to, 1e-4)
            << c.from << " " << c.direction;
    // Held in 10 ms steps the result is the same.
    float h = 1.0f;
    for (int i = 0; i < 100; ++i) h = LayoutEditorHeightKeys(h, 1, 0.01f, 2.6f);
    EXPECT_NEAR(h, 2.0f, 1e-3);
}

// Ctrl with Left and Right: pi/2 a second up to pi/2; both together bring
// 0.3 rad back to 0 in about 0.19 s and hold it there.
TEST(LayoutEditor, RollKeysTurnAndComeBackToLevel) {
    const float quarter = 1.5707963f;
    EXPECT_NEAR(LayoutEditorRollKeys(0, false, true, 0.5f), quarter / 2, 1e-5);
    EXPECT_NEAR(LayoutEditorRollKeys(1.5f, false, true, 1), quarter, 1e-6);
    EXPECT_NEAR(LayoutEditorRollKeys(-1.5f, true, false, 1), -quarter, 1e-6);
    EXPECT_EQ(LayoutEditorRollKeys(0.2f, false, false, 1), 0.2f);
    float roll = 0.3f;
    int steps = 0;
    while (roll != 0 && steps < 1000) {
        roll = LayoutEditorRollKeys(roll, true, true, 0.01f);
        ++steps;
    }
    EXPECT_EQ(steps, 20); // 0.3 / (pi/2 x 0.01) = 19.1 steps
    EXPECT_EQ(LayoutEditorRollKeys(0, true, true, 0.01f), 0);
    EXPECT_EQ(LayoutEditorRollKeys(-0.01f, true, true, 0.01f), 0);
}

// Keys 4..7 move sin(fov / 2): 7 fast, 6 slow, both 0.1 a second; 4 and 5
// the other way; the field of view stays within 10..120 degrees.
TEST(LayoutEditor, ZoomKeysMoveTheHalfAngleSine) {
    const double s60 = 0.5; // sin(30 degrees)
    auto fov = [](double s) { return float(114.59155 * std::asin(s)); };
    struct Case {
        bool k4, k5, k6, k7;
        float seconds, to;
    } cases[] = {
        {false, false, false, true, 1, fov(s60 + 0.3)},
        {false, false, true, false, 1, fov(s60 + 0.0333)},
        {false, false, true, true, 1, fov(s60 + 0.1)},
        {true, false, false, false, 1, fov(s60 - 0.3)},
        {false, true, false, false, 1, fov(s60 - 0.0333)},
        {true, true, false, false, 1, fov(s60 - 0.1)},
        {false, false, false, true, 10, 120},
        {true, false, false, false, 10, 10},
        {false, false, false, false, 1, 60},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LayoutEditorZoomKeys(60, c.k4, c.k5, c.k6, c.k7, c.seconds), c.to, 0.01)
            << c.k4 << c.k5 << c.k6 << c.k7 << " " << c.seconds;
}

// With smoothing 0.3 s a car at 40 m/s is led by 6 m.
TEST(LayoutEditor, TheFollowedCarIsLedByHalfTheSmoothing) {
    const float velocity[3] = {40, -20, 0};
    const FixedVector lead = LayoutEditorFollowLead({10 << 16, 20 << 16, 3 << 16}, velocity, 0.3f);
    EXPECT_EQ(lead.x, 16 << 16);
    EXPECT_EQ(lead.y, 17 << 16);
    EXPECT_EQ(lead.z, 3 << 16);
}

// The camera stays 1 m inside the drivable limits and 2 m inside the ends of
// an open path: a straight road north, nodes 10 m apart, drivable 10 m to
// either side (east is the right).
TEST(LayoutEditor, TheCameraStaysInsideTheDrivableArea) {
    TrackPath path;
    for (int i = 0; i <= 10; ++i) {
        PathNode n;
        n.position = {0, i * 10 * 65536, 0};
        n.direction[1] = 1;
        n.drivableLeft = -10;
        n.drivableRight = 10;
        path.nodes.push_back(n);
    }
    struct Case {
        double x, y;     ///< metres
        double toX, toY; ///< where it stays
        int node;
    } cases[] = {
        {5, 35, 5, 35, 3},   {20, 35, 9, 35, 3}, {-20, 35, -9, 35, 3},
        {0, 150, 0, 98, 10}, {0, -10, 0, 2, 0},  {3, 100, 3, 98, 10},
    };
    for (const Case& c : cases) {
        for (int hint : {-1, 5}) {
            FixedVector p{int32_t(c.x * 65536), int32_t(c.y * 65536), 7 * 65536};
            int node = hint;
            ASSERT_TRUE(LayoutEditorKeepInside(path, node, p));
            EXPECT_NEAR(p.x / 65536.0, c.toX, 1e-3) << c.x << "," << c.y << " from " << hint;
            EXPECT_NEAR(p.y / 65536.0, c.toY, 1e-3) << c.x << "," << c.y << " from " << hint;
            EXPECT_EQ(p.z, 7 * 65536);
            EXPECT_EQ(node, c.node) << c.x << "," << c.y << " from " << hint;
        }
    }
    FixedVector p{};
    int node = -1;
    EXPECT_FALSE(LayoutEditorKeepInside(TrackPath{}, node, p));
}

// The length buttons: minus only above 1 (an hours code comes down to 190),
// plus only below 190.
TEST(LayoutEditor, LengthButtonsStayWithinLaps) {
    struct Case {
        int code;
        bool up;
        int sent;
    } cases[] = {{5, false, 4},     {1, false, -1}, {0, false, -1}, {195, false, 190},
                 {190, false, 189}, {5, true, 6},   {0, true, 1},   {189, true, 190},
                 {190, true, -1},   {200, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(LayoutEditorLengthStep(c.code, c.up), c.sent) << c.code << " " << c.up;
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
