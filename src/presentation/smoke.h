#pragma once
// Tyre smoke and dust: short-lived particles in one packed list. The car step
// adds them, every 10 ms game step moves and ages them (drifting towards the
// track's wind), and the race scene draws them as camera-facing sprites that
// grow and fade.

#include "core/base/fixed_math.h"

#include <cstdint>

struct SmokeParticle {
    FixedVector position;  ///< 16.16 m
    FixedVector velocity;  ///< 16.16 m/s
    int32_t startSize = 0; ///< 16.16 m, the sprite's half-width at birth
    int32_t endSize = 0;   ///< 16.16 m, at the end of its life
    uint8_t colour[4] = {};
    int32_t ageMs = 0;
    int32_t lifetimeMs = 0;
};

constexpr int MaxSmokeParticles = 1024;

// Program lifetime: cleared at start-up and when a race starts
// (ClearSmokeParticles). Order is not kept: a removed particle's slot takes
// the last particle.
struct SmokeList {
    SmokeParticle particles[MaxSmokeParticles];
    int count = 0;
};
extern SmokeList Smoke;

// Appends a particle of age 0; ignored when the list is full or the lifetime
// is not positive.
void AddSmokeParticle(const FixedVector& position, const FixedVector& velocity, int32_t startSize,
                      int32_t endSize, const uint8_t colour[4], int32_t lifetimeMs);
// One 10 ms step with the given wind (16.16 m/s).
void StepSmokeParticles(const FixedVector& wind);
// One step with the loaded track's wind (none without a track).
void UpdateSmokeParticles();
void DrawSmokeParticles();
void ClearSmokeParticles();

// The sprite alpha of a particle at depth t (metres) for the base alpha and
// the share c of its life gone (16.16); 0 when it is not drawn.
int SmokeSpriteAlpha(int base, float depth, int32_t lifeShare, uint8_t colourAlpha);
