/*
 * Tests a track path's geometry, its reversal, its saved racing-line state and the curve segments
 * laid along it. The PathTest fixture makes a world with one configuration, and the tests fill
 * that configuration's path with nodes before calling the world functions. Reversal is judged by
 * comparing serialised bytes, and the state file by overwriting the line points in memory and
 * reading them again. The CubicSegmentTest cases need no world: they check fixed-point
 * polynomials, node distances round a ring and the reading of a binary record.
 */
#include "world_fixture.h"

#include "platform/files.h"
#include "support/temp_dir.h"
#include "world/curve_segment.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A world whose one configuration holds the given path, made current.
class PathTest : public ::testing::Test {
protected:
    // The site code set here becomes part of the state file's name, UO1.trs.
    void SetUp() override {
        ResetUiTexts();
        world = NewWorld();
        BoundedCopy(world->siteCode, "UO", sizeof world->siteCode);
        world->configs.resize(1);
        CurrentWorld = world;
    }
    void TearDown() override { DeleteWorld(world); }
    // The reference points into `configs`, so it does not survive a resize of that vector.
    TrackPath& Path() { return world->configs[0].path; }
    // Needed before the state file is used: after it, world->statePath points at the path. The
    // nodes must already be in place, since they are what gets measured.
    void Prepare() {
        PrepareStartObjects(world);
        PathFindCheckpoints(world, Path());
    }
    TrackWorld* world = nullptr;
};

// The nodes all share one position, so the limit goes by node, not by distance. A step is cut to
// 0.999 m beyond the neighbour: -8 beside -5 becomes -5.999, and 9 beside 5 becomes 5.999.
TEST_F(PathTest, SmoothingLetsTheRoadWidenByAtMostOneMetrePerNode) {
    std::vector<PathNode> nodes(5, TestNode(0, 0)); // road -5..5
    nodes[1].roadLeft = -8;                         // 3 m further out than its neighbours
    nodes[1].roadRight = 9;
    nodes[3].roadRight = 5.5f; // within a metre: kept
    SmoothRoadLimits(nodes);
    EXPECT_FLOAT_EQ(nodes[1].roadLeft, -5.999f);
    EXPECT_FLOAT_EQ(nodes[1].roadRight, 5.999f);
    EXPECT_FLOAT_EQ(nodes[3].roadRight, 5.5f);
    for (int i : {0, 2, 4}) {
        EXPECT_FLOAT_EQ(nodes[size_t(i)].roadLeft, -5);
        EXPECT_FLOAT_EQ(nodes[size_t(i)].roadRight, 5);
    }
}

// Each node gets different limits, colours and list flags, so a node left in the wrong place or a
// side not swapped changes the bytes.
TEST_F(PathTest, ReversingTwiceRestoresEveryNodeAndListFlag) {
    TrackPath& p = Path();
    p.flags = PathClosed | PathReversible;
    for (int i = 0; i < 5; ++i) {
        PathNode n = TestNode(i, i * 3);
        n.direction[0] = 0.6f;
        n.direction[1] = 0.8f;
        n.drivableLeft = -7.0f - i;
        n.roadRight = 2.5f + i;
        for (int b = 0; b < 128; ++b) n.colours[b] = uint8_t(b * 7 + i);
        n.lists[i % 3].entries = {{int16_t(i), uint8_t(0x11 << (i % 4)), 0}};
        p.nodes.push_back(n);
    }
    p.secondNodes = {TestNode(1, 1), TestNode(2, 5)};
    p.lists[1].entries = {{2, 0x03, 0}};
    p.lightMaps.resize(1);
    p.lightMaps[0] = {2, 3, {1, 2, 3, 4, 5, 6}, std::vector<uint8_t>(48)};
    for (size_t i = 0; i < 48; ++i) p.lightMaps[0].entries[i] = uint8_t(i);
    world->configs[0].values[0] = 2;
    world->configs[0].values[1] = 2;
    // The serialised path serves as the snapshot, which compares every written field at once.
    const std::vector<uint8_t> before = WriteToMemory([&](TaggedStream& s) { PathWrite(p, s); });
    ReverseTrackConfig(world);
    EXPECT_EQ(world->reversed, 1);
    // The last node had i = 4 and so a left limit of -7 - 4 = -11.
    EXPECT_FLOAT_EQ(p.nodes[0].drivableRight, 11.0f); // old last node's left, negated
    EXPECT_FLOAT_EQ(p.nodes[0].direction[1], -0.8f);
    // Reversed 6 5 4 3 2 1, then turned left by 2 * 2 = 4 entries.
    EXPECT_EQ(p.lightMaps[0].colours, (std::vector<uint32_t>{2, 1, 6, 5, 4, 3}));
    // Without this check, a reversal that did nothing would also pass the final comparison.
    EXPECT_NE(WriteToMemory([&](TaggedStream& s) { PathWrite(p, s); }), before);
    // The same two steps undo themselves on the light map: 2 1 6 5 4 3 reversed is 3 4 5 6 1 2,
    // and turned left by 4 it is 1 2 3 4 5 6 again.
    ReverseTrackConfig(world);
    EXPECT_EQ(world->reversed, 0);
    EXPECT_EQ(WriteToMemory([&](TaggedStream& s) { PathWrite(p, s); }), before);
}

