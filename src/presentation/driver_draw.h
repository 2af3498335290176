#pragma once
// The driver figure and its helmet in a car's drawing.

#include "core/base/fixed_math.h"

struct Car;

// The helmet object read at start-up from data\hmn\helmet.kqe and its mesh;
// program lifetime (the mesh is rebuilt with the device). Without the file
// cars are drawn without helmets.
void LoadHelmet();
void FreeHelmet();

// The driver of the car, posed for its steering, with the helmet on, drawn
// in the car's view transform; ownView: seen from the driver's own eyes (no
// head, no helmet). Nothing without a driver figure.
void DrawCarDriver(const Car& car, const FixedTransform& carInView, bool ownView);
// The device lost or rebuilt its meshes.
void ForgetDriverMeshes();
void RebuildDriverMeshes();
