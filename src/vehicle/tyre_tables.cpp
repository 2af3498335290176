/*
 * Supplies the numbers the tyre model looks up by tyre type and surface type. The compounds and
 * surface properties are constant data, while the friction table holds zeros until
 * BuildTyreSurfaceTable fills it, so that call must come before any friction lookup. The build
 * copies or derives one row of 17 factors for each tyre type.
 */
#include "vehicle/tyre_tables.h"

const char* const TyreTypeNames[TyreTypeCount] = {"SLICK_R1", "SLICK_R2",   "SLICK_R3",
                                                  "SLICK_R4", "ROAD_SUPER", "ROAD_NORMAL",
                                                  "HYBRID",   "KNOBBLY"};

float TyreSurfaceTable[TyreTypeCount * SurfaceTypeCount];

namespace {

// Rows of tyre types 0 and 4..7; the slick rows 1..3 derive from row 0.
const float SlickRow[SurfaceTypeCount] = {1.52f, 1.48f, 0.6f,  0.5f,  0.55f, 0.55f,
                                          1.36f, 1.36f, 0.6f,  1.36f, 1.36f, 0.6f,
                                          1.52f, 0.1f,  1.52f, 1.52f, 1.52f};
// Row 0 here is tyre type 4. Column 13, a contact without a track material, is 0.1 for every tyre
// type.
const float OtherRows[4][SurfaceTypeCount] = {
    {1.15f, 1.10f, 0.7f, 0.6f, 0.65f, 0.65f, 1.05f, 1.05f, 0.7f, 1.05f, 1.05f, 0.7f, 1.15f, 0.1f,
     1.15f, 1.15f, 1.15f},
    {1.05f, 1.00f, 0.7f, 0.6f, 0.65f, 0.65f, 0.95f, 0.95f, 0.7f, 0.95f, 0.95f, 0.7f, 1.05f, 0.1f,
     1.05f, 1.05f, 1.05f},
    {1.05f, 1.00f, 0.85f, 0.75f, 0.8f, 0.8f, 0.95f, 0.95f, 0.85f, 0.95f, 0.95f, 0.85f, 1.05f, 0.1f,
     1.05f, 1.05f, 1.05f},
    {0.90f, 0.90f, 0.95f, 0.85f, 0.9f, 0.9f, 0.80f, 0.80f, 0.95f, 0.80f, 0.80f, 0.95f, 0.90f, 0.1f,
     0.90f, 0.90f, 0.90f},
};
// The harder slicks lose 0.02 per step on the grippy surfaces only.
const float SlickSteps[3] = {0.02f, 0.04f, 0.06f};

// Exact comparison works because these literals repeat those of SlickRow. A grippy value changed
// there must change here too, or types 1 to 3 silently keep row 0's friction.
bool IsGrippy(float value) {
    return value == 1.52f || value == 1.48f || value == 1.36f;
}

} // namespace

void BuildTyreSurfaceTable() {
    for (int s = 0; s < SurfaceTypeCount; ++s) {
        TyreSurfaceTable[s] = SlickRow[s];
        // Each step is taken from row 0, not from the row before: on surface 0, type 3 gets 1.52 -
        // 0.06 = 1.46.
        for (int t = 1; t <= 3; ++t)
            TyreSurfaceTable[t * SurfaceTypeCount + s] =
                IsGrippy(SlickRow[s]) ? SlickRow[s] - SlickSteps[t - 1] : SlickRow[s];
        for (int t = 4; t < TyreTypeCount; ++t)
            TyreSurfaceTable[t * SurfaceTypeCount + s] = OtherRows[t - 4][s];
    }
}

// InitTyreTemperatures starts the tread 20 degrees below the optimum, but not below ambient: 50 °C
// for type 0.
const TyreCompound TyreCompounds[TyreTypeCount] = {
    {1.0f, 70, 980, 4.1e-08f},  {1.0f, 85, 910, 2.6e-08f}, {1.0f, 100, 840, 1.6e-08f},
    {1.0f, 115, 780, 1.0e-08f}, {0.6f, 60, 450, 1.2e-08f}, {0.5f, 50, 300, 9.0e-09f},
    {0.6f, 50, 450, 1.5e-08f},  {0.5f, 40, 300, 9.0e-09f},
};

// Indexed by surface type; only the loose rows have drag and dirt.
const SurfaceProperties SurfaceTable[SurfaceTypeCount] = {
    {0.12f, 0, 0, 240, 1, 0},     {0.12f, 0, 0, 230, 1, 0},     {0.24f, 0.05f, 1, 200, 0, 8},
    {0.18f, 0.03f, 1, 160, 0, 8}, {0.24f, 0.3f, 1, 180, 0, 16}, {0.2f, 0.02f, 1, 180, 0, 16},
    {0.12f, 0, 0, 220, 1, 0},     {0.12f, 0, 0, 220, 1, 0},     {0.24f, 0.5f, 1, 140, 0, 8},
    {0.12f, 0, 0, 220, 0, 0},     {0.12f, 0, 0, 220, 0, 0},     {0.24f, 0.05f, 1, 200, 0, 8},
    {0.12f, 0, 0, 240, 1, 0},     {0.01f, 0, 0, 100, 0, 0},     {0.12f, 0, 0, 240, 1, 0},
    {0.12f, 0, 0, 240, 1, 0},     {0.12f, 0, 0, 240, 1, 0},
};
