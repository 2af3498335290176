#pragma once
// The constant tables that tie the tyre model to the track: friction per tyre
// type and surface type, the compound of each tyre type and the properties of
// each surface type. The race state checksum covers the surface table whole
// (17 × 12 bytes), so its layout is fixed.

#include <cstdint>

constexpr int TyreTypeCount = 8;
constexpr int SurfaceTypeCount = 17;
constexpr int NoMaterialSurface = 13; ///< a contact without a track material

// Display names of the tyre types.
extern const char* const TyreTypeNames[TyreTypeCount];

// Friction factor = TyreSurfaceTable[tyre type × 17 + surface type].
// Program lifetime: built once at start-up by BuildTyreSurfaceTable.
extern float TyreSurfaceTable[TyreTypeCount * SurfaceTypeCount];
void BuildTyreSurfaceTable();

struct TyreCompound {
    float stiffnessFactor;
    float optimumTemperature; ///< °C
    float heatingFactor;
    float wearFactor;
};
extern const TyreCompound TyreCompounds[TyreTypeCount];

// 12 bytes in this order, no padding.
struct SurfaceProperties {
    float valueA; ///< not read by the tyre model
    float dragFactor;
    uint8_t loose;  ///< loose grip curves and dirt pick-up
    uint8_t valueB; ///< not read by the tyre model
    uint8_t roadFlag;
    uint8_t dirtLevel; ///< percent
};
static_assert(sizeof(SurfaceProperties) == 12);
extern const SurfaceProperties SurfaceTable[SurfaceTypeCount];
