/*
 * Moves one shared set of directions as damped springs in fixed 10 ms steps. InitPointField copies
 * the anchors from a constant table and clears all motion; it has to run before UpdatePointField,
 * because a zero-filled field has its anchors at the origin and no wind would ever move it. Each
 * step turns spring pull, wind and drag into velocity, velocity into position, and then refreshes
 * the normalised copy.
 */
#include "world/point_field.h"

#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

PointFieldState PointField;

namespace {

constexpr double RingAngle = 0.20943953; ///< 12 degrees between rings
constexpr float Step = 0.01f;            ///< seconds

// The sum is made in 64 bits and clamped, so a far-flung point stops at the limit instead of
// wrapping to the other side.
int32_t Moved(int32_t p, float metres) {
    return int32_t(std::clamp<int64_t>(int64_t(p) + std::lround(double(metres) * 65536), INT32_MIN,
                                       INT32_MAX));
}

struct RestTable {
    FixedVector d[PointFieldRings][PointFieldAzimuths];
    RestTable() {
        for (int i = 0; i < PointFieldRings; ++i)
            for (int j = 0; j < PointFieldAzimuths; ++j) {
                // Ring 0 points straight up and ring 15, at 180 degrees, straight down, so the 24
                // azimuths of each of these rings coincide.
                const double polar = i * RingAngle, azimuth = j * 2 * M_PI / PointFieldAzimuths;
                d[i][j] = {int32_t(std::lround(std::sin(polar) * std::cos(azimuth) * 65536)),
                           int32_t(std::lround(std::sin(polar) * std::sin(azimuth) * 65536)),
                           int32_t(std::lround(std::cos(polar) * 65536))};
            }
    }
};

} // namespace

const FixedVector& PointFieldRest(int ring, int azimuth) {
    // Built once, on the first call. The indices aren't checked and must lie within the ring and
    // azimuth counts.
    static const RestTable table;
    return table.d[ring][azimuth];
}

void InitPointField() {
    for (int i = 0; i < PointFieldRings; ++i)
        for (int j = 0; j < PointFieldAzimuths; ++j) {
            SwayPoint& p = PointField.points[i][j];
            p.rest = PointFieldRest(i, j);
            p.current = p.rest;
            p.velocity[0] = p.velocity[1] = p.velocity[2] = 0;
            FixedNormaliseOrUp(p.current, p.unit);
        }
}

// A 35 ms frame gives 3 steps and a 100 ms frame 4, so the sway runs slower than real time below
// 25 frames per second.
int PointFieldSteps(int frameMs) {
    return std::clamp(frameMs / 10, 1, 4);
}

void UpdatePointField(const TrackWorld* world, int frameMs) {
    const float vx = world ? world->windX : 0, vy = world ? world->windY : 0;
    const int steps = PointFieldSteps(frameMs);
    for (int n = 0; n < steps; ++n)
        for (auto& ring : PointField.points)
            for (SwayPoint& p : ring) {
                const float rest[3] = {FixedToFloat(p.rest.x), FixedToFloat(p.rest.y),
                                       FixedToFloat(p.rest.z)};
                const float current[3] = {FixedToFloat(p.current.x), FixedToFloat(p.current.y),
                                          FixedToFloat(p.current.z)};
                // Wind acts most on directions lying along it, either way, and not at all on those
                // across it. With windX 10, the rest direction (1, 0, 0) gets s = 0.03 and a force
                // of 0.3, which the spring balances at an offset of 0.15.
                const float s = 0.003f * std::fabs(rest[0] * vx + rest[1] * vy);
                const float wind[3] = {vx, vy, 0};
                int32_t* axis[3] = {&p.current.x, &p.current.y, &p.current.z};
                for (int k = 0; k < 3; ++k) {
                    const float force =
                        2 * (rest[k] - current[k]) + s * wind[k] - 0.5f * p.velocity[k];
                    // Velocity is updated before the position that uses it, which keeps the spring
                    // steadier than the reverse order would.
                    p.velocity[k] += force * Step;
                    *axis[k] = Moved(*axis[k], p.velocity[k] * Step);
                }
                FixedNormaliseOrUp(p.current, p.unit);
            }
}
