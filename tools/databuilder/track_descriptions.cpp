// The seven generated sites. Every circuit runs clockwise from its origin up
// its start straight; the pit lane lies on the infield to the right of it.
// The lengths of the two straights named by a loop are solved so that it
// closes, so the figures given for them are only a guide.
#include "track_description.h"

#include <strings.h>

namespace {

// A circuit of the usual widths with its pit lane beside the start straight
// (which the course begins with).
RouteDescription Circuit(double x, double y, std::vector<CourseSegment> course, int closeA,
                         int closeB, double minLength, double maxLength,
                         std::vector<Hill> hills = {}) {
    RouteDescription r;
    r.kind = RouteKind::Circuit;
    r.x = x;
    r.y = y;
    r.course = std::move(course);
    r.closeA = closeA;
    r.closeB = closeB;
    r.hills = std::move(hills);
    double straight = r.course[0].length;
    r.pits.offset = 24;
    r.pits.from = 40;
    r.pits.to = straight - 40;
    r.pits.firstBox = 120;
    // The boxes leave 52 m of the lane clear at its far end: its path starts
    // 12 m inside it, and a car driving the route the other way round turns
    // in from there.
    r.pits.boxes = std::min(20, int((r.pits.to - 52 - r.pits.firstBox) / 16) + 1);
    r.minLength = minLength;
    r.maxLength = maxLength;
    return r;
}

// A street circuit: narrow run-off.
RouteDescription Street(double x, double y, std::vector<CourseSegment> course, int closeA,
                        int closeB, double minLength, double maxLength) {
    RouteDescription r = Circuit(x, y, std::move(course), closeA, closeB, minLength, maxLength);
    r.roadHalfWidth = 5.5;
    r.kerbWidth = 0.5;
    r.runOffWidth = 5;
    r.pits.offset = 16;
    return r;
}

// A rallycross loop on dirt; Alt() segments are tarmac. No pit lane.
RouteDescription Rallycross(double x, double y, std::vector<CourseSegment> course, int closeA,
                            int closeB, double minLength, double maxLength) {
    RouteDescription r;
    r.kind = RouteKind::Rallycross;
    r.x = x;
    r.y = y;
    r.course = std::move(course);
    r.closeA = closeA;
    r.closeB = closeB;
    r.roadHalfWidth = 6;
    r.kerbWidth = 1;
    r.runOffWidth = 8;
    r.hills = {{2, 2, 0.5}};
    r.grid = {3, 4, 8, 10, 0};
    r.minLength = minLength;
    r.maxLength = maxLength;
    return r;
}

// A straight drag strip of `lanes` lanes 5 m wide: the start line 58 m from
// the origin, the split an eighth of a mile on, the finish a quarter of a
// mile on, then the shut-down area.
RouteDescription DragStrip(double x, double y, int lanes) {
    RouteDescription r;
    r.kind = RouteKind::DragStrip;
    r.x = x;
    r.y = y;
    r.closed = false;
    r.course = {S(860)};
    r.roadHalfWidth = 2.5 * lanes;
    r.kerbWidth = 1;
    r.runOffWidth = 10;
    r.gridAt = 58;
    r.splitAt = 260;
    r.finishAt = 460;
    r.grid = {lanes, 1, 5.0 * (lanes - 1), 8, 0};
    r.minLength = 850;
    r.maxLength = 870;
    return r;
}

const std::vector<SiteDescription> Sites = {
    {"Harnwick",
     {
         // GP Track
         Circuit(0, 0,
                 {S(600), R(100, 90), S(300), L(120, 45), R(120, 90), S(250), R(60, 45), S(400),
                  R(50, 90), S(200), L(80, 90), S(150), R(80, 90), S(500), R(100, 90), S(300)},
                 7, 13, 3400, 4200, {{5, 1, 0}, {2, 4, 2}}),
         // Rallycross: tarmac start straight, the rest on dirt.
         Rallycross(-700, 0,
                    {Alt(S(260)), R(30, 90), S(120), L(40, 60), R(40, 60), S(80), R(30, 90), S(200),
                     R(35, 90), S(280), R(30, 90), S(60)},
                    2, 7, 1100, 1600),
         // Car Park: a wide tarmac square with a short loop round it.
         [] {
             RouteDescription r;
             r.kind = RouteKind::CarPark;
             r.x = -1100;
             r.y = 0;
             r.course = {S(80), R(25, 90), S(40), R(25, 90), S(80), R(25, 90), S(40), R(25, 90)};
             r.roadHalfWidth = 12;
             r.kerbWidth = 0.5;
             r.runOffWidth = 3;
             r.finishAt = 40;
             r.grid = {2, 4, 6, 6, 3};
             r.minLength = 350;
             r.maxLength = 450;
             return r;
         }(),
     }},
    {"Velmont",
     {
         // Classic
         Street(0, 0,
                {S(500), R(40, 90), S(400), R(40, 90), S(150), L(40, 90), S(200), R(40, 90), S(300),
                 R(40, 90), S(800), R(40, 90), S(200)},
                2, 8, 2800, 3600),
         // Sprint 1
         Street(
             0, 0,
             {S(400), R(40, 90), S(300), R(40, 90), S(500), R(40, 90), S(300), R(40, 90), S(100)},
             2, 4, 1500, 2000),
         // Sprint 2
         Street(0, 0,
                {S(400), R(40, 90), S(200), L(35, 90), S(120), R(35, 90), S(200), R(40, 90), S(600),
                 R(40, 90), S(500), R(40, 90), S(100)},
                6, 8, 2200, 2800),
         // City Long
         Street(0, 0, {S(500),    R(40, 90), S(700),    L(40, 90), S(200),    R(40, 90), S(300),
                       R(40, 90), S(500),    L(40, 90), S(300),    R(40, 90), S(400),    R(40, 90),
                       S(700),    L(40, 90), S(150),    R(40, 90), S(600),    R(40, 90), S(200)},
                2, 8, 4300, 5200),
         // Town Course
         Street(0, 0,
                {S(450), R(40, 90), S(250), L(40, 45), R(40, 90), L(40, 45), S(150), R(40, 90),
                 S(400), R(40, 90), S(400), R(40, 90), S(50)},
                2, 8, 1800, 2500),
         // Chicane Route
         Street(0, 0,
                {S(500), R(40, 90), S(300), L(30, 30), R(30, 60), L(30, 30), S(300), R(40, 90),
                 S(300), L(30, 30), R(30, 60), L(30, 30), S(300), R(40, 90), S(700), R(40, 90),
                 S(200)},
                2, 12, 2800, 3800),
     }},
    {"Corvane",
     {
         // Club
         Circuit(
             0, 0,
             {S(400), R(60, 90), S(200), R(50, 90), S(300), R(60, 90), S(200), R(50, 90), S(100)},
             2, 4, 1400, 1900, {{3, 1, 0}}),
         // Green
         Circuit(0, 0,
                 {S(400), R(60, 90), S(300), L(80, 60), R(80, 90), S(200), R(50, 60), S(300),
                  R(60, 90), S(600), R(50, 90), S(200)},
                 2, 7, 2300, 3000, {{4, 1, 0}, {2, 3, 1}}),
         // Gold
         Circuit(0, 0,
                 {S(400), R(60, 90), S(500), R(40, 150), S(250), L(60, 150), S(300), R(60, 90),
                  S(400), R(50, 90), S(500), R(60, 90), S(200)},
                 6, 8, 2800, 3600, {{5, 1, 0.5}, {2, 3, 1}}),
         // Black
         Circuit(0, 0,
                 {S(400), R(60, 90), S(350), L(100, 90), S(300), R(60, 180), S(300), L(80, 90),
                  S(200), R(60, 90), S(600), R(50, 90), S(900), R(60, 90), S(200)},
                 8, 10, 4000, 5200, {{7, 1, 0}, {3, 3, 1}}),
         // Rallycross
         Rallycross(-600, 0,
                    {Alt(S(250)), R(30, 90), S(150), R(25, 90), S(60), L(30, 90), S(80), R(30, 90),
                     S(250), R(30, 90), S(400), R(30, 90), S(100)},
                    2, 8, 1100, 1700),
         // Rallycross Green
         Rallycross(-600, 0,
                    {Alt(S(250)), R(30, 90), S(250), L(40, 45), R(40, 90), L(40, 45), S(100),
                     R(30, 90), S(150), R(35, 90), S(250), Alt(S(200)), R(30, 90), S(150)},
                    2, 8, 1300, 2000),
     }},
    {"Pellard",
     {
         // Pellard: the test circuit.
         Circuit(0, 0,
                 {S(500), R(80, 90), S(300), R(40, 120), S(150), L(60, 120), S(300), R(50, 90),
                  S(400), R(70, 90), S(600), R(60, 90), S(200)},
                 2, 8, 2500, 3300, {{3, 1, 0}}),
         // Skid Pad: a wide circle.
         [] {
             RouteDescription r;
             r.kind = RouteKind::SkidPad;
             r.x = -500;
             r.y = 0;
             r.course = {R(60, 360)};
             r.roadHalfWidth = 20;
             r.kerbWidth = 1;
             r.runOffWidth = 6;
             r.finishAt = 0;
             r.grid = {2, 4, 6, 8, 4};
             r.minLength = 360;
             r.maxLength = 400;
             return r;
         }(),
         DragStrip(-800, 0, 2),
         DragStrip(-900, 0, 8),
     }},
    {"Tarrowmere",
     {
         // Oval: both bends banked.
         [] {
             RouteDescription r =
                 Circuit(0, 0, {S(700), Banked(R(220, 180), 10), S(700), Banked(R(220, 180), 10)},
                         -1, -1, 2600, 3000);
             r.roadHalfWidth = 8;
             r.pits.offset = 30;
             // The pit lane keeps clear of the bends' banking, which eases
             // in and out over the straights' last 75 m.
             r.pits.from = 80;
             r.pits.to = 620;
             r.pits.firstBox = 140;
             return r;
         }(),
         // National
         Circuit(0, 0,
                 {S(700), R(120, 90), S(300), R(60, 90), S(300), R(60, 90), S(150), L(60, 90),
                  S(300), R(60, 90), S(300), R(120, 90), S(300)},
                 2, 8, 3400, 4000, {{4, 1, 0}}),
         // GP Long
         Circuit(0, 0,
                 {S(700), R(120, 90), S(600), L(80, 90), S(300), R(60, 180), S(300), L(80, 90),
                  S(300), R(60, 90), S(700), R(80, 90), S(900), R(120, 90), S(500)},
                 8, 10, 4600, 5800, {{6, 1, 0}, {2, 4, 1}}),
     }},
    {"Dunmere",
     {
         // International: about 3.3 km; the lengths of straights 7 and 9
         // close the loop.
         [] {
             RouteDescription r = Circuit(
                 0, 0,
                 {S(500), R(90, 90), S(250), L(150, 40), R(150, 40), S(200), R(70, 100), S(730),
                  R(200, 35), S(330), R(60, 80), L(100, 60), R(80, 100), S(360), R(120, 15), S(50)},
                 7, 9, 3000, 3700, {{6, 1, 0}, {3, 3, 1}});
             r.pits.firstBox = 150;
             r.pits.boxes = 12;
             return r;
         }(),
     }},
    {"Kelby",
     {
         // Cadet
         Circuit(
             0, 0,
             {S(300), R(40, 90), S(150), R(40, 90), S(200), R(40, 90), S(150), R(40, 90), S(100)},
             2, 4, 1000, 1500),
         // Club
         Circuit(0, 0,
                 {S(400), R(60, 90), S(250), L(60, 90), S(100), R(50, 90), S(150), R(60, 90),
                  S(500), R(60, 90), S(600), R(60, 90), S(150)},
                 6, 8, 2600, 3200, {{3, 1, 0}}),
         // National
         Circuit(0, 0,
                 {S(500), R(80, 90), S(400), R(50, 90), S(200), L(60, 90), S(200), R(60, 90),
                  S(300), R(50, 90), S(600), R(80, 90), S(200)},
                 8, 10, 2600, 3300, {{4, 1, 0}}),
         // Historic: its long third bend banked.
         Circuit(0, 0,
                 {S(500), R(150, 90), S(700), R(100, 90), S(400), Banked(R(200, 45), 6), S(300),
                  R(80, 45), S(600), R(150, 90), S(200)},
                 2, 4, 3400, 4400, {{5, 1, 0}, {2, 2, 1}}),
         // Grand Prix
         Circuit(0, 0,
                 {S(600),    R(80, 90), S(500),    L(70, 90), S(200),    R(50, 180), S(200),
                  L(70, 90), S(400),    R(60, 60), S(300),    R(60, 30), S(400),     L(80, 45),
                  R(80, 45), S(400),    R(80, 90), S(1100),   R(80, 90), S(200)},
                 8, 12, 4200, 5600, {{6, 1, 0}, {3, 3, 1}}),
         // Grand Touring
         Circuit(0, 0,
                 {S(600), R(80, 90), S(500), L(70, 90), S(200), R(50, 180), S(200), L(70, 90),
                  S(400), R(60, 90), S(800), R(80, 90), S(900), R(80, 90), S(200)},
                 10, 12, 4000, 5200, {{6, 1, 0}, {3, 3, 1}}),
         // North
         Circuit(0, 0,
                 {S(600), R(80, 90), S(500), R(60, 90), S(250), R(60, 90), S(300), L(50, 90),
                  S(150), R(60, 90), S(200), R(60, 90), S(150)},
                 2, 8, 2400, 3400, {{4, 1, 0}}),
     }},
};

} // namespace

const std::vector<SiteDescription>& SiteDescriptions() {
    return Sites;
}

const SiteDescription* FindSiteDescription(const char* longName) {
    for (const SiteDescription& s : Sites)
        if (strcasecmp(s.longName, longName) == 0) return &s;
    return nullptr;
}
