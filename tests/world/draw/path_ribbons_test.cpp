/*
 * Checks how a stretch of a track path becomes a ribbon of quads, and how that stretch is chosen
 * from the car's node. WalkPathSections runs over made-up paths and hands its vertices and quads
 * to a Recorder, so no graphics device is needed. Every path point has a colour of its own, and
 * quads are kept as colours, so they can still be identified after a flush has emptied the vertex
 * list. RacingLineRange is tested apart from the walk, on numbers alone.
 */
#include "world/draw/world_draw.h"
#include "world/track_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Node i's racing-line point k lies at x = i, y = k; its colour says both.
TrackPath StraightPath(int count) {
    TrackPath path;
    path.nodes.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            // Positions are 16.16. Colours step by 4 per node, so they stay unique with three
            // points each: node 9 has 36, 37 and 38.
            path.nodes[size_t(i)].line[k].point = {i << 16, k << 16, 0};
            path.nodes[size_t(i)].line[k].colour = uint32_t(i * 4 + k);
        }
    return path;
}

struct Recorder final : PathRibbonSink {
    struct Pushed {
        FixedVector point;
        float u;
        uint32_t colour;
    };
    std::vector<Pushed> vertices; ///< of the current batch
    std::vector<std::vector<uint32_t>> quads;
    int flushes = 0;
    bool indexOutside = false;
    uint32_t Vertex(const FixedVector& p, float u, uint32_t colour) override {
        vertices.push_back({p, u, colour});
        // Indices count within the current batch and start at 0 again after Flush.
        return uint32_t(vertices.size() - 1);
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        // Once set, the flag stays set, so one check after the walk covers all quads.
        for (uint32_t i : {a, b, c, d}) indexOutside |= i >= vertices.size();
        // Recorded as the colours, which name node and point.
        quads.push_back(
            {vertices[a].colour, vertices[b].colour, vertices[c].colour, vertices[d].colour});
    }
    void Flush() override {
        ++flushes;
        vertices.clear();
    }
};

TEST(PathRibbons, NodeRangesWrapAndStayInsideThePath) {
    struct Case {
        const char* what;
        // Each step between neighbouring nodes gives two quads. From 2 to 5 there are 3 steps, so
        // 6; from 8 to 2 on ten nodes the steps are 8-9, 9-0, 0-1 and 1-2, so 8. A range with an
        // end outside the path gives 0.
        int count, first, last, quads;
    } cases[] = {
        {"a stretch inside the path", 10, 2, 5, 6},
        {"across the path's end to node 0", 10, 8, 2, 8},
        {"a single node joins nothing", 10, 4, 4, 0},
        {"the whole path but its closing span", 10, 0, 9, 18},
        {"a first node beyond the path", 10, 10, 3, 0},
        {"a negative last node", 10, 2, -1, 0},
        {"no nodes", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TrackPath path = StraightPath(c.count);
        Recorder sink;
        EXPECT_EQ(WalkPathSections(path, c.first, c.last, sink), c.quads) << c.what;
        EXPECT_EQ(int(sink.quads.size()), c.quads) << c.what;
        EXPECT_FALSE(sink.indexOutside) << c.what;
    }
}

TEST(PathRibbons, QuadsJoinEachNodesPointsWithThePreviousNodes) {
    TrackPath path = StraightPath(10);
    Recorder sink;
    ASSERT_EQ(WalkPathSections(path, 9, 0, sink), 2);
    // Three vertices per node: 0 to 2 belong to node 9, 3 to 5 to node 0, with u running 0, 0.5, 1
    // across the ribbon. They are still here because the walk leaves its last batch unflushed.
    ASSERT_EQ(sink.vertices.size(), 6u);
    EXPECT_EQ(sink.vertices[0].point.x, 9 << 16);
    EXPECT_EQ(sink.vertices[3].point.x, 0);
    EXPECT_FLOAT_EQ(sink.vertices[3].u, 0);
    EXPECT_FLOAT_EQ(sink.vertices[4].u, 0.5f);
    EXPECT_FLOAT_EQ(sink.vertices[5].u, 1);
    // Node 9 to node 0: left, next left, next right, right for each half.
    const std::vector<uint32_t> left = {36, 0, 1, 37}, right = {37, 1, 2, 38};
    EXPECT_EQ(sink.quads[0], left);
    EXPECT_EQ(sink.quads[1], right);
}

TEST(PathRibbons, ALongRibbonGoesOnInTheNextBatchFromThePreviousNode) {
    const int count = 2 * PathRibbonNodesPerBatch + 100;
    TrackPath path = StraightPath(count);
    Recorder sink;
    EXPECT_EQ(WalkPathSections(path, 0, count - 1, sink), 2 * (count - 1));
    // Two full batches are flushed; the 100 nodes left over stay with the caller.
    EXPECT_EQ(sink.flushes, 2);
    EXPECT_FALSE(sink.indexOutside);
    // The quad that starts the second batch still joins node 1023 to 1024.
    const auto& q = sink.quads[size_t(2 * (PathRibbonNodesPerBatch - 1))];
    // The step from node n starts at quad 2n. Flush has cleared the previous node's vertices, so
    // the walk must give them again, or this quad would show other colours.
    EXPECT_EQ(q[0], uint32_t((PathRibbonNodesPerBatch - 1) * 4));
    EXPECT_EQ(q[1], uint32_t(PathRibbonNodesPerBatch * 4));
}

// The car's node is the first of the range ahead and the last of the range behind. Both wrap: 90 +
// 36 = 126 becomes 26, and 10 - 36 = -26 becomes 74. On 20 nodes the length is cut to 19, so 5 +
// 19 = 24 becomes 4 and the ribbon never overlaps itself.
TEST(PathRibbons, RacingLineCoversTheNodesAheadOrBehindTheCar) {
    struct Case {
        const char* what;
        int count, node, length;
        bool backwards;
        int first, last;
    } cases[] = {
        {"ahead", 100, 10, 36, false, 10, 46},
        {"ahead across the finish", 100, 90, 36, false, 90, 26},
        {"behind across the finish", 100, 10, 36, true, 74, 10},
        {"a mirror's shorter stretch", 100, 50, 18, true, 32, 50},
        {"a path shorter than the stretch", 20, 5, 36, false, 5, 4},
        {"a car off the path", 100, -1, 36, false, -1, -1},
        {"a node beyond the path", 100, 100, 36, false, 100, 100},
    };
    for (const Case& c : cases) {
        // Started at 0 so that the cases off the path show that both results are written there
        // too, as the node itself.
        int first = 0, last = 0;
        RacingLineRange(c.count, c.node, c.length, c.backwards, first, last);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

} // namespace
