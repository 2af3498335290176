#pragma once
// The driver figure and its helmet in a car's drawing.

#include "core/base/fixed_math.h"

struct Car;

// The helmet object read at start-up from data\hmn\helmet.kqe and its mesh;
// program lifetime (the mesh is rebuilt with the device). Without the file
// cars are drawn without helmets.
void LoadHelmet();
void FreeHelmet();

// What the driver figure shows besides its steering pose.
struct DriverLook {
    float yaw = 0, pitch = 0;            ///< radians: where the driver looks
    const char* helmetTexture = nullptr; ///< the helmet's paint (a loaded texture), null default
};
// The driver of the car, posed for its steering, his head turned by the
// look, with the helmet on, and the passengers the setup seats (at rest, in
// the default helmet), drawn in the car's view transform; ownView: seen from
// the driver's own eyes (no head, no helmet). Nothing without a driver figure.
void DrawCarDriver(const Car& car, const FixedTransform& carInView, bool ownView,
                   const DriverLook& look);
// The driver's head in the car (m, the seat's point as origin) in his
// current steering pose, lowered by 0.02 m: the cockpit view's eye. False
// without a driver figure.
bool DriverHeadPoint(const Car& car, Vec3& head);
// The device lost or rebuilt its meshes.
void ForgetDriverMeshes();
void RebuildDriverMeshes();
