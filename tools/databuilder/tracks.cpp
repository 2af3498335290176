// Generated track sites: each site's description (track_descriptions.cpp)
// turned into its routes by the track generator, with the site's materials,
// light schemes and track-side objects.
#include "tracks.h"

#include "outlines.h"

#include "model_builder.h"
#include "track_barriers.h"
#include "track_description.h"
#include "track_generator.h"
#include "track_light.h"
#include "track_scenery.h"

#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "render/model/revolved.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

TrackMaterial MakeMaterial(const char* name, const char* texture, int surface, uint8_t r, uint8_t g,
                           uint8_t b) {
    TrackMaterial m;
    strcpy(m.name, name);
    strcpy(m.texture, texture);
    m.colour[0] = r;
    m.colour[1] = g;
    m.colour[2] = b;
    m.placement[0] = m.placement[1] = 64;
    m.rowCount = 1;
    m.surfaceType = uint8_t(surface);
    m.entries = {0x00FFFFFFu};
    m.columnEnds = {65536};
    m.cells = {0};
    return m;
}

LightScheme MakeScheme(int timeOfDay, int sky) {
    LightScheme l;
    l.timeOfDay = uint8_t(timeOfDay);
    l.sky = uint8_t(sky);
    uint8_t skyLight[4] = {150, 170, 200, 0}, sun[4] = {255, 245, 225, 0},
            fog[4] = {190, 200, 215, 0};
    memcpy(l.skyLight, skyLight, 4);
    memcpy(l.sunColour, sun, 4);
    memcpy(l.fogColour, fog, 4);
    l.sunLevel = sky == 0 ? 1.0f : 0.6f;
    l.skyLightLevel = sky == 0 ? 0.5f : 0.7f;
    l.sunHeading = float((30 + 40 * timeOfDay) * Pi / 180);
    l.sunElevation = float((timeOfDay == 3 ? 50 : 25) * Pi / 180);
    l.fogRatio = 0.5f;
    l.fogEnd = sky == 0 ? 2000.0f : 900.0f;
    strcpy(l.skyTexture, sky == 0 ? "sky_clear" : "sky_cloudy");
    return l;
}

void Add(TrackWorld* w, TrackObject* o) {
    w->objects[w->objectCount++] = o;
}

} // namespace

namespace {

// A revolved library entry of the given profile points (radius, height), from
// the top down so that the faces look outwards; consecutive points are joined
// by segments of track material `material`, all of them in the hull.
Duplicator RevolvedEntry(const char* name, int divisions, int material,
                         std::vector<PairValue> profile) {
    Duplicator d;
    d.kind = 1;
    d.physics = 1;
    d.layoutUse = 1;
    d.revolved = new RevolvedObject();
    RevolvedObject& r = *d.revolved;
    BoundedCopy(r.name, name, sizeof r.name);
    r.divisionCount = divisions;
    r.pairs = profile;
    r.count = int32_t(profile.size());
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        ProfileSegment g;
        g.material = uint16_t(material);
        g.physics = 1;
        g.start = uint8_t(i);
        g.end = uint8_t(i + 1);
        r.segments.push_back(g);
    }
    r.segmentCount = int32_t(r.segments.size());
    return d;
}

