// Marshals and crowds: which figures they take and how many draw by distance.
#include "presentation/scenery_figures.h"

#include "core/base/fixed_math.h"
#include "platform/files.h"
#include "platform/record/recording_device.h"
#include "presentation/humans.h"
#include "render/device.h"
#include "render/view.h"
#include "world/layout_circles.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Two parts of two levels (near to 50 m, far to 150 m): part 0 a person's,
// part 1 a crowd's. The body model has a sitting pose (a person's, pose bit
// 3) and a standing one only for short figures.
HumanSystem TwoParts() {
    HumanSystem h;
    h.loaded = true;
    auto model = std::make_unique<BodyModel>();
    AnimationPair sit, stand;
    sit.flags = 1 | 8;
    stand.flags = 8;
    stand.values[0] = 0.0f;
    stand.values[1] = 0.3f;
    model->poses = {sit, stand};
    h.models.push_back(std::move(model));
    for (int32_t flags : {HumanPartPerson, HumanPartCrowd}) {
        auto part = std::make_unique<HumanPart>();
        part->flags = flags;
        part->baseSize = 1.0f;
        part->object.levelCount = 2;
        part->object.farDistance[0] = 50 << 16;
        part->object.farDistance[1] = 150 << 16;
        for (int level = 0; level < 2; ++level)
            h.entries.push_back({flags, 0, 1.0f, part.get(), level, nullptr});
        h.parts.push_back(std::move(part));
    }
    return h;
}

// Counts the figures by level; sees everything in a box of x below `edge`
// (a crowd's bounds reaching past it are partly visible).
struct CountingSink final : FigureSink {
    double edge = 1e9; ///< metres
    int levels[2] = {};
    int Visible(const FixedVector& centre, int32_t radius) override {
        const double x = centre.x / 65536.0, r = radius / 65536.0;
        return x - r >= edge ? 0 : x + r <= edge ? 2 : 1;
    }
    void Figure(const SceneryFigure&, const HumanPartEntry& entry) override {
        ++levels[entry.level];
    }
};

class SceneryFiguresTest : public ::testing::Test {
protected:
    void SetUp() override { InitTrigTables(); }
    HumanSystem humans = TwoParts();
};

TEST_F(SceneryFiguresTest, APersonShowsThePersonPartInAPersonsPose) {
    PersonObject p(3 * 65536, 4 * 65536);
    p.height = 0.5f;
    p.ComputeBounds(nullptr);
    CountingSink sink;
    EXPECT_EQ(WalkPersonFigures(p, humans, {0, 0, 0}, 1, sink), 0); // before the race
    int seed = 1234;
    BuildPersonFigure(p, humans, seed);
    ASSERT_EQ(p.figures.size(), 1u);
    EXPECT_EQ(p.figures[0].part, 0);
    EXPECT_EQ(p.figures[0].pose, 0);
    EXPECT_EQ(p.figures[0].transform.t, (FixedVector{3 * 65536, 4 * 65536, 65536 / 2}));
    EXPECT_EQ(WalkPersonFigures(p, humans, {0, 0, 0}, 1, sink), 1);
    p.Release();
    EXPECT_EQ(WalkPersonFigures(p, humans, {0, 0, 0}, 1, sink), 0);
}

// A pose or part that no record can give leaves the figure at rest (or the
// crowd without figures) instead of drawing for ever.
TEST_F(SceneryFiguresTest, NoMatchingRecordLeavesTheFigureAtRest) {
    humans.models[0]->poses[0].flags = 8;
    PersonObject p(0, 0);
    int seed = 9;
    BuildPersonFigure(p, humans, seed);
    ASSERT_EQ(p.figures.size(), 1u);
    EXPECT_EQ(p.figures[0].pose, -1);
    humans.parts[1]->flags = 0;
    CrowdObject c(0, 0);
    c.length = 8;
    PlaceTrackObject13Figures(c, humans, 1, seed);
    EXPECT_TRUE(c.figures.empty());
}

