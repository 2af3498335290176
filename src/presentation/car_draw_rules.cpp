// The choices of the car drawing: levels of detail, the colouring of car
// materials, the light groups and the tyre segment counts.

#include "presentation/car_draw.h"
#include "presentation/car_forces.h"
#include "presentation/dash_lights.h"

#include "core/base/fixed_math.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "world/track_path.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <strings.h>

namespace {

// One metre in 16.16 fixed point; dividing a stored distance or position by it gives metres.
constexpr int32_t OneMetre = 65536;

// Segments around a tyre by the car's spoke-count byte (2..22).
constexpr uint8_t FullSegments[21] = {30, 27, 28, 30, 30, 28, 28, 27, 30, 30, 30,
                                      26, 28, 30, 28, 30, 27, 30, 30, 30, 30};

// Material names that belong to one light group; unused places are null and NameIn skips them.
struct LightNames {
    int group;
    const char* names[4];
};
// Groups 3 and 4 hold the same names, so l_rind gets both bits, 0x18: the name alone does not tell
// the two groups apart.
const LightNames LightTable[] = {
    {0, {"l_brk", "l_sbrk", "l_tbrk", "l_cbrk"}},
    {1, {"l_head", "l_side", nullptr, nullptr}},
    {2, {"l_tail", nullptr, nullptr, nullptr}},
    {3, {"l_rind", "l_find", "l_rsind", "l_fsind"}},
    {4, {"l_rind", "l_find", "l_rsind", "l_fsind"}},
    {5, {"l_rfog", nullptr, nullptr, nullptr}},
    {6, {"l_ffog", nullptr, nullptr, nullptr}},
    {7, {"l_rev", nullptr, nullptr, nullptr}},
};

bool NameIn(const char* name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (names[i] && strcasecmp(name, names[i]) == 0) return true;
    return false;
}

} // namespace

int ViewedCarDrawMode(int viewMode, int customMode) {
    // The user view (5, the layout editor's free camera) looks from outside
    // too: in the force view's mode the car showed only its wheels.
    if (viewMode <= 2 || viewMode == 5) return CarDrawExternal;
    if (viewMode == 3) return CarDrawCockpit;
    if (viewMode == 4) return customMode;
    return 1;
}

// The product is formed in double and clamped before the cast, so a large factor cannot overflow
// the integer. One metre is the least result: 5 m at factor 0.1 would be half a metre and is
// raised to 1 m.
int32_t CarLodDistance(int32_t distance, float factor) {
    double d = std::round(double(distance) * double(factor));
    return int32_t(std::clamp(d, double(OneMetre), 2147483647.0));
}

// The far distances must ascend, as the walk stops at the first one not below the distance. A
// distance equal to a limit keeps the finer level. With limits of 10 and 20 m, 10 m gives 0, 15 m
// gives 1 and 25 m gives 2, which equals count and is no index into the table.
int CarLevelForDistance(const int32_t* farDistances, int count, int32_t lodDistance) {
    int level = 0;
    while (level < count && farDistances[level] < lodDistance) ++level;
    return level;
}

// Counts all the far distances below detail, whatever their order. None gives 4 outright; one
// raises the byte to at least 2; more raise it to at least 1. A byte of 3 therefore stays 3 in the
// last two cases.
uint8_t CarVisibilityAfter(uint8_t byte, const int32_t* farDistances, int count, int32_t detail) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += farDistances[i] < detail;
    if (n == 0) return 4;
    if (n == 1) return std::max<uint8_t>(byte, 2);
    return byte == 0 ? 1 : byte;
}

// A sum of 4 or less leaves the scale at 1 for a positive dynamicLod. With dynamicLod 1, a sum of
// 66 gives 1 - 62/124 = 0.5, squared 0.25; a sum of 128 gives 0, which the floor lifts to 0.1.
float DynamicLodScale(int visibilitySum, float dynamicLod, bool externalCamera) {
    if (externalCamera || dynamicLod == 0) return 1;
    // Held at 0 from below too: squared, a negative value would make a
    // crowded view finer again.
    float inside = std::clamp(1.0f - float(visibilitySum - 4) * dynamicLod / 124.0f, 0.0f, 1.0f);
    return std::max(0.1f, inside * inside);
}

