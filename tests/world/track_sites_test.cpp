// Every configuration of every generated site, written through the world
// writer and loaded headless through every loader stage.
#include "world_fixture.h"

#include "support/temp_dir.h"
#include "track_description.h"
#include "track_generator.h"
#include "tracks.h"
#include "world/curve_segment.h"
#include "world/path_follower.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr int LooseRoad = 5;    ///< the tyre surface kind of a loose road (dirt)
constexpr int WallSurface = 10; ///< the tyre surface kind of the barriers

// A road, kerb, pit lane or loose road surface kind.
bool RoadKind(int kind) {
    return IsRoadSurfaceKind(kind) || kind == LooseRoad;
}

const char* KindName(RouteKind kind) {
    switch (kind) {
    case RouteKind::Circuit:
        return "circuit";
    case RouteKind::Rallycross:
        return "rallycross";
    case RouteKind::DragStrip:
        return "drag strip";
    case RouteKind::SkidPad:
        return "skid pad";
    case RouteKind::CarPark:
        return "car park";
    }
    return "";
}

// The surface straight under a ground point, searched from 3 m above to 3 m
// below it, or from 60 m down to -20 m without a height.
bool SurfaceUnder(int32_t x, int32_t y, int32_t z, SurfaceHit& hit) {
    return WorldRayTest({x, y, int32_t(int64_t(z) - 3 * 65536)}, {0, 0, -6 * 65536}, hit);
}
bool SurfaceUnder(int32_t x, int32_t y, SurfaceHit& hit) {
    return WorldRayTest({x, y, -20 * 65536}, {0, 0, -80 * 65536}, hit);
}

class TrackSitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ASSERT_TRUE(MakeWorldDataFolders());
    }
    TempDir dir;
};