// Every slot of a full crowd has a crowd figure about its own size, along
// the row's heading, in a pose that carries the crowd's pose bit and fits
// the figure; the same seed places the same figures.
TEST_F(SceneryFiguresTest, ACrowdTakesFiguresThatFitItsPoses) {
    CrowdObject c(100 * 65536, 0);
    c.length = 8;
    c.poseBit = 3;
    c.heading = 1.5707963f; // the row runs along y
    c.startPose = c.endPose = 0.2f;
    int a = 42, b = 42;
    PlaceTrackObject13Figures(c, humans, 1, a);
    const std::vector<SceneryFigure> first = c.figures;
    PlaceTrackObject13Figures(c, humans, 1, b);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(a, b);
    for (size_t i = 0; i < first.size(); ++i) {
        const SceneryFigure& f = first[i];
        EXPECT_EQ(f.part, 1);
        EXPECT_GE(f.size, 0.9f);
        EXPECT_LE(f.size, 1.1f);
        // Ratio 0.2 / size lies inside the standing pose's range too.
        EXPECT_TRUE(f.pose == 0 || f.pose == 1);
        EXPECT_NEAR(f.transform.t.x, 100 * 65536, 64);
        EXPECT_NEAR(f.transform.t.y / 65536.0, -3.6 + 0.8 * double(i), 1e-3);
        EXPECT_EQ(f.transform.t.y, c.figures[i].transform.t.y);
        EXPECT_EQ(f.pose, c.figures[i].pose);
        EXPECT_NEAR(f.transform.m.m[1][0] / 65536.0, f.size, 1e-3); // x turned to y, scaled
    }
    c.startPose = c.endPose = 0.5f; // too tall a ratio for standing
    PlaceTrackObject13Figures(c, humans, 1, a);
    for (const SceneryFigure& f : c.figures) EXPECT_EQ(f.pose, 0);
}

AnimationFrame FrameAtHeights(std::initializer_list<int32_t> metres) {
    AnimationFrame frame;
    for (int32_t z : metres) {
        FixedTransform t = UnitTransform;
        t.t.z = z << 16;
        frame.transforms.push_back(t);
    }
    return frame;
}

// A figure carries the blocks of its pose record: the first stored pose, or
// a pair's blend by the figure's pose blend, with the blocks the record lacks
// at rest. Without a record it is drawn with its body's rest pose as made
// with the rigs: the same blocks for every figure and frame.
TEST_F(SceneryFiguresTest, AFigureIsDrawnInItsPoseElseAtTheBodysRest) {
    humans.restPoses = {{UnitTransform, UnitTransform, UnitTransform}};
    for (int i = 0; i < 3; ++i) humans.restPoses[0][size_t(i)].t.z = (i + 1) << 16;
    BodyModel& body = *humans.models[0];
    body.poses[0].first.frames = {FrameAtHeights({10, 20})};
    body.poses[1].flags |= AnimationPairHasSecond;
    body.poses[1].first.frames = {FrameAtHeights({0, 0, 0})};
    body.poses[1].second.frames = {FrameAtHeights({4, 8, 12})};
    const struct {
        int pose;
        float blend;
        int32_t z[3]; ///< metres x 4
    } cases[] = {
        {-1, 0, {4, 8, 12}},    {0, 0, {40, 80, 12}}, {0, 0.5f, {40, 80, 12}}, // no pair to blend
        {1, 0.25f, {4, 8, 12}}, {1, 1, {16, 32, 48}},
    };
    for (const auto& c : cases) {
        SceneryFigure f;
        f.part = 1;
        f.pose = c.pose;
        f.poseBlend = c.blend;
        f.states = FigurePoseStates(humans, f);
        int count = 0;
        const FixedTransform* states = FigureStates(humans, f, count);
        ASSERT_EQ(count, 3) << c.pose;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(states[i].t.z, c.z[i] << 14) << c.pose << " " << c.blend << " block " << i;
        if (c.pose < 0) {
            EXPECT_EQ(states, humans.restPoses[0].data());
        }
    }
    PersonObject p(0, 0);
    int seed = 1234;
    BuildPersonFigure(p, humans, seed);
    ASSERT_EQ(p.figures.size(), 1u);
    ASSERT_EQ(p.figures[0].states.size(), 3u);
    EXPECT_EQ(p.figures[0].states[1].t.z, 20 << 16); // placed in its pose
    SceneryFigure none;
    int count = 1;
    EXPECT_EQ(FigureStates(humans, none, count), nullptr);
    EXPECT_EQ(count, 0);
}

