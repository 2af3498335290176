#include "track_generator.h"

#include "model_builder.h"

#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NodeSpacing = 4.0;   ///< metres between path nodes
constexpr int NodesPerSection = 8;    ///< path nodes between cross-sections on straights
constexpr double MaxSectionTurn = 15; ///< degrees of arc between cross-sections
constexpr float RunOffDrop = 0.4f;    ///< how far the run-off edge lies below the road
constexpr float GroundStep = 0.1f;    ///< how far the ground lies below the run-off edge
// The surfaces reach this far (metres) beyond the path's drivable width: on
// an arc their edges, cubics between cross-sections, fall a few centimetres
// short of the circle the path's limits follow.
constexpr float EdgeAllowance = 0.5f;
constexpr double GridSetBack = 4; ///< metres between the finish line and the grid
// The pit lane's path starts and ends this far (metres) inside the lane's
// surface, so that a way in from the straight reaches it over pavement.
constexpr double PitPathInset = 12;
// Room (metres) along the pit lane's path between either of its ends and a
// pit box, where a car coming in at the lane's limit turns in and stops.
constexpr double GarageApproach = 40;
// The ground: a sheet of grass under and around the route out to where the
// world ends (20 m beyond the drivable width, the map squares' margin), in
// cells of GroundCell metres, GroundTileColumns cells to a surface.
constexpr double GroundCell = 20;
constexpr int GroundTileColumns = 32;
constexpr double GroundMargin = 20 + GroundCell;
// Banking. The cross-section of a banked arc turns about its low drivable
// edge, which stays on the land; the raised side's run-off ends in a grass
// bank falling back to the land.
constexpr double MaxBank = 30; ///< degrees
// Metres the road's edges may lie over or under its centre: the computer
// drivers and the path's ground probes look for the road within about two
// metres of the path's height.
constexpr double MaxBankRise = 1.75;
constexpr double BankRamp = 15;         ///< metres of road per degree the bank changes by
constexpr double EmbankmentSlope = 0.5; ///< metres of fall per metre out
constexpr double EmbankmentMin = 1;     ///< metres of grass beyond a banked route's run-off

struct CoursePoint {
    double x, y, z;    ///< metres
    double heading;    ///< radians, direction of travel from the x axis
    int segment;       ///< index of the course segment
    double roll = 0;   ///< radians the cross-section tilts, the right side down positive
    double ground = 0; ///< metres, the land under it: z less the lift of a bank
};

double SegmentLength(const CourseSegment& s) {
    return s.radius == 0 ? s.length : s.radius * std::fabs(s.turn) * Pi / 180;
}

int SegmentSteps(const CourseSegment& s) {
    return std::max(1, int(std::lround(SegmentLength(s) / NodeSpacing)));
}

// Walks the course from the origin heading north; every point NodeSpacing
// metres apart (each segment is cut into whole steps).
std::vector<CoursePoint> WalkCourse(const std::vector<CourseSegment>& course) {
    std::vector<CoursePoint> points;
    double x = 0, y = 0, h = Pi / 2;
    for (size_t k = 0; k < course.size(); ++k) {
        const CourseSegment& s = course[k];
        double length = SegmentLength(s);
        int steps = SegmentSteps(s);
        double turn = s.radius == 0 ? 0 : s.turn * Pi / 180 / steps;
        for (int i = 0; i < steps; ++i) {
            points.push_back({x, y, 0, h + turn / 2, int(k)});
            h += turn / 2;
            x += length / steps * std::cos(h);
            y += length / steps * std::sin(h);
            h += turn / 2;
        }
    }
    return points;
}

// The bank of segment k as a roll (degrees, the right side down positive):
// into the turn, so a right turn rolls right.
double SegmentRoll(const CourseSegment& s) {
    return s.turn < 0 ? s.bank : -s.bank;
}

// Half the length (metres) over which the bank changes at the join after
// segment k, centred on the join.
double HalfRamp(const std::vector<CourseSegment>& course, size_t k) {
    const CourseSegment& next = course[(k + 1) % course.size()];
    return std::fabs(SegmentRoll(next) - SegmentRoll(course[k])) * BankRamp / 2;
}

// Sets every point's roll: its segment's, eased (smoothstep) towards the
// neighbouring segment's within half a ramp of a join, meeting it halfway at
// the join; a loop's last segment joins its first.
void TiltPoints(const std::vector<CourseSegment>& course, bool closed,
                std::vector<CoursePoint>& points) {
    const size_t count = course.size();
    std::vector<double> start(count + 1, 0); // metres along to each segment's start
    for (size_t k = 0; k < count; ++k) start[k + 1] = start[k] + SegmentLength(course[k]);
    double along = 0;
    for (CoursePoint& p : points) {
        const size_t k = size_t(p.segment);
        double roll = SegmentRoll(course[k]);
        for (int end = 0; end < 2; ++end) {
            if (!closed && (end == 0 ? k == 0 : k + 1 == count)) continue;
            const size_t other = end == 0 ? (k + count - 1) % count : (k + 1) % count;
            const double half = HalfRamp(course, end == 0 ? other : k);
            const double from = std::fabs(along - start[k + size_t(end)]);
            if (from >= half) continue;
            const double u = (half - from) / (2 * half); // 0.5 at the join
            roll += (SegmentRoll(course[other]) - SegmentRoll(course[k])) * u * u * (3 - 2 * u);
        }
        p.roll = roll * Pi / 180;
        along += SegmentLength(course[k]) / SegmentSteps(course[k]);
    }
}