// The start-light gantry: a board with three red lamps and a green one, each
// lamp a part the start lights colour.
Duplicator StartLightEntry() {
    Duplicator d;
    d.kind = 0;
    d.object = new Object3D();
    ModelBuilder b(*d.object, "lights", 1);
    int texture = b.AddTexture("lights", false);
    int board = b.AddSurface("board", texture, 2.5f, 1.0f);
    d.object->partTable.parts[size_t(board)].red = 30;
    d.object->partTable.parts[size_t(board)].green = 30;
    d.object->partTable.parts[size_t(board)].blue = 30;
    b.Use(board, 0);
    int p[4] = {b.Point({2.5f, 0, 0}), b.Point({2.5f, 0.2f, 0}), b.Point({2.5f, 0.2f, 1.0f}),
                b.Point({2.5f, 0, 1.0f})};
    b.SpanQuad(p[0], p[3]);
    b.SpanQuad(p[2], p[1]);
    const char* lamps[4] = {"l_red1", "l_red2", "l_red3", "l_green"};
    for (int i = 0; i < 4; ++i) {
        int lamp = b.AddSurface(lamps[i], texture, 0.2f, 0.4f);
        Object3DPart& part = d.object->partTable.parts[size_t(lamp)];
        part.red = i < 3 ? 200 : 20;
        part.green = i < 3 ? 20 : 200;
        part.blue = 20;
        b.Use(lamp, 0);
        float x = 0.3f + 0.55f * float(i);
        int q[4] = {b.Point({x, -0.01f, 0.3f}), b.Point({x + 0.4f, -0.01f, 0.3f}),
                    b.Point({x + 0.4f, -0.01f, 0.7f}), b.Point({x, -0.01f, 0.7f})};
        b.SideQuad(q[0], q[1], q[2], q[3]);
    }
    b.Finish();
    return d;
}

// A wind rotor: a white tower with the nacelle on top, and the two-bladed
// rotor in front of it as the object's first sub-object, turning about its
// second axis (the hub, along y).
Duplicator WindRotorEntry() {
    Duplicator d;
    d.kind = 0;
    d.object = new Object3D();
    Object3D& o = *d.object;
    {
        ModelBuilder b(o, "rotor", 1);
        const int white = b.AddSurface("tower", b.AddTexture("lights", false), 1.5f, 32.0f);
        b.Use(white, 0);
        constexpr float Tower = 30, Half = 0.6f, Top = 0.35f;
        b.Centre({0, 0, Tower / 2});
        int p[4] = {b.Point({Half, -Half, 0}), b.Point({Half, Half, 0}),
                    b.Point({Top, Half, Tower}), b.Point({Top, -Half, Tower})};
        b.SideQuad(p[0], p[1], p[2], p[3]);
        b.SpanQuad(p[1], p[2]);
        b.SpanQuad(p[3], p[0]);
        b.Centre({0, 0, Tower + 1});
        int q[4] = {b.Point({0.8f, -1.0f, Tower}), b.Point({0.8f, 3.0f, Tower}),
                    b.Point({0.8f, 3.0f, Tower + 2}), b.Point({0.8f, -1.0f, Tower + 2})};
        b.SideQuad(q[0], q[1], q[2], q[3]);
        b.SpanQuad(q[3], q[2]);
        b.SpanQuad(q[1], q[0]);
        b.SpanQuad(q[0], q[3]);
        b.SpanQuad(q[2], q[1]);
        b.Finish();
        o.farDistance[0] = 2000 << 16;
    }
    o.subObjects.emplace_back();
    Object3D& blades = o.subObjects.back();
    ModelBuilder b(blades, "blades", 1);
    const int white = b.AddSurface("blades", b.AddTexture("lights", false), 12.0f, 1.0f);
    b.Use(white, 0);
    b.Centre({0, 0, 0});
    constexpr float Blade = 12, Chord = 0.5f;
    for (float y : {-0.08f, 0.08f}) {
        int a = b.Point({Blade, y, -Chord}), c = b.Point({Blade, y, Chord});
        b.SpanQuad(a, c);
    }
    b.Finish();
    blades.farDistance[0] = 2000 << 16;
    blades.offset = {0, Fixed(-1.3), Fixed(31)};
    return d;
}

