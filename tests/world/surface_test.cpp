#include "world_fixture.h"

#include "render/model/object_hull.h"
#include "render/model/revolved.h"
#include "support/temp_dir.h"
#include "tracks.h"
#include "world/curve_segment.h"
#include "world/layout_objects.h"
#include "world/path_follower.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t M = 65536;

// The generated Dunmere, written and loaded through every loader stage. Its
// start straight runs north along x = 0 from the origin with a cross-section
// every 32 m; the finish surface joins the sections at 96 m and 128 m.
class DunmereTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ASSERT_TRUE(MakeWorldDataFolders());
        TrackWorld* made = NewWorld();
        BuildDunmere(made);
        ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Dunmere.wld"));
        DeleteWorld(made);
        world = NewWorld();
        ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0), 1);
        while (!LoadTrackWorldStep(world)) {
        }
        ASSERT_FALSE(world->failed);
    }
    void TearDown() override { DeleteWorld(world); }
    const TrackPath& Path() const { return *world->currentPath; }
    // The road height at the path node of the start straight at y metres.
    int32_t NodeHeight(int y) const { return Path().nodes[size_t(y / 4)].position.z; }
    const CurvedSurfaceObject* SurfaceAt(int32_t x, int32_t y) const {
        for (int i = 0; i < world->objectCount; ++i) {
            TrackObject* o = world->objects[i];
            if (o->TypeCode() == ObjectCurvedSurface && o->rect[0] < x && x < o->rect[1] &&
                o->rect[2] < y && y < o->rect[3])
                return static_cast<const CurvedSurfaceObject*>(o);
        }
        return nullptr;
    }

    TempDir dir;
    TrackWorld* world = nullptr;
};

TEST_F(DunmereTest, VerticalProbesFindTheRoadHeightMaterialAndFinishLine) {
    int probes = 0;
    for (double y = 1.3; y < 470; y += 7.3) {
        int section = int(y / 32);
        double fraction = (y - section * 32) / 32;
        double low = NodeHeight(section * 32), high = NodeHeight(section * 32 + 32);
        int32_t expected = int32_t(std::lround(low + (high - low) * fraction));
        for (double x : {-5.5, -2.75, 0.0, 3.1, 5.5}) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            int32_t px = int32_t(std::lround(x * M)), py = int32_t(std::lround(y * M));
            EXPECT_NEAR(VerticalRayHit(px, py, 0, true), expected, 256);
            EXPECT_NEAR(VerticalRayHit(px, py, expected + M / 2, false), expected, 256);
            SurfaceHit hit;
            ASSERT_TRUE(WorldRayTest({px, py, -20 * M}, {0, 0, -80 * M}, hit));
            ASSERT_NE(hit.material, nullptr);
            EXPECT_STREQ(hit.material->name, "road");
            EXPECT_EQ(hit.spare, section == 3 ? 1 : 0);
            EXPECT_GT(hit.normal[2], 0.99f);
            ++probes;
        }
    }
    EXPECT_GT(probes, 300);
    // The kerb and the gravel beside the road; nothing far off the track.
    SurfaceHit hit;
    ASSERT_TRUE(WorldRayTest({int32_t(6.5 * M), 50 * M, -20 * M}, {0, 0, -80 * M}, hit));
    EXPECT_STREQ(hit.material->name, "kerb");
    ASSERT_TRUE(WorldRayTest({-15 * M, 50 * M, -20 * M}, {0, 0, -80 * M}, hit));
    EXPECT_STREQ(hit.material->name, "gravel");
    EXPECT_LT(hit.point.z, NodeHeight(48));
    EXPECT_FALSE(WorldRayTest({-60 * M, 50 * M, -20 * M}, {0, 0, -80 * M}, hit));
    EXPECT_EQ(VerticalRayHit(-60 * M, 50 * M, 0, true), 0);
}

TEST_F(DunmereTest, ASurfaceEndsWithinAFewMillimetresOfItsEndLines) {
    CurvedSurfaceObject* finish = nullptr;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() == ObjectCurvedSurface &&
            static_cast<CurvedSurfaceObject*>(o)->checkpoint == 1)
            finish = static_cast<CurvedSurfaceObject*>(o);
    }
    ASSERT_NE(finish, nullptr);
    struct Case {
        double y;
        bool hit;
    } cases[] = {{128.005, true}, {128.02, false}, {95.995, true}, {95.98, false}, {127.99, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int32_t road = NodeHeight(c.y < 112 ? 96 : 128);
        SurfaceHit hit;
        FixedVector p{M, int32_t(std::lround(c.y * M)), road - M};
        EXPECT_EQ(finish->SurfaceQuery(p, {0, 0, -4 * M}, &hit, nullptr), c.hit ? 1 : 0);
        if (c.hit) {
            EXPECT_NEAR(hit.point.z, road, 256);
            EXPECT_NEAR(hit.fraction, M / 4, 256); // 1 m of the 4 m lies below the road
            EXPECT_EQ(hit.spare, 1);
        }
        // A point above the road does not touch it.
        SurfaceHit above;
        p.z = road + M / 10;
        EXPECT_EQ(finish->SurfaceQuery(p, {0, 0, -4 * M}, &above, nullptr), 0);
    }
}