// How far (metres) a cross-section rolled by `roll` radians lifts its centre
// over the land: its low edge, `reach` metres out, stays on the land.
double BankLift(double roll, double reach) {
    return std::fabs(std::tan(roll)) * reach;
}

// Lengthens or shortens two straights so that the walk ends where it began.
std::vector<CourseSegment> CloseCourse(std::vector<CourseSegment> course, int a, int b) {
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<CoursePoint> p = WalkCourse(course);
        double ex = p.back().x + NodeSpacing * std::cos(p.back().heading);
        double ey = p.back().y + NodeSpacing * std::sin(p.back().heading);
        auto headingAt = [&](int seg) {
            size_t index = 0;
            for (int i = 0; i < seg; ++i) index += size_t(SegmentSteps(course[size_t(i)]));
            return p[index].heading;
        };
        double ha = headingAt(a), hb = headingAt(b);
        double det = std::cos(ha) * std::sin(hb) - std::sin(ha) * std::cos(hb);
        double da = (-ex * std::sin(hb) + ey * std::cos(hb)) / det;
        double db = (std::cos(ha) * -ey + std::sin(ha) * ex) / det;
        course[size_t(a)].length += da;
        course[size_t(b)].length += db;
        // Straights that run (nearly) the same way cannot close the loop.
        if (!(std::fabs(course[size_t(a)].length) < 20000 &&
              std::fabs(course[size_t(b)].length) < 20000))
            break;
    }
    return course;
}

struct Widths {
    float road, kerb, runOff;
    float Drivable() const { return road + kerb + runOff; }
    // Metres from the centre line to the outer points of a cross-section,
    // where its run-off drops.
    float Reach() const { return Drivable() + EdgeAllowance; }
};

class RouteMaker {
public:
    RouteMaker(TrackWorld* w, const RouteDescription& d, const RouteBuild& b, std::string& error)
        : w(w), d(d), b(b),
          error(error), widths{float(d.roadHalfWidth), float(d.kerbWidth), float(d.runOffWidth)} {}

    bool Build();
    // The bank at every path node of the built route.
    std::vector<NodeBank> Banks() const {
        std::vector<NodeBank> banks;
        for (const CoursePoint& p : points)
            banks.push_back({p.roll, BankLift(p.roll, EdgeReach())});
        return banks;
    }

private:
    bool Fail(const char* format, double value = 0) {
        char text[160];
        snprintf(text, sizeof text, format, value);
        error = text;
        return false;
    }
    bool Closed() const { return d.closed; }
    // Every object of a route of a site with several configurations exists
    // only in that configuration (both ways round); `direction` 1 or 2 keeps
    // it to one way.
    uint32_t Mask(int direction = 3) const {
        if (!b.ownObjects && direction == 3) return 0xFFFFFFFFu;
        uint32_t mask = 0x00010001u;
        if (direction & 1) mask |= 1u << b.config;
        if (direction & 2) mask |= 1u << (16 + b.config);
        return mask;
    }
    void Add(TrackObject* o, uint32_t mask) {
        o->configMask = mask;
        w->objects[w->objectCount++] = o;
    }
    bool CheckCourse(const std::vector<CourseSegment>& course);
    bool CheckBanks();
    bool Banked() const {
        return std::any_of(course.begin(), course.end(),
                           [](const CourseSegment& s) { return s.bank != 0; });
    }
    double EdgeReach() const { return widths.Reach(); }
    void MakePath();
    void MakeSections();
    bool CheckOverlap();
    bool MakeGrids();
    bool MakePits();
    int16_t GarageEntry();
    bool MakeGround();
    double GroundHeight(double x, double y) const;
    // `paved` -1 or 1: the left or right edge stays level with the road
    // (the side towards the pit lane); 0 both edges drop. With `embanked`
    // a grass bank beyond each edge falls to the land (at least
    // EmbankmentMin metres wide).
    PointStripObject* CrossSection(const CoursePoint& p, const Widths& wd, float drop,
                                   int paved = 0, bool embanked = false) const;
    // 1 when the pit lane lies right of the start straight, -1 left, 0 none.
    int PitSide() const { return d.pits.offset > 0 ? 1 : d.pits.offset < 0 ? -1 : 0; }
    // Whether a route point lies on the start straight beside a pit lane.
    bool OnPitStraight(size_t point) const { return PitSide() != 0 && points[point].segment == 0; }
    // The pit lane's cross-section: its run-off reaches the straight's
    // drivable edge, so that the paved run-offs of the two overlap.
    Widths LaneWidths() const {
        float runOff = std::max(3.0f, float(std::fabs(d.pits.offset)) - 4.5f - widths.Drivable());
        return {4.0f, 0.5f, runOff};
    }
    // The height of the start straight at `y` metres along it.
    double StraightHeight(double y) const {
        size_t i = size_t(std::clamp(std::lround(y / NodeSpacing), 0L, long(points.size()) - 1));
        return points[i].z;
    }
    void MakePitPath(double laneX, double from, double to);
    CurvedSurfaceObject* JoinSections(int stripA, int stripB, const int* materials,
                                      int checkpoint) const;
    // The width (metres) of the grass bank beyond a banked route's run-off,
    // widest on the raised side of its steepest bank.
    double MaxEmbankment() const;