// Track-side extras: tyre stacks at the first corner and cones at the pit
// entry from the revolved library (entries 0 cone, 2 tyres), the start
// lights over the finish line, and two trackside cameras with their ground
// triangles and a camera area on the start straight.
void BuildExtras(TrackWorld* w) {
    // A row of touching stacks on the run-off outside the first corner (its
    // centre at (90, 500), radius 90), 16 m out.
    for (int i = 0; i < 6; ++i) {
        double a = 30 * Pi / 180 + 0.62 * i / 106;
        auto* tyres =
            new PlacedObject(Fixed(90 - 106 * std::cos(a)), Fixed(500 + 106 * std::sin(a)));
        tyres->duplicator = 2;
        Add(w, tyres);
    }
    // Cones across the left-hand run-off beside the end of the start
    // straight (the right-hand one is paved beside the pit lane).
    for (int i = 0; i < 5; ++i) {
        auto* cone = new PlacedObject(Fixed(-9 - 2.0 * i), Fixed(470 - 2.0 * i));
        cone->duplicator = 0;
        Add(w, cone);
    }
    w->duplicators.push_back(StartLightEntry());
    auto* lights = new PlacedObject(Fixed(0), Fixed(100));
    lights->duplicator = int16_t(w->duplicators.size() - 1);
    lights->flagWord = 8 | PlacedStartLight;
    lights->height = 5;
    Add(w, lights);

    int first = w->objectCount;
    const double cameras[2][2] = {{-25, 60}, {-25, 360}};
    for (const auto& c : cameras) {
        auto* camera = new CameraObject(Fixed(c[0]), Fixed(c[1]));
        camera->height = 6;
        camera->zoom = 1.5f;
        Add(w, camera);
    }
    // Ground points round the start straight, two triangles per camera
    // (counter-clockwise), the lower half seen from the first camera.
    const double points[6][2] = {{-40, -20}, {40, -20}, {40, 210},
                                 {-40, 210}, {40, 520}, {-40, 520}};
    for (const auto& p : points) {
        w->groundPoints[w->groundPointCount][0] = Fixed(p[0]);
        w->groundPoints[w->groundPointCount][1] = Fixed(p[1]);
        ++w->groundPointCount;
    }
    const int triangles[4][4] = {{0, 1, 2, 0}, {0, 2, 3, 0}, {3, 2, 4, 1}, {3, 4, 5, 1}};
    for (const auto& t : triangles) {
        CameraTriangle& c = w->cameraTriangles[w->cameraTriangleCount++];
        c = {{t[0], t[1], t[2]}, first + t[3], -50.0f};
    }
    auto* area = new AreaObject(Fixed(0), Fixed(250));
    area->areaFlags = 1;
    area->speedLimit = 0;
    area->halfWidth = 20;
    area->halfLength = 100;
    area->cameraPoint = {Fixed(-2), Fixed(250), Fixed(1.5)};
    Add(w, area);
}

} // namespace