TEST_F(PathTest, MeasuringGivesDistancesCentreAndRadius) {
    struct Case {
        const char* what;
        int32_t flags;
        double side;        ///< metres of the square the nodes lie on
        float lastDistance; ///< of node 0 (closed) or the last node (open)
        // Half the square's diagonal plus 20 m, but at least 384 m, in 16.16 fixed point. The 100
        // m square gives 70.7 + 20 and so takes the minimum; the 1000 m square gives 707.1 + 20.
        int32_t radius;
    } cases[] = {
        {"closed 100 m square", PathClosed, 100, 400, 384 << 16},
        {"open 100 m square", 0, 100, 300, 384 << 16},
        {"closed 1000 m square", PathClosed, 1000, 4000,
         int32_t(std::lround(500 * std::numbers::sqrt2 * 65536)) + (20 << 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackPath& p = Path();
        // Clears the nodes and results of the case before.
        p = TrackPath{};
        p.flags = c.flags;
        const double corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& k : corners) p.nodes.push_back(TestNode(k[0] * c.side, k[1] * c.side));
        PathFindCheckpoints(world, p);
        // The world holds no objects, so no finish is found.
        EXPECT_EQ(p.finishNode, -1);
        // On a closed path node 0 carries the whole lap, 4 * 100 = 400 m, rather than 0. An open
        // path ends at its last node after three sides, 300 m.
        EXPECT_FLOAT_EQ((c.flags & PathClosed) ? p.nodes[0].distance : p.nodes[3].distance,
                        c.lastDistance);
        EXPECT_FLOAT_EQ(p.nodes[1].distance, float(c.side)); // from node 0
        // Half the side in fixed point: side * 65536 / 2.
        EXPECT_EQ(p.centreX, int32_t(c.side * 32768));
        EXPECT_EQ(p.radius, c.radius);
    }
}

TEST_F(PathTest, StateFileRoundTripAndAStateFileOfAnotherPath) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/knw"));
    TrackPath& p = Path();
    p.flags = PathClosed | PathRouteInfo;
    for (int i = 0; i < 6; ++i) p.nodes.push_back(TestNode(0, i * 10));
    Prepare();
    ASSERT_EQ(world->statePath, &p);
    // Gives each node and line point its own offset, so swapped entries would show up in the
    // comparison.
    for (size_t i = 0; i < p.nodes.size(); ++i)
        for (int k = 0; k < 3; ++k) p.nodes[i].line[k] = {0.25f * k - float(i), 0.5f + k, {}, 0};
    world->pathStateChanged = 1;
    ASSERT_TRUE(WriteTrackState(world));
    EXPECT_EQ(world->pathStateChanged, 0);
    // Each of the six nodes takes 24 bytes: three line points, each with an offset and a weight of
    // four bytes.
    EXPECT_EQ(dir.Read("data\\knw\\UO1.trs").size(), 8 + 4 + 6 * 24u);
    std::vector<PathNode> written = p.nodes;
    // Wipes the values in memory, so those found after the read must come from the file.
    for (PathNode& n : p.nodes)
        for (RacingLinePoint& l : n.line) l.offset = l.weight = 9;
    MessageCapture messages;
    ReadTrackState(world);
    EXPECT_TRUE(messages.lines().empty());
    for (size_t i = 0; i < p.nodes.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.nodes[i].line[k].offset, written[i].line[k].offset);
            EXPECT_EQ(p.nodes[i].line[k].weight, written[i].line[k].weight);
        }
    // The file belongs to a path of six nodes; a seventh makes it stale.
    p.nodes.push_back(TestNode(5, 70));
    ReadTrackState(world);
    ASSERT_EQ(messages.lines().size(), 1u);
    EXPECT_EQ(messages.lines()[0], "Path info changed");
    // A refused file resets every node, not only the new one, to offsets -1, 0 and 1 with weight
    // 0.
    for (const PathNode& n : p.nodes)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(n.line[k].offset, float(k - 1));
            EXPECT_EQ(n.line[k].weight, 0);
        }
    // A cut file is refused the same way.
    std::string bytes = dir.Read("data\\knw\\UO1.trs");
    dir.Write("data\\knw\\UO1.trs", bytes.substr(0, bytes.size() - 4));
    // Back to six nodes, so the count fits again and the missing four bytes are the only reason to
    // refuse.
    p.nodes.pop_back();
    // A nonzero weight makes the reset visible.
    p.nodes[0].line[0].weight = 3;
    ReadTrackState(world);
    EXPECT_EQ(messages.lines().size(), 2u);
    EXPECT_EQ(p.nodes[0].line[0].weight, 0);
    // So is an offset beyond any world position (it would overflow the
    // racing-line points); weights are kept to their range where they are used.
    p.nodes[2].line[1].offset = 1.4e14f;
    ASSERT_TRUE(WriteTrackState(world));
    // 5 is neither the offset given before the write nor the default, so the 0 below shows that
    // the middle point was reset.
    p.nodes[2].line[1].offset = 5;
    ReadTrackState(world);
    EXPECT_EQ(messages.lines().size(), 3u);
    EXPECT_EQ(p.nodes[2].line[1].offset, 0);
}

