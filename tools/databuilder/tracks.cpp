// Generated track sites. A course is a list of straights and arcs turned into
// path nodes every few metres; every few nodes a cross-section (point strip)
// is placed and each pair of neighbouring cross-sections is joined by a
// curved surface: gravel run-off a little below the road, kerbs and the road.
// Checkpoint surfaces mark the finish and the splits. The pit lane runs
// beside the start straight with its own surfaces, a speed-limit area and the
// pit boxes; the start grid stands behind the finish.
#include "tracks.h"

#include "model_builder.h"

#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "render/revolved.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NodeSpacing = 4.0;   ///< metres between path nodes
constexpr int NodesPerSection = 8;    ///< path nodes between cross-sections
constexpr float RoadHalfWidth = 6.0f; ///< metres
constexpr float KerbWidth = 1.0f;
constexpr float RunOffWidth = 12.0f;
constexpr float RunOffDrop = 0.4f; ///< how far the run-off edge lies below the road

enum Materials { MatRoad, MatKerb, MatGravel, MatPitLane, MatGrass, MaterialCount };

struct CourseSegment {
    double length; ///< metres of a straight; 0 for an arc
    double radius; ///< metres of an arc
    double turn;   ///< degrees of an arc, negative to the right
};

struct CoursePoint {
    double x, y, z; ///< metres
    double heading; ///< radians, direction of travel from the x axis
};

// Dunmere: a clockwise loop of about 3.3 km starting northwards on the
// start straight at the origin. The lengths of straights 7 and 9 are solved
// so that the loop closes.
const CourseSegment DunmereCourse[] = {
    {500, 0, 0},   {0, 90, -90}, {250, 0, 0},   {0, 150, 40}, {0, 150, -40}, {200, 0, 0},
    {0, 70, -100}, {730, 0, 0},  {0, 200, -35}, {330, 0, 0},  {0, 60, -80},  {0, 100, 60},
    {0, 80, -100}, {360, 0, 0},  {0, 120, -15}, {50, 0, 0},
};
constexpr int DunmereCloseA = 7, DunmereCloseB = 9;

double SegmentLength(const CourseSegment& s) {
    return s.length > 0 ? s.length : s.radius * std::fabs(s.turn) * Pi / 180;
}

// Walks the course from the origin heading north; every point NodeSpacing
// metres apart (each segment is cut into whole steps).
std::vector<CoursePoint> WalkCourse(const std::vector<CourseSegment>& course) {
    std::vector<CoursePoint> points;
    double x = 0, y = 0, h = Pi / 2;
    for (const CourseSegment& s : course) {
        double length = SegmentLength(s);
        int steps = std::max(1, int(std::lround(length / NodeSpacing)));
        double turn = s.length > 0 ? 0 : s.turn * Pi / 180 / steps;
        for (int i = 0; i < steps; ++i) {
            points.push_back({x, y, 0, h + turn / 2});
            h += turn / 2;
            x += length / steps * std::cos(h);
            y += length / steps * std::sin(h);
            h += turn / 2;
        }
    }
    return points;
}

// Lengthens or shortens two straights so that the walk ends where it began.
std::vector<CourseSegment> CloseCourse(const CourseSegment* first, size_t count, int a, int b) {
    std::vector<CourseSegment> course(first, first + count);
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<CoursePoint> p = WalkCourse(course);
        double ex = p.back().x + NodeSpacing * std::cos(p.back().heading) - 0;
        double ey = p.back().y + NodeSpacing * std::sin(p.back().heading) - 0;
        auto headingAt = [&](int seg) {
            size_t index = 0;
            for (int i = 0; i < seg; ++i)
                index += size_t(
                    std::max(1L, std::lround(SegmentLength(course[size_t(i)]) / NodeSpacing)));
            return p[index].heading;
        };
        double ha = headingAt(a), hb = headingAt(b);
        double det = std::cos(ha) * std::sin(hb) - std::sin(ha) * std::cos(hb);
        double da = (-ex * std::sin(hb) + ey * std::cos(hb)) / det;
        double db = (std::cos(ha) * -ey + std::sin(ha) * ex) / det;
        course[size_t(a)].length += da;
        course[size_t(b)].length += db;
    }
    return course;
}

