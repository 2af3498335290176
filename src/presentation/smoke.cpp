/*
 * Moves, ages and draws smoke particles held in one packed array, whose first count entries are
 * the live ones. Adding fills the next free entry, stepping moves the particles and drops the
 * spent ones, and drawing only reads what is left. The share of its lifetime a particle has used
 * governs how far the wind has taken it over, when it goes, and how large and faint its sprite is.
 */
#include "presentation/smoke.h"

#include "core/base/config.h"
#include "platform/render_states.h"
#include "render/batch.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

SmokeList Smoke;

namespace {

constexpr int32_t StepMs = 10;
constexpr int64_t DeathShare = 1025;  ///< k = r² below 1025 / 65536: r under about 0.125
constexpr int32_t StepFraction = 655; ///< 0.01 s in 16.16

// k is the weight of the particle's own velocity in 16.16. With half the life gone k is 16384: a
// quarter of that velocity and three quarters of the wind.
int32_t Blend(int32_t wind, int32_t velocity, int64_t k) {
    return int32_t(wind + ((int64_t(velocity) - wind) * k >> 16));
}

} // namespace

void AddSmokeParticle(const FixedVector& position, const FixedVector& velocity, int32_t startSize,
                      int32_t endSize, const uint8_t colour[4], int32_t lifetimeMs) {
    // Stepping and drawing divide by the lifetime, so zero must not get into the list.
    if (Smoke.count >= MaxSmokeParticles || lifetimeMs <= 0) return;
    SmokeParticle& p = Smoke.particles[Smoke.count++];
    p.position = position;
    p.velocity = velocity;
    p.startSize = startSize;
    p.endSize = endSize;
    std::copy(colour, colour + 4, p.colour);
    p.ageMs = 0;
    p.lifetimeMs = lifetimeMs;
}

void StepSmokeParticles(const FixedVector& wind) {
    int i = 0;
    while (i < Smoke.count) {
        SmokeParticle& p = Smoke.particles[i];
        p.ageMs += StepMs;
        const int64_t r = 65536 - (int64_t(p.ageMs) << 16) / p.lifetimeMs;
        // A negative r would square to a positive k and keep an overdue particle alive. With a
        // lifetime of 1000 ms, k is 1107 at 870 ms and 943 at 880 ms, where the particle goes.
        const int64_t k = r > 0 ? (r * r) >> 16 : 0;
        if (k < DeathShare) {
            p = Smoke.particles[--Smoke.count];
            continue; // the moved particle is processed in this slot
        }
        const FixedVector drift = {Blend(wind.x, p.velocity.x, k), Blend(wind.y, p.velocity.y, k),
                                   Blend(wind.z, p.velocity.z, k)};
        p.position.x += int32_t(int64_t(drift.x) * StepFraction >> 16);
        p.position.y += int32_t(int64_t(drift.y) * StepFraction >> 16);
        p.position.z += int32_t(int64_t(drift.z) * StepFraction >> 16);
        ++i;
    }
}

void UpdateSmokeParticles() {
    FixedVector wind{0, 0, 0};
    if (const TrackWorld* w = CurrentWorld) wind = {ToFixed(w->windX), ToFixed(w->windY), 0};
    StepSmokeParticles(wind);
}

void ClearSmokeParticles() {
    Smoke.count = 0;
}

int SmokeSpriteAlpha(int base, float depth, int32_t lifeShare, uint8_t colourAlpha) {
    if (!(depth > 1)) return 0;
    int alpha = base;
    // Between 1 and 2 m the sprite fades with nearness: base 159 at 1.5 m gives 79, half the life
    // gone makes it 39, and a colour alpha of 128 then 19.
    if (depth < 2) alpha = int(float(alpha) * (depth - 1));
    alpha = int(int64_t(alpha) * (65536 - lifeShare) >> 16);
    alpha = alpha * colourAlpha / 256;
    return std::clamp(alpha, 0, 255);
}

void DrawSmokeParticles() {
    if (Smoke.count == 0 || !CurrentCamera) return;
    // A higher setting makes each sprite fainter: 1.0 gives 159, 0.2 gives 236.
    const int base = 255 - int(std::lround(std::clamp(Config.dustLod, 0.2f, 1.0f) * 96));
    const FixedVector eye = CurrentCamera->position;
    ResetWorldTransform();
    // The corners below are already in view space, so the view transform must not act on them
    // again; it is set back after the flush.
    ResetViewTransform();
    Batch3DBegin(Builtins.dust, uint32_t(Smoke.count * 4), uint32_t(Smoke.count * 2));
    for (int i = 0; i < Smoke.count; ++i) {
        const SmokeParticle& p = Smoke.particles[i];
        const int32_t c = int32_t((int64_t(p.ageMs) << 16) / p.lifetimeMs);
        const FixedVector d{p.position.x - eye.x, p.position.y - eye.y, p.position.z - eye.z};
        FixedVector v;
        FixedMatVec(ViewTransform.m, d, v);
        const float t = FixedToFloat(v.z);
        const int alpha = SmokeSpriteAlpha(base, t, c, p.colour[3]);
        if (alpha <= 0) continue;
        const float s =
            FixedToFloat(p.startSize + int32_t(int64_t(p.endSize - p.startSize) * c >> 16));
        const float x = FixedToFloat(v.x), y = FixedToFloat(v.y);
        const uint32_t colour = uint32_t(alpha) << 24 | uint32_t(p.colour[0]) << 16 |
                                uint32_t(p.colour[1]) << 8 | p.colour[2];
        const uint32_t a = Batch3DVertex(x - s, y - s, t, 0, 0, colour);
        const uint32_t b = Batch3DVertex(x + s, y - s, t, 1, 0, colour);
        const uint32_t e = Batch3DVertex(x - s, y + s, t, 0, 1, colour);
        const uint32_t f = Batch3DVertex(x + s, y + s, t, 1, 1, colour);
        Batch3DQuad(a, e, f, b); // clockwise as the camera sees it
    }
    Batch3DFlush();
    SetViewTransform(CameraMatrix);
}