namespace {

// The body of a library entry that cars can knock: it collides (physics byte
// 2) with the given contact values and hull surface density (kg/m²).
void KnockableBody(Duplicator& d, float stiffness, float friction, float damping, float density) {
    d.physics = 2;
    d.stiffness = stiffness;
    d.friction = friction;
    d.damping = damping;
    d.density = density;
}

// The built surfaces of configuration config (1-based), ready for ground
// queries.
std::vector<CurvedSurfaceObject*> GroundSurfaces(TrackWorld* w, int config) {
    std::vector<CurvedSurfaceObject*> surfaces;
    for (int i = 0; i < w->objectCount; ++i) {
        if (w->objects[i]->TypeCode() != ObjectCurvedSurface) continue;
        if (!(w->objects[i]->configMask & 1u << config)) continue;
        auto* c = static_cast<CurvedSurfaceObject*>(w->objects[i]);
        c->stripObjectA = static_cast<PointStripObject*>(w->objects[c->stripA]);
        c->stripObjectB = static_cast<PointStripObject*>(w->objects[c->stripB]);
        c->ComputeBounds(w);
        surfaces.push_back(c);
    }
    return surfaces;
}

// The highest of the surfaces under the ground point (x, y) metres; false
// where there is none.
bool GroundUnder(const std::vector<CurvedSurfaceObject*>& surfaces, double x, double y,
                 SurfaceHit& hit) {
    const int32_t fx = Fixed(x), fy = Fixed(y);
    const FixedVector bottom{fx, fy, Fixed(-1000)}, down{0, 0, Fixed(-2000)};
    hit = SurfaceHit{};
    for (CurvedSurfaceObject* c : surfaces)
        if (fx >= c->rect[0] && fx <= c->rect[1] && fy >= c->rect[2] && fy <= c->rect[3])
            c->SurfaceQuery(bottom, down, &hit, nullptr);
    return hit.fraction != 0 && hit.material;
}

constexpr int GrassSurface = 4;       ///< the tyre surface of grass and the ground
constexpr int LooseRoadSurface = 5;   ///< the tyre surface of a loose road (dirt)
constexpr int TreeGroupSpacing = 30;  ///< path nodes between two groups of trees
constexpr double TreeDistance = 10;   ///< metres beyond the drivable edge
constexpr double TreeClearance = 4.0; ///< metres of grass round a tree's foot

// Whether grass lies under the ground point (x, y) and at clearance metres
// from it in the four axis directions and, with `diagonals`, the four
// between; z the ground's height at the point.
bool GrassAround(const std::vector<CurvedSurfaceObject*>& surfaces, double x, double y,
                 double clearance, double& z, bool diagonals = true) {
    const double c = clearance, d = clearance * 0.7071;
    const double around[9][2] = {{0, 0}, {c, 0},  {-c, 0}, {0, c},  {0, -c},
                                 {d, d}, {d, -d}, {-d, d}, {-d, -d}};
    for (int i = 0; i < (diagonals ? 9 : 5); ++i) {
        const auto& a = around[i];
        SurfaceHit hit;
        if (!GroundUnder(surfaces, x + a[0], y + a[1], hit) ||
            hit.material->surfaceType != GrassSurface)
            return false;
        if (a[0] == 0 && a[1] == 0) z = hit.point.z / 65536.0;
    }
    return true;
}

constexpr double RotorDistance = 60; ///< metres from every node of every path
constexpr double RotorSpacing = 50;  ///< metres between two rotors
constexpr int RotorCount = 3;

// A few wind rotors on the highest ground well away from every route, each
// where grass lies all round its foot. The configurations have ground of
// their own: a rotor is shown only in those whose grass carries it at its
// height, and each configuration gets up to RotorCount of them.
void AddWindRotors(TrackWorld* w, int entry) {
    TrackWorld* const saved = CurrentWorld;
    CurrentWorld = w;
    const int configs = int(w->configs.size());
    std::vector<std::vector<CurvedSurfaceObject*>> grounds;
    for (int c = 1; c <= configs; ++c) grounds.push_back(GroundSurfaces(w, c));
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const TrackConfig& c : w->configs)
        for (const PathNode& n : c.path.nodes) {
            box[0] = std::min(box[0], n.position.x / 65536.0);
            box[1] = std::max(box[1], n.position.x / 65536.0);
            box[2] = std::min(box[2], n.position.y / 65536.0);
            box[3] = std::max(box[3], n.position.y / 65536.0);
        }
    struct Spot {
        double x, y, z;
        double heights[16]; ///< of the grass per configuration, NAN where there is none
    };
    std::vector<Spot> spots;
    for (double x = box[0] - 100; x <= box[1] + 100; x += 10)
        for (double y = box[2] - 100; y <= box[3] + 100; y += 10) {
            bool far = true;
            for (const TrackConfig& c : w->configs)
                for (const PathNode& n : c.path.nodes)
                    far = far && std::hypot(n.position.x / 65536.0 - x,
                                            n.position.y / 65536.0 - y) >= RotorDistance;
            if (!far) continue;
            Spot s{x, y, -INFINITY, {}};
            for (int c = 0; c < configs && c < 16; ++c) {
                double z = 0;
                s.heights[c] = GrassAround(grounds[size_t(c)], x, y, 6, z) ? z : NAN;
                if (!std::isnan(s.heights[c])) s.z = std::max(s.z, z);
            }
            if (std::isfinite(s.z)) spots.push_back(s);
        }
    std::stable_sort(spots.begin(), spots.end(),
                     [](const Spot& a, const Spot& b) { return a.z > b.z; });
    std::vector<Spot> chosen;
    int standing[16] = {};
    for (const Spot& s : spots) {
        if (w->objectCount >= MaxWorldObjects) break;
        bool apart = true;
        for (const Spot& c : chosen)
            apart = apart && std::hypot(c.x - s.x, c.y - s.y) >= RotorSpacing;
        if (!apart) continue;
        uint32_t mask = 0;
        bool wanted = false;
        for (int c = 0; c < configs && c < 16; ++c) {
            if (!(std::fabs(s.heights[c] - s.z) < 0.25)) continue;
            mask |= ConfigMask(c + 1, configs > 1);
            wanted = wanted || standing[c] < RotorCount;
        }
        if (!wanted) continue;
        for (int c = 0; c < configs && c < 16; ++c)
            if (std::fabs(s.heights[c] - s.z) < 0.25) ++standing[c];
        chosen.push_back(s);
        auto* rotor = new WindRotorObject(Fixed(s.x), Fixed(s.y));
        rotor->duplicator = entry;
        rotor->height = float(s.z);
        rotor->configMask = mask;
        rotor->ComputeBounds(w);
        w->objects[w->objectCount++] = rotor;
    }
    CurrentWorld = saved;
}

