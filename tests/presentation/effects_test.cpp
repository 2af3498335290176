#include "presentation/smoke.h"
#include "presentation/tyre_marks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint8_t Grey[4] = {200, 200, 200, 128};

class SmokeTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSmokeParticles(); }
    void TearDown() override { ClearSmokeParticles(); }
    void Add(int32_t lifetime, FixedVector velocity = {0, 0, 0}) {
        AddSmokeParticle({0, 0, 0}, velocity, 6554, 65536, Grey, lifetime);
    }
};

TEST_F(SmokeTest, ListHoldsAtMostItsSizeAndRefusesNoLifetime) {
    for (int i = 0; i < MaxSmokeParticles + 1; ++i) Add(1000);
    EXPECT_EQ(Smoke.count, MaxSmokeParticles);
    ClearSmokeParticles();
    Add(0);
    Add(-10);
    EXPECT_EQ(Smoke.count, 0);
}

TEST_F(SmokeTest, ParticleDiesAtAboutSevenEighthsOfItsLife) {
    Add(1000);
    int steps = 0;
    while (Smoke.count > 0 && steps < 200) {
        StepSmokeParticles({0, 0, 0});
        ++steps;
    }
    // r = 1 - age / life below about 0.125: gone after 880 ms, alive at 870.
    EXPECT_EQ(steps * 10, 880);
}

TEST_F(SmokeTest, RemovalMovesTheLastParticleIntoTheSlot) {
    Add(100);  // dies first
    Add(5000); // long-lived, moves into slot 0
    for (int i = 0; i < 9; ++i) StepSmokeParticles({0, 0, 0});
    ASSERT_EQ(Smoke.count, 1);
    EXPECT_EQ(Smoke.particles[0].lifetimeMs, 5000);
    EXPECT_EQ(Smoke.particles[0].ageMs, 90);
}

TEST_F(SmokeTest, DriftDecaysWithTheSquareOfTheRemainingLife) {
    const int32_t speed = 10 << 16; // 10 m/s
    Add(1000, {speed, 0, 0});
    StepSmokeParticles({0, 0, 0});
    // r = 0.99: moves 10 x 0.9801 x 0.01 m.
    EXPECT_NEAR(FixedToFloat(Smoke.particles[0].position.x), 0.098, 0.001);
    for (int i = 0; i < 49; ++i) StepSmokeParticles({0, 0, 0});
    const int32_t before = Smoke.particles[0].position.x;
    StepSmokeParticles({0, 0, 0});
    // At half life the drift is a quarter of the stored velocity.
    EXPECT_NEAR(FixedToFloat(Smoke.particles[0].position.x - before), 0.0245, 0.001);
    // With wind the particle settles towards the wind instead.
    ClearSmokeParticles();
    Add(1000, {0, 0, 0});
    for (int i = 0; i < 80; ++i) StepSmokeParticles({speed, 0, 0});
    EXPECT_GT(Smoke.particles[0].position.x, 0);
}

TEST(SmokeSprite, NearParticlesFadeInAndVeryNearOnesAreNotDrawn) {
    struct Case {
        float depth;
        int32_t share;
        int alpha;
    };
    const Case cases[] = {
        {0.5f, 0, 0},   {1.0f, 0, 0},      {1.5f, 0, 79},
        {3.0f, 0, 159}, {3.0f, 32768, 79}, {3.0f, 65536, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SmokeSpriteAlpha(159, c.depth, c.share, 0), 0) << c.depth;
    // The colour's alpha scales by alpha / 256, truncated.
    for (const Case& c : cases)
        EXPECT_EQ(SmokeSpriteAlpha(159, c.depth, c.share, 128), c.alpha / 2) << c.depth;
}

// Records what the drawing would push.
struct RecordingSink final : TyreMarkSink {
    std::vector<uint8_t> alphas;
    int quads = 0, flushes = 0;
    uint32_t Vertex(const FixedVector&, uint8_t alpha) override {
        alphas.push_back(alpha);
        return uint32_t(alphas.size() - 1);
    }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override { ++quads; }
    bool Flush(int) override {
        ++flushes;
        return true;
    }
};

class TyreMarkTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ClearTyreMarks();
        for (TyreMark& m : TyreMarks.marks) m = TyreMark{};
    }
    static int Add(int previous, int node = 0, float intensity = 1) {
        FixedVector p{previous << 8, 0, 0};
        return AddTyreMark(p, p, intensity, previous, node);
    }
};

TEST_F(TyreMarkTest, AnyNegativeIndexStartsANewMark) {
    for (int previous : {-1, -2, -1000}) {
        int i = Add(previous);
        EXPECT_EQ(TyreMarks.marks[i].previous, nullptr);
        EXPECT_EQ(TyreMarks.marks[i].darkness, 0);
        EXPECT_EQ(TyreMarks.marks[i].steps, 0);
    }
    EXPECT_EQ(TyreMarks.writeIndex, 3);
}

