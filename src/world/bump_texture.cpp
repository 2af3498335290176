// The world's procedural relief: a tiling texture summed from a fixed set of
// round bumps, and a single cosine bump laid out over 256 entries.
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void BuildBumpTexture(TrackWorld* w) {
    const int radius = w->bumpRadius;
    const int64_t radius2 = int64_t(radius) * radius;
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            int value = 0;
            uint32_t g = uint32_t(w->bumpSeed) & 0xFFFF;
            for (int k = 0; k < w->bumpCount; ++k) {
                uint32_t g1 = (g * 5 + 1) & 0xFFFF, g2 = (g1 * 5 + 1) & 0xFFFF;
                uint32_t g3 = (g2 * 5 + 1) & 0xFFFF;
                g = g3;
                int height = int(g1 % 65) - 32;
                // The texture tiles: offsets wrap into -128..127.
                int dx = int(g2 / 256) - c, dy = int(g3 / 256) - r;
                dx = dx > 127 ? dx - 256 : dx < -128 ? dx + 256 : dx;
                dy = dy > 127 ? dy - 256 : dy < -128 ? dy + 256 : dy;
                int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy;
                if (d2 >= radius2) continue;
                // 1 - 3t^2 + 2t^3 in 16.16: 1 at the centre, 0 at the rim.
                int64_t t = d2 * 65536 / radius2;
                int64_t t2 = t * t >> 16, t3 = t2 * t >> 16;
                int64_t falloff = 65536 - 3 * t2 + 2 * t3;
                value = std::clamp(value + int(height * falloff / 65536), -32, 32);
            }
            w->bumpTexture[r * 256 + c] = int8_t(value);
        }
    for (int k = 0; k < 256; ++k)
        w->bumpRow[k] = uint8_t(std::lround((1 - std::cos(2 * M_PI * k / 256)) * 32));
}