// Whether a road, kerb, loose road or pit lane of one configuration (its
// surfaces) lies under the ground point (x, y) metres.
bool RoadUnder(const std::vector<CurvedSurfaceObject*>& surfaces, double x, double y) {
    SurfaceHit hit;
    return GroundUnder(surfaces, x, y, hit) && (IsRoadSurfaceKind(hit.material->surfaceType) ||
                                                hit.material->surfaceType == LooseRoadSurface);
}

// The barriers of every configuration, each kept off its own roads only.
// Another configuration's road is not there while this one is raced (each
// has its own surfaces), so the wall runs on across it, as a gate closes a
// crossing, rather than leaving a gap a car sliding off could leave by.
// `banks` holds each configuration's route banks.
void AddBarriers(TrackWorld* w, const SiteDescription& site,
                 const std::vector<std::vector<NodeBank>>& banks) {
    TrackWorld* const saved = CurrentWorld;
    CurrentWorld = w;
    // The surfaces before any barrier stands.
    std::vector<std::vector<CurvedSurfaceObject*>> configs;
    for (size_t c = 0; c < site.routes.size(); ++c)
        configs.push_back(GroundSurfaces(w, int(c) + 1));
    for (size_t c = 0; c < site.routes.size(); ++c) {
        auto road = [&](double x, double y) { return RoadUnder(configs[c], x, y); };
        AddRouteBarriers(w, int(c) + 1, site.routes[c], site.routes.size() > 1, road, banks[c]);
    }
    CurrentWorld = saved;
}

// The flags, marshals and crowds of every configuration, on grass only.
void AddSpectators(TrackWorld* w, const SiteDescription& site) {
    TrackWorld* const saved = CurrentWorld;
    CurrentWorld = w;
    for (size_t c = 0; c < site.routes.size(); ++c) {
        std::vector<CurvedSurfaceObject*> surfaces = GroundSurfaces(w, int(c) + 1);
        auto grass = [&](double x, double y, double clearance, double& z) {
            return GrassAround(surfaces, x, y, clearance, z);
        };
        AddRouteSpectators(w, int(c) + 1, site.routes[c], site.routes.size() > 1, grass, MatFlag);
    }
    CurrentWorld = saved;
}

constexpr double SightClearance = 4; ///< metres between a tree and a camera's line of sight