// The across ranges a surface keeps per sixteenth of its span, and the
// height bands made of them, only spare the query work: segments down,
// slanting and rising at every surface of the site get the same answer, to
// the bit, as without the bands and as when every curve is placed each time.
TEST_F(DunmereTest, TheAcrossRangesChangeNoAnswer) {
    int surfaces = 0, sure = 0, hits = 0;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() != ObjectCurvedSurface) continue;
        auto& s = *static_cast<CurvedSurfaceObject*>(o);
        ++surfaces;
        for (int16_t k : s.acrossExtremes) sure += k >= 0;
        const std::vector<int16_t> extremes = s.acrossExtremes;
        const std::vector<double> tops = s.bandTops;
        for (int gx = 0; gx <= 12; ++gx)
            for (int gy = 0; gy <= 12; ++gy)
                for (int gz = -3; gz <= 3; ++gz)
                    for (FixedVector d : {FixedVector{0, 0, -2 * M}, FixedVector{M, -M / 3, -M},
                                          FixedVector{-M, M / 2, M / 4}}) {
                        FixedVector p{
                            int32_t(s.rect[0] + (int64_t(s.rect[1]) - s.rect[0]) * gx / 12),
                            int32_t(s.rect[2] + (int64_t(s.rect[3]) - s.rect[2]) * gy / 12),
                            s.boundsCentre.z + gz * M / 4};
                        SurfaceHit fast, unbanded, full;
                        s.acrossExtremes = extremes;
                        s.bandTops = tops;
                        int found = s.SurfaceQuery(p, d, &fast, nullptr);
                        s.bandTops.clear();
                        ASSERT_EQ(s.SurfaceQuery(p, d, &unbanded, nullptr), found);
                        s.acrossExtremes.clear();
                        ASSERT_EQ(s.SurfaceQuery(p, d, &full, nullptr), found);
                        hits += found;
                        for (const SurfaceHit* other : {&unbanded, &full}) {
                            EXPECT_EQ(fast.fraction, other->fraction);
                            EXPECT_EQ(fast.point, other->point);
                            EXPECT_EQ(std::memcmp(fast.normal, other->normal, sizeof fast.normal),
                                      0);
                            EXPECT_EQ(fast.material, other->material);
                        }
                    }
        s.acrossExtremes = extremes;
        s.bandTops = tops;
    }
    ASSERT_GT(surfaces, 0);
    EXPECT_GT(sure, surfaces * 16); // most sixteenths have a lowest and a highest curve
    EXPECT_GT(hits, surfaces * 10); // and the segments meet the surfaces often
}

// Where a surface says a box of segments passes above it, every segment of
// the box finds nothing there; over the middle of a span, high enough, it
// says so.
TEST_F(DunmereTest, ABoxPassesAboveASurfaceOnlyWhereItsSegmentsFindNothing) {
    int boxes = 0, passed = 0;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() != ObjectCurvedSurface) continue;
        auto& s = *static_cast<CurvedSurfaceObject*>(o);
        int64_t w = int64_t(s.rect[1]) - s.rect[0], h = int64_t(s.rect[3]) - s.rect[2];
        for (int gx = -1; gx <= 8; ++gx)
            for (int gy = -1; gy <= 8; ++gy)
                for (int gz = -4; gz <= 8; ++gz) {
                    int32_t lowX = int32_t(s.rect[0] + w * gx / 8), highX = lowX + 3 * M;
                    int32_t lowY = int32_t(s.rect[2] + h * gy / 8), highY = lowY + 3 * M;
                    int32_t bottom = s.boundsCentre.z + gz * M / 8;
                    bool clear = s.PassesAbove(lowX, highX, lowY, highY, double(bottom) / M);
                    ++boxes;
                    passed += clear;
                    if (!clear) continue;
                    for (int k = 0; k <= 4; ++k)
                        for (FixedVector d : {FixedVector{0, 0, -2 * M}, FixedVector{M, -M, -M},
                                              FixedVector{-M, M / 2, M}}) {
                            FixedVector p{int32_t(lowX + int64_t(highX - lowX) * k / 4),
                                          int32_t(highY - int64_t(highY - lowY) * (k % 3) / 2),
                                          bottom + std::max(0, d.z)};
                            SurfaceHit hit;
                            ASSERT_EQ(s.SurfaceQuery(p, d, &hit, nullptr), 0)
                                << i << " " << gx << " " << gy << " " << gz;
                        }
                }
    }
    ASSERT_GT(boxes, 0);
    EXPECT_GT(passed, boxes / 20);
    EXPECT_LT(passed, boxes * 9 / 10);
}