// The second character, 1 to 4, picks the group's colour and the first letter, in either case, its
// strength. On false rgb is untouched; for D and E its fourth byte is untouched too.
bool MaterialColourFromGroup(const char* name, const uint8_t group[4][4], uint8_t rgb[4]) {
    // The empty name is ruled out first, so that name[1] is read only when it lies within the
    // string.
    if (!name[0] || name[1] < '1' || name[1] > '4') return false;
    const uint8_t* c = group[name[1] - '1'];
    int numerator;
    switch (std::toupper(static_cast<unsigned char>(name[0]))) {
    case 'C':
    case 'M':
        std::copy(c, c + 4, rgb);
        return true;
    case 'D':
        numerator = 3;
        break;
    case 'E':
        numerator = 2;
        break;
    default:
        return false;
    }
    // Integer arithmetic that rounds down: a channel of 200 becomes 120 for D and 80 for E.
    for (int k = 0; k < 3; ++k) rgb[k] = uint8_t(c[k] * numerator / 5);
    return true;
}

// Groups 5 and 6 are not decided here and stay at the cleared 0.
void CarLightFlags(const Car& car, uint8_t lit[CarLightGroups]) {
    std::fill(lit, lit + CarLightGroups, uint8_t(0));
    const CarDriverState& d = car.driver;
    const CarRaceProgress& p = car.progress;
    // The one-seater's stop light flashes briefly at the start of each blink.
    lit[0] = car.classId == ClassP1 ? d.brakeLight && p.blinkPhase < 100 : d.brake >= 0.05f;
    lit[1] = p.lights || car.controls[CarWordFlash];
    lit[2] = p.lights;
    // Both indicator bits share this one phase, so with both set the two groups blink together.
    const bool blinkOn = p.blinkPhase < IndicatorLitMs;
    lit[3] = blinkOn && (p.indicators & 1);
    lit[4] = blinkOn && (p.indicators & 2);
    lit[7] = d.reverseLight != 0;
}

uint8_t LightGroupsOfMaterial(const char* name, bool tailFromBrake) {
    uint8_t mask = 0;
    for (const LightNames& l : LightTable)
        if (NameIn(name, l.names, 4)) mask |= uint8_t(1 << l.group);
    // Only the first three names count, so l_cbrk never gains the tail bit. With tailFromBrake
    // l_brk yields 0x05, groups 0 and 2.
    if (tailFromBrake && NameIn(name, LightTable[0].names, 3)) mask |= 1 << 2;
    return mask;
}

// Up to 8 x (1 + c1) metres the tyre has its full count; beyond, the count falls with distance,
// rounded down to a multiple of 4. With c1 = 0, 10 m gives 19, cut to 16, and 30 m gives 6, cut to
// 4, which is under 8 and returns 0.
int TyreSegments(int32_t lodDistance, float c1, int spokeByte) {
    float b = 8.0f * (1.0f + c1);
    float L = float(lodDistance) / OneMetre;
    if (b < L) {
        int n = int(24.0f * b / L) / 4 * 4;
        return n < 8 ? 0 : n;
    }
    // A spoke count outside the table is treated as 2, so the index stays within 0 to 20.
    int i = spokeByte >= 2 && spokeByte <= 22 ? spokeByte : 2;
    return FullSegments[i - 2];
}