// Whether the ground point (x, y) metres lies within SightClearance of the
// line from a node of the path to the trackside camera that watches it.
bool InCameraSight(const TrackWorld* w, const TrackPath& path, double x, double y) {
    for (const PathNode& n : path.nodes) {
        const int r = n.cameraObject;
        if (r < 0 || r >= w->objectCount || w->objects[r]->TypeCode() != ObjectCamera) continue;
        const double ax = n.position.x / 65536.0, ay = n.position.y / 65536.0;
        const double bx = w->objects[r]->x / 65536.0 - ax, by = w->objects[r]->y / 65536.0 - ay;
        const double length = bx * bx + by * by;
        double t = length > 0 ? ((x - ax) * bx + (y - ay) * by) / length : 0;
        t = std::clamp(t, 0.0, 1.0);
        if (std::hypot(ax + t * bx - x, ay + t * by - y) < SightClearance) return true;
    }
    return false;
}

// Small groups of trees on both sides of every configuration's path, well
// beyond the run-off, each only where grass lies all round its foot (so no
// tree stands on another stretch of road) and out of the lines of sight of
// the configuration's trackside cameras.
void AddTrees(TrackWorld* w, size_t configs) {
    // The surfaces name their materials through the current world.
    TrackWorld* const saved = CurrentWorld;
    CurrentWorld = w;
    std::vector<CurvedSurfaceObject*> surfaces;
    auto grass = [&](double x, double y, double& z) {
        return GrassAround(surfaces, x, y, TreeClearance, z, false);
    };
    int32_t seed = 17;
    for (size_t c = 0; c < configs; ++c) {
        surfaces = GroundSurfaces(w, int(c) + 1);
        const TrackPath& path = w->configs[c].path;
        const uint32_t mask = ConfigMask(int(c) + 1, configs > 1);
        for (size_t i = 0; i < path.nodes.size(); i += TreeGroupSpacing) {
            const PathNode& node = path.nodes[i];
            const bool left = (i / TreeGroupSpacing) % 2 == 0;
            for (int k = 0; k < 3 && w->objectCount < MaxWorldObjects; ++k) {
                const double out = TreeDistance + 3.0 * k;
                const double lateral = left ? node.drivableLeft - out : node.drivableRight + out;
                const double along = 3.0 * k;
                const double x = node.position.x / 65536.0 + lateral * node.direction[1] +
                                 along * node.direction[0];
                const double y = node.position.y / 65536.0 - lateral * node.direction[0] +
                                 along * node.direction[1];
                double z = 0;
                if (!grass(x, y, z) || InCameraSight(w, path, x, y)) continue;
                auto* tree = new TreeObject(Fixed(x), Fixed(y));
                seed = (seed * 5 + 1) & 0xFFFF;
                tree->seed = seed & 63;
                tree->leafTexture = int32_t(i / TreeGroupSpacing + k) % 4;
                tree->trunkLength = float(2.5 + k * 0.5);
                tree->trunkRadius = 0.25f;
                tree->branchFactor = 0.75f;
                tree->branchCount = 16;
                tree->leafWidth = tree->leafHeight = 2.2f;
                tree->baseHeight = float(z);
                tree->treeFlags = 2;
                tree->configMask = mask;
                tree->ComputeBounds(w);
                w->objects[w->objectCount++] = tree;
            }
        }
    }
    CurrentWorld = saved;
}

// Stands every knockable placed object on the surfaces of its own
// configuration (the first it belongs to) under it.
void GroundKnockables(TrackWorld* w) {
    TrackWorld* const saved = CurrentWorld;
    CurrentWorld = w;
    std::vector<std::vector<CurvedSurfaceObject*>> configs;
    for (size_t c = 0; c < w->configs.size(); ++c) configs.push_back(GroundSurfaces(w, int(c) + 1));
    for (int i = 0; i < w->objectCount; ++i) {
        if (w->objects[i]->TypeCode() != ObjectPlaced) continue;
        auto* p = static_cast<PlacedObject*>(w->objects[i]);
        if (p->duplicator < 0 || w->duplicators[size_t(p->duplicator)].physics != 2) continue;
        size_t c = 0;
        while (c + 1 < configs.size() && !(p->configMask & 1u << (c + 1))) ++c;
        SurfaceHit hit;
        if (c < configs.size() && GroundUnder(configs[c], p->x / 65536.0, p->y / 65536.0, hit))
            p->height = float(hit.point.z / 65536.0);
    }
    CurrentWorld = saved;
}

} // namespace

