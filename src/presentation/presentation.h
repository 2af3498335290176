#pragma once
// Car presentation as the program core and the render engine see it.

void ClearSmokeParticles();
// The 32-entry sine and cosine tables used to draw wheels.
void BuildWheelAngleTables();

void LoadHelmet();
void FreeHelmet();