// Per configuration: the load finishes without a message, a circuit's path
// is closed and an open route's is not, every node has the route's driving
// surface under it, the finish and split checkpoints are found in both
// directions where the route is reversible, the start positions lie on the
// road, and the path length lies in the description's range. Prints the
// table of sites.
TEST_F(TrackSitesTest, EveryConfigurationOfEverySiteLoadsAsADrivableRoute) {
    ASSERT_EQ(SiteDescriptions().size(), size_t(TrackSiteCount));
    printf("%-12s %-18s %8s  %s\n", "site", "configuration", "length", "kind");
    int rotorsSeen = 0;               // on some site, turning on its hills
    std::map<std::string, int> walls; // barrier surfaces by material, over every configuration
    for (int row = 0; row < TrackSiteCount; ++row) {
        const TrackSiteRow& site = TrackSites[row];
        SCOPED_TRACE(site.longName);
        {
            TrackWorld* made = NewWorld();
            std::string error;
            ASSERT_TRUE(BuildSite(made, site.longName, error)) << error;
            std::string name = std::string("data\\wld\\") + site.longName + ".wld";
            ASSERT_TRUE(WriteWorldFile(made, name.c_str()));
            DeleteWorld(made);
        }
        const SiteDescription* description = FindSiteDescription(site.longName);
        ASSERT_NE(description, nullptr);
        ASSERT_EQ(int(description->routes.size()), int(site.configCount));
        for (int c = 1; c <= site.configCount; ++c) {
            const RouteDescription& route = description->routes[size_t(c - 1)];
            for (int reversed = 0; reversed <= site.reversible[c - 1]; ++reversed) {
                SCOPED_TRACE(std::string(SiteConfigName(row, c)) + (reversed ? " reversed" : ""));
                std::unique_ptr<TrackWorld, void (*)(TrackWorld*)> owner(NewWorld(), DeleteWorld);
                TrackWorld* w = owner.get();
                MessageCapture messages;
                ASSERT_EQ(OpenTrackWorld(w, site.longName, site.code, 0, 0, c, reversed, 0), 1);
                int steps = 0;
                while (!LoadTrackWorldStep(w) && ++steps < 100000) {
                }
                EXPECT_TRUE(messages.lines().empty())
                    << (messages.lines().empty() ? "" : messages.lines()[0]);
                ASSERT_FALSE(w->failed);
                ASSERT_EQ(int(w->configs.size()), int(site.configCount));
                EXPECT_EQ(w->reversed, reversed);
                EXPECT_EQ(int(w->schemes.size()), int(site.schemeCount));
                ASSERT_NE(w->routeInfo, nullptr);
                const TrackPath& path = *w->routeInfo;
                bool closed = route.kind != RouteKind::DragStrip;
                EXPECT_EQ((path.flags & PathClosed) != 0, closed);
                EXPECT_EQ((path.flags & PathReversible) != 0, site.reversible[c - 1] != 0);

                // The driving surface under every node: tarmac on the road
                // routes, mostly dirt on rallycross ones.
                int loose = 0;
                for (const PathNode& n : path.nodes) {
                    // A quarter metre along (back at an open route's end), off
                    // the line between two surfaces that neither counts as its
                    // own.
                    float step = !closed && &n == &path.nodes.back() ? -16384 : 16384;
                    SurfaceHit hit;
                    ASSERT_TRUE(SurfaceUnder(n.position.x + int32_t(n.direction[0] * step),
                                             n.position.y + int32_t(n.direction[1] * step),
                                             n.position.z, hit))
                        << "node " << &n - path.nodes.data() << " at " << n.position.x / 65536.0
                        << ", " << n.position.y / 65536.0;
                    ASSERT_NE(hit.material, nullptr);
                    EXPECT_NEAR(hit.point.z, n.position.z, 65536 / 8);
                    bool road = IsRoadSurfaceKind(hit.material->surfaceType);
                    if (route.kind == RouteKind::Rallycross)
                        loose += !road && hit.material->surfaceType == LooseRoad;
                    else
                        ASSERT_TRUE(road) << "no road under a node";
                    ASSERT_LE(n.roadLeft, n.roadRight);
                    ASSERT_LE(n.drivableLeft, n.roadLeft);
                    ASSERT_GE(n.drivableRight, n.roadRight);
                }
                EXPECT_EQ(IsRallycrossConfig(w), route.kind == RouteKind::Rallycross);
                if (route.kind == RouteKind::Rallycross) {
                    EXPECT_GT(loose, int(path.nodes.size()) / 2);
                }

                EXPECT_EQ(w->checkpointCount, closed ? 3 : 2);
                EXPECT_GE(path.finishNode, 0);
                for (int k = 0; k + 1 < w->checkpointCount; ++k)
                    EXPECT_GE(path.checkpointNodes[k], 0) << "split " << k + 1;

                // The start positions stand on the road, facing along the route.
                int positions = StartPositionCount(w);
                EXPECT_GE(positions, route.kind == RouteKind::DragStrip ? 2 : 8);
                for (int n = 0; n < positions; ++n) {
                    FixedVector p;
                    float heading;
                    GetStartPosition(w, p, heading, n);
                    SurfaceHit hit;
                    ASSERT_TRUE(SurfaceUnder(p.x - int32_t(std::sin(heading) * 16384),
                                             p.y + int32_t(std::cos(heading) * 16384), hit))
                        << "start position " << n;
                    ASSERT_NE(hit.material, nullptr);
                    EXPECT_TRUE(RoadKind(hit.material->surfaceType)) << "start position " << n;
                    auto follower = std::make_unique<PathFollower>();
                    int node = PathFollowerFindPosition(*follower, hit.point, true);
                    ASSERT_GE(node, 0);
                    const float* d = path.nodes[size_t(node)].direction;
                    EXPECT_GT(-std::sin(heading) * d[0] + std::cos(heading) * d[1], 0.8f);
                }
                // Barriers and the objects a car can knock stand off the road:
                // no point of their footprint has a road surface (the pit lane's
                // included) under it. Every site has start lights and some.
                int standing = 0, lights = 0;
                for (int i = 0; i < w->objectCount; ++i) {
                    const TrackObject* o = w->objects[i];
                    if (o->TypeCode() != ObjectPlaced || !ObjectActive(w, o)) continue;
                    const auto* p = static_cast<const PlacedObject*>(o);
                    lights += (p->flagWord & PlacedStartLight) != 0;
                    if (p->duplicator < 0 || w->duplicators[size_t(p->duplicator)].physics == 0)
                        continue;
                    ++standing;
                    const int32_t r = std::max(p->boundsRadius, 65536 / 4);
                    const int32_t around[5][2] = {{0, 0}, {r, 0}, {-r, 0}, {0, r}, {0, -r}};
                    for (const auto& a : around) {
                        SurfaceHit hit;
                        if (!SurfaceUnder(p->x + a[0], p->y + a[1], hit) || !hit.material) continue;
                        ASSERT_FALSE(RoadKind(hit.material->surfaceType))
                            << "object " << i << " on the road at " << p->x / 65536.0 << ", "
                            << p->y / 65536.0;
                    }
                }
                EXPECT_GT(standing, 0);
                EXPECT_GE(lights, 1);
                // Barriers (the surfaces with a wall kind edge) and their banks stand off this
                // configuration's roads and pit lane: no road under any point of their
                // footprint, along the face, top and back, looked under from just below
                // their top. Another configuration's barriers are not here: its walls may
                // run on across this configuration's road where the two cross, as a gate
                // closes a crossing. A reversed run has the same objects and roads.
                int barriers = 0;
                for (int i = 0; i < w->objectCount && !reversed; ++i) {
                    if (w->objects[i]->TypeCode() != ObjectCurvedSurface) continue;
                    const auto* c = static_cast<const CurvedSurfaceObject*>(w->objects[i]);
                    if (!ObjectActive(w, c)) continue;
                    const TrackMaterial* barrier = nullptr;
                    for (const SurfaceEdge& e : c->edges)
                        if (e.surface < w->materials.list.size() &&
                            w->materials.list[e.surface].surfaceType == WallSurface)
                            barrier = &w->materials.list[e.surface];
                    if (!barrier) continue;
                    ++barriers;
                    ++walls[barrier->name];
                    // The pit wall stands on the pavement between the straight
                    // and the pit lane (see below).
                    if (std::string(barrier->name) == "pitwall") continue;
                    for (int step = 0; step <= 8; ++step) {
                        const int32_t t = step * 65536 / 8;
                        const double f = step / 8.0;
                        const double base[2] = {c->baseA[0] + (c->baseB[0] - c->baseA[0]) * f,
                                                c->baseA[1] + (c->baseB[1] - c->baseA[1]) * f};
                        const double across[2] = {
                            c->acrossA[0] + (c->acrossB[0] - c->acrossA[0]) * f,
                            c->acrossA[1] + (c->acrossB[1] - c->acrossA[1]) * f};
                        int32_t top = INT32_MIN;
                        for (const SurfaceCurve& curve : c->curves)
                            top = std::max(top, CubicValue(curve.height, t));
                        for (const SurfaceCurve& curve : c->curves) {
                            const double u = CubicValue(curve.across, t) / 65536.0;
                            const auto x = int32_t(std::lround(base[0] + across[0] * u));
                            const auto y = int32_t(std::lround(base[1] + across[1] * u));
                            SurfaceHit hit;
                            if (!SurfaceUnder(x, y, top - 3 * 65536 - 65536 / 20, hit) ||
                                !hit.material)
                                continue;
                            ASSERT_FALSE(RoadKind(hit.material->surfaceType))
                                << "barrier " << i << " on the road at " << x / 65536.0 << ", "
                                << y / 65536.0;
                        }
                    }
                }
                // No way leads off the road past the walls: 3 m out from the drivable
                // edge a barrier stands beside every node on both sides, except along
                // the pit lane's side of the start straight and its ends and beside the
                // start lights (no route crosses its own road).
                for (size_t k = 0; k < path.nodes.size() && !reversed; ++k) {
                    const PathNode& n = path.nodes[k];
                    const double along = double(k) * 4, total = double(path.nodes.size()) * 4;
                    double fromFinish = std::fabs(along - route.finishAt);
                    if (closed) fromFinish = std::min(fromFinish, total - fromFinish);
                    const double straight = route.course[0].length;
                    const bool pitEnds = along <= straight + 24 || (closed && along >= total - 24);
                    for (int side : {-1, 1}) {
                        if (side < 0 && fromFinish <= 16) continue;
                        if (pitEnds && route.pits.offset * side > 0) continue;
                        // Anywhere across the wall's footprint (2 to 5 m out), which
                        // follows the road's curve only closely; a quarter metre back
                        // from an open route's end, where the wall ends too.
                        const double edge = side < 0 ? n.drivableLeft : n.drivableRight;
                        const double back = !closed && k + 1 == path.nodes.size() ? -0.25 : 0;
                        bool walled = false;
                        int32_t x = 0, y = 0;
                        for (double out = 2; out <= 5 && !walled; out += 0.25) {
                            const double lateral = edge + side * out;
                            x = n.position.x +
                                ToFixed(lateral * n.direction[1] + back * n.direction[0]);
                            y = n.position.y +
                                ToFixed(back * n.direction[1] - lateral * n.direction[0]);
                            SurfaceHit hit;
                            walled = SurfaceUnder(x, y, hit) && hit.material &&
                                     hit.material->surfaceType == WallSurface;
                        }
                        EXPECT_TRUE(walled) << "a gap in the " << (side < 0 ? "left" : "right")
                                            << " wall beside node " << k << " at " << x / 65536.0
                                            << ", " << y / 65536.0;
                    }
                }
                if (!reversed) {
                    EXPECT_GT(barriers, 4);
                }
                // The pit wall stands between the start straight and the pit
                // lane, midway between their kerbs, along the lane's middle but
                // not at its ends, which painted lines mark.
                if (const PitLane& pits = route.pits; pits.offset != 0 && !reversed) {
                    const int side = pits.offset > 0 ? 1 : -1;
                    const double middle =
                        (std::fabs(pits.offset) - 4.5 + route.roadHalfWidth + route.kerbWidth) / 2;
                    auto wallAt = [&](double along) {
                        const PathNode& n = path.nodes[size_t(along / 4)];
                        const double lateral = side * middle;
                        SurfaceHit hit;
                        return SurfaceUnder(n.position.x + ToFixed(lateral * n.direction[1]),
                                            n.position.y - ToFixed(lateral * n.direction[0]),
                                            hit) &&
                               hit.material && std::string(hit.material->name) == "pitwall";
                    };
                    EXPECT_TRUE(wallAt((pits.from + pits.to) / 2)) << "no pit wall";
                    EXPECT_FALSE(wallAt(pits.from + 8)) << "a pit wall across the way in";
                    EXPECT_FALSE(wallAt(pits.to - 8)) << "a pit wall across the way out";
                    int lines = 0;
                    for (int i = 0; i < w->objectCount; ++i)
                        if (w->objects[i]->TypeCode() == ObjectCurvedSurface &&
                            ObjectActive(w, w->objects[i]))
                            for (const SurfaceEdge& e :
                                 static_cast<const CurvedSurfaceObject*>(w->objects[i])->edges)
                                lines += e.surface == MatLine;
                    EXPECT_GE(lines, 2) << "no painted lines at the pit lane's ends";
                }
                // Trees stand on grass, away from every road, grown and on the
                // ground under them.
                int trees = 0;
                for (int i = 0; i < w->objectCount; ++i) {
                    const TrackObject* o = w->objects[i];
                    if (o->TypeCode() != ObjectTree || !ObjectActive(w, o)) continue;
                    const auto* t = static_cast<const TreeObject*>(o);
                    ++trees;
                    EXPECT_EQ(t->nodes.size(), 31u);
                    EXPECT_GT(t->boundsRadius, int32_t(t->trunkLength * 65536));
                    SurfaceHit hit;
                    ASSERT_TRUE(SurfaceUnder(t->x, t->y, ToFixed(t->baseHeight), hit) &&
                                hit.material)
                        << "tree " << i;
                    EXPECT_FALSE(IsRoadSurfaceKind(hit.material->surfaceType))
                        << "tree " << i << " on the road";
                    EXPECT_NEAR(hit.point.z / 65536.0, t->baseHeight, 0.05);
                }
                EXPECT_GT(trees, 4);
                // Flags, marshals, crowds and wind rotors stand off every road:
                // no road (nor loose surface) under their foot or anywhere the
                // cloth can blow, the crowd's row or the rotor's tower.
                int flags = 0, people = 0, crowds = 0;
                auto offRoad = [&](int i, int32_t x, int32_t y, int32_t reach) {
                    const int32_t d = int32_t(reach * 0.7071);
                    const int32_t around[9][2] = {{0, 0},     {reach, 0},  {-reach, 0},
                                                  {0, reach}, {0, -reach}, {d, d},
                                                  {d, -d},    {-d, d},     {-d, -d}};
                    for (const auto& a : around) {
                        SurfaceHit hit;
                        if (!SurfaceUnder(x + a[0], y + a[1], hit) || !hit.material) continue;
                        if (RoadKind(hit.material->surfaceType))
                            return ::testing::AssertionFailure()
                                   << "object " << i << " (type " << w->objects[i]->TypeCode()
                                   << ") on the road at " << (x + a[0]) / 65536.0 << ", "
                                   << (y + a[1]) / 65536.0;
                    }
                    return ::testing::AssertionSuccess();
                };
                for (int i = 0; i < w->objectCount; ++i) {
                    const TrackObject* o = w->objects[i];
                    if (!ObjectActive(w, o)) continue;
                    switch (o->TypeCode()) {
                    case ObjectFlag: {
                        const auto* f = static_cast<const FlagObject*>(o);
                        ++flags;
                        EXPECT_TRUE(offRoad(i, f->x, f->y, ToFixed(f->width)));
                        EXPECT_EQ(f->material, 7);
                        break;
                    }
                    case ObjectPerson:
                        ++people;
                        EXPECT_TRUE(offRoad(i, o->x, o->y, 65536 / 2));
                        break;
                    case ObjectCrowd: {
                        const auto* c = static_cast<const CrowdObject*>(o);
                        ++crowds;
                        int seed = 1;
                        for (const CrowdSlot& slot : CrowdSlots(*c, 1, seed))
                            EXPECT_TRUE(offRoad(
                                i, c->x + ToFixed(slot.along * std::cos(c->heading)),
                                c->y + ToFixed(slot.along * std::sin(c->heading)), 65536 / 2));
                        break;
                    }
                    case ObjectWindRotor: {
                        ++rotorsSeen;
                        EXPECT_GT(o->boundsRadius, 10 * 65536);
                        EXPECT_TRUE(offRoad(i, o->x, o->y, 2 * 65536));
                        // On this configuration's own grass, not over the void
                        // where another configuration has its hills. Asked of the
                        // configuration's surfaces themselves: a rotor may stand
                        // beyond the reach of the world's ray test.
                        const auto* r = static_cast<const WindRotorObject*>(o);
                        SurfaceHit hit;
                        for (int k = 0; k < w->objectCount; ++k) {
                            TrackObject* s = w->objects[k];
                            if (s->TypeCode() != ObjectCurvedSurface || !ObjectActive(w, s))
                                continue;
                            if (o->x >= s->rect[0] && o->x <= s->rect[1] && o->y >= s->rect[2] &&
                                o->y <= s->rect[3])
                                s->SurfaceQuery({o->x, o->y, -1000 * 65536}, {0, 0, -2000 * 65536},
                                                &hit, nullptr);
                        }
                        EXPECT_TRUE(hit.fraction != 0 && hit.material &&
                                    hit.material->surfaceType == 4 &&
                                    std::fabs(hit.point.z / 65536.0 - r->height) < 0.3)
                            << "rotor " << i << " stands on no grass of this configuration";
                        break;
                    }
                    }
                }
                EXPECT_GE(flags, 3);
                EXPECT_GE(people, 1);
                if (route.kind != RouteKind::DragStrip) {
                    EXPECT_GE(crowds, 1);
                }
                // Every node has a trackside camera of this configuration
                // (its own, or the one over its ground triangle) that sees it
                // from the side within 160 m.
                for (const PathNode& n : path.nodes) {
                    int r = n.cameraObject;
                    if (r < 0) r = FindCameraTriangle(w, n.position);
                    ASSERT_TRUE(r >= 0 && r < w->objectCount &&
                                w->objects[r]->TypeCode() == ObjectCamera &&
                                ObjectActive(w, w->objects[r]))
                        << "no camera for node " << &n - path.nodes.data();
                    const TrackObject* camera = w->objects[r];
                    const double dx = (camera->x - n.position.x) / 65536.0,
                                 dy = (camera->y - n.position.y) / 65536.0;
                    EXPECT_LT(std::hypot(dx, dy), 160.0) << "node " << &n - path.nodes.data();
                    EXPECT_TRUE(CameraObjectView(w, n.position, r).set)
                        << "node " << &n - path.nodes.data();
                    // No tree stands in the camera's line of sight to the node.
                    const double ax = n.position.x / 65536.0, ay = n.position.y / 65536.0;
                    const double length = dx * dx + dy * dy;
                    for (int i = 0; i < w->objectCount; ++i) {
                        const TrackObject* t = w->objects[i];
                        if (t->TypeCode() != ObjectTree || !ObjectActive(w, t)) continue;
                        const double tx = t->x / 65536.0 - ax, ty = t->y / 65536.0 - ay;
                        const double along =
                            length > 0 ? std::clamp((tx * dx + ty * dy) / length, 0.0, 1.0) : 0;
                        EXPECT_GT(std::hypot(tx - along * dx, ty - along * dy), 3.0)
                            << "tree " << i << " between camera " << r << " and node "
                            << &n - path.nodes.data();
                    }
                }
                if (route.pits.offset != 0) {
                    EXPECT_EQ(w->pitBoxCount, route.pits.boxes);
                    EXPECT_EQ(w->speedAreaCount, 1);
                    // The pit lane's path: its first node flagged, pit lane
                    // surface under every node, and (either way round) it
                    // leads the way the route runs past it.
                    ASSERT_GE(path.secondNodes.size(), size_t(4));
                    EXPECT_TRUE(path.secondNodes[0].flags & 8);
                    for (const PathNode& n : path.secondNodes) {
                        SurfaceHit hit;
                        ASSERT_TRUE(SurfaceUnder(n.position.x, n.position.y, n.position.z, hit));
                        ASSERT_NE(hit.material, nullptr);
                        EXPECT_TRUE(IsRoadSurfaceKind(hit.material->surfaceType))
                            << "pit lane node " << &n - path.secondNodes.data() << " on kind "
                            << int(hit.material->surfaceType);
                    }
                    auto follower = std::make_unique<PathFollower>();
                    int node =
                        PathFollowerFindPosition(*follower, path.secondNodes[0].position, true);
                    ASSERT_GE(node, 0);
                    const float* d = path.nodes[size_t(node)].direction;
                    EXPECT_GT(path.secondNodes[0].direction[0] * d[0] +
                                  path.secondNodes[0].direction[1] * d[1],
                              0.9f);
                    // A garage at every box, off the racing road, beside the
                    // lane's path with room to turn in from it and to leave,
                    // its heading pointing out of it against the lane.
                    EXPECT_EQ(w->pitGarageCount, route.pits.boxes);
                    for (int g = 0; g < w->pitGarageCount; ++g) {
                        SCOPED_TRACE("garage " + std::to_string(g));
                        const auto* o = static_cast<const PlacedObject*>(w->pitGarages[g]);
                        int main = PathFollowerFindPosition(*follower, {o->x, o->y, 0}, true);
                        if (main >= 0) {
                            const PathNode& n = path.nodes[size_t(main)];
                            double across = ((o->x - n.position.x) * double(n.direction[1]) -
                                             (o->y - n.position.y) * double(n.direction[0])) /
                                            65536;
                            EXPECT_TRUE(across > n.roadRight + 4 || across < n.roadLeft - 4)
                                << across << " m across the route";
                        }
                        const PathNode& first = path.secondNodes.front();
                        const PathNode& last = path.secondNodes.back();
                        auto along = [&](const PathNode& n) {
                            return ((o->x - n.position.x) * double(n.direction[0]) +
                                    (o->y - n.position.y) * double(n.direction[1])) /
                                   65536;
                        };
                        EXPECT_GE(along(first), 30.0);
                        EXPECT_LE(along(last), -30.0);
                        double across = ((o->x - first.position.x) * double(first.direction[1]) -
                                         (o->y - first.position.y) * double(first.direction[0])) /
                                        65536;
                        EXPECT_GT(std::fabs(across), 1.5);
                        EXPECT_LE(std::fabs(across) + 1.5, first.roadRight);
                        EXPECT_NEAR(std::sin(o->heading) * first.direction[0] -
                                        std::cos(o->heading) * first.direction[1],
                                    1.0, 1e-3);
                        SurfaceHit hit;
                        ASSERT_TRUE(SurfaceUnder(o->x, o->y, first.position.z, hit) &&
                                    hit.material);
                        EXPECT_TRUE(IsRoadSurfaceKind(hit.material->surfaceType));
                    }
                } else {
                    EXPECT_TRUE(path.secondNodes.empty());
                    EXPECT_EQ(w->pitGarageCount, 0);
                }

                float length = 0;
                for (size_t i = 0; i + 1 < path.nodes.size(); ++i)
                    length = std::max(length, path.nodes[i].distance);
                if (closed) length = path.nodes[size_t(std::max(path.finishNode, 0))].distance;
                EXPECT_GE(length, route.minLength);
                EXPECT_LE(length, route.maxLength);
                if (!reversed)
                    printf("%-12s %-18s %6.0f m  %s\n", site.longName, SiteConfigName(row, c),
                           double(length), KindName(route.kind));
            }
        }
    }
    EXPECT_GE(rotorsSeen, 3);
    EXPECT_GT(walls["barrier"], 0);
    EXPECT_GT(walls["tyrewall"], 0);
    EXPECT_GT(walls["pitwall"], 0);
}