// The small track-side objects of the library: a cone, a marker post and a
// tyre stack; cones and tyre stacks can be knocked over.
void AddRevolvedLibrary(TrackWorld* w) {
    w->duplicators.push_back(RevolvedEntry("cone", 8, 1, {{0, 0.5f}, {0.15f, 0}}));
    KnockableBody(w->duplicators.back(), 8000, 0.7f, 60, 8);
    w->duplicators.push_back(RevolvedEntry("post", 6, 3, {{0, 1.25f}, {0.05f, 1.2f}, {0.05f, 0}}));
    w->duplicators.push_back(
        RevolvedEntry("tyres", 10, 3, {{0.15f, 0.8f}, {0.3f, 0.8f}, {0.3f, 0}}));
    KnockableBody(w->duplicators.back(), 30000, 0.9f, 500, 20);
}

namespace {

// The materials of every site: the roads, the loose surfaces a route may run
// on and the ground.
void AddMaterials(TrackWorld* w) {
    w->colourFlags = 8;
    // The texture carries the surface's colour; the material colour only
    // scales it.
    w->materials.list = {MakeMaterial("road", "road", 0, 255, 255, 255),
                         MakeMaterial("kerb", "kerb", 1, 255, 255, 255),
                         MakeMaterial("gravel", "gravel", 8, 255, 255, 255),
                         MakeMaterial("pitlane", "road", 0, 235, 235, 235),
                         MakeMaterial("dirt", "gravel", 5, 200, 165, 130),
                         MakeMaterial("grass", "grass", 4, 255, 255, 255),
                         MakeMaterial("ground", "grass", 4, 255, 255, 255),
                         MakeMaterial("flag", "kerb", 0, 255, 255, 255),
                         MakeMaterial("barrier", "barrier", 10, 255, 255, 255),
                         MakeMaterial("tyrewall", "tyrewall", 10, 255, 255, 255),
                         MakeMaterial("line", "lights", 0, 255, 255, 255),
                         MakeMaterial("pitwall", "barrier", 10, 255, 255, 255)};
    static_assert(MatPitLane == 3 && MatDirt == 4 && MatGrass == 5 && MatGround == 6 &&
                  MatFlag == 7 && MatBarrier == 8 && MatTyreWall == 9 && MatLine == 10 &&
                  MatPitWall == 11);
}

} // namespace