// Near figures draw at the first level, farther ones at the second, none
// beyond the last; the view's level-of-detail scale stretches the distance.
// A crowd only partly in view draws the figures inside it.
TEST_F(SceneryFiguresTest, FiguresDrawByDistance) {
    CrowdObject c(0, 0);
    c.length = 16; // 20 slots along x from -8 to 8 m
    c.ComputeBounds(nullptr);
    int seed = 3;
    PlaceTrackObject13Figures(c, humans, 1, seed);
    ASSERT_EQ(c.figures.size(), 20u);
    const struct {
        double eyeY, scale, edge;
        int near, far;
    } cases[] = {
        {30, 1, 1e9, 20, 0}, {100, 1, 1e9, 0, 20}, {200, 1, 1e9, 0, 0},   {30, 2, 1e9, 0, 20},
        {30, 1, 0.5, 13, 0}, {30, 1, -20, 0, 0},   {49.8, 1, 1e9, 12, 8},
    };
    for (const auto& k : cases) {
        CountingSink sink;
        sink.edge = k.edge;
        const int drawn =
            WalkCrowdFigures(c, humans, {0, ToFixed(k.eyeY), 0}, float(k.scale), sink);
        EXPECT_EQ(sink.levels[0], k.near) << k.eyeY << " m, x" << k.scale << ", edge " << k.edge;
        EXPECT_EQ(sink.levels[1], k.far) << k.eyeY << " m, x" << k.scale << ", edge " << k.edge;
        EXPECT_EQ(drawn, k.near + k.far);
    }
    EXPECT_EQ(FigureLevel(humans, 1, 50 << 16), 0);
    EXPECT_EQ(FigureLevel(humans, 1, (50 << 16) + 1), 1);
    EXPECT_EQ(FigureLevel(humans, 1, (150 << 16) + 1), -1);
    EXPECT_EQ(FigureLevel(humans, 7, 0), -1);
}

// The default data's figures drawn into the recording device, seen from
// 6 m away.
class SceneryFiguresDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
            return std::make_unique<platform::RecordingDevice>();
        });
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
        rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
        previous = std::filesystem::current_path().string();
        ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
        InitTrigTables();
        InitIdentityTransform();
        ASSERT_EQ(LoadHumans(&Humans, 0), 1);
        InstallSceneryFigures();
        saved = CurrentCamera;
        constexpr int32_t M = 65536;
        InitViewCamera(&camera, {0, 0, 2 * M}, {0, -M, M / 8}, 2 * M, {M, -M, M});
        BuildViewMatrix();
        SetupCameraView(0, 0, 1024, 768, 0, 0, 2.0f, 1.0f);
    }
    void TearDown() override {
        WorldDrawing = WorldDrawingServices{};
        CurrentCamera = saved;
        FreeHumans(&Humans);
        platform::ChangeWorkingFolder(previous);
        DevRelease();
        DevSetFactory(platform::CreateGlGraphicsDevice);
    }
    // The draws of one Draw and the bytes it put in the vertex buffers.
    std::pair<int, std::vector<uint8_t>> Drawn(TrackObject& o) {
        rec->calls.clear();
        o.Draw();
        return Recorded();
    }
    // The draws recorded since the calls were cleared and their buffer bytes.
    std::pair<int, std::vector<uint8_t>> Recorded() {
        std::vector<uint8_t> bytes;
        for (const std::string& c : rec->calls) {
            unsigned handle = 0;
            if (std::sscanf(c.c_str(), "LockBuffer %u", &handle) == 1) {
                const std::vector<uint8_t>& b = rec->BufferBytes(handle);
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
        }
        return {rec->Count("DrawIndexed"), bytes};
    }
    platform::RecordingDevice* rec = nullptr;
    std::string previous;
    ViewCamera camera;
    ViewCamera* saved = nullptr;
};