// Where the height bands of a sixteenth let a segment's lower end pass, each
// solid edge its across range meets, anywhere along the sixteenth, lies
// below that end by more than the edges' reach; over the site's surfaces
// they let some heights pass and stop others.
TEST_F(DunmereTest, TheBandsPassOnlyEndsAboveTheEdgesTheyReach) {
    auto at = [](const CubicSegment& c, double t) {
        return (((double(c.c3) * t + c.c2) * t + c.c1) * t + c.c0) / M;
    };
    int asked = 0, passed = 0;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() != ObjectCurvedSurface) continue;
        const auto& s = *static_cast<CurvedSurfaceObject*>(o);
        for (int part = 0; part < 16; part += 3)
            for (double low = -0.25; low <= 1.25; low += 0.25)
                for (double width : {0.0, 0.1})
                    for (int band = 0; band < 64; ++band) {
                        // Just above and just below each band's top, where a
                        // band missing from an edge would show.
                        double top = s.bandTops[size_t(part * 32 + band / 2)];
                        double lowest = top / M + 128.0 / M + 2e-3 + (band % 2 ? 1e-7 : -1e-7);
                        ++asked;
                        if (!s.BandsBelow(part, low, low + width, lowest)) continue;
                        ++passed;
                        for (int k = 0; k <= 8; ++k) {
                            double t = (part + k / 8.0) / 16;
                            for (const SurfaceEdge& e : s.edges) {
                                if (!e.solid) continue;
                                const SurfaceCurve& c1 = s.curves[e.first];
                                const SurfaceCurve& c2 = s.curves[e.second];
                                double u1 = at(c1.across, t), u2 = at(c2.across, t);
                                if (std::max(u1, u2) < low || std::min(u1, u2) > low + width)
                                    continue;
                                double edgeTop = std::max(at(c1.height, t), at(c2.height, t));
                                ASSERT_GT(lowest, edgeTop + 128.0 / M + 1e-3)
                                    << i << " " << part << " " << low << " " << lowest;
                            }
                        }
                    }
    }
    EXPECT_GT(passed, asked / 5);
    EXPECT_LT(passed, asked * 4 / 5);
}

// The bands are tested before a query places any curve, over its segment's
// across range widened by the sixteenth's across bound. Segments down and
// slanting at each solid curve of each sixteenth, on it and just beside it,
// their lower ends just below and just above where the bands would pass them
// over that curve alone, find what they find without the bands, to the bit.
TEST_F(DunmereTest, SegmentsAtTheEdgesOfTheBandsFindWhatTheyFindWithoutThem) {
    auto at = [](const CubicSegment& c, double t) {
        return ((double(c.c3) * t + c.c2) * t + c.c1) * t + c.c0;
    };
    int asked = 0, hits = 0;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() != ObjectCurvedSurface) continue;
        auto& s = *static_cast<CurvedSurfaceObject*>(o);
        const std::vector<double> tops = s.bandTops;
        for (int part = 0; part < 16; ++part) {
            double t = (part + 0.5) / 16;
            double base[2], across[2];
            for (int a = 0; a < 2; ++a) {
                base[a] = s.baseA[a] + (s.baseB[a] - s.baseA[a]) * t;
                across[a] = s.acrossA[a] + (s.acrossB[a] - s.acrossA[a]) * t;
            }
            for (uint8_t k : s.solidCurves) {
                double u = at(s.curves[k].across, t) / M, z = at(s.curves[k].height, t);
                // The bands pass a lower end 128 units and 2 mm (131 units)
                // above the highest edge they reach.
                for (double du : {-3e-3, -1e-4, 0.0, 1e-4, 3e-3})
                    for (double above : {-300.0, 0.0, 250.0, 268.0, 400.0})
                        for (FixedVector d :
                             {FixedVector{0, 0, -2 * M}, FixedVector{M / 2, -M / 3, -M}}) {
                            FixedVector p{int32_t(std::lround(base[0] + across[0] * (u + du))),
                                          int32_t(std::lround(base[1] + across[1] * (u + du))),
                                          int32_t(std::lround(z + above))};
                            SurfaceHit banded, full;
                            s.bandTops = tops;
                            int found = s.SurfaceQuery(p, d, &banded, nullptr);
                            s.bandTops.clear();
                            ASSERT_EQ(s.SurfaceQuery(p, d, &full, nullptr), found)
                                << i << " " << part << " " << int(k) << " " << du << " " << above;
                            EXPECT_EQ(banded.fraction, full.fraction);
                            EXPECT_EQ(banded.point, full.point);
                            EXPECT_EQ(std::memcmp(banded.normal, full.normal, sizeof full.normal),
                                      0);
                            EXPECT_EQ(banded.material, full.material);
                            ++asked;
                            hits += found;
                        }
            }
        }
        s.bandTops = tops;
    }
    EXPECT_GT(hits, asked / 10);
    EXPECT_LT(hits, asked * 9 / 10);
}

TEST_F(DunmereTest, GroundChecksFindTheFinishAndSplitsOnTheRoad) {
    const TrackPath& p = Path();
    // Node 24 lies on the finish section's line, in no surface's inside.
    EXPECT_EQ(p.finishNode, 25);
    EXPECT_GT(p.checkpointNodes[0], p.finishNode);
    EXPECT_GT(p.checkpointNodes[1], p.checkpointNodes[0]);
    EXPECT_EQ(p.checkpointNodes[2], -1);
    EXPECT_NEAR(p.roadFraction, 1.0f, 1e-4f);
    EXPECT_EQ(IsRallycrossConfig(world), 0);
    // Distances count from the finish node.
    EXPECT_NEAR(p.nodes[26].distance, 4.0f, 0.01f);
    EXPECT_GT(p.nodes[25].distance, 3000.0f);
    // The racing-line points lie on the road just above it; a node's racing
    // line over the (left-hand) gravel is not shown.
    PathNode node = p.nodes[10];
    node.line[0].offset = -15;
    node.line[0].weight = 1;
    node.line[2].offset = 3;
    node.line[2].weight = 1;
    int road = 0;
    EXPECT_EQ(PathNodeGroundCheck(node, &road), 0);
    EXPECT_EQ(road, 1);
    EXPECT_EQ(node.line[2].point.z, VerticalRayHit(3 * M, 40 * M, 0, true) + 2048);
    EXPECT_NEAR(node.line[2].point.x, 3 * M, 64); // the direction climbs a little
    EXPECT_EQ(node.line[2].colour >> 24, uint32_t(std::lround(2.0 / 18 * 0.8 * 255)));
    EXPECT_EQ(node.line[0].colour >> 24, 0u);
    PathNode finish = p.nodes[26];
    EXPECT_EQ(PathNodeGroundCheck(finish, &road), 1);
}