    TrackWorld* w;
    const RouteDescription& d;
    const RouteBuild& b;
    std::string& error;
    Widths widths;
    std::vector<CourseSegment> course;
    std::vector<CoursePoint> points;
    std::vector<size_t> sections; ///< the point of each cross-section
    size_t finishSection = 0;
    // What the ground lies under: the route and the pit lane, each a line of
    // points (metres) with its drivable half width.
    struct GroundSupport {
        std::vector<CoursePoint> points;
        double reach;   ///< metres from the line to the drivable edge
        double spacing; ///< metres between the points
        bool closed;
    };
    std::vector<GroundSupport> supports;
};

bool RouteMaker::CheckCourse(const std::vector<CourseSegment>& c) {
    double turn = 0;
    for (const CourseSegment& s : c) {
        if (s.radius == 0) {
            if (s.length < NodeSpacing) return Fail("a straight is %.1f m long", s.length);
            continue;
        }
        if (s.radius < widths.Drivable() + 4)
            return Fail("an arc of radius %.0f m is tighter than the road is wide", s.radius);
        turn += s.turn;
    }
    if (Closed() && std::fabs(std::fabs(turn) - 360) > 1e-6)
        return Fail("the loop turns %.1f degrees, not a full turn", turn);
    if (c.empty() || (c[0].length <= 0 && d.kind != RouteKind::SkidPad))
        return Fail("the route does not begin with a straight");
    return true;
}

bool RouteMaker::CheckBanks() {
    const size_t count = course.size();
    for (size_t k = 0; k < count; ++k) {
        const CourseSegment& s = course[k];
        const double bank = std::fabs(s.bank);
        if (bank == 0) continue;
        if (s.radius == 0) return Fail("a straight is banked by %.0f degrees", s.bank);
        if (bank > MaxBank) return Fail("a bank of %.0f degrees is too steep to drive", s.bank);
        if (d.roadHalfWidth * std::tan(bank * Pi / 180) > MaxBankRise)
            return Fail("a bank of %.0f degrees lifts the road's edge too far", s.bank);
    }
    // Neighbouring ramps must not overlap: each may take at most half of
    // either segment it joins.
    for (size_t k = 0; k < (Closed() ? count : count - 1); ++k) {
        const double half = HalfRamp(course, k);
        if (half > SegmentLength(course[k]) / 2 ||
            half > SegmentLength(course[(k + 1) % count]) / 2)
            return Fail("the bank changes too suddenly for the road after segment %.0f",
                        double(k + 1));
    }
    // The start straight is level beside the pit lane.
    if (PitSide() != 0) {
        const double in = Closed() ? HalfRamp(course, count - 1) : 0;
        const double out = count > 1 ? HalfRamp(course, 0) : 0;
        if (in > d.pits.from || course[0].length - out < d.pits.to)
            return Fail("the banking reaches the pit lane (%.0f m)", std::max(in, out));
    }
    return true;
}

double RouteMaker::MaxEmbankment() const {
    double steepest = 0;
    for (const CoursePoint& p : points) steepest = std::max(steepest, std::fabs(p.roll));
    return std::max(EmbankmentMin, 2 * EdgeReach() * std::tan(steepest) / EmbankmentSlope);
}

PointStripObject* RouteMaker::CrossSection(const CoursePoint& p, const Widths& wd, float drop,
                                           int paved, bool embanked) const {
    auto* s = new PointStripObject(Fixed(p.x), Fixed(p.y));
    s->heading = float(p.heading - Pi / 2); // the right-hand axis
    s->material = MatRoad;
    const double reach = wd.Reach();
    const double offsets[6] = {-reach,  -(wd.road + wd.kerb), -wd.road,
                               wd.road, wd.road + wd.kerb,    reach};
    const double tilt = std::tan(p.roll);
    auto add = [&](double offset, double height) {
        StripPoint point;
        point.offset = Fixed(offset);
        point.height = Fixed(height);
        // No tags: tagged points would join in straight lines, and on an arc
        // the outer edge must bow with the route to cover its drivable width.
        s->points.push_back(point);
    };
    // The grass bank beyond an edge falls from the edge's height, as far
    // over the land as the tilt lifts it, to the land.
    auto embankment = [&](int side) {
        const double rise = std::max(0.0, p.z - tilt * side * reach - p.ground);
        add(side * (reach + std::max(EmbankmentMin, rise / EmbankmentSlope)), p.ground - drop);
    };
    if (embanked) embankment(-1);
    const int last = int(std::size(offsets)) - 1;
    for (int i = 0; i <= last; ++i) {
        bool edge = (i == 0 && paved != -1) || (i == last && paved != 1);
        add(offsets[i], p.z - tilt * offsets[i] - (edge ? drop : 0));
    }
    if (embanked) embankment(1);
    return s;
}

