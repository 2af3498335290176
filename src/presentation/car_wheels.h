#pragma once
// The wheels of a drawn car: the tyre profile of an axle (its wheel graphics
// definition) turned about the axle into a mesh, and each wheel's place and
// turn from the simulated wheel (suspension, steer and spin).

#include "core/base/fixed_math.h"

#include <cstdint>

class MeshObject;
struct CarWheel;
struct SurfaceColour;
struct WheelGraphicsDef;

// Profile point kinds.
constexpr uint8_t ProfileRim = 0, ProfileRimLip = 1, ProfileSidewall = 2, ProfileTread = 3;

struct ProfilePoint {
    float x = 0;      ///< across the wheel, m, 0 at its centre plane
    float radius = 0; ///< from the axle, m
    float row = 0;    ///< texture row
    uint8_t kind = 0;
};

// The 16 points of the plain tyre profile: rim lip, sidewalls, tread, rim
// edge and rim face. round: a round-shouldered (kart) tyre. rowBase: the
// texture row base of the tyre type.
constexpr int TyreProfilePoints = 16;
void BuildTyreProfile(const WheelGraphicsDef& def, bool round, float rowBase,
                      ProfilePoint out[TyreProfilePoints]);

// The edges drawn: the first TyreEdgeCount join the tyre from one rim lip
// round the tread to the other; the rest are the rim face.
constexpr int TyreEdgeCount = 9;
constexpr int RimEdgeCount = 2;
extern const uint8_t ProfileEdges[TyreEdgeCount + RimEdgeCount][2];

// Builds the wheel mesh of an axle with `segments` around (at least 8): one
// group of tyre rubber and, with rim, one of the rim face; the rim faces +x
// (the axle outward of a right-mounted wheel). The colours are kept by the
// caller for the mesh's lifetime.
void BuildWheelMesh(MeshObject& mesh, const ProfilePoint profile[TyreProfilePoints], int segments,
                    bool rim, const SurfaceColour* tyre, const SurfaceColour* rimColour);

// The wheel's transform in the car (16.16): its centre from the suspension
// and steering, its turn by steer and spin. side: +1 right-mounted (the rim
// faces +x), -1 left-mounted (turned half a turn), 0 centre. tyreRadius in m.
FixedTransform WheelTransform(const CarWheel& wheel, int side, float tyreRadius);