// A start marker placed on the road anywhere along the start straight packs
// into the record that placed it, and that record read back (a saved layout
// loaded, or an edit received) stands it at the same height and packs the
// same again.
TEST_F(DunmereTest, AMarkersRecordSurvivesASaveAndLoadUnchanged) {
    CurrentWorld = world;
    int checked = 0;
    for (double y = 1.3; y < 470; y += 3.7) {
        for (double x : {-24.7, -6.1, 0.2, 5.3, 21.9}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const double ground =
                VerticalRayHit(int32_t(std::lround(x * M)), int32_t(std::lround(y * M)), 0, true) /
                65536.0;
            const LayoutObjectRecord placed = LayoutRouteRecord(1, 0, x, y, ground, 0.4f);
            ASSERT_TRUE(LayoutAddObject(world, placed, false, false).added);
            const auto* first = static_cast<PlacedObject*>(world->objects[world->objectCount - 1]);
            const float height = first->height;
            const LayoutObjectRecord saved = LayoutObjectPack(*first);
            LayoutClearAll(world);
            ASSERT_TRUE(LayoutAddObject(world, saved, false, false).added);
            const auto* loaded = static_cast<PlacedObject*>(world->objects[world->objectCount - 1]);
            EXPECT_EQ(saved, placed);
            EXPECT_EQ(loaded->height, height);
            EXPECT_EQ(LayoutObjectPack(*loaded), saved);
            LayoutClearAll(world);
            ++checked;
        }
    }
    EXPECT_GT(checked, 600);
    CurrentWorld = nullptr;
}

// Where the road climbs a hill the ground under it lies more than 2 m below:
// a marker placed from low down stands on that ground, and its record's
// search (2 m up from its height) must not find the road above it instead.
// Saved, loaded and saved again it keeps its height and its bytes.
TEST_F(DunmereTest, AMarkerOnTheGroundUnderAHillsRoadKeepsItsHeight) {
    CurrentWorld = world;
    struct Case {
        double x, y, from;
    } cases[] = {{-22.3, -30, -5}, {-22.3, -30, 0}, {-18.4, -30, -1}, {-14.5, -30, -4.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " from " << c.from);
        const LayoutObjectRecord placed = LayoutRouteRecord(1, 0, c.x, c.y, c.from, 0.4f);
        ASSERT_FALSE(LayoutAddObject(world, placed, false, false).noGround);
        const auto* first = static_cast<PlacedObject*>(world->objects[world->objectCount - 1]);
        const float height = first->height;
        const double road =
            VerticalRayHit(int32_t(std::lround(c.x * M)), int32_t(std::lround(c.y * M)), 0, true) /
            65536.0;
        ASSERT_GT(road, height + 0.5); // the ground under the road
        const LayoutObjectRecord saved = LayoutObjectPack(*first);
        LayoutClearAll(world);
        ASSERT_FALSE(LayoutAddObject(world, saved, false, false).noGround);
        const auto* loaded = static_cast<PlacedObject*>(world->objects[world->objectCount - 1]);
        EXPECT_EQ(loaded->height, height);
        EXPECT_EQ(LayoutObjectPack(*loaded), saved);
        LayoutClearAll(world);
    }
    CurrentWorld = nullptr;
}

TEST_F(DunmereTest, CurveSegmentsAreCheckedAgainstTheSurfacesAndWrittenAsLine) {
    const TrackPath& path = Path();
    std::vector<float> line(path.nodes.size(), 0.0f);
    struct Case {
        float offset, w;
        int kind;
        int result, touched;
        bool crossLine;
    } cases[] = {
        // Left of the road: the right-hand run-off beside the pit lane is paved.
        {0, 1, 0, 0, 0, false},     // on the road
        {-4.5f, 2, 0, 0, 1, false}, // onto the kerb
        {-10, 2, 0, 1, 0, false},   // over the gravel
        {-10, 2, 8, 0, 0, false},   // gravel allowed
        {-17, 3, 8, 1, 0, false},   // beyond the drivable limit
        {-1, 1, 0, 1, 0, true},     // crosses the driving line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CurveSegment s;
        InitCurveSegmentFromNodes(s, path, nullptr, 2, 20, c.offset, c.offset, -100);
        line.assign(line.size(), c.offset - 1.5f);
        if (c.crossLine) line[12] = c.offset + 0.5f;
        int touched = 0;
        EXPECT_EQ(CheckCurveSegment(s, path, line.data(), &touched, c.w, c.kind), c.result);
        if (c.result == 0) {
            EXPECT_EQ(touched, c.touched);
        }
    }
    CurveSegment s;
    InitCurveSegmentFromNodes(s, path, nullptr, 2, 20, 2, 2, 0);
    int32_t points[20][3];
    memset(points, 0x55, sizeof points);
    CurveSegmentToLine(s, path, points);
    EXPECT_EQ(points[0][0], 0x55555555);
    for (int j = 1; j < 18; ++j) {
        EXPECT_NEAR(points[j][0], 2 * M, 256);
        EXPECT_NEAR(points[j][1], (2 + j) * 4 * M, 256);
        EXPECT_EQ(points[j][2], 0);
    }
    EXPECT_EQ(points[18][0], 0x55555555);
    // A segment that spans no node checks and writes nothing.
    InitCurveSegmentFromNodes(s, path, nullptr, 7, 7, 30, 30, 0);
    EXPECT_EQ(CheckCurveSegment(s, path, line.data(), nullptr, 1, 0), 0);
    CurveSegmentToLine(s, path, points);
    EXPECT_EQ(points[1][2], 0);
}