CurvedSurfaceObject* RouteMaker::JoinSections(int stripA, int stripB, const int* materials,
                                              int checkpoint) const {
    CurvedSurfaceObject* c = JoinStrips(w, stripA, stripB, materials);
    c->checkpoint = uint8_t(checkpoint);
    if (checkpoint) c->checkpointMask = (1u << b.config) | (1u << (16 + b.config));
    return c;
}

void RouteMaker::MakePath() {
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        double t = 2 * Pi * double(i) / double(n);
        double z = 0;
        for (const Hill& h : d.hills) z += h.amplitude * std::sin(h.waves * t + h.phase);
        points[i].ground = z;
        points[i].z = z + BankLift(points[i].roll, EdgeReach());
    }
    TrackPath& path = w->configs[size_t(b.config - 1)].path;
    for (size_t i = 0; i < n; ++i) {
        bool last = i + 1 == n;
        const CoursePoint& p = last && !Closed() ? points[i - 1] : points[i];
        const CoursePoint& next = last ? (Closed() ? points[0] : points[i]) : points[i + 1];
        PathNode node;
        node.position = {Fixed(points[i].x), Fixed(points[i].y), Fixed(points[i].z)};
        double dx = next.x - p.x, dy = next.y - p.y, dz = next.z - p.z;
        double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        node.direction[0] = float(dx / length);
        node.direction[1] = float(dy / length);
        node.direction[2] = float(dz / length);
        node.drivableLeft = -widths.Drivable();
        node.drivableRight = widths.Drivable();
        node.roadLeft = -widths.road;
        node.roadRight = widths.road;
        // Beside the pit lane the way into it counts as drivable.
        double along = points[i].y - d.y;
        if (OnPitStraight(i) && along >= d.pits.from && along <= d.pits.to) {
            const Widths lane = LaneWidths();
            float reach = float(std::fabs(d.pits.offset)) + lane.road + lane.kerb;
            if (PitSide() > 0)
                node.drivableRight = reach;
            else
                node.drivableLeft = -reach;
        }
        path.nodes.push_back(node);
    }
    path.flags = PathRouteInfo;
    if (Closed()) path.flags |= PathClosed;
    if (b.reversible) path.flags |= PathReversible;
}

// A cross-section every NodesPerSection nodes, closer on arcs so that the
// edges of the surfaces stay near the arc, and one where each course
// segment begins, so that no surface spans a straight and an arc (its edges
// could not follow both); an open route ends with one at its last node.
void RouteMaker::MakeSections() {
    size_t n = points.size();
    auto nominal = [&](size_t i) -> size_t {
        const CourseSegment& s = course[size_t(points[i].segment)];
        if (s.radius == 0) return NodesPerSection;
        // At most MaxSectionTurn degrees of arc between two cross-sections.
        double nodes = s.radius * MaxSectionTurn * Pi / 180 / NodeSpacing;
        return size_t(std::clamp(nodes, 1.0, double(NodesPerSection)));
    };
    // Where the bank changes, one at every node: the surfaces join the
    // sections' heights nearly straight, and the ramp's are not.
    auto step = [&](size_t i) -> size_t {
        const size_t nodes = nominal(i);
        for (size_t k = i + 1; k <= i + nodes && k < n; ++k)
            if (points[k].roll != points[i].roll) return 1;
        return nodes;
    };
    size_t end = Closed() ? n : n - 1;
    // An open route's timing lines lie exactly where the description puts them.
    std::vector<size_t> lines;
    if (!Closed())
        for (double at : {d.splitAt, d.finishAt})
            if (at > 0) lines.push_back(size_t(at / NodeSpacing));
    for (size_t i = 0;;) {
        sections.push_back(i);
        size_t next = i + step(i);
        for (size_t line : lines)
            if (line > i && line < next) next = line;
        for (size_t k = i + 1; k < next && k < n; ++k)
            if (points[k].segment != points[i].segment) {
                next = k;
                break;
            }
        if (next >= end || end - next < step(next)) break;
        i = next;
    }
    if (!Closed() && sections.back() != end) sections.push_back(end);
}

// Stretches of the route far apart along it must not touch across it: their
// drivable widths (and the pit lane's) have to stay apart.
bool RouteMaker::CheckOverlap() {
    size_t n = points.size();
    double total = double(n) * NodeSpacing;
    double reach = widths.Drivable();
    for (size_t i = 0; i < n; i += 2)
        for (size_t j = i + 2; j < n; j += 2) {
            double along = double(j - i) * NodeSpacing;
            if (Closed()) along = std::min(along, total - along);
            if (along < 6 * reach) continue;
            double gap = std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
            if (gap < 2 * reach + 2)
                return Fail("two parts of the route pass within %.0f m of each other", gap);
        }
    if (d.pits.offset == 0) return true;
    double laneReach = LaneWidths().Drivable();
    for (double y = d.pits.from; y <= d.pits.to; y += 10)
        for (size_t j = 0; j < n; j += 2) {
            double gap = std::hypot(d.x + d.pits.offset - points[j].x, d.y + y - points[j].y);
            if (gap < laneReach + reach - 3)
                return Fail("the pit lane passes within %.0f m of the route", gap);
        }
    return true;
}

