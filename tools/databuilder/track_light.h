#pragma once
// The light grids of a generated site: for each light scheme, the light that
// falls on the drivable width along the path, one row per path node and
// LightGridColumns cells across from the left drivable limit to the right.
// A cell holds the ambient light (r, g, b, a spare byte) and the sun's light
// (its direction as bytes 127 + 127 x component, a spare byte, its colour,
// a spare byte); cells whose way to the sun passes through a tree's crown or
// a start-light gantry get less sun and a little less sky light.

#include <cstdint>

struct LightScheme;
struct PathLightMap;
struct TrackPath;
struct TrackWorld;

constexpr int LightGridColumns = 6;

// The grid of path for scheme, shaded by the world's objects of the
// configurations in configMask.
void BuildLightGrid(const TrackWorld* world, const TrackPath& path, const LightScheme& scheme,
                    uint32_t configMask, PathLightMap& out);