// Tarrowmere's oval, built and loaded: the road across the middle of its
// first bend (a right turn banked 10 degrees) falls to the right by the
// bank, the start straight's is level, and the bend's path node lies on the
// road's centre.
TEST_F(TrackSitesTest, TheOvalsBankedBendTiltsItsRoadIntoTheTurn) {
    {
        TrackWorld* made = NewWorld();
        std::string error;
        ASSERT_TRUE(BuildSite(made, "Tarrowmere", error)) << error;
        ASSERT_TRUE(WriteWorldFile(made, "data\\wld\\Tarrowmere.wld"));
        DeleteWorld(made);
    }
    std::unique_ptr<TrackWorld, void (*)(TrackWorld*)> owner(NewWorld(), DeleteWorld);
    TrackWorld* w = owner.get();
    ASSERT_EQ(OpenTrackWorld(w, "Tarrowmere", "FL", 0, 0, 1, 0, 0), 1);
    int steps = 0;
    while (!LoadTrackWorldStep(w) && ++steps < 100000) {
    }
    ASSERT_FALSE(w->failed);
    ASSERT_NE(w->routeInfo, nullptr);
    const TrackPath& path = *w->routeInfo;
    const RouteDescription& oval = FindSiteDescription("Tarrowmere")->routes[0];
    const double straight = oval.course[0].length, bend = 220 * std::numbers::pi;
    const struct {
        double along; ///< metres from the origin
        double bank;  ///< degrees, the right side down
    } cases[] = {{straight / 2, 0}, {straight + bend / 2, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.along);
        const PathNode& n = path.nodes[size_t(std::lround(c.along / 4))];
        // The road's height `lateral` metres right of the node.
        auto roadAt = [&](double lateral) {
            SurfaceHit hit;
            const int32_t x = n.position.x + int32_t(std::lround(lateral * n.direction[1] * 65536));
            const int32_t y = n.position.y - int32_t(std::lround(lateral * n.direction[0] * 65536));
            EXPECT_TRUE(SurfaceUnder(x, y, n.position.z, hit) && hit.material &&
                        IsRoadSurfaceKind(hit.material->surfaceType));
            return hit.point.z / 65536.0;
        };
        const double reach = oval.roadHalfWidth - 0.5;
        const double fall = roadAt(-reach) - roadAt(reach);
        EXPECT_NEAR(std::atan2(fall, 2 * reach) * 180 / std::numbers::pi, c.bank, 0.2);
        EXPECT_NEAR(roadAt(0), n.position.z / 65536.0, 0.05);
    }
}