bool BuildSite(TrackWorld* w, const char* longName, std::string& error) {
    const SiteDescription* site = FindSiteDescription(longName);
    int row = FindTrackSite(longName);
    if (!site || row < 0 || int(site->routes.size()) != TrackSites[row].configCount) {
        error = std::string(longName) + ": no description for every configuration";
        return false;
    }
    const TrackSiteRow& table = TrackSites[row];
    BoundedCopy(w->longName, table.longName, sizeof w->longName);
    BoundedCopy(w->siteCode, table.code, sizeof w->siteCode);
    AddMaterials(w);
    for (int i = 0; i < table.schemeCount; ++i)
        w->schemes.push_back(MakeScheme(table.timeOfDay[i], table.sky[i]));
    // The library first: the routes add their garage entry after it.
    AddRevolvedLibrary(w);
    w->configs.resize(site->routes.size());
    std::vector<std::vector<NodeBank>> banks(site->routes.size());
    for (size_t c = 0; c < site->routes.size(); ++c) {
        TrackConfig& config = w->configs[c];
        BoundedCopy(config.name, SiteConfigName(row, int(c) + 1), sizeof config.name);
        RouteBuild build;
        build.config = int(c) + 1;
        build.ownObjects = site->routes.size() > 1;
        build.reversible = table.reversible[c] != 0;
        if (!BuildRoute(w, site->routes[c], build, error, &banks[c])) {
            error = std::string(longName) + " " + config.name + ": " + error;
            return false;
        }
        // One light map per light scheme (filled once the site's objects
        // stand): a path that does not match the schemes cannot be followed.
        config.path.lightMaps.resize(w->schemes.size());
    }
    if (strcmp(table.longName, "Dunmere") == 0) {
        BuildExtras(w);
        for (size_t c = 0; c < site->routes.size(); ++c)
            AddRouteCameras(w, int(c) + 1, site->routes.size() > 1);
    } else {
        // The other sites: tyre walls, cones and start lights from their routes.
        w->duplicators.push_back(StartLightEntry());
        SceneryEntries entries{0, 2, int(w->duplicators.size()) - 1};
        for (size_t c = 0; c < site->routes.size(); ++c) {
            AddRouteScenery(w, int(c) + 1, site->routes[c], site->routes.size() > 1, entries);
            AddRouteCameras(w, int(c) + 1, site->routes.size() > 1);
        }
    }
    AddBarriers(w, *site, banks);
    GroundKnockables(w);
    AddTrees(w, site->routes.size());
    AddSpectators(w, *site);
    // The hills of Corvane carry wind rotors.
    if (strcmp(table.longName, "Corvane") == 0) {
        w->duplicators.push_back(WindRotorEntry());
        AddWindRotors(w, int(w->duplicators.size()) - 1);
    }
    for (size_t c = 0; c < site->routes.size(); ++c) {
        TrackPath& path = w->configs[c].path;
        const uint32_t config = site->routes.size() > 1 ? 1u << (c + 1) : 0xFFFFFFFFu;
        for (size_t i = 0; i < w->schemes.size(); ++i)
            BuildLightGrid(w, path, w->schemes[i], config, path.lightMaps[i]);
    }
    for (int i = 0; i < w->objectCount; ++i)
        if (w->objects[i]->HasModel())
            static_cast<ModelTrackObject*>(w->objects[i])->lightData.assign(w->schemes.size(), {});
    return true;
}

void BuildDunmere(TrackWorld* w) {
    std::string error;
    if (!BuildSite(w, "Dunmere", error)) fprintf(stderr, "tvn_databuilder: %s\n", error.c_str());
}

namespace {

bool WriteSite(const char* site) {
    TrackWorld* made = NewWorld();
    std::string error;
    if (!BuildSite(made, site, error)) {
        fprintf(stderr, "tvn_databuilder: %s\n", error.c_str());
        DeleteWorld(made);
        return false;
    }
    std::string name = std::string("data\\wld\\") + made->longName + ".wld";
    std::string code = made->siteCode;
    std::string longName = made->longName;
    int configs = int(made->configs.size());
    std::vector<std::vector<LayoutCircle>> areas;
    for (const RouteDescription& route : FindSiteDescription(site)->routes)
        areas.push_back(RestrictedAreas(route));
    bool written = WriteWorldFile(made, name.c_str());
    DeleteWorld(made);
    if (!written) {
        fprintf(stderr, "tvn_databuilder: cannot write %s\n", name.c_str());
        return false;
    }
    for (int c = 1; c <= configs; ++c) {
        TrackWorld* w = NewWorld();
        bool ok = OpenTrackWorld(w, longName.c_str(), code.c_str(), 0, 0, c, 0, 0) == 1;
        while (ok && !LoadTrackWorldStep(w)) {
        }
        ok = ok && !w->failed && int(w->configs.size()) == configs;
        if (ok && w->statePath) ok = WriteTrackState(w);
        if (ok && w->routeInfo) ok = WriteOutlineFile(w, code.c_str(), c);
        std::string layout = "data\\layout\\" + code + std::to_string(c) + "_.lyt";
        ok = ok && LayoutWriteCircles(layout.c_str(), areas[size_t(c - 1)]);
        DeleteWorld(w);
        if (!ok) {
            fprintf(stderr, "tvn_databuilder: %s does not load back\n", name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteTracks() {
    bool ok = true;
    for (const TrackSiteRow& row : TrackSites) ok = WriteSite(row.longName) && ok;
    return ok;
}
