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
struct WheelTyre;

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

// The low-detail tyre: an eight-sided band of the tyre's width on its outer
// radius, closed on each side by eight triangles to a black centre, all in
// one group; no profile and no rim face. row: the tyre type's texture row.
void BuildLowDetailTyre(MeshObject& mesh, const WheelGraphicsDef& def, float row,
                        const SurfaceColour* tyre);

// The ground under a tyre in the wheel mesh's frame (metres): the unit
// normal points away from the ground, and a point p lies on the ground when
// normal . p = distance.
struct TyreGround {
    float normal[3] = {0, 0, 1};
    float distance = 0;
};
// The contact plane (a world point and normal) seen from a wheel whose mesh
// frame is placed in the world by `wheel` (16.16).
TyreGround TyreGroundOf(const FixedTransform& wheel, const Vec3& point, const Vec3& normal);

// The dark patch on the ground under a tyre, from the two bytes of the
// axle's wheel graphics definition: patchSize (0: none) and the signed
// patchOffset, both in units of 66 / 65536 m. The patch is a square of
// half-size patchSize in the ground plane (a world point and unit normal,
// metres) under the wheel's centre, moved along the axle by patchOffset + 10
// when the side of the tyre the axle points to faces the ground, else by
// patchOffset - 10; it is there only while the tyre's lowest point lies
// within |patchOffset| + 10 of the ground, and never for a wheel lying flat.
// Corners in world metres, 1 cm above the ground, clockwise seen from above
// (the winding drawn), with texture corners (1, 0), (0, 0), (0, 1), (1, 1).
struct TyreShadowPatch {
    float corner[4][3] = {};
};
bool TyreShadowPatchOf(uint8_t patchSize, int8_t patchOffset, float tyreRadius,
                       const FixedTransform& wheel, const Vec3& groundPoint,
                       const Vec3& groundNormal, TyreShadowPatch& out);

// How far the tyre's load squashes it (m): the load over what its gauge
// pressure carries for each metre of deflection (the pressure on the patch
// area a metre of deflection gives), at most 0.8 of the sidewall between the
// rim lip and the tread. 0 while the tyre carries no load or is off the
// ground. The simulation's wheel is only read.
float TyreDeflection(const CarWheel& wheel, const WheelTyre& tyre, const WheelGraphicsDef& def);

// `out` becomes `round` (a mesh of BuildWheelMesh with the same segments)
// with its tyre squashed by `deflection` onto the ground: each tyre vertex at
// height h over the ground (0..2R, R the outer radius) bulges by
// q = (2R - h) / 2R x deflection, the tread outwards from the axle and the
// sidewalls outwards across the wheel (0.7 q at the shoulders, 0.3 q between
// shoulder and rim lip); tread points then below the ground raised by the
// deflection are lifted onto it, which flattens the contact patch. The rim
// face keeps its shape. Answers the greatest lift (m).
float DeformTyre(const MeshObject& round, const ProfilePoint profile[TyreProfilePoints],
                 float outerRadius, const TyreGround& ground, float deflection, MeshObject& out);

// The wheel's transform in the car (16.16): its centre from the suspension
// and steering, its turn by steer and spin. side: +1 right-mounted (the rim
// faces +x), -1 left-mounted (turned half a turn), 0 centre. tyreRadius in m.
FixedTransform WheelTransform(const CarWheel& wheel, int side, float tyreRadius);