TEST_F(DunmereTest, StartObjectsOfTheGeneratedSite) {
    EXPECT_EQ(PitSpeedLimit(world), 80);
    EXPECT_NE(FindSpeedLimitArea(world, 24 * M, 200 * M), nullptr);
    EXPECT_EQ(FindSpeedLimitArea(world, 0, 200 * M), nullptr);
    EXPECT_EQ(world->startLightObjectCount, 1);
    ASSERT_GE(world->startLightDuplicator, 0);
    for (const StartLightSet& set : world->startLights) EXPECT_NE(set.materials[0], nullptr);
    EXPECT_EQ(world->startLights[0].offColour[0], 50); // the red lamp dimmed when off
    ASSERT_EQ(world->cameraAreaCount, 1);
    auto* area = static_cast<const AreaObject*>(world->cameraAreas[0]);
    EXPECT_EQ(area->visibilityMap.size(), size_t(FollowerMapSize));
    // 2 m left of the centre line, 17 m into the 47.5 m from the left-hand
    // drivable edge to the pit lane's.
    EXPECT_EQ(area->visibilityBit, 2);
    EXPECT_EQ(FindCameraArea(world, 0, 250 * M), area);
    int near = FindCameraTriangle(world, {0, 50 * M, 0});
    int far = FindCameraTriangle(world, {0, 400 * M, 0});
    ASSERT_GE(near, 0);
    EXPECT_EQ(world->objects[near]->TypeCode(), ObjectCamera);
    EXPECT_EQ(far, near + 1);
    EXPECT_EQ(FindCameraTriangle(world, {0, 600 * M, 0}), -1);
    EXPECT_TRUE(CameraObjectView(world, {0, 80 * M, 0}, near).set);
    // Tyre stacks and cones stand on the track side with their hulls.
    MessageCapture messages;
    int hulls = 0;
    for (int i = 0; i < world->objectCount; ++i) {
        TrackObject* o = world->objects[i];
        if (o->TypeCode() != ObjectPlaced) continue;
        auto* p = static_cast<PlacedObject*>(o);
        if (p->duplicator == 0 || p->duplicator == 2) {
            EXPECT_GT(p->boundsRadius, M / 8);
            hulls += BuildPlacedObject(world, *p);
        }
    }
    EXPECT_EQ(hulls, 11);
    EXPECT_TRUE(messages.lines().empty());
}

TEST_F(DunmereTest, KnockableObjectsGetTheirHullsWhenTheWorldLoads) {
    // The loader built the movable lists: every cone and tyre stack stands on
    // the surface with its hull and is registered in the squares.
    ASSERT_EQ(world->grid.movable.size(), 11u);
    for (TrackObject* o : world->grid.movable) {
        auto* p = static_cast<PlacedObject*>(o);
        SCOPED_TRACE(std::to_string(p->x / M) + ", " + std::to_string(p->y / M));
        EXPECT_TRUE(p->duplicator == 0 || p->duplicator == 2);
        ASSERT_NE(p->hull, nullptr);
        EXPECT_NEAR(VerticalRayHit(p->x, p->y, 0, true), std::lround(p->height * M), M / 100);
        int x0, x1, y0, y1, found = 0;
        ASSERT_TRUE(WorldSquareRange(world, x0, x1, y0, y1, p->x, p->y, M / 8));
        for (int32_t n = world->grid.heads[y0 * MapSquareColumns + x0]; n >= 0;
             n = world->grid.pool[size_t(n)].next)
            found += world->grid.pool[size_t(n)].object == o;
        EXPECT_EQ(found, 1);
    }
    // A cone whose hull the builder refuses gives a line per cone, stays out
    // of the lists and draws as before.
    RevolvedObject& cone = *world->duplicators[0].revolved;
    cone.pairs[1].first = 0; // both profile points on the axis
    MessageCapture messages;
    EXPECT_EQ(BuildObjectGrid(world), 6);
    ASSERT_EQ(messages.lines().size(), 5u);
    EXPECT_EQ(messages.lines()[0], "cone : No Physics - Unusable surface found");
    for (TrackObject* o : world->grid.movable)
        EXPECT_EQ(static_cast<PlacedObject*>(o)->duplicator, 2);
    // Clearing puts every object back in place and drops the hulls.
    auto* tyres = static_cast<PlacedObject*>(world->grid.movable[0]);
    tyres->displaced = tyres->restorable = 1;
    ClearObjectGrid(world);
    EXPECT_EQ(tyres->displaced + tyres->restorable, 0);
    EXPECT_EQ(tyres->hull, nullptr);
    EXPECT_TRUE(world->grid.movable.empty());
}