bool RouteMaker::MakeGrids() {
    const CoursePoint& finish = points[sections[finishSection]];
    if (course[size_t(finish.segment)].radius != 0 && d.kind != RouteKind::SkidPad)
        return Fail("the finish at %.0f m is not on a straight", d.finishAt);
    auto grid = [&](const CoursePoint& at, double setBack, bool reversed) {
        double h = at.heading + (reversed ? Pi : 0);
        auto* g = new StartGridObject(Fixed(at.x - setBack * std::cos(h)),
                                      Fixed(at.y - setBack * std::sin(h)));
        g->heading = float(h - Pi / 2);
        g->columns = uint8_t(d.grid.columns);
        g->rows = uint8_t(d.grid.rows);
        g->width = float(d.grid.width);
        g->rowSpacing = float(d.grid.rowSpacing);
        g->stagger = float(d.grid.stagger);
        Add(g, Mask(b.reversible ? (reversed ? 2 : 1) : 3));
    };
    if (!Closed()) {
        size_t node = size_t(std::max(0.0, d.gridAt) / NodeSpacing);
        if (d.gridAt < 0 || node >= points.size() ||
            course[size_t(points[node].segment)].radius != 0)
            return Fail("the grid at %.0f m is not on a straight", d.gridAt);
        grid(points[node], 0, false);
        return true;
    }
    grid(finish, GridSetBack, false);
    if (!b.reversible) return true;
    // Driven the other way round the finish is crossed where the finish
    // surface ends.
    size_t end = finishSection + 1 < sections.size() ? sections[finishSection + 1] : 0;
    const CoursePoint& reversed = points[end];
    if (course[size_t(reversed.segment)].radius != 0)
        return Fail("the far end of the finish at %.0f m is not on a straight", d.finishAt);
    grid(reversed, GridSetBack, true);
    return true;
}

// The pit lane beside the start straight, its speed limit and boxes. The
// run-off between it and the straight is paved (and the straight's
// run-off on that side too, see Build) so that cars can drive from the road
// into the lane and back anywhere along it; the lane's own path, the second
// node list of the route, tells the computer drivers where it runs.
bool RouteMaker::MakePits() {
    const PitLane& p = d.pits;
    if (p.offset == 0) return true;
    if (p.to > course[0].length - 20 || p.from < 0 || p.boxes < 1 || p.boxes > 32 ||
        p.to - p.from < 2 * PitPathInset + 4 * NodeSpacing)
        return Fail("the pit lane does not fit the start straight (%.0f m)", course[0].length);
    // Cross-sections about 30 m apart, the last one at the lane's end.
    int spans = int(std::ceil((p.to - p.from) / 30));
    double laneX = d.x + p.offset, step = (p.to - p.from) / spans;
    int first = w->objectCount;
    int count = spans + 1;
    const Widths lane = LaneWidths();
    GroundSupport support{{}, lane.Drivable(), step, false};
    for (int k = 0; k < count; ++k) {
        double y = p.from + step * k;
        support.points.push_back({laneX, d.y + y, StraightHeight(y), Pi / 2, 0});
        Add(CrossSection(support.points.back(), lane, RunOffDrop, -PitSide()), Mask());
    }
    supports.push_back(support);
    // Paved on the side towards the straight.
    int materials[5] = {MatPitLane, MatPitLane, MatPitLane, MatKerb, MatGravel};
    if (PitSide() < 0) std::reverse(std::begin(materials), std::end(materials));
    for (int k = 0; k + 1 < count; ++k)
        Add(JoinSections(first + k, first + k + 1, materials, 0), Mask());
    MakePitPath(laneX, p.from + PitPathInset, p.to - PitPathInset);

    auto* area = new AreaObject(Fixed(laneX), Fixed(d.y + (p.from + p.to) / 2));
    area->speedLimit = 80;
    // The lane and its kerbs: not the paved run-off a car may cross beside it.
    area->halfWidth = lane.road + lane.kerb;
    area->halfLength = float((p.to - p.from) / 2);
    Add(area, Mask());
    double side = PitSide();
    int16_t garage = GarageEntry();
    for (int box = 1; box <= p.boxes; ++box) {
        double y = p.firstBox + 16.0 * (box - 1);
        if (y < p.from + PitPathInset + GarageApproach || y > p.to - PitPathInset - GarageApproach)
            return Fail("pit box %.0f leaves no room to turn in from the pit lane", box);
        auto* o = new PlacedObject(Fixed(laneX + 2.5 * side), Fixed(d.y + y));
        o->flagWord = 8 | PlacedMarker | PlacedPitBox;
        o->markerNumber = uint8_t(box);
        o->heading = float(-Pi / 2 * side); // facing out of the box towards the lane
        Add(o, Mask());
        // Its garage, one for each way the lane is driven: a garage's
        // heading points out of it, against the way a car drives in.
        for (int way = 1; way <= (b.reversible ? 2 : 1); ++way) {
            auto* g = new PlacedObject(Fixed(laneX + 2.5 * side), Fixed(d.y + y));
            g->duplicator = garage;
            g->heading = way == 1 ? float(Pi) : 0.0f;
            Add(g, Mask(b.reversible ? way : 3));
        }
    }
    return true;
}