// Tarrowmere's barriers end at gaps, some on the ramps onto the oval's
// banked bends: each end's face stands on the barrier's corners (within a
// centimetre, where the road climbs too) and spans the barrier's heights
// there, neither above it nor floating over the land.
TEST(TrackGenerator, ABarriersEndSpansItsHeightsOnABank) {
    std::unique_ptr<TrackWorld, void (*)(TrackWorld*)> owner(NewWorld(), DeleteWorld);
    TrackWorld* w = owner.get();
    std::string error;
    ASSERT_TRUE(BuildSite(w, "Tarrowmere", error)) << error;
    std::vector<const PointStripObject*> barriers, ends;
    for (int i = 0; i < w->objectCount; ++i) {
        const auto* strip = dynamic_cast<const PointStripObject*>(w->objects[i]);
        if (!strip || (strip->material != MatBarrier && strip->material != MatTyreWall)) continue;
        (strip->points.size() == 2 ? ends : barriers).push_back(strip);
    }
    ASSERT_FALSE(ends.empty());
    int met = 0;
    for (const PointStripObject* end : ends) {
        int32_t ex, ey;
        end->PointPosition(0, ex, ey);
        for (const PointStripObject* b : barriers) {
            if (b->configMask != end->configMask) continue;
            for (int k = 0; k < 4; ++k) {
                int32_t bx, by;
                b->PointPosition(k, bx, by);
                if (std::abs(bx - ex) > 6554 || std::abs(by - ey) > 6554) continue;
                ++met;
                EXPECT_LT(std::hypot(double(bx - ex), double(by - ey)) / 65536, 0.01);
                // The end's points: top, foot; the barrier's: foot, top, top, foot.
                EXPECT_NEAR(end->points[0].height / 65536.0, b->points[1].height / 65536.0, 0.01);
                EXPECT_NEAR(end->points[1].height / 65536.0, b->points[0].height / 65536.0, 0.01);
                break;
            }
        }
    }
    // Every end stands against its barrier.
    EXPECT_GE(met, int(ends.size()));
}