int32_t Fixed(double metres) {
    return int32_t(std::lround(metres * 65536));
}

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

// A cross-section across the travel direction at p: gravel, kerb, road, kerb,
// gravel; the road edges keep the road's height.
PointStripObject* CrossSection(const CoursePoint& p, float halfWidth, float kerb, float runOff) {
    auto* s = new PointStripObject(Fixed(p.x), Fixed(p.y));
    s->heading = float(p.heading - Pi / 2); // the right-hand axis
    s->material = MatRoad;
    const float offsets[6] = {
        -(halfWidth + kerb + runOff), -(halfWidth + kerb), -halfWidth, halfWidth, halfWidth + kerb,
        halfWidth + kerb + runOff};
    for (int i = 0; i < 6; ++i) {
        StripPoint point;
        point.offset = Fixed(offsets[i]);
        bool edge = i == 0 || i == 5;
        point.height = Fixed(p.z - (edge ? RunOffDrop : 0));
        point.tag = i == 0 ? 1 : i == 5 ? 2 : 0;
        s->points.push_back(point);
    }
    return s;
}

// Joins two cross-sections of the same layout: strip B is read from its far
// end, so curve i runs from point i of A to point i of B. Every curve climbs
// straight from one section's height to the other's.
CurvedSurfaceObject* JoinSections(const TrackWorld* w, int stripA, int stripB, const int* materials,
                                  int edgeCount, int checkpoint) {
    auto* c = new CurvedSurfaceObject();
    c->surfaceFlags = 1;
    c->stripA = uint16_t(stripA);
    c->stripB = uint16_t(stripB);
    c->directionB = 0;
    c->checkpoint = uint8_t(checkpoint);
    if (checkpoint) c->checkpointMask = (1u << 1) | (1u << 17);
    const auto* a = static_cast<const PointStripObject*>(w->objects[stripA]);
    const auto* b = static_cast<const PointStripObject*>(w->objects[stripB]);
    int last = int(b->points.size()) - 1;
    for (int i = 0; i <= edgeCount; ++i) {
        SurfaceCurve curve;
        curve.pointA = uint8_t(i);
        curve.pointB = uint8_t(last - i);
        int32_t ax, ay, bx, by;
        a->PointPosition(i, ax, ay);
        b->PointPosition(i, bx, by);
        double length = std::hypot(double(bx) - ax, double(by) - ay) / 65536;
        double climb = (double(b->points[size_t(i)].height) - a->points[size_t(i)].height) / 65536;
        curve.slopeA = curve.slopeB = length > 0 ? float(climb / length) : 0.0f;
        c->curves.push_back(curve);
    }
    for (int i = 0; i < edgeCount; ++i) {
        SurfaceEdge e;
        e.surface = uint16_t(materials[i]);
        e.first = uint8_t(i);
        e.second = uint8_t(i + 1);
        c->edges.push_back(e);
    }
    c->segmentLength = 4;
    return c;
}

PathNode MakeNode(const CoursePoint& p, const CoursePoint& next) {
    PathNode n;
    n.position = {Fixed(p.x), Fixed(p.y), Fixed(p.z)};
    double dx = next.x - p.x, dy = next.y - p.y, dz = next.z - p.z;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    n.direction[0] = float(dx / length);
    n.direction[1] = float(dy / length);
    n.direction[2] = float(dz / length);
    n.drivableLeft = -(RoadHalfWidth + KerbWidth + RunOffWidth);
    n.drivableRight = RoadHalfWidth + KerbWidth + RunOffWidth;
    n.roadLeft = -RoadHalfWidth;
    n.roadRight = RoadHalfWidth;
    return n;
}

