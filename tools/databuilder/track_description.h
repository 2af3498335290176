#pragma once
// The description of a generated track site: per configuration a centre line
// of straights and arcs with its elevation, road and run-off widths, where
// the finish, the start grid and the pit lane go. A site is a few dozen lines
// of these tables (track_descriptions.cpp); the track generator turns them
// into the world's surfaces, paths and start objects.
//
// Every route starts at its own origin heading north (+y) on its start
// straight; a right turn turns clockwise. Lengths are metres, angles degrees.

#include <vector>

// The track materials every generated site has, in this order; the ground
// around the routes is grass of its own.
enum GeneratedMaterial {
    MatRoad,
    MatKerb,
    MatGravel,
    MatPitLane,
    MatDirt,
    MatGrass,
    MatGround,
    MatFlag,
    MatBarrier,
    MatTyreWall,
    MatLine,   ///< painted lines
    MatPitWall ///< the wall between the start straight and the pit lane, on the pavement
};

enum class RouteKind { Circuit, Rallycross, DragStrip, SkidPad, CarPark };

struct CourseSegment {
    double length;          ///< metres of a straight; 0 for an arc
    double radius;          ///< metres of an arc
    double turn;            ///< degrees of an arc, negative to the right
    bool alternate = false; ///< laid with the route's other road surface
    // Degrees the cross-section of an arc tilts into the turn, its outside
    // raised; the tilt eases in and out across the joins with the
    // neighbouring segments.
    double bank = 0;
};

constexpr CourseSegment S(double length) {
    return {length, 0, 0};
}
constexpr CourseSegment L(double radius, double degrees) {
    return {0, radius, degrees};
}
constexpr CourseSegment R(double radius, double degrees) {
    return {0, radius, -degrees};
}
// The same segment on the route's other road surface (tarmac on a loose
// route, loose on a tarmac one).
constexpr CourseSegment Alt(CourseSegment s) {
    s.alternate = true;
    return s;
}

// An arc banked by `degrees`.
constexpr CourseSegment Banked(CourseSegment s, double degrees) {
    s.bank = degrees;
    return s;
}

// One wave of the route's height: amplitude (metres) x sin(waves x 2 pi x
// share of the route + phase).
struct Hill {
    double amplitude;
    int waves;
    double phase;
};

// The pit lane beside the start straight.
struct PitLane {
    double offset = 0;       ///< metres to the right of the centre line (negative left); 0 none
    double from = 0, to = 0; ///< metres along the start straight
    double firstBox = 0;     ///< metres along the start straight
    int boxes = 0;
};

struct StartGridLayout {
    int columns = 2, rows = 10;
    double width = 6, rowSpacing = 8, stagger = 4;
};

struct RouteDescription {
    RouteKind kind;
    double x, y; ///< origin (metres)
    std::vector<CourseSegment> course;
    bool closed = true; ///< a loop; else an open route from the origin to its end
    // The two straights whose lengths are solved so that the loop closes (not
    // parallel to each other); -1 when the course closes by itself.
    int closeA = -1, closeB = -1;
    double roadHalfWidth = 6, kerbWidth = 1, runOffWidth = 12;
    std::vector<Hill> hills;
    double finishAt = 100; ///< metres from the origin
    double splitAt = 0;    ///< open routes: the split's distance from the origin
    double gridAt = -1;    ///< open routes: the grid's front row; else it stands behind the finish
    StartGridLayout grid;
    PitLane pits;
    double minLength, maxLength; ///< the range the path length must lie in
};

struct SiteDescription {
    const char* longName;
    std::vector<RouteDescription> routes; ///< one per configuration, in order
};

// The seven sites of the site table, in its row order.
const std::vector<SiteDescription>& SiteDescriptions();
const SiteDescription* FindSiteDescription(const char* longName);
