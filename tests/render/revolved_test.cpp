// Revolved objects: the stored form and the collision hull.

#include "core/base/tagged_stream.h"
#include "render/model/revolved.h"
#include "render/object_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The vectors and their separate counts are filled together here. A test that appends a segment
// afterwards must raise segmentCount itself, as the stored form test does.
void Profile(RevolvedObject& o, std::vector<PairValue> points,
             std::vector<std::pair<int, int>> physicsSegments) {
    o.ResetRevolvedObject();
    o.pairs = points;
    o.count = int32_t(points.size());
    for (auto [a, b] : physicsSegments) {
        ProfileSegment g;
        g.physics = 1;
        g.start = uint8_t(a), g.end = uint8_t(b);
        o.segments.push_back(g);
    }
    o.segmentCount = int32_t(o.segments.size());
}

TEST(RevolvedTest, HullCountsAndRefusals) {
    // A pair is radius, then height, and the hull has six sides. A point on the axis gives one
    // hull point and any other a ring of six, so the cone has 1 + 6 = 7 points and 6 triangles,
    // the open cylinder 12 of each. Four bands need 4 * 12 = 48 triangles, over 42; three need
    // only 36, but their five rings make 30 points, over 24.
    struct Case {
        std::vector<PairValue> points;
        std::vector<std::pair<int, int>> segments;
        std::string text;
        size_t points_, faces;
    } cases[] = {
        {{{0, 2}, {1, 0}}, {{0, 1}}, ": OK", 7, 6},
        {{{1, 0}, {1, 2}}, {{0, 1}}, ": OK", 12, 12},
        {{{0, 0}, {0, 2}}, {{0, 1}}, ": No Physics - Unusable surface found", 0, 0},
        {{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
         ": No physics - More than 42 triangles",
         0,
         0},
        {{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}},
         {{0, 1}, {1, 2}, {3, 4}},
         ": No physics - More than 24 points",
         0,
         0},
        {{{1, 0}, {1, 1}}, {}, ": No physics - No triangles", 0, 0},
    };
    for (const Case& c : cases) {
        RevolvedObject o;
        Profile(o, c.points, c.segments);
        PhysicsHull hull;
        // The leftover point shows both outcomes: a refusal must leave it alone, and a success
        // must replace it, since appending would give 8 points instead of 7.
        hull.points = {{7, 7, 7}};
        EXPECT_EQ(RevolvedObjectBuildPhysics(&o, &hull, 2.0f), c.text);
        if (c.text != ": OK") {
            EXPECT_EQ(hull.points.size(), 1u);
            continue;
        }
        ASSERT_EQ(hull.points.size(), c.points_);
        ASSERT_EQ(hull.faces.size(), c.faces);
        for (const Vec3& p : hull.points) {
            float r = std::hypot(p.x, p.y);
            // The profiles that succeed have only radii 0 and 1, which the scale of 2 turns into 0
            // and 2.
            EXPECT_TRUE(std::abs(r) < 1e-4f || std::abs(r - 2.0f) < 1e-4f) << r;
        }
        // Faces point away from the axis.
        for (const HullFace& f : hull.faces) {
            const Vec3& p = hull.points[size_t(f.corner[0])];
            const Vec3& q = hull.points[size_t(f.corner[1])];
            float mx = p.x + q.x, my = p.y + q.y;
            EXPECT_NEAR(std::hypot(f.normal[0], f.normal[1], f.normal[2]), 1.0f, 1e-4f);
            EXPECT_NE(f.normal[0] * mx + f.normal[1] * my, 0.0f);
        }
    }
}

// The record alone, without the stream header.
std::vector<uint8_t> Stored(const RevolvedObject& o) {
    // Nothing is written to the first stream, so its size is the length of the header to cut off
    // the second. Both need the same tag and version for that to hold.
    std::vector<uint8_t> out, header;
    TaggedStream h;
    CreateTaggedMemory(h, header, "TVNREV", 1);
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNREV", 1);
    WriteRevolvedObject(&o, s);
    return std::vector<uint8_t>(out.begin() + std::ptrdiff_t(header.size()), out.end());
}

TEST(RevolvedTest, StoredFormReadsBackAndEqualIndicesTakeTwoInts) {
    RevolvedObject o;
    Profile(o, {{0, 2}, {1, 0}, {1.5f, 1}}, {{0, 1}});
    ProfileSegment same;
    // With start equal to end the segment takes the short form of 8 bytes, while the one from
    // Profile takes 16.
    same.material = 3, same.phase = 9, same.start = same.end = 2;
    o.segments.push_back(same);
    o.segmentCount = 2;
    o.divisionCount = 8;
    // The ten characters go in without a terminator, so the string comparison below relies on a
    // zero following them in the name.
    memcpy(o.name, "cone_small", 10);
    std::vector<uint8_t> bytes = Stored(o);
    // name, divisions, ignored, count + 3 pairs, segment count, 8 + 8 + 8 bytes
    EXPECT_EQ(bytes.size(), 16u + 4 + 4 + 4 + 24 + 4 + 8 + 8 + 8);
    TaggedStream s;
    OpenBlockMemory(s, bytes.data(), bytes.size());
    RevolvedObject back;
    EXPECT_EQ(RevolvedObjectRead(&back, s, 1), 2);
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.divisionCount, 8);
    EXPECT_EQ(std::string(back.name), "cone_small");
    ASSERT_EQ(back.segments.size(), 2u);
    EXPECT_EQ(back.segments[1].start, 2);
    EXPECT_EQ(back.segments[1].end, 2);
    EXPECT_EQ(back.segments[1].phase, 9);
}

TEST(RevolvedTest, BadCountsAndIndicesAreRefused) {
    RevolvedObject o;
    Profile(o, {{0, 2}, {1, 0}}, {{0, 1}});
    std::vector<uint8_t> good = Stored(o);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1)); // cut short
    std::vector<uint8_t> index = good;
    // The last byte stored is the end index of the only segment, and two points allow just 0 and
    // 1.
    index[index.size() - 1] = 5; // end point beyond the profile
    bad.push_back(index);
    std::vector<uint8_t> count = good;
    // Offset 44 skips the name, three ints and two pairs of 8 bytes, reaching the low byte of the
    // segment count.
    count[16 + 12 + 16] = 65; // more segments than a profile may have
    bad.push_back(count);
    for (const std::vector<uint8_t>& b : bad) {
        TaggedStream s;
        OpenBlockMemory(s, b.data(), b.size());
        RevolvedObject back;
        EXPECT_EQ(RevolvedObjectRead(&back, s, 1), -1);
        // The points precede the damage in each record, so a refusal must also drop what was
        // already read.
        EXPECT_EQ(back.count, 0);
        EXPECT_TRUE(back.segments.empty());
    }
}

} // namespace