TEST_F(TyreMarkTest, SegmentsChainThenFollowTheWheelForEightCalls) {
    int a = Add(-1);
    int b = Add(a, 0, 0.5f);
    int c = Add(b);
    EXPECT_EQ(TyreMarks.marks[b].previous, &TyreMarks.marks[a]);
    EXPECT_EQ(TyreMarks.marks[a].next, &TyreMarks.marks[b]);
    EXPECT_EQ(TyreMarks.marks[b].darkness, 128);
    EXPECT_EQ(TyreMarks.marks[c].steps, 2);
    // From step count 2 the segment is extended in place up to 8, then 1.
    int index = c;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(index = Add(index), c);
    EXPECT_EQ(TyreMarks.marks[c].steps, 8);
    EXPECT_EQ(Add(c), c);
    EXPECT_EQ(TyreMarks.marks[c].steps, 1);
    int d = Add(c);
    EXPECT_NE(d, c);
    EXPECT_EQ(TyreMarks.marks[d].previous, &TyreMarks.marks[c]);
}

TEST_F(TyreMarkTest, TheRingOverwritesTheOldestAndCutsItsMark) {
    int first = Add(-1);
    int second = Add(first, 0, 1);
    ASSERT_EQ(second, 1);
    for (int i = 2; i < TyreMarkRingSize; ++i) Add(-1);
    EXPECT_EQ(TyreMarks.writeIndex, 0);
    EXPECT_TRUE(TyreMarks.wrapped);
    // The 8193rd overwrites slot 0; the mark continuing from it starts anew.
    EXPECT_EQ(Add(-1), 0);
    EXPECT_EQ(TyreMarks.marks[1].previous, nullptr);
    EXPECT_EQ(TyreMarks.marks[1].darkness, 0);
    // A wheel still holding the slot being taken does not chain to itself.
    TyreMarks.writeIndex = 5;
    TyreMarks.marks[5].steps = 1;
    EXPECT_EQ(Add(5), 5);
    EXPECT_EQ(TyreMarks.marks[5].previous, nullptr);
}

TEST_F(TyreMarkTest, OnlyTheOldestBeyondTheFullCountFade) {
    EXPECT_FLOAT_EQ(TyreMarkFade(0, 7680), 1);
    EXPECT_FLOAT_EQ(TyreMarkFade(0, 8192), 0);
    EXPECT_FLOAT_EQ(TyreMarkFade(1, 8192), 1.0f / 512);
    EXPECT_FLOAT_EQ(TyreMarkFade(511, 8192), 511.0f / 512);
    EXPECT_FLOAT_EQ(TyreMarkFade(512, 8192), 1);
    EXPECT_FLOAT_EQ(TyreMarkFade(0, 7700), 492.0f / 512);

    // A full ring of chained dark segments: the oldest drawn is invisible and
    // the alpha climbs in steps of 1/512 to full darkness.
    int previous = Add(-1, 0);
    for (int i = 1; i < TyreMarkRingSize; ++i) {
        previous = AddTyreMark({}, {}, 1, -1, 0);
        TyreMarks.marks[previous].darkness = 255;
    }
    TyreMarks.marks[0].darkness = 255;
    RecordingSink sink;
    WalkTyreMarks(0, 0, sink);
    ASSERT_EQ(sink.alphas.size(), size_t(2 * TyreMarkRingSize));
    EXPECT_EQ(sink.alphas[0], 0);
    EXPECT_EQ(sink.alphas[2 * 256], uint8_t(255.0f * 256 / 512));
    EXPECT_EQ(sink.alphas[2 * 600], 255);
}

TEST_F(TyreMarkTest, DrawingKeepsToTheNodeRangeAcrossTheLapEnd) {
    // Two-segment marks at nodes 10, 30, 510 and 590 on a lap of 600.
    for (int node : {10, 30, 510, 590}) Add(Add(-1, node), node);
    struct Case {
        int first, end, quads;
    };
    const Case cases[] = {{0, 0, 4}, {500, 20, 3}, {20, 500, 1}, {600, 0, 0}};
    for (const Case& c : cases) {
        RecordingSink sink;
        WalkTyreMarks(c.first, c.end, sink);
        EXPECT_EQ(sink.quads, c.quads) << c.first << ".." << c.end;
    }
    // A mark whose first segment lies outside the range still joins it.
    TyreMarks.marks[0].pathNode = 9;
    RecordingSink sink;
    WalkTyreMarks(10, 11, sink);
    EXPECT_EQ(sink.quads, 1);
    EXPECT_EQ(sink.alphas.size(), 4u);
    EXPECT_EQ(TyreMarks.marks[2].batch, 255);
}

} // namespace

namespace {

// The tyre marks drawn are those of the nodes about the viewed car, the
// window wrapping over the lap's end.
TEST(TyreMarkWindowTest, CoversTheNodesAboutTheViewedCar) {
    struct Case {
        int node, count;
        bool backwards, mirror;
        int first, end;
    };
    const Case cases[] = {
        {100, 500, false, false, 92, 136}, {100, 500, true, false, 65, 109},
        {100, 500, false, true, 92, 118},  {2, 500, false, false, 494, 38},
        {498, 500, true, false, 463, 7},   {-1, 500, false, false, 0, 0},
        {500, 500, false, false, 0, 0},    {10, 44, false, false, 0, 0},
        {10, 45, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const TyreMarkNodes n = TyreMarkWindow(c.node, c.count, c.backwards, c.mirror);
        EXPECT_EQ(n.first, c.first);
        EXPECT_EQ(n.end, c.end);
    }
}

} // namespace
