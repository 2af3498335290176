/*
 * Generates the default training lessons from a built-in table: for each row a definition, a text
 * and a picture, and for a row that names one also a track layout, then a list of all lessons. The
 * layout step loads the real track into a temporary world, places its objects by path node and
 * saves them. Work runs in table order and stops at the first failure, and the list comes last, so
 * it is written only when every lesson's files were.
 */
#include "lessons.h"

#include "jpeg_writer.h"

#include "platform/files.h"
#include "race/lessons.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the lesson table, from which WriteDefaultLessons fills both the list entry and the
// definition.
struct DefaultLesson {
    // Also the base name of the .lsn and .txt files, so it must be valid as a file name and unique
    // in the table.
    const char* name;
    uint8_t difficulty;
    uint8_t mode;
    // Used for the definition and for the layout alike, so that both refer to the same circuit.
    uint8_t configuration;
    uint8_t requiredStop; ///< s
    int32_t targets[3];   ///< ms
    int32_t stopTimeLimit;
    // In m/s: the braking lesson's 20 is the 72 km/h of its text.
    float checkpointSpeed;
    const char* layout;   ///< the layout written for it, null none
    const char* text;     ///< objective, purpose and tips, each ended by a backslash line
    // Red in the high byte, then green and blue: 0xRRGGBB.
    uint32_t sky, ground; ///< the picture's colours
};

// All on Harnwick with the first car; the race on the short circuit the
// computer drivers know.
constexpr const char* LessonCar = "Karvel Pica";
// Must be a name that FindTrackSite knows, or the layout cannot be made.
constexpr const char* LessonTrack = "Harnwick";

// The order matters: it is the order of the lesson list, and the position numbers the pictures,
// from lesson1 for the first row.
const DefaultLesson Lessons[] = {
    {"Free Practice",
     0,
     LessonFreePractice,
     1,
     0,
     {0, 0, 360000},
     0,
     0,
     nullptr,
     "Drive out of the pit lane and get to know the car and the track.\n"
     "\\\n"
     "A session without a clock: learn where the track goes, how the car brakes\n"
     "and how much grip the tyres give before you try the timed lessons.\n"
     "\\\n"
     "Keep to the speed limit in the pit lane.\n"
     "Press Esc when you have driven enough.\n"
     "\\\n",
     0x6090D0u,
     0x3A7A30u},
    {"First Lap",
     0,
     LessonTimeTrial,
     1,
     0,
     {75000, 90000, 120000},
     0,
     0,
     "HY1_first_lap",
     "Drive one lap from the grid to the finish line through the marked route.\n"
     "\\\n"
     "A steady lap without mistakes is faster than a wild one. Wait for the\n"
     "green light, then find a rhythm.\n"
     "\\\n"
     "Brake in a straight line before the corners.\n"
     "Drive through every route check in turn: missing one is a wrong route.\n"
     "Leaving the road into a marked area is a wrong route too.\n"
     "\\\n",
     0x70A0E0u,
     0x808080u},
    {"Pit Stop",
     1,
     LessonTimeTrial,
     1,
     5,
     {90000, 110000, 150000},
     0,
     0,
     nullptr,
     "Drive one lap and make a pit stop of at least 5 seconds on the way.\n"
     "\\\n"
     "Races are won and lost in the pit lane. Enter it, keep to the speed\n"
     "limit and stop in your pit box.\n"
     "\\\n"
     "Slow down before the pit lane speed limit line.\n"
     "Stay in the box until the stop is over.\n"
     "\\\n",
     0x5080C0u,
     0x606060u},
    {"Braking",
     1,
     LessonBrakingTest,
     1,
     0,
     {60000, 70000, 85000},
     100000,
     20.0f,
     nullptr,
     "Pass the last split line at 72 km/h or more, then bring the car to a stop.\n"
     "\\\n"
     "Hard braking in a straight line is the base of every fast corner.\n"
     "\\\n"
     "Press the brake hard at once, then ease off as the car slows.\n"
     "Do not steer while the wheels are locked.\n"
     "\\\n",
     0x8090B0u,
     0x505050u},
    {"Race",
     2,
     LessonRace,
     2,
     0,
     {0, 0, 0},
     0,
     0,
     nullptr,
     "Race the computer drivers PRO, QUICK and OK over one lap.\n"
     "\\\n"
     "Racing is about more than lap times: start well, find your way past\n"
     "and never touch another car.\n"
     "\\\n"
     "A clean overtake needs room: wait for the straight.\n"
     "Touching another car fails the lesson.\n"
     "\\\n",
     0x4070B0u,
     0x4A8A3Au},
};