TEST_F(DunmereTest, AWheelFeelsTheRoadRaisedByItsBumpState) {
    // A triangle wave of amplitude 16 repeating 8 times over the finish
    // surface (96 m to 128 m): its first peak lies 2 m in.
    TrackMaterial& road = world->materials.list[0];
    road.bump = 1 | 16 << 8 | 3 << 16;
    int32_t height = NodeHeight(96) + (NodeHeight(128) - NodeHeight(96)) / 16;
    FixedVector below{M, 98 * M, height - M}, down{0, 0, -4 * M};
    int state[3] = {0, 0, 0};
    SurfaceHit hit;
    // The first contact with a surface takes its identity at full blend.
    ASSERT_TRUE(WorldRayTest(below, down, hit, state));
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], M);
    EXPECT_EQ(state[2], 0);
    ASSERT_TRUE(WorldRayTest(below, down, hit, state));
    EXPECT_NEAR(state[2], 64 * 16, 16);
    // 8 mm above the road only the wheel with the bump state touches it.
    FixedVector above{M, 98 * M, height + M / 128};
    EXPECT_FALSE(WorldRayTest(above, down, hit));
    EXPECT_TRUE(WorldRayTest(above, down, hit, state));
    // On the kerb (another material) the identity changes and the value
    // stays until the next contact.
    int kept = state[2];
    ASSERT_TRUE(WorldRayTest({int32_t(6.5 * M), 98 * M, height - M}, down, hit, state));
    EXPECT_EQ(state[0], 2);
    EXPECT_EQ(state[2], kept);
}

TEST_F(DunmereTest, BumpKindsAndBlending) {
    TrackMaterial m;
    const double span = 32.0 * M;
    const FixedVector at{5 * M + 3 * 4096, 7 * M + 9 * 4096, 0};
    struct Case {
        int32_t word;
        double t;
        int32_t expected;
    } cases[] = {
        {1 | 10 << 8 | 2 << 16, 0.0, 0},      // wave trough at the start
        {1 | 10 << 8 | 2 << 16, 0.125, 640},  // crest half a period in
        {1 | 10 << 8 | 2 << 16, 0.1875, 320}, // half way down
        {1 | 10 << 8 | 2 << 16, 0.875, 640},  // the fourth crest
        {1 | 10 << 8, 0.5, 640},              // one period over the span
        {2 | 3 << 8 | 1 << 16, 0.25, 64 * 3}, // the row's middle
        {2 | 3 << 8 | 1 << 16, 0.0, 0},       // the row's start
        {0 | 2 << 8 | 12 << 16, 0.3, 2 * world->bumpTexture[(7 * 16 + 9) * 256 + 5 * 16 + 3]},
        {0 | 2 << 8 | 16 << 16, 0.3, 2 * world->bumpTexture[7 * 256 + 5]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        m.bump = c.word;
        EXPECT_EQ(SurfaceBump(m, world, c.t, span, at), c.expected);
    }
    // On the same surface the value moves by the blend factor.
    int state[3] = {4, M / 2, 100};
    FollowBump(state, 4, 300);
    EXPECT_EQ(state[2], 200);
    FollowBump(state, 5, 900);
    EXPECT_EQ(state[0], 5);
    EXPECT_EQ(state[1], M);
    EXPECT_EQ(state[2], 200);
    FollowBump(state, 5, 900);
    EXPECT_EQ(state[2], 900);
}

TEST_F(DunmereTest, TheBumpTextureTilesWithinItsRange) {
    // Built by the loader: relief of -32..32 that is not flat, and whose
    // steps across the wrap are no larger than those inside.
    int low = 0, high = 0, inner = 0, wrap = 0;
    const int8_t* t = world->bumpTexture;
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            int v = t[r * 256 + c];
            low = std::min(low, v);
            high = std::max(high, v);
            int right = std::abs(t[r * 256 + (c + 1) % 256] - v);
            int up = std::abs(t[(r + 1) % 256 * 256 + c] - v);
            int& acrossColumns = c == 255 ? wrap : inner;
            acrossColumns = std::max(acrossColumns, right);
            int& acrossRows = r == 255 ? wrap : inner;
            acrossRows = std::max(acrossRows, up);
        }
    EXPECT_GE(low, -32);
    EXPECT_LE(high, 32);
    EXPECT_GT(high - low, 16);
    EXPECT_LE(wrap, inner);
    EXPECT_EQ(world->bumpRow[0], 0);
    EXPECT_EQ(world->bumpRow[64], 32);
    EXPECT_EQ(world->bumpRow[128], 64);
    for (int k = 1; k < 128; ++k) EXPECT_EQ(world->bumpRow[k], world->bumpRow[256 - k]);
}

// A strip of three points across the x axis at the origin.
PointStripObject Strip(std::vector<int32_t> offsets, std::vector<uint8_t> tags) {
    PointStripObject s(0, 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        StripPoint p;
        p.offset = offsets[i];
        p.height = int32_t(i) * M;
        p.slope = 0.5f;
        p.tag = tags[i];
        s.points.push_back(p);
    }
    return s;
}