TEST_F(PathTest, SidePointsStayInsideTheRoad) {
    PathNode n = TestNode(10, 20); // heading +y: the right-hand axis is +x
    // The results keep one metre beyond the margin inside the road edges at -5 and 5. With margin
    // 0 an offset of 9 is cut to 4, giving x = 14; with margin 1 an offset of -9 is cut to -3,
    // giving 7. Margin 4 leaves only 0.
    struct Case {
        float margin, offset, x;
    } cases[] = {{0, 2, 12}, {0, 9, 14}, {1, -9, 7}, {4, 0, 10}}; // last: both bounds, lower wins
    for (const Case& c : cases) {
        FixedVector p = PathNodeSidePoint(n, c.margin, c.offset);
        EXPECT_EQ(p.x, int32_t(c.x * 65536)) << c.margin << " " << c.offset;
        EXPECT_EQ(p.y, 20 * 65536);
    }
}

// Between two nodes: the position rounded per coordinate, the direction and
// the limits linear; a full node also gets the default line offsets, no
// camera and its colours rounded between the two; the answer is five times
// the step along the interpolated direction.
TEST_F(PathTest, ANodeBetweenTwoTakesEachFieldInItsShare) {
    PathNode a = TestNode(0, 0), b = TestNode(3, 4);
    b.position.z = 3; // 3/65536 m: a quarter of it rounds to 1
    a.direction[0] = 0, a.direction[1] = 1;
    b.direction[0] = 1, b.direction[1] = 0;
    b.drivableLeft = -12, b.roadRight = 9;
    a.colours[5] = 10, b.colours[5] = 21;
    a.cameraObject = b.cameraObject = 7;
    // Equal offsets in both nodes would blend to 0.3, so the -1 expected of a full node can only
    // be the default.
    a.line[0].offset = b.line[0].offset = 0.3f;
    struct Case {
        bool full;
        float offset;
        int camera;
        int colour;
    };
    for (Case c : {Case{true, -1.0f, -1, 13}, Case{false, 0.5f, 3, 99}}) {
        PathNode out;
        // Values set beforehand show what a call with `full` false leaves alone: 0.5, 3 and 99
        // must survive it.
        out.line[0].offset = 0.5f, out.cameraObject = 3, out.colours[5] = 99;
        const float step = PathNodeInterpolate(out, a, b, 0.25f, c.full);
        EXPECT_EQ(out.position.x, 49152); // 0.75 m
        EXPECT_EQ(out.position.y, 65536);
        EXPECT_EQ(out.position.z, 1);
        // The direction is not brought back to unit length: (0, 1) and (1, 0) at a quarter give
        // (0.25, 0.75).
        EXPECT_FLOAT_EQ(out.direction[0], 0.25f);
        EXPECT_FLOAT_EQ(out.direction[1], 0.75f);
        EXPECT_FLOAT_EQ(out.drivableLeft, -9);
        EXPECT_FLOAT_EQ(out.drivableRight, 8);
        EXPECT_FLOAT_EQ(out.roadRight, 6);
        // The whole vector from a to b, (3, 4), projected on that direction and times five: 5 *
        // 3.75 = 18.75. The colour 10 + 0.25 * 11 = 12.75 rounds to 13.
        EXPECT_FLOAT_EQ(step, 5 * (3 * 0.25f + 4 * 0.75f));
        EXPECT_FLOAT_EQ(out.line[0].offset, c.offset);
        EXPECT_EQ(out.cameraObject, c.camera);
        EXPECT_EQ(out.colours[5], c.colour);
    }
    // Halfway, as a new node: the line points of a new node.
    float step = 0;
    const PathNode half = PathNodeInterpolateConstruct(a, b, 0.5f, false, &step);
    EXPECT_EQ(half.position.x, 98304);
    // `full` is false here too, but the node is newly made, so its line offset is the default -1
    // instead of a value left over.
    EXPECT_FLOAT_EQ(half.line[0].offset, -1);
    EXPECT_FLOAT_EQ(step, 5 * (3 * 0.5f + 4 * 0.5f));
}