// The library entry of the garages: nothing drawn and nothing to hit, only
// the place where the pit crew works. One per world, shared by its routes.
int16_t RouteMaker::GarageEntry() {
    for (size_t i = 0; i < w->duplicators.size(); ++i)
        if (w->duplicators[i].pitGarage) return int16_t(i);
    Duplicator entry;
    entry.kind = 2;
    entry.pitGarage = 1;
    w->duplicators.push_back(entry);
    return int16_t(w->duplicators.size() - 1);
}

// The pit lane's path: a node every NodeSpacing metres along the lane's
// centre, each flagged PathNodePitLane (so that the lane's first node has the
// flag whichever way round the route is driven), level with the straight.
void RouteMaker::MakePitPath(double laneX, double from, double to) {
    TrackPath& path = w->configs[size_t(b.config - 1)].path;
    const Widths lane = LaneWidths();
    for (double y = from; y <= to + 0.01; y += NodeSpacing) {
        PathNode node;
        node.flags = PathNodePitLane;
        double z = StraightHeight(y), dz = StraightHeight(y + NodeSpacing) - z;
        node.position = {Fixed(laneX), Fixed(d.y + y), Fixed(z)};
        double length = std::hypot(NodeSpacing, dz);
        node.direction[1] = float(NodeSpacing / length);
        node.direction[2] = float(dz / length);
        node.drivableLeft = -lane.Drivable();
        node.drivableRight = lane.Drivable();
        node.roadLeft = -lane.road;
        node.roadRight = lane.road;
        path.secondNodes.push_back(node);
    }
}

// The ground's height at (x, y), metres: a step below the run-off edges of
// every stretch of route or pit lane whose drivable width lies within a cell
// of the point, taking the lowest edge within a cell along the stretch from
// its point nearest (x, y), so that no cell beside a drivable surface rises
// through it; away from every stretch, below the nearest point.
double RouteMaker::GroundHeight(double x, double y) const {
    const double diagonal = GroundCell * std::numbers::sqrt2;
    double lowest = INFINITY, nearest = INFINITY, nearestZ = 0;
    for (const GroundSupport& s : supports) {
        const std::vector<CoursePoint>& p = s.points;
        size_t n = p.size();
        double reach = s.reach + diagonal;
        auto distance2 = [&](size_t k) {
            double dx = p[k].x - x, dy = p[k].y - y;
            return dx * dx + dy * dy;
        };
        size_t window = size_t(std::ceil(diagonal / s.spacing));
        for (size_t k = 0; k < n; ++k) {
            double d = distance2(k);
            if (d < nearest) nearest = d, nearestZ = p[k].z;
            if (d >= reach * reach) continue;
            // The stretch's point nearest (x, y): no closer neighbour.
            bool first = k == 0 && !s.closed, last = k + 1 == n && !s.closed;
            if (!first && d > distance2((k + n - 1) % n)) continue;
            if (!last && d > distance2((k + 1) % n)) continue;
            for (size_t w = 0; w <= 2 * window && w < n; ++w) {
                size_t at = k + n - window + w; // k - window .. k + window
                if (!s.closed && (at < n || at >= 2 * n)) continue;
                lowest = std::min(lowest, p[at % n].z);
            }
        }
    }
    return (std::isfinite(lowest) ? lowest : nearestZ) - RunOffDrop - GroundStep;
}

