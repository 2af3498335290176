#include "presentation/presentation.h"

// Car drawing is not built yet: no smoke, no wheel tables, no helmet.
void ClearSmokeParticles() {}
void BuildWheelAngleTables() {}
void LoadHelmet() {}
void FreeHelmet() {}
int ListSkinsInUse(SkinInUse*, int) {
    return 0;
}
void ReapplyHelmetTextures() {}