TEST(CubicSegmentTest, ValuesSlopesAndSpans) {
    CubicSegment c;
    // From 1 down to 0 with level ends the cubic is 2t^3 - 3t^2 + 1, in 16.16 fixed point. At t =
    // 0x8000, a half, it gives 0.25 - 0.75 + 1 = 0.5.
    InitCubicSegment(c, 0x10000, 0, 0, 0);
    EXPECT_EQ(c.c3, 0x20000);
    EXPECT_EQ(c.c2, -0x30000);
    EXPECT_EQ(c.c1, 0);
    EXPECT_EQ(c.c0, 0x10000);
    EXPECT_EQ(CubicValue(c, 0x8000), 0x8000);
    EXPECT_EQ(CubicValue(c, 0), 0x10000);
    EXPECT_EQ(CubicValue(c, 0x10000), 0);
    CubicSegmentFloat f;
    InitCubicSegmentFloat(f, 1, 0, 0, 0);
    EXPECT_FLOAT_EQ(CubicValueFloat(f, 0.5f), 0.5f);
    // From -1 to 3 the line rises by 4, so a quarter of the way along it crosses 0.
    InitLinearSegment(c, -0x10000, 0x30000);
    EXPECT_EQ(CubicValue(c, 0x4000), 0);

    TrackPath path;
    path.flags = PathClosed;
    for (int i = 0; i < 20; ++i) path.nodes.push_back(TestNode(0, i * 5));
    struct Span {
        // Steps are counted forwards round the ring: from 10 to 3 among 20 nodes is 20 - 10 + 3 =
        // 13, and a node to itself is 0, not a full lap.
        int start, end, steps;
    } spans[] = {{10, 3, 13}, {3, 10, 7}, {4, 4, 0}};
    for (const Span& s : spans) {
        CurveSegment seg;
        seg.startNode = s.start;
        seg.endNode = s.end;
        EXPECT_EQ(RingNodeDistance(seg, path), s.steps);
    }
}