// A simple scene: sky above, ground below, a grey road leading to the horizon.
std::vector<uint8_t> LessonPicture(int width, int height, uint32_t sky, uint32_t ground) {
    // Three bytes per pixel without padding, the exact size WriteJpeg insists on.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // Whole-number division: a height of 128 gives 51, so rows 0 to 50 are sky.
    const int horizon = height * 2 / 5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t colour;
            if (y < horizon) {
                colour = sky;
            } else {
                // 0 at the horizon, rising to just under 1 in the bottom row.
                float depth = float(y - horizon) / float(height - horizon);
                // Half the road's width as a share of the picture's: 0.02 at the horizon, nearly
                // 0.47 at the bottom, which makes the road seem to run away from the viewer.
                float half = 0.02f + 0.45f * depth;
                float u = std::fabs(float(x) / float(width) - 0.5f);
                // Within 0.01 of the middle lies the centre line. Depth is cut into 20 bands and
                // the odd ones are painted white, which gives dashes.
                colour = u < half ? (u < 0.01f && (int(depth * 20) % 2) ? 0xF0F0F0u : 0x505058u)
                                  : ground;
            }
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour);
        }
    return rgb;
}

// Headings of layout records: the direction of travel is (-sin h, cos h).
float TravelHeading(const PathNode& n) {
    // With the direction (-sin h, cos h), negating x leaves atan2(sin h, cos h), which is h.
    // Driving along +y gives 0, along +x minus a quarter turn.
    return float(std::atan2(-double(n.direction[0]), double(n.direction[1])));
}

// The middle of the road at a node, metres.
void RoadMiddle(const PathNode& n, double& x, double& y) {
    // Both edges are signed offsets to the right of the node: -4 and 6 put the middle 1 m to its
    // right. Right of the direction (dx, dy) is (dy, -dx), hence the signs below; positions are
    // fixed point with 65536 to the metre.
    double across = 0.5 * (double(n.roadLeft) + double(n.roadRight));
    x = n.position.x / 65536.0 + across * n.direction[1];
    y = n.position.y / 65536.0 - across * n.direction[0];
}

// Half the road rounded up plus 2 m, so that objects reach past both edges, held between 4 and 15.
// Edges at -5.2 and 5.2 give 6 + 2 = 8.
int HalfRoad(const PathNode& n) {
    return std::clamp(int(std::ceil(0.5 * (n.roadRight - n.roadLeft))) + 2, 4, 15);
}