bool RouteMaker::MakeGround() {
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const GroundSupport& s : supports)
        for (const CoursePoint& p : s.points) {
            double r = s.reach + GroundMargin;
            box[0] = std::min(box[0], p.x - r), box[1] = std::max(box[1], p.x + r);
            box[2] = std::min(box[2], p.y - r), box[3] = std::max(box[3], p.y + r);
        }
    double x0 = std::floor(box[0] / GroundCell) * GroundCell;
    double y0 = std::floor(box[2] / GroundCell) * GroundCell;
    int columns = int(std::ceil((box[1] - x0) / GroundCell));
    int rows = int(std::ceil((box[3] - y0) / GroundCell));
    int tilesPerRow = (columns + GroundTileColumns - 1) / GroundTileColumns;
    if (columns + 1 > 255 || w->objectCount + (rows + 1) * (tilesPerRow + 1) > MaxWorldObjects)
        return Fail("the ground of %.0f m is too wide for the world", columns * GroundCell);
    int firstStrip = w->objectCount;
    for (int j = 0; j <= rows; ++j) {
        double y = y0 + j * GroundCell;
        auto* s = new PointStripObject(Fixed(x0), Fixed(y));
        s->heading = 0; // points run east
        s->material = MatGround;
        for (int i = 0; i <= columns; ++i) {
            StripPoint point;
            point.offset = Fixed(i * GroundCell);
            point.height = Fixed(GroundHeight(x0 + i * GroundCell, y));
            // Every curve straight: the ends and the points between tagged.
            point.tag = i == 0 ? 1 : i == columns ? 2 : 3;
            s->points.push_back(point);
        }
        Add(s, Mask());
    }
    for (int j = 0; j < rows; ++j)
        for (int c0 = 0; c0 < columns; c0 += GroundTileColumns) {
            int c1 = std::min(c0 + GroundTileColumns, columns);
            auto* c = new CurvedSurfaceObject();
            c->surfaceFlags = 1; // the world reaches as far as the ground
            c->stripA = uint16_t(firstStrip + j);
            c->stripB = uint16_t(firstStrip + j + 1);
            c->directionB = 0; // read from its far end, as the route's are
            for (int i = c0; i <= c1; ++i) {
                SurfaceCurve curve;
                curve.pointA = uint8_t(i);
                curve.pointB = uint8_t(columns - i);
                c->curves.push_back(curve);
            }
            for (int i = 0; i < c1 - c0; ++i) {
                SurfaceEdge e;
                e.surface = MatGround;
                e.first = uint8_t(i);
                e.second = uint8_t(i + 1);
                c->edges.push_back(e);
            }
            c->segmentLength = float(GroundCell);
            Add(c, Mask());
        }
    return true;
}

bool RouteMaker::Build() {
    course = d.course;
    if (!CheckCourse(course)) return false;
    if (Closed() && d.closeA >= 0) {
        int count = int(course.size());
        if (d.closeA >= count || d.closeB >= count || course[size_t(d.closeA)].radius != 0 ||
            course[size_t(d.closeB)].radius != 0)
            return Fail("the straights that close the loop are not straights");
        course = CloseCourse(course, d.closeA, d.closeB);
        if (!(std::fabs(course[size_t(d.closeA)].length) < 20000 &&
              std::fabs(course[size_t(d.closeB)].length) < 20000))
            return Fail("the straights that close the loop run the same way");
        if (!CheckCourse(course)) return false;
    }
    if (Closed()) {
        std::vector<CoursePoint> p = WalkCourse(course);
        double gap = std::hypot(p.back().x + NodeSpacing * std::cos(p.back().heading),
                                p.back().y + NodeSpacing * std::sin(p.back().heading));
        if (gap > 0.5) return Fail("the loop stays %.1f m open", gap);
    }
    points = WalkCourse(course);
    if (!Closed()) {
        // The route's last point, where its last step ends.
        CoursePoint end = points.back();
        double step = SegmentLength(course.back()) / SegmentSteps(course.back());
        double turn = course.back().radius == 0
                          ? 0
                          : course.back().turn * Pi / 180 / SegmentSteps(course.back());
        end.heading += turn / 2;
        end.x += step * std::cos(end.heading);
        end.y += step * std::sin(end.heading);
        end.heading += turn / 2;
        points.push_back(end);
    }
    for (CoursePoint& p : points) {
        p.x += d.x;
        p.y += d.y;
    }
    if (!CheckBanks()) return false;
    TiltPoints(course, Closed(), points);
    // Two objects per cross-section and a few more for the grids and pits.
    if (points.size() > 60000 || w->objectCount + int(points.size()) / 2 + 256 > MaxWorldObjects)
        return Fail("the route of %.0f nodes is too long for the world", double(points.size()));
    if (!CheckOverlap()) return false;
    MakePath();
    MakeSections();

    // The finish is the section at or before finishAt; on a loop the splits
    // lie a third and two thirds of the lap further, on an open route at
    // splitAt.
    auto sectionAt = [&](double metres) {
        size_t node = size_t(std::max(0.0, metres) / NodeSpacing), k = 0;
        while (k + 1 < sections.size() && sections[k + 1] <= node) ++k;
        return k;
    };
    size_t count = sections.size();
    finishSection = sectionAt(d.finishAt);
    size_t split1 = Closed() ? (finishSection + count / 3) % count : sectionAt(d.splitAt);
    size_t split2 = Closed() ? (finishSection + 2 * count / 3) % count : count;
    size_t surfaces = Closed() ? count : count - 1;
    if (finishSection >= surfaces || split1 == finishSection || split1 >= surfaces)
        return Fail("the finish or split at %.0f m lies outside the route", d.finishAt);

    int firstStrip = w->objectCount;
    float drop = d.kind == RouteKind::CarPark ? 0.0f : RunOffDrop;
    const bool banked = Banked();
    for (size_t k = 0; k < count; ++k) {
        int paved = OnPitStraight(sections[k]) ? PitSide() : 0;
        Add(CrossSection(points[sections[k]], widths, drop, paved, banked), Mask());
    }
    bool loose = d.kind == RouteKind::Rallycross;
    int side = loose ? MatGrass : d.kind == RouteKind::CarPark ? MatRoad : MatGravel;
    int kerb = loose ? MatGrass : d.kind == RouteKind::CarPark ? MatRoad : MatKerb;
    for (size_t k = 0; k < surfaces; ++k) {
        int checkpoint = 0;
        if (k == finishSection) checkpoint = 1;
        if (k == split1) checkpoint = 2;
        if (k == split2) checkpoint = 3;
        bool alternate = course[size_t(points[sections[k]].segment)].alternate;
        int road = loose != alternate ? MatDirt : MatRoad;
        std::vector<int> materials = {side, kerb, road, kerb, side};
        // The run-off between the start straight and the pit lane is paved.
        if (OnPitStraight(sections[k])) materials[PitSide() > 0 ? 4 : 0] = MatPitLane;
        if (banked) {
            materials.insert(materials.begin(), MatGrass);
            materials.push_back(MatGrass);
        }
        Add(JoinSections(firstStrip + int(k), firstStrip + int((k + 1) % count), materials.data(),
                         checkpoint),
            Mask());
    }
    // The ground lies under the land, the grass banks included.
    GroundSupport route{points, double(widths.Drivable()), NodeSpacing, Closed()};
    for (CoursePoint& p : route.points) p.z = p.ground;
    if (banked) route.reach = EdgeReach() + MaxEmbankment();
    supports.push_back(std::move(route));
    return MakeGrids() && MakePits() && MakeGround();
}

} // namespace