TEST(CubicSegmentTest, CurveAcrossAStraightKeepsItsOffsetsAndReadsItsRecord) {
    TrackPath path;
    path.flags = PathClosed;
    for (int i = 0; i < 20; ++i) path.nodes.push_back(TestNode(0, i * 4));
    struct Case {
        int a, b;
        float la, lb;
        int8_t slope;
    } cases[] = {{2, 8, 2, 2, 0}, {2, 8, -3, 3, 0}, {5, 5, 1, 1, 0}, {2, 8, 2, 2, -100}};
    for (const Case& c : cases) {
        CurveSegment seg;
        seg.startSlope = seg.endSlope = c.slope;
        ASSERT_TRUE(InitCurveSegmentFromNodes(seg, path, nullptr, c.a, c.b, c.la, c.lb, 0));
        // 99 marks the entries the segment does not write.
        std::vector<float> out(20, 99.0f);
        CurveSegmentOffsets(seg, path, out.data());
        int e = RingNodeDistance(seg, path);
        for (int i = 0; i < 20; ++i) {
            // Steps forward from the start node; adding 20 keeps the remainder from going
            // negative, so node 0 with start 2 gives 18. For the span 2 to 8 only nodes 3 to 7 are
            // written, and the span 5 to 5 writes none.
            int j = (i - c.a + 20) % 20;
            if (j == 0 || j >= e) {
                EXPECT_EQ(out[size_t(i)], 99.0f) << i; // outside the span: untouched
                continue;
            }
            // The case with slopes of -100 must also hold its 2 m offset throughout.
            if (c.la == c.lb) {
                EXPECT_NEAR(out[size_t(i)], c.la, 1e-3) << i;
            }
            if (c.la != c.lb && c.slope == 0) {
                EXPECT_GT(out[size_t(i)], c.la);
                EXPECT_LT(out[size_t(i)], c.lb);
            }
        }
    }
    CurveSegment outside;
    // Node 20 is one past the last of the 20 nodes.
    EXPECT_FALSE(InitCurveSegmentFromNodes(outside, path, nullptr, 0, 20, 0, 0, 0));

    // Little-endian: 0x9C is -100 as a signed byte, F6 FF FF FF is -10, and the last two fields
    // are the floats 1 and 2. The 0xAA bytes must not leak into `kind`.
    std::vector<uint8_t> record = {7,    0,    0xAA, 0xAA, 0x9C, 50, 0,    0,    3, 0, 0, 0,
                                   0xF6, 0xFF, 0xFF, 0xFF, 0,    0,  0x80, 0x3F, 0, 0, 0, 0x40};
    TaggedStream s;
    OpenBlockMemory(s, record.data(), record.size());
    CurveSegment seg;
    ASSERT_TRUE(ReadCurveSegment(seg, s));
    EXPECT_EQ(seg.kind, 7);
    EXPECT_EQ(seg.startSlope, -100);
    EXPECT_EQ(seg.endSlope, 50);
    EXPECT_EQ(seg.startNode, 3);
    // The reader keeps a negative node number as it stands; it has no path to check it against.
    EXPECT_EQ(seg.endNode, -10);
    EXPECT_EQ(seg.valueA, 1.0f);
    EXPECT_EQ(seg.valueB, 2.0f);
    // One byte short of the 24-byte record, which must fail instead of giving a partly read
    // segment.
    OpenBlockMemory(s, record.data(), record.size() - 1);
    EXPECT_FALSE(ReadCurveSegment(seg, s));
}

} // namespace
