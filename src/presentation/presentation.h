#pragma once
// Car presentation as the program core and the render engine see it.

void ClearSmokeParticles();
// The 32-entry sine and cosine tables used to draw wheels.
void BuildWheelAngleTables();

void LoadHelmet();
void FreeHelmet();

#include "render/render_services.h"

#include <cstdint>

// Fills at most max entries, least needed first; returns the count.
int ListSkinsInUse(SkinInUse* list, int max);
// Gives the helmet its textures again after the reflection texture changed.
void ReapplyHelmetTextures();