TEST(PointStripTest, ReadsBothWaysAndKeepsItsEndTagsAtTheEnds) {
    PointStripObject s = Strip({-2 * M, 0, 3 * M}, {0, 7, 2});
    EXPECT_EQ(s.StripPointOffset(1, 0), -2 * M);
    EXPECT_EQ(s.StripPointOffset(0, 0), -3 * M);
    EXPECT_EQ(s.StripPointHeight(0, 0), 2 * M);
    EXPECT_FLOAT_EQ(s.StripPointLeavingSlope(0, 0), -0.5f);
    EXPECT_EQ(s.StripPointTag(0, 1), 7);
    EXPECT_EQ(s.StripPointWorld(0, 0).x, s.StripPointWorld(1, 2).x);
    EXPECT_EQ(s.StripPointOffset(1, 3), 0); // past the points
    s.points[2].offset = M;                 // tagged far end, not the largest offset
    s.points[0].offset = -2 * M;
    s.points[1].offset = 2 * M;
    s.ComputeBounds(nullptr);
    EXPECT_EQ(s.points[2].offset, 2 * M);
    EXPECT_EQ(s.flags & 0xC0, 0);
    // Triangles of both windings: both sides, each triangle its own.
    s.triangles = {0, 1, 2, 0, 0, 2, 1, 0};
    s.ComputeBounds(nullptr);
    EXPECT_EQ(s.flags & 0xC0, 0xC0);
    EXPECT_NE(s.triangles[3] & 0xC0, s.triangles[7] & 0xC0);
    EXPECT_GT(s.boundsRadius, 0);
}

TEST(PointStripTest, AlphaSuffixesMarkTexturedStripsTransparent) {
    struct Case {
        const char* texture;
        int suffix;
    } cases[] = {{"fence_ALPHA", 1}, {"ALPHA", 0}, {"treealp15", 1},
                 {"mesh_atest", 2},  {"road", 0},  {"xALP24", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        EXPECT_EQ(TextureAlphaSuffix(c.texture), c.suffix);
        TrackWorld* w = NewWorld();
        TrackMaterial m;
        strcpy(m.texture, c.texture);
        w->materials.list.push_back(m);
        PointStripObject s = Strip({0, 2 * M, 4 * M}, {0, 0, 0});
        s.flags = 8;
        s.triangles = {0, 1, 2, 0};
        s.points[1].height = -M;
        s.ComputeBounds(w);
        EXPECT_EQ((s.flags & 0x20) != 0, c.suffix != 0);
        EXPECT_EQ(s.points[0].u, 0); // orientation 0, no placement scale
        DeleteWorld(w);
    }
}

// Two parallel strips 20 m apart joined by curves between their points.
struct TwoStrips {
    PointStripObject a{0, 0}, b{0, 20 * M};
    CurvedSurfaceObject surface;
    TwoStrips(std::vector<int32_t> offsets, std::vector<uint8_t> tags) {
        a = Strip(offsets, tags);
        b = Strip(offsets, tags);
        b.y = 20 * M;
        for (PointStripObject* s : {&a, &b})
            for (StripPoint& p : s->points) p.height = 0, p.slope = 0;
        surface.stripObjectA = &a;
        surface.stripObjectB = &b;
        surface.directionB = 0;
        int last = int(offsets.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            SurfaceCurve c;
            c.pointA = uint8_t(i);
            c.pointB = uint8_t(last - i);
            surface.curves.push_back(c);
        }
        for (int i = 0; i < last; ++i)
            surface.edges.push_back({0, 1, 0, 0, uint8_t(i), uint8_t(i + 1)});
    }
};

TEST(CurvedSurfaceTest, ExtentsSidesAndSegmentsFromTheStrips) {
    // Tagged ends: the curves span exactly the strips.
    TwoStrips tagged({-5 * M, 0, 5 * M}, {1, 0, 2});
    tagged.surface.segmentLength = 4;
    tagged.surface.ComputeBounds(nullptr);
    EXPECT_EQ(tagged.surface.rect[0], -5 * M);
    EXPECT_EQ(tagged.surface.rect[1], 5 * M);
    EXPECT_EQ(tagged.surface.rect[3], 20 * M);
    EXPECT_EQ(tagged.surface.slots[0].segments, 5);
    EXPECT_EQ(tagged.surface.slots[0].switchDistance, 0x400000);
    EXPECT_EQ(tagged.surface.y, 10 * M);
    EXPECT_EQ(tagged.surface.curves[0].kind, 2);
    EXPECT_EQ(tagged.surface.curves[1].kind, 0);
    // Without tags there is no edge curve: the extent grows 1 m each side.
    TwoStrips free({-5 * M, 0, 5 * M}, {0, 0, 0});
    free.surface.segmentLength = 100; // longer than the span: one segment
    free.surface.ComputeBounds(nullptr);
    EXPECT_NEAR(std::hypot(free.surface.acrossA[0], free.surface.acrossA[1]), 12.0 * M, 1);
    EXPECT_EQ(free.surface.slots[0].segments, 1);
    EXPECT_EQ(free.surface.slots[0].switchDistance, 0x40000000);
    // Strip B takes strip A's profile.
    TwoStrips copied({-5 * M, 0, 5 * M}, {1, 0, 2});
    copied.a.points[1].height = M;
    copied.surface.surfaceFlags = 2;
    copied.surface.ComputeBounds(nullptr);
    EXPECT_EQ(copied.b.points[1].height, M);
    SurfaceHit hit;
    EXPECT_EQ(copied.surface.SurfaceQuery({M, 10 * M, 0}, {0, 0, -4 * M}, &hit, nullptr), 1);
}

// A slanting segment meets the edge it crosses, even where its end point lies
// over another edge, and an edge's end holds within its tolerance of 2 mm
// (128 units) and no further: here the edge from -5 m to 0 m beside a gap
// (an edge that is not solid) up to 1 m.
TEST(CurvedSurfaceTest, SlantingSegmentsFindTheEdgeTheyCross) {
    TwoStrips flat({-5 * M, 0, M, 5 * M}, {1, 0, 0, 2});
    flat.surface.edges[1].solid = 0;
    flat.surface.segmentLength = 4;
    flat.surface.ComputeBounds(nullptr);
    struct Case {
        double x, depth, slant; ///< the end point's across position and depth, m
        int found;
    } cases[] = {{0.8, 0.5, 1, 1},    {-0.2, 0.5, -1, 1}, {0.9, 0.5, -1, 0},
                 {0.0015, 0.1, 0, 1}, {0.003, 0.1, 0, 0}, {-0.05, 0.0515, 1, 1},
                 {-0.05, 0.054, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.slant));
        // slant metres across towards -x for every metre down.
        FixedVector p{int32_t(std::lround(c.x * M)), 10 * M, -int32_t(std::lround(c.depth * M))};
        FixedVector d{-int32_t(std::lround(c.slant * M)), 0, -M};
        SurfaceHit hit;
        ASSERT_EQ(flat.surface.SurfaceQuery(p, d, &hit, nullptr), c.found);
        if (!c.found) continue;
        EXPECT_NEAR(hit.point.x, (c.x + c.depth * c.slant) * M, 2);
        EXPECT_NEAR(hit.point.z, 0, 2);
        EXPECT_NEAR(hit.fraction, c.depth * M, 2);
        EXPECT_GT(hit.normal[2], 0.999f);
    }
}

} // namespace

