// The cars' effects: one 10 ms step of a full smoke list, and one walk of a
// full ring of chained tyre marks (what the drawing does per frame, without
// the device); the racing line's ribbon over the 36 nodes ahead of a car;
// one frame's step of the trees' point field and one generated tree's quads;
// one frame of a site's flags (their cloth steps and sheets) and of its
// marshals and crowds (the figures chosen by distance, with their poses).
#include "core/base/fixed_math.h"
#include "presentation/humans.h"
#include "presentation/scenery_figures.h"
#include "presentation/smoke.h"
#include "presentation/tyre_marks.h"
#include "world/draw/world_draw.h"
#include "world/point_field.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/wind_lights.h"
#include "world/world.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SmokeStepFullList(benchmark::State& state) {
    const uint8_t colour[4] = {200, 200, 200, 100};
    for (auto _ : state) {
        state.PauseTiming();
        ClearSmokeParticles();
        for (int i = 0; i < MaxSmokeParticles; ++i)
            AddSmokeParticle({i << 10, 0, 0}, {65536, 0, 32768}, 6554, 65536, colour, 2400);
        state.ResumeTiming();
        StepSmokeParticles({65536, 0, 0});
        benchmark::DoNotOptimize(Smoke.count);
    }
}
BENCHMARK(BM_SmokeStepFullList);

struct CountingSink final : TyreMarkSink {
    uint32_t n = 0;
    uint32_t Vertex(const FixedVector&, uint8_t) override { return n++ & 0x3FFF; }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    bool Flush(int) override { return true; }
};

void BM_TyreMarkWalkFullRing(benchmark::State& state) {
    ClearTyreMarks();
    int previous = -1;
    for (int i = 0; i < TyreMarkRingSize; ++i)
        previous = AddTyreMark({i, 0, 0}, {i, 65536, 0}, 0.5f, i % 64 ? previous : -1, i & 511);
    for (auto _ : state) {
        CountingSink sink;
        WalkTyreMarks(100, 400, sink);
        benchmark::DoNotOptimize(sink.n);
    }
}
BENCHMARK(BM_TyreMarkWalkFullRing);

struct CountingRibbonSink final : PathRibbonSink {
    uint32_t n = 0;
    float sum = 0;
    uint32_t Vertex(const FixedVector& p, float u, uint32_t colour) override {
        sum += float(p.x) * u + float(colour & 0xFF);
        return n++;
    }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override {}
};

void BM_RacingLineRibbon36Nodes(benchmark::State& state) {
    TrackPath path;
    path.nodes.resize(1200);
    for (size_t i = 0; i < path.nodes.size(); ++i)
        for (int k = 0; k < 3; ++k)
            path.nodes[i].line[k].point = {int32_t(i) << 16, (k - 1) << 16, 0};
    int node = 0;
    for (auto _ : state) {
        int first = 0, last = 0;
        RacingLineRange(int(path.nodes.size()), node, 36, false, first, last);
        CountingRibbonSink sink;
        benchmark::DoNotOptimize(WalkPathSections(path, first, last, sink));
        benchmark::DoNotOptimize(sink.sum);
        node = (node + 7) % int(path.nodes.size());
    }
}
BENCHMARK(BM_RacingLineRibbon36Nodes);

} // namespace

void BM_PointFieldFrame(benchmark::State& state) {
    InitPointField();
    for (auto _ : state) {
        UpdatePointField(nullptr, 16);
        benchmark::DoNotOptimize(PointField.points[8][3].current);
    }
}
BENCHMARK(BM_PointFieldFrame);

struct CountingTreeSink final : TreeSink {
    uint32_t n = 0;
    float sum = 0;
    void Begin(int) override {}
    uint32_t Vertex(float x, float y, float z, float, float, uint32_t colour) override {
        sum += x + y + z + float(colour & 0xFF);
        return n++;
    }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void End() override {}
};

// A tree as the sites grow them: 16 leaves, 31 branches.
void BM_TreeQuads(benchmark::State& state) {
    InitPointField();
    TreeObject tree(0, 0);
    tree.branchCount = 16;
    tree.branchFactor = 0.75f;
    tree.trunkRadius = 0.25f;
    tree.treeFlags = 2;
    tree.ComputeBounds(nullptr);
    for (auto _ : state) {
        CountingTreeSink sink;
        benchmark::DoNotOptimize(WalkTree(tree, {30 << 16, 10 << 16, 2 << 16}, sink));
        benchmark::DoNotOptimize(sink.sum);
    }
}
BENCHMARK(BM_TreeQuads);