// A marshal stands in the pose chosen when it was placed, not at its rig's
// rest (the seated driver's), which a figure without a pose shows.
TEST_F(SceneryFiguresDrawTest, AMarshalIsDrawnInItsChosenPose) {
    PersonObject p(0, 6 * 65536);
    p.height = 0.45f;
    p.ComputeBounds(nullptr);
    int seed = 5;
    BuildPersonFigure(p, Humans, seed);
    ASSERT_EQ(p.figures.size(), 1u);
    ASSERT_EQ(p.figures[0].states.size(), Humans.restPoses.at(0).size());
    const auto posed = Drawn(p);
    ASSERT_GT(posed.first, 0);
    EXPECT_EQ(Drawn(p), posed);
    const std::vector<FixedTransform> pose = p.figures[0].states;
    p.figures[0].states.clear();
    const auto rest = Drawn(p);
    EXPECT_EQ(rest.first, posed.first);
    EXPECT_NE(rest.second, posed.second);
    p.figures[0].states = Humans.restPoses[0];
    EXPECT_EQ(Drawn(p), rest);
    p.figures[0].states = pose;
    EXPECT_EQ(Drawn(p), posed);
}

// The marshal figures of the layout's restricted areas: made at the race
// start, each in the last pose with its kind's bit (else the first standing
// one), turned by the circle's heading; none for a circle without a figure,
// for a route check, or once the race has ended.
TEST_F(SceneryFiguresDrawTest, RestrictedAreasShowTheirMarshals) {
    TrackWorld* w = NewWorld();
    BodyModel& body = *Humans.models.at(0);
    std::vector<AnimationPair> saved = body.poses;
    // Two standing poses: the last is taken.
    AnimationPair other = body.poses.at(0);
    for (const AnimationPair& pose : saved)
        if (pose.flags & PoseStanding) other = pose;
    body.poses.push_back(other);
    auto drawn = [&](int figure, bool restricted, int heading) {
        LayoutClearCircles();
        uint8_t record[LayoutRecordSize];
        LayoutMakeCircle(record, 0, 6, 3, restricted, heading);
        record[5] |= uint8_t(figure);
        EXPECT_TRUE(LayoutAddCircle(record));
        rec->calls.clear();
        WorldDrawing.drawLayoutMarshals();
        return Recorded();
    };
    ASSERT_NE(WorldDrawing.drawLayoutMarshals, nullptr);
    EXPECT_EQ(drawn(1, true, 128).first, 0); // before the race
    BuildSceneryFigures(w, Humans);
    SceneryFigure f;
    ASSERT_TRUE(MarshalFigureAt(1, {0, 6 * 65536, 0}, 128, f));
    EXPECT_EQ(f.pose, int(body.poses.size()) - 1);
    ASSERT_TRUE(MarshalFigureAt(2, {0, 6 * 65536, 0}, 192, f));
    EXPECT_TRUE(body.poses.at(size_t(f.pose)).flags & PosePointLeft);
    EXPECT_NEAR(f.transform.m.m[1][0], 65536, 8); // a quarter turn: x to y
    EXPECT_FALSE(MarshalFigureAt(0, {0, 0, 0}, 128, f));
    EXPECT_EQ(drawn(0, true, 128).first, 0);
    EXPECT_EQ(drawn(1, false, 0).first, 0);
    const auto standing = drawn(1, true, 128), left = drawn(2, true, 128),
               right = drawn(3, true, 128);
    EXPECT_GT(standing.first, 0);
    EXPECT_GT(left.first, 0);
    EXPECT_NE(standing.second, left.second);
    EXPECT_NE(left.second, right.second);
    ReleaseSceneryFigures(w);
    EXPECT_EQ(drawn(1, true, 128).first, 0);
    LayoutClearCircles();
    body.poses = saved;
    DeleteWorld(w);
}

} // namespace