// A lap layout of the site's configuration: the finish line and one
// checkpoint across the road, three route checks to drive through in order,
// a restricted area beside the road and the track's own restricted areas,
// written as "data\training\<name>.lyt".
bool WriteLapLayout(const char* name, const char* track, int config) {
    int site = FindTrackSite(track);
    if (site < 0) return false;
    const char* code = TrackSites[site].code;
    // Owned by this function; from here on every path must reach DeleteWorld at the end, so
    // failures clear `ok` instead of returning.
    TrackWorld* w = NewWorld();
    bool ok = OpenTrackWorld(w, track, code, 0, 0, config, 0, 0) == 1;
    while (ok && !LoadTrackWorldStep(w)) {
    }
    // Stays null unless loading finished without failure, which makes the tests below stop early.
    const TrackPath* path = ok && !w->failed ? w->currentPath : nullptr;
    // Everything is placed relative to the finish node, so a path without one cannot be used. With
    // more than 40 nodes, the 20-node search below covers less than half a lap.
    ok = path && path->finishNode >= 0 && path->nodes.size() > 40;
    if (ok) {
        LayoutClearAll(w);
        char unnamed[16];
        LayoutTrackName(unnamed, sizeof unnamed, code, config, 0);
        LayoutLoadTrackCircles(unnamed);
        const int count = int(path->nodes.size());
        auto line = [&](int kind, int node) {
            const PathNode& n = path->nodes[size_t(node)];
            double x, y;
            RoadMiddle(n, x, y);
            LayoutObjectRecord r = LayoutRouteRecord(kind, HalfRoad(n), x, y,
                                                     n.position.z / 65536.0, TravelHeading(n));
            return LayoutAddObject(w, r, true, false).added;
        };
        // The modulo wraps past the end of the node list: with 500 nodes and the finish at 450,
        // the checkpoint lands at node 200.
        ok = line(2, path->finishNode) && line(3, (path->finishNode + count / 2) % count);
        // Each check at its place or the first node after it that takes one.
        const double at[3] = {0.3, 0.55, 0.8};
        // `k` is both the check's place in `at` and its number, so the fractions must rise for the
        // checks to come in driving order. With 500 nodes the first search starts 150 nodes past
        // the finish.
        for (int k = 0; ok && k < 3; ++k) {
            bool added = false;
            for (int step = 0; !added && step < 20; ++step) {
                int node = (path->finishNode + int(at[k] * count) + step) % count;
                const PathNode& n = path->nodes[size_t(node)];
                double x, y;
                RoadMiddle(n, x, y);
                uint8_t bytes[LayoutRecordSize];
                // False makes this a route check, with its number as the last argument; the
                // restricted area below passes true and a heading there.
                LayoutMakeCircle(bytes, x, y, HalfRoad(n), false, k);
                added = LayoutAddObject(w, LayoutRecordFromBytes(bytes), false, false).added;
            }
            ok = added;
        }
        // A restricted area beside the road halfway round: leaving the road
        // there is a wrong route.
        if (ok) {
            // Two fifths of a lap past the finish, between the first route check and the second.
            const PathNode& n = path->nodes[size_t((path->finishNode + count * 2 / 5) % count)];
            // The centre lies 5 m beyond the right edge of the road, not on it.
            const double out = double(n.roadRight) + 5;
            const double x = n.position.x / 65536.0 + out * n.direction[1];
            const double y = n.position.y / 65536.0 - out * n.direction[0];
            uint8_t bytes[LayoutRecordSize];
            LayoutMakeCircle(bytes, x, y, 4, true, LayoutHeadingByte(TravelHeading(n)));
            ok = LayoutAddObject(w, LayoutRecordFromBytes(bytes), false, false).added;
        }
        char file[64];
        std::snprintf(file, sizeof file, "data\\training\\%s.lyt", name);
        // Saved only when every object was accepted, so a partial layout never reaches the disk.
        ok = ok && LayoutSave(w, file, 1);
    }
    // Runs after success and failure alike, and before DeleteWorld because it still needs the
    // world.
    LayoutClearAll(w);
    DeleteWorld(w);
    return ok;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    return platform::WriteWholeFile(path, data.data(), data.size());
}

} // namespace

bool WriteDefaultLessons() {
    std::vector<LessonListEntry> list;
    for (const DefaultLesson& l : Lessons) {
        LessonListEntry entry;
        std::snprintf(entry.name, sizeof entry.name, "%s", l.name);
        entry.difficulty = l.difficulty;
        // Added before the picture is named, so that list.size() below counts from 1.
        list.push_back(entry);

        LessonDefinition d;
        d.mode = l.mode;
        d.configuration = l.configuration;
        d.requiredStop = l.requiredStop;
        std::memcpy(d.targets, l.targets, sizeof d.targets);
        d.stopTimeLimit = l.stopTimeLimit;
        d.checkpointSpeed = l.checkpointSpeed;
        std::snprintf(d.car, sizeof d.car, "%s", LessonCar);
        std::snprintf(d.track, sizeof d.track, "%s", LessonTrack);
        std::snprintf(d.picture, sizeof d.picture, "lesson%d", int(list.size()));
        if (l.layout) {
            std::snprintf(d.layout, sizeof d.layout, "%s", l.layout);
            if (!WriteLapLayout(l.layout, LessonTrack, l.configuration)) {
                std::fprintf(stderr, "tvn_databuilder: cannot write the layout %s\n", l.layout);
                return false;
            }
        }
        std::vector<uint8_t> image;
        WriteLessonDefinition(d, image);
        const std::string base = std::string("data\\training\\") + l.name;
        const std::string text = l.text;
        // The `||` chain stops at the first file that fails; files already written stay on disk.
        if (!WriteFile(base + ".lsn", image) ||
            !platform::WriteWholeFile(base + ".txt", text.data(), text.size()) ||
            !WriteJpeg(std::string("data\\training\\") + d.picture + ".jpg", 256, 128,
                       LessonPicture(256, 128, l.sky, l.ground))) {
            std::fprintf(stderr, "tvn_databuilder: cannot write lesson %s\n", l.name);
            return false;
        }
    }
    std::vector<uint8_t> image;
    WriteLessonList(list, image);
    if (!WriteFile("data\\training\\lessons.lll", image)) {
        std::fprintf(stderr, "tvn_databuilder: cannot write the lesson list\n");
        return false;
    }
    return true;
}