CurvedSurfaceObject* JoinStrips(const TrackWorld* w, int stripA, int stripB, const int* materials) {
    auto* c = new CurvedSurfaceObject();
    c->surfaceFlags = 1; // in the map squares, where the cars' contacts find it
    c->stripA = uint16_t(stripA);
    c->stripB = uint16_t(stripB);
    c->directionB = 0;
    const auto* a = static_cast<const PointStripObject*>(w->objects[stripA]);
    const auto* bs = static_cast<const PointStripObject*>(w->objects[stripB]);
    const int last = int(bs->points.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        SurfaceCurve curve;
        curve.pointA = uint8_t(i);
        curve.pointB = uint8_t(last - i);
        int32_t ax, ay, bx, by;
        a->PointPosition(i, ax, ay);
        bs->PointPosition(i, bx, by);
        const double length = std::hypot(double(bx) - ax, double(by) - ay) / 65536;
        const double climb =
            (double(bs->points[size_t(i)].height) - a->points[size_t(i)].height) / 65536;
        curve.slopeA = curve.slopeB = length > 0 ? float(climb / length) : 0.0f;
        c->curves.push_back(curve);
    }
    for (int i = 0; i < last; ++i) {
        SurfaceEdge e;
        e.surface = uint16_t(materials[i]);
        e.first = uint8_t(i);
        e.second = uint8_t(i + 1);
        c->edges.push_back(e);
    }
    c->segmentLength = 4;
    return c;
}

std::vector<LayoutCircle> RestrictedAreas(const RouteDescription& route) {
    std::vector<LayoutCircle> areas;
    if (route.kind != RouteKind::Circuit) return areas;
    std::vector<CourseSegment> course = route.course;
    if (route.closeA >= 0) course = CloseCourse(course, route.closeA, route.closeB);
    std::vector<CoursePoint> points = WalkCourse(course);
    double edge = route.roadHalfWidth + route.kerbWidth + 0.5;
    for (size_t k = 1; k + 1 < course.size(); ++k) {
        const CourseSegment &a = course[k - 1], &m = course[k], &c = course[k + 1];
        bool arcs = a.radius != 0 && m.radius != 0 && c.radius != 0;
        if (!arcs || a.turn * m.turn >= 0 || c.turn * m.turn >= 0 ||
            std::fabs(a.turn + m.turn + c.turn) > 1e-9)
            continue;
        // The apex of the middle arc, and how far a straight line from the
        // chicane's entry to its exit runs inside it.
        size_t first = 0;
        for (size_t i = 0; i < k; ++i) first += size_t(SegmentSteps(course[i]));
        const CoursePoint& apex = points[first + size_t(SegmentSteps(m)) / 2];
        double bulge = (a.radius + m.radius) * (1 - std::cos(std::fabs(a.turn) * Pi / 180));
        int radius = std::clamp(int(std::ceil(bulge / 2)) + 1, 2, 15);
        double offset = edge + radius;
        // Inside the middle arc: to the right of the direction of travel for
        // a right turn.
        double side = m.turn < 0 ? 1 : -1;
        double x = route.x + apex.x + side * offset * std::sin(apex.heading);
        double y = route.y + apex.y - side * offset * std::cos(apex.heading);
        LayoutCircle circle{};
        int heading = int(std::lround((apex.heading - Pi / 2 + Pi) * 256 / (2 * Pi))) & 255;
        LayoutMakeCircle(circle.record, x, y, radius, true, heading);
        areas.push_back(circle);
    }
    return areas;
}

bool BuildRoute(TrackWorld* world, const RouteDescription& route, const RouteBuild& build,
                std::string& error, std::vector<NodeBank>* banks) {
    if (build.config < 1 || build.config > int(world->configs.size()) || build.config > 15) {
        error = "no such configuration";
        return false;
    }
    RouteMaker maker(world, route, build, error);
    if (!maker.Build()) return false;
    if (banks) *banks = maker.Banks();
    return true;
}
