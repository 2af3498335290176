#pragma once
// The swaying directions trees grow their branches and hang their leaves
// along: 16 rings of 24 directions on a sphere, each a springy point that the
// track's wind pushes and that springs back to rest. One field for the
// program; every tree draws its leaves from it, so all trees sway together.
//
// Program lifetime: InitPointField (world.h) sets it at rest at start-up, at
// every race start and at race exit; UpdatePointField steps it once per game
// frame.

#include "core/base/fixed_math.h"

#include <cstdint>

struct TrackWorld;

constexpr int PointFieldRings = 16;
constexpr int PointFieldAzimuths = 24;

struct SwayPoint {
    FixedVector rest;    ///< unit direction at rest, 16.16
    FixedVector current; ///< 16.16
    float velocity[3];
    FixedVector unit; ///< current, normalised
};

struct PointFieldState {
    SwayPoint points[PointFieldRings][PointFieldAzimuths];
};
extern PointFieldState PointField;

// The rest direction of point (ring, azimuth), 16.16; the same whether or not
// the field was set up.
const FixedVector& PointFieldRest(int ring, int azimuth);
// How many 10 ms steps a frame of that many milliseconds takes: 1..4.
int PointFieldSteps(int frameMs);
// Steps the field for a frame of frameMs in the world's wind (none without a
// world).
void UpdatePointField(const TrackWorld* world, int frameMs);