// The loop's surfaces with the finish and two splits, and the path.
void BuildLoop(TrackWorld* w, std::vector<CoursePoint>& points, TrackPath& path) {
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        double t = 2 * Pi * double(i) / double(n);
        points[i].z = 6 * std::sin(t) + 3 * std::sin(3 * t + 1);
    }
    for (size_t i = 0; i < n; ++i) path.nodes.push_back(MakeNode(points[i], points[(i + 1) % n]));
    path.flags = PathClosed | PathRouteInfo | PathReversible;

    int firstStrip = w->objectCount;
    size_t sections = n / NodesPerSection;
    for (size_t k = 0; k < sections; ++k)
        Add(w, CrossSection(points[k * NodesPerSection], RoadHalfWidth, KerbWidth, RunOffWidth));
    // The finish is the section 100 m up the start straight; the splits lie a
    // third and two thirds of the lap further.
    size_t finish = size_t(100 / NodeSpacing) / NodesPerSection;
    const int materials[5] = {MatGravel, MatKerb, MatRoad, MatKerb, MatGravel};
    for (size_t k = 0; k < sections; ++k) {
        int checkpoint = 0;
        if (k == finish) checkpoint = 1;
        if (k == (finish + sections / 3) % sections) checkpoint = 2;
        if (k == (finish + 2 * sections / 3) % sections) checkpoint = 3;
        Add(w, JoinSections(w, firstStrip + int(k), firstStrip + int((k + 1) % sections), materials,
                            5, checkpoint));
    }
}