namespace {

struct CountingFlagSink final : FlagSink {
    uint32_t n = 0;
    float sum = 0;
    uint32_t Vertex(float x, float y, float z, float, float, uint32_t colour) override {
        sum += x + y + z + float(colour & 0xFF);
        return n++;
    }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override {}
};

// Takes each figure's blocks as the drawing does.
struct CountingFigureSink final : FigureSink {
    explicit CountingFigureSink(const HumanSystem& h) : humans(h) {}
    const HumanSystem& humans;
    int n = 0;
    int64_t sum = 0;
    int Visible(const FixedVector&, int32_t) override { return 1; }
    void Figure(const SceneryFigure& f, const HumanPartEntry&) override {
        int count = 0;
        const FixedTransform* states = FigureStates(humans, f, count);
        sum += count ? states[count - 1].t.z : 0;
        ++n;
    }
};

// A body of 31 rig blocks (one on the middle line, fifteen mirrored pairs)
// with one standing pose that lifts every block a little.
std::unique_ptr<BodyModel> BenchBody(ObjectArray& rig) {
    auto body = std::make_unique<BodyModel>();
    body->blocks.resize(16);
    for (size_t i = 0; i < body->blocks.size(); ++i) {
        BodyBlockDef& b = body->blocks[i];
        b.flags = i ? 1 : 0;
        b.half[0] = b.half[1] = b.half[2] = 0.05f;
        b.position[0] = int32_t(i) << 12;
        b.position[2] = int32_t(i) << 13;
    }
    InitObjectArray(rig);
    BuildBodyRig(*body, rig);
    AnimationPair& stand = body->poses.emplace_back();
    stand.flags = PoseStanding;
    stand.first.frames.push_back({0, RigPose(rig)});
    for (FixedTransform& t : stand.first.frames[0].transforms) t.t.z += 1 << 14;
    return body;
}

// As a generated site has them: six flags in an 8 m/s wind, eight marshals
// and three crowds of 14 m at half fill; one 16 ms frame (one or two race
// steps) with every object in view.
void BM_SiteFlagsAndCrowdsFrame(benchmark::State& state) {
    InitTrigTables();
    TrackWorld* w = NewWorld();
    SetWind(w, 8, 0.6f);
    std::vector<FlagObject> flags;
    for (int i = 0; i < 6; ++i) {
        flags.emplace_back(ToFixed(8.0 * i), 0);
        flags.back().width = 1.6f;
        flags.back().height = 1.0f;
        flags.back().topHeight = 4.5f;
        flags.back().ComputeBounds(w);
    }
    HumanSystem humans;
    humans.loaded = true;
    humans.rigs.resize(1);
    humans.models.push_back(BenchBody(humans.rigs[0]));
    humans.restPoses.push_back(RigPose(humans.rigs[0]));
    humans.parts.push_back(std::make_unique<HumanPart>());
    HumanPart& part = *humans.parts[0];
    part.flags = HumanPartCrowd | HumanPartPerson;
    part.baseSize = 1;
    part.object.levelCount = 1;
    part.object.farDistance[0] = 300 << 16;
    humans.entries.push_back({part.flags, 0, 1, &part, 0, nullptr});
    std::vector<PersonObject> marshals;
    std::vector<CrowdObject> crowds;
    int seed = 11;
    for (int i = 0; i < 8; ++i) {
        marshals.emplace_back(ToFixed(40.0 * i), ToFixed(20));
        marshals.back().ComputeBounds(w);
        BuildPersonFigure(marshals.back(), humans, seed);
    }
    for (int i = 0; i < 3; ++i) {
        crowds.emplace_back(ToFixed(100.0 * i), ToFixed(-30));
        crowds.back().length = 14;
        crowds.back().ComputeBounds(w);
        PlaceTrackObject13Figures(crowds.back(), humans, 0.5f, seed);
    }
    const FixedVector eye{ToFixed(50), ToFixed(10), ToFixed(2)};
    uint32_t frame = 0;
    for (auto _ : state) {
        w->stepCount += 1 + (++frame % 3 == 0 ? 1 : 0);
        CountingFlagSink flagSink;
        for (FlagObject& f : flags) {
            CatchUpCloth(f, *w);
            WalkFlag(f, nullptr, flagSink);
        }
        CountingFigureSink figureSink(humans);
        for (const PersonObject& p : marshals) WalkPersonFigures(p, humans, eye, 1, figureSink);
        for (const CrowdObject& c : crowds) WalkCrowdFigures(c, humans, eye, 1, figureSink);
        benchmark::DoNotOptimize(flagSink.sum);
        benchmark::DoNotOptimize(figureSink.n);
        benchmark::DoNotOptimize(figureSink.sum);
    }
    FreeObjectArray(humans.rigs[0]);
    DeleteWorld(w);
}
BENCHMARK(BM_SiteFlagsAndCrowdsFrame);

} // namespace