namespace {

TEST(TrackMaterialTest, ColoursAlphaModesAndObjectMarks) {
    TrackMaterials list;
    TrackMaterial m;
    memset(m.colour, 255, 3);
    m.rowCount = 1;
    m.entries = {200, 100u << 16};
    m.columnEnds = {32768, 65536};
    m.cells = {0, 1};
    list.list.push_back(m);
    InitMaterialColours(list, false);
    const TrackMaterial& made = list.list[0];
    EXPECT_EQ(made.average[0], 100);
    EXPECT_EQ(made.average[1], 0);
    EXPECT_EQ(made.average[2], 50);
    EXPECT_EQ(made.final[0], 99);
    EXPECT_EQ(made.final[2], 49);
    EXPECT_EQ(made.flags & 2, 2);
    struct Case {
        const char* texture;
        int alpha;
        bool white;
    } cases[] = {{"grass_alpha", 1, false}, {"ALPHA", 0, false}, {"net_ATEST", 2, false},
                 {"s_sky", 4, true},        {"S_ENV", 4, true},  {"", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        TrackMaterial t = made;
        t.colour[0] = 10;
        strcpy(t.texture, c.texture);
        LoadMaterialTexture(t);
        EXPECT_EQ(t.alphaMode, c.alpha);
        EXPECT_EQ(t.colour[0], c.white ? 255 : 10);
    }
    TrackWorld* w = NewWorld();
    w->materials.list.resize(6);
    w->materials.list[5].flags = 4;
    auto* strip = new PointStripObject(0, 0);
    strip->material = 1;
    auto* surface = new CurvedSurfaceObject();
    surface->edges = {{3, 1, 0, 0, 0, 0}};
    auto* flag = new FlagObject(0, 0);
    flag->material = 99; // no such material
    for (TrackObject* o : std::initializer_list<TrackObject*>{strip, surface, flag})
        w->objects[w->objectCount++] = o;
    AddRevolvedLibrary(w); // segments of materials 1 and 3
    MarkObjectMaterials(w);
    std::vector<int> marked;
    for (size_t i = 0; i < 6; ++i)
        if (w->materials.list[i].flags & 4) marked.push_back(int(i));
    EXPECT_EQ(marked, (std::vector<int>{1, 3}));
    DeleteWorld(w);
}

} // namespace

namespace {

// Over a span that rises and falls between its strips (the highest point
// lies between the ends, where no strip point is), a segment that ends just
// under the surface meets it and one just above it does not, at the crest
// and on either side.
TEST(CurvedSurfaceTest, SegmentsJustAboveAndBelowACrestBetweenTheStrips) {
    TwoStrips crest({-5 * M, 0, 5 * M}, {0, 0, 0});
    for (SurfaceCurve& c : crest.surface.curves) {
        c.slopeA = 0.3f;  // rising from strip A
        c.slopeB = -0.3f; // and falling towards strip B
    }
    crest.surface.segmentLength = 4;
    crest.surface.ComputeBounds(nullptr);
    const CubicSegment& h = crest.surface.curves[1].height;
    auto heightAt = [&](double t) { // metres
        return (((double(h.c3) * t + h.c2) * t + h.c1) * t + h.c0) / M;
    };
    ASSERT_GT(heightAt(0.5), 1.0); // a crest, not a dip
    for (double t : {0.3, 0.45, 0.5, 0.55, 0.7}) {
        for (double above : {-0.01, 0.01}) {
            SCOPED_TRACE(std::to_string(t) + " " + std::to_string(above));
            double z = heightAt(t);
            FixedVector p{M, int32_t(std::lround(t * 20 * M)),
                          int32_t(std::lround((z + above) * M))};
            SurfaceHit hit;
            ASSERT_EQ(crest.surface.SurfaceQuery(p, {0, 0, -4 * M}, &hit, nullptr),
                      above < 0 ? 1 : 0);
            if (above < 0) {
                EXPECT_NEAR(hit.point.z, z * M, 64);
            }
        }
    }
}

} // namespace
