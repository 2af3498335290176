/*
 * Checks the outline file format by writing a 100 m square to memory and reading it back, whole or
 * damaged. The image is eight bytes of magic, the node count at offset 8, the start node at offset
 * 12 and then the nodes. Square supplies the outline, and PutInt overwrites single header fields
 * so that each refusal has one cause.
 */
#include "world/track_outline.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A square of side 100 m, corners anticlockwise, starting at node start.
TrackOutline Square(int start) {
    TrackOutline o;
    const int32_t m = 65536 * 100;
    const int32_t corners[4][2] = {{0, 0}, {m, 0}, {m, m}, {0, m}};
    for (const auto& c : corners) {
        OutlineNode n;
        n.x = c[0];
        n.y = c[1];
        n.dirX = 1;
        n.left = 5;
        n.right = 6;
        o.nodes.push_back(n);
    }
    o.start = start;
    return o;
}

void PutInt(std::vector<uint8_t>& image, size_t at, int32_t v) {
    std::memcpy(image.data() + at, &v, 4); // little-endian hosts only
}

TEST(TrackOutline, ReadsBackWhatWasWrittenWithItsClosedLength) {
    std::vector<uint8_t> image;
    WriteTrackOutline(Square(2), image);
    ASSERT_EQ(image.size(), 8u + 8u + 4u * TrackOutlineNodeSize);
    TrackOutline o;
    ASSERT_TRUE(ReadTrackOutline(image.data(), image.size(), o));
    ASSERT_EQ(o.nodes.size(), 4u);
    EXPECT_EQ(o.start, 2);
    EXPECT_EQ(o.nodes[2].x, 65536 * 100);
    EXPECT_FLOAT_EQ(o.nodes[0].dirX, 1);
    EXPECT_FLOAT_EQ(o.nodes[3].right, 6);
    // Square sets no length, so the reader works it out, including the side from the last node
    // back to the first: 4 * 100 m, where an open line would give 300.
    EXPECT_NEAR(o.length, 400.0f, 0.01f);
}

TEST(TrackOutline, RefusesCountsAndStartsTheFileCannotHold) {
    std::vector<uint8_t> good;
    WriteTrackOutline(Square(0), good);
    struct Case {
        const char* what;
        int32_t count, start;
        size_t cut; ///< bytes taken off the end
    } cases[] = {
        {"more nodes than the file holds", 5, 0, 0},
        {"a huge count", 0x7fffffff, 0, 0},
        {"a negative count", -1, 0, 0},
        {"start past the nodes", 4, 4, 0},
        {"negative start", 4, -1, 0},
        {"a cut last node", 4, 0, 1},
        {"no nodes", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        PutInt(image, 8, c.count);
        PutInt(image, 12, c.start);
        image.resize(image.size() - c.cut);
        // Begins with four nodes, so the empty list expected below shows that a refused read
        // clears its output.
        TrackOutline o = Square(0);
        EXPECT_FALSE(ReadTrackOutline(image.data(), image.size(), o)) << c.what;
        EXPECT_TRUE(o.nodes.empty()) << c.what;
    }
    const uint8_t wrongMagic[16] = {'T', 'V', 'N', 'X', 'X', 'X', 0, 0};
    TrackOutline o;
    EXPECT_FALSE(ReadTrackOutline(wrongMagic, sizeof wrongMagic, o));
}

} // namespace