// The pit lane beside the start straight on the infield side, its speed limit
// and boxes, and the start grid behind the finish.
void BuildPits(TrackWorld* w) {
    const double laneX = 24, laneStart = 40, laneEnd = 460, step = 30;
    int first = w->objectCount;
    int sections = 0;
    for (double y = laneStart; y <= laneEnd + 0.1; y += step, ++sections)
        Add(w, CrossSection({laneX, y, 0, Pi / 2}, 4.0f, 0.5f, 3.0f));
    const int materials[5] = {MatGrass, MatKerb, MatPitLane, MatKerb, MatGrass};
    for (int k = 0; k + 1 < sections; ++k)
        Add(w, JoinSections(w, first + k, first + k + 1, materials, 5, 0));

    auto* area = new AreaObject(Fixed(laneX), Fixed((laneStart + laneEnd) / 2));
    area->speedLimit = 80;
    area->halfWidth = 8;
    area->halfLength = float((laneEnd - laneStart) / 2);
    Add(w, area);
    for (int box = 1; box <= 12; ++box) {
        auto* p = new PlacedObject(Fixed(laneX + 2.5), Fixed(150 + 16.0 * (box - 1)));
        p->flagWord = 8 | PlacedMarker | PlacedPitBox;
        p->markerNumber = uint8_t(box);
        p->heading = float(-Pi / 2); // facing out of the box towards the lane
        Add(w, p);
    }
    auto* grid = new StartGridObject(0, Fixed(92));
    grid->columns = 2;
    grid->rows = 10;
    grid->width = 6;
    grid->rowSpacing = 8;
    grid->stagger = 4;
    Add(w, grid);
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
    // Cones across the run-off beside the end of the start straight.
    for (int i = 0; i < 5; ++i) {
        auto* cone = new PlacedObject(Fixed(9 + 2.0 * i), Fixed(470 - 2.0 * i));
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

// The height of the loop's surfaces under the ground point (x, y) metres: the
// two cross-sections around the nearest course point span the surface, each
// lateral line of it running straight from one section to the next; the road
// and kerbs keep the height and the run-off drops towards its outer edge.
double LoopHeight(const std::vector<CoursePoint>& points, double x, double y) {
    size_t sections = points.size() / NodesPerSection, nearest = 0;
    double best = INFINITY;
    for (size_t i = 0; i < sections * NodesPerSection; ++i) {
        double d = std::hypot(points[i].x - x, points[i].y - y);
        if (d < best) best = d, nearest = i;
    }
    const CoursePoint& a = points[nearest / NodesPerSection * NodesPerSection];
    const CoursePoint& b = points[(nearest / NodesPerSection + 1) % sections * NodesPerSection];
    double rax = std::sin(a.heading), ray = -std::cos(a.heading);
    double rbx = std::sin(b.heading), rby = -std::cos(b.heading);
    double t = 0, o = 0;
    for (int pass = 0; pass < 32; ++pass) {
        double pax = a.x + o * rax, pay = a.y + o * ray;
        double dx = b.x + o * rbx - pax, dy = b.y + o * rby - pay;
        t = std::clamp(((x - pax) * dx + (y - pay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        double rx = rax + (rbx - rax) * t, ry = ray + (rby - ray) * t;
        double bx = a.x + (b.x - a.x) * t, by = a.y + (b.y - a.y) * t;
        o = ((x - bx) * rx + (y - by) * ry) / (rx * rx + ry * ry);
    }
    double edge = RoadHalfWidth + KerbWidth;
    double drop = std::clamp((std::fabs(o) - edge) / RunOffWidth, 0.0, 1.0) * RunOffDrop;
    return a.z + (b.z - a.z) * t - drop;
}

// Stands every knockable placed object on the loop's surfaces.
void GroundKnockables(TrackWorld* w, const std::vector<CoursePoint>& points) {
    for (int i = 0; i < w->objectCount; ++i) {
        if (w->objects[i]->TypeCode() != ObjectPlaced) continue;
        auto* p = static_cast<PlacedObject*>(w->objects[i]);
        if (p->duplicator < 0 || w->duplicators[size_t(p->duplicator)].physics != 2) continue;
        p->height = float(LoopHeight(points, p->x / 65536.0, p->y / 65536.0));
    }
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

void BuildDunmere(TrackWorld* w) {
    BoundedCopy(w->longName, "Dunmere", sizeof w->longName);
    BoundedCopy(w->siteCode, "UO", sizeof w->siteCode);
    w->colourFlags = 8;
    // The texture carries the surface's colour; the material colour only
    // scales it.
    w->materials.list = {MakeMaterial("road", "road", 0, 255, 255, 255),
                         MakeMaterial("kerb", "kerb", 1, 255, 255, 255),
                         MakeMaterial("gravel", "gravel", 8, 255, 255, 255),
                         MakeMaterial("pitlane", "road", 0, 235, 235, 235),
                         MakeMaterial("grass", "grass", 3, 255, 255, 255)};
    static_assert(MaterialCount == 5);
    w->schemes = {MakeScheme(3, 0), MakeScheme(4, 1), MakeScheme(5, 1)};
    w->configs.resize(1);
    TrackConfig& config = w->configs[0];
    BoundedCopy(config.name, "International", sizeof config.name);
    std::vector<CourseSegment> course =
        CloseCourse(DunmereCourse, std::size(DunmereCourse), DunmereCloseA, DunmereCloseB);
    std::vector<CoursePoint> points = WalkCourse(course);
    BuildLoop(w, points, config.path);
    // One (empty) light map per light scheme: a path that does not match the
    // schemes cannot be followed.
    config.path.lightMaps.resize(w->schemes.size());
    BuildPits(w);
    AddRevolvedLibrary(w);
    BuildExtras(w);
    GroundKnockables(w, points);
    for (int i = 0; i < w->objectCount; ++i)
        if (w->objects[i]->HasModel())
            static_cast<ModelTrackObject*>(w->objects[i])->lightData.assign(w->schemes.size(), {});
}

namespace {

bool WriteSite(void (*build)(TrackWorld*)) {
    TrackWorld* made = NewWorld();
    build(made);
    std::string name = std::string("data\\wld\\") + made->longName + ".wld";
    std::string code = made->siteCode;
    std::string longName = made->longName;
    int configs = int(made->configs.size());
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
        std::string layout = "data\\layout\\" + code + std::to_string(c) + "_.lyt";
        ok = ok && LayoutWriteEmpty(layout.c_str());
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
    return WriteSite(BuildDunmere);
}