// Route descriptions that would not drive are refused with their reason;
// the oval they are made from builds.
TEST(TrackGenerator, DescriptionsThatWouldNotDriveAreRefused) {
    const RouteDescription oval = FindSiteDescription("Tarrowmere")->routes[0];
    const struct {
        const char* name;
        void (*change)(RouteDescription&);
        const char* reason; ///< part of the error; empty when the route builds
    } cases[] = {
        {"the oval", [](RouteDescription&) {}, ""},
        {"too steep", [](RouteDescription& r) { r.course[1].bank = r.course[3].bank = 35; },
         "too steep"},
        {"edge too high", [](RouteDescription& r) { r.course[1].bank = 14; },
         "lifts the road's edge"},
        {"banked straight", [](RouteDescription& r) { r.course[2].bank = 5; },
         "a straight is banked"},
        {"sudden change",
         [](RouteDescription& r) {
             r.course[1] = Banked(R(220, 170), 10);
             r.course.insert(r.course.begin() + 2, R(220, 10));
         },
         "too suddenly"},
        {"ramp on the pit lane", [](RouteDescription& r) { r.pits.to = 679; },
         "reaches the pit lane"},
        {"arc too tight", [](RouteDescription& r) { r.course[1].radius = 20; }, "tighter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouteDescription route = oval;
        c.change(route);
        std::unique_ptr<TrackWorld, void (*)(TrackWorld*)> w(NewWorld(), DeleteWorld);
        w->configs.resize(1);
        std::string error;
        const bool built = BuildRoute(w.get(), route, RouteBuild{}, error);
        EXPECT_EQ(built, *c.reason == 0) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