void SteeringWheelRotation(float steerAngle, float lockDegrees, float turnAtLock, float tilt,
                           float turn, FixedMatrix& out) {
    constexpr float UnitsPerRadian = 65536 / (2 * 3.14159265f);
    const float lock = lockDegrees * 3.14159265f / 180;
    // The steering angle as a share of the lock, times the wheel's turn at full lock: half the
    // lock with turnAtLock 4 gives 2 radians. A lock of zero gives no spin instead of a division
    // by zero.
    const float spin = lock > 0 ? steerAngle * turnAtLock / lock : 0;
    auto angle = [&](float radians) { return int32_t(std::lround(radians * UnitsPerRadian)); };
    FixedMatrix steer, tilted, turned, inner;
    FixedRotZ(steer, angle(spin));
    FixedRotX(tilted, angle(tilt));
    FixedRotZ(turned, angle(turn));
    // The order matters, since rotations do not commute: the spin is combined with the tilt first
    // and the sideways turn is applied to that result.
    FixedMatMul(tilted, steer, inner);
    FixedMatMul(turned, inner, out);
}

bool SteeringWheelShown(int mode, int show, bool interiorVisible) {
    switch (mode) {
    case CarDrawCockpit:
    case CarDrawCustom:
        return show <= 1;
    case CarDrawExternal:
        return interiorVisible;
    case CarDrawForce:
        return CarForceView != 0;
    default:
        return false;
    }
}

// The level must lie below lastLevel, so a car drawn at lastLevel itself gets no shadows.
bool CarShadowsConsidered(const CarShadowGate& g) {
    return g.litDrawing && g.simpleTrack != 2 && g.shadowMode >= 1 &&
           (g.mode == CarDrawExternal || g.mode == CarDrawCustom) && g.level < g.lastLevel &&
           g.worldShadows && !(g.mode == CarDrawCustom && g.hideWheelsInside);
}

// Without ground the default decision is returned. The sun shadow depends only on the light
// scheme, the ground shadow only on the height, so a car can have both, one or neither.
CarShadowDecision DecideCarShadows(const CarShadowInput& in) {
    CarShadowDecision out;
    if (!in.groundFound) return out;
    out.groundHeight = in.groundHeight;
    if (in.lightSchemeKind != 2) {
        out.sunShadow = true;
        for (int k = 0; k < 3; ++k) out.sunLight[k] = in.centre[k] + 100 * in.sun[k];
    }
    const float h = in.centre[2] - in.groundHeight;
    const float reach = 0.333f * in.span;
    if (h < reach) {
        out.groundShadow = true;
        out.groundLight[0] = in.centre[0];
        out.groundLight[1] = in.centre[1];
        out.groundLight[2] = in.groundHeight - (2 * h + in.span);
        const float base = in.lightSchemeKind == 2 ? 0.4f : 0.6f;
        const float m = reach / 2;
        // Constant up to half the reach, then rising linearly to 1 at the reach, where the ground
        // shadow ends. With span 3 and base 0.6, a height of 0.75 gives about 0.8.
        out.level = h < m ? base : base + (1 - base) * (h - m) / m;
    }
    return out;
}

// Bilinear blend of four neighbouring cells. Columns stop at the edges while rows wrap round, so v
// = 1 gives the same sample as v = 0. On false out is left unwritten.
bool BlendLightGrid(const PathLightMap& grid, float u, float v, LightGridSample& out) {
    const int w = grid.columns, h = grid.rows;
    if (w < 2 || h < 1) return false;
    const size_t cells = size_t(w) * size_t(h);
    if (grid.colours.size() < cells || grid.entries.size() < cells * 8) return false;
    if (!(u >= 0)) u = 0; // also not a number
    if (!(v >= 0)) v = 0;
    u = std::min(u, 1.0f);
    v = std::min(v, 1.0f);
    // Held to w - 2 so that column + 1 exists. With four columns u = 0.9 gives 3.6, so column 2
    // with fx clamped to 1: the last column alone.
    const int column = std::clamp(int(std::floor(float(w) * u)), 0, w - 2);
    const int row = std::clamp(int(std::floor(float(h) * v)), 0, h - 1);
    const float fx = std::clamp(float(w) * u - float(column), 0.0f, 1.0f);
    const float fy = std::clamp(float(h) * v - float(row), 0.0f, 1.0f);
    const int rows[2] = {row, (row + 1) % h};
    const float weights[2][2] = {{(1 - fx) * (1 - fy), fx * (1 - fy)}, {(1 - fx) * fy, fx * fy}};
    float vector[3] = {}, colour[3] = {}, ambient[3] = {};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const size_t cell = size_t(rows[j]) * size_t(w) + size_t(column + i);
            const float k = weights[j][i];
            const uint32_t a = grid.colours[cell];
            const uint8_t* e = &grid.entries[cell * 8];
            for (int c = 0; c < 3; ++c) {
                ambient[c] += k * float(a >> (8 * c) & 0xFF);
                // Bytes are centred on 127: 0 gives -1, 127 gives 0 and 254 gives 1.
                vector[c] += k * (float(e[c]) - 127) / 127;
                colour[c] += k * float(e[4 + c]);
            }
        }
    }
    const float length =
        std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    for (int c = 0; c < 3; ++c) {
        // Opposite directions can cancel to zero length; straight up then stands in and avoids the
        // division.
        out.direction[c] = length > 0 ? vector[c] / length : (c == 2 ? 1.0f : 0.0f);
        out.colour[c] = colour[c];
        out.ambient[c] = ambient[c];
    }
    return true;
}

