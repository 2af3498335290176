#pragma once
// Car presentation as the program core and the render engine see it.

void ClearSmokeParticles();
// The 32-entry sine and cosine tables used to draw wheels.
void BuildWheelAngleTables();

void LoadHelmet();
void FreeHelmet();

#include <cstdint>

// One skin texture in use, for the skin purge: the most needed first.
struct SkinInUse {
    char name[32];
    uint16_t priority; ///< 0xFFFF: needed now, never purged
};
constexpr int kMaxSkinsInUse = 68;
// Fills at most max entries, least needed first; returns the count.
int ListSkinsInUse(SkinInUse* list, int max);
// Gives the helmet its textures again after the reflection texture changed.
void ReapplyHelmetTextures();
