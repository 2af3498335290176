#include "track_light.h"

#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float EyeHeight = 0.6f;     ///< metres above the road: a car body's middle
constexpr float LeafLight = 0.3f;     ///< of the sun let through a tree's crown
constexpr float GantryLight = 0.15f;  ///< of the sun let past a start-light board
constexpr float ShadedAmbient = 0.8f; ///< of the sky's light left under cover
constexpr float GantryRadius = 1.5f;  ///< metres round the board's middle

// Something that stands in the sun's way: a ball and the share of the sun it
// lets through.
struct Occluder {
    float centre[3];
    float radius;
    float light;
};

std::vector<Occluder> Occluders(const TrackWorld* w, uint32_t configMask) {
    std::vector<Occluder> out;
    for (int i = 0; i < w->objectCount; ++i) {
        const TrackObject* o = w->objects[i];
        if (!(o->configMask & configMask)) continue;
        const float x = float(o->x) / 65536, y = float(o->y) / 65536;
        if (o->TypeCode() == ObjectTree) {
            const auto* t = static_cast<const TreeObject*>(o);
            const float crown = t->baseHeight + t->trunkLength + t->leafHeight / 2;
            out.push_back({{x, y, crown}, std::max(t->leafWidth, 1.5f), LeafLight});
        } else if (o->TypeCode() == ObjectPlaced) {
            const auto* p = static_cast<const PlacedObject*>(o);
            if (p->flagWord & PlacedStartLight)
                out.push_back({{x, y, p->height + 0.5f}, GantryRadius, GantryLight});
        }
    }
    return out;
}

// The share of the sun that reaches point p from the unit direction sun.
float SunReaching(const std::vector<Occluder>& occluders, const float p[3], const float sun[3]) {
    float light = 1;
    for (const Occluder& o : occluders) {
        float d[3], along = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = o.centre[k] - p[k];
            along += d[k] * sun[k];
        }
        if (along <= 0) continue;
        float across = 0;
        for (int k = 0; k < 3; ++k) {
            const float e = d[k] - along * sun[k];
            across += e * e;
        }
        if (across < o.radius * o.radius) light = std::min(light, o.light);
    }
    return light;
}

uint8_t Byte(float v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

void BuildLightGrid(const TrackWorld* w, const TrackPath& path, const LightScheme& s,
                    uint32_t configMask, PathLightMap& out) {
    const int rows = int(path.nodes.size());
    out = PathLightMap{};
    if (rows == 0) return;
    out.columns = LightGridColumns;
    out.rows = rows;
    const size_t cells = size_t(LightGridColumns) * size_t(rows);
    out.colours.resize(cells);
    out.entries.resize(cells * 8);
    // Towards the sun, as the view camera takes it from the scheme.
    const double ce = std::cos(s.sunElevation);
    const float sun[3] = {float(-ce * std::sin(s.sunHeading)), float(ce * std::cos(s.sunHeading)),
                          float(std::sin(s.sunElevation))};
    float sunLight[3], skyLight[3];
    for (int k = 0; k < 3; ++k) {
        sunLight[k] = std::min(255.0f, float(s.sunColour[k]) * s.sunLevel);
        // Half the sky's light: a car lit by the grid takes twice the cell.
        skyLight[k] = float(s.skyLight[k]) * s.skyLightLevel / 2;
    }
    const std::vector<Occluder> occluders = Occluders(w, configMask);
    for (int r = 0; r < rows; ++r) {
        const PathNode& n = path.nodes[size_t(r)];
        const float right[2] = {n.direction[1], -n.direction[0]};
        for (int c = 0; c < LightGridColumns; ++c) {
            const float lateral =
                n.drivableLeft + (n.drivableRight - n.drivableLeft) * float(c) / LightGridColumns;
            const float p[3] = {float(n.position.x) / 65536 + lateral * right[0],
                                float(n.position.y) / 65536 + lateral * right[1],
                                float(n.position.z) / 65536 + EyeHeight};
            const float light = SunReaching(occluders, p, sun);
            const float sky = light < 1 ? ShadedAmbient : 1;
            const size_t cell = size_t(r) * LightGridColumns + size_t(c);
            out.colours[cell] = uint32_t(Byte(skyLight[0] * sky)) |
                                uint32_t(Byte(skyLight[1] * sky)) << 8 |
                                uint32_t(Byte(skyLight[2] * sky)) << 16;
            uint8_t* e = &out.entries[cell * 8];
            for (int k = 0; k < 3; ++k) {
                e[k] = Byte(127 + 127 * sun[k]);
                e[4 + k] = Byte(sunLight[k] * light);
            }
        }
    }
}