bool CarLightGridPlace(const TrackPath& path, int node, const float position[3], int columns,
                       int rows, LightGridPlace& out) {
    const int count = int(path.nodes.size());
    if (count < 2 || node < 0 || node >= count || columns < 1 || rows < 1) return false;
    const PathNode& a = path.nodes[size_t(node)];
    const PathNode& b = path.nodes[size_t((node + 1) % count)];
    auto along = [&](const PathNode& n) {
        float d = 0;
        const float p[3] = {float(n.position.x) / OneMetre, float(n.position.y) / OneMetre,
                            float(n.position.z) / OneMetre};
        for (int k = 0; k < 3; ++k) d += (position[k] - p[k]) * n.direction[k];
        return d;
    };
    // The fraction of the way from the node to the next, measured along
    // each node's own direction.
    const float fromA = along(a), toB = along(b);
    // Ahead of a node the distance is positive, before it negative: 3 m past a and 7 m short of b
    // gives 3 / (3 + 7) = 0.3. The value is not limited to 0..1, so a car outside the segment
    // extrapolates.
    float f = fromA - toB != 0 ? fromA / (fromA - toB) : 0;
    if (!std::isfinite(f)) f = 0;
    auto mix = [f](float x, float y) { return x + (y - x) * f; };
    const float centre[2] = {mix(float(a.position.x), float(b.position.x)) / OneMetre,
                             mix(float(a.position.y), float(b.position.y)) / OneMetre};
    float dir[2] = {mix(a.direction[0], b.direction[0]), mix(a.direction[1], b.direction[1])};
    // A mix of two unit directions is shorter than one, so it is made unit again before it
    // measures the lateral offset in metres.
    const float length = std::hypot(dir[0], dir[1]);
    if (length > 0) {
        dir[0] /= length;
        dir[1] /= length;
    } else {
        dir[0] = 0;
        dir[1] = 1;
    }
    const float left = mix(a.drivableLeft, b.drivableLeft);
    const float right = mix(a.drivableRight, b.drivableRight);
    // Across: along the direction turned a quarter to the right.
    const float lateral = (position[0] - centre[0]) * dir[1] - (position[1] - centre[1]) * dir[0];
    const float width = right - left;
    // With edges at -5 and 5, a lateral offset of 2 gives 0.7.
    float u = width > 0 ? (lateral - left) / width : 0.5f;
    float v = (float(node) + f) / float(count);
    out.u = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.5f;
    out.v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    out.cellWidth = width / float(columns);
    float segment = 0;
    for (int k = 0; k < 2; ++k) {
        const float d = float(b.position.x - a.position.x) * (k == 0) +
                        float(b.position.y - a.position.y) * (k == 1);
        segment += d * d;
    }
    // Takes every segment to be as long as this one, measured without height, and spreads that
    // total over the rows.
    out.cellLength = float(count) * std::sqrt(segment) / OneMetre / float(rows);
    out.direction[0] = dir[0];
    out.direction[1] = dir[1];
    return true;
}
