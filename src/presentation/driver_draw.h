#pragma once
// The driver figure and its helmet in a car's drawing.

#include "core/base/fixed_math.h"

#include <vector>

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
struct HumanPartEntry;
// A figure alone, posed by states (changed: the head's helmet is placed on
// them), standing at world, in the helmet painted with helmetTexture (null:
// the default paint).
void DrawDriverFigure(const HumanPartEntry& entry, const FixedTransform& world,
                      FixedTransform* states, int count, const char* helmetTexture);

// The figure alone, as the driver options show it.
// The pose of figure entry `entry`: one of its body's stored seated poses
// (PoseSeated) that holds a frame, picked by seed, else its rest pose; empty
// without a usable figure. The standing and pointing poses are the track's.
std::vector<FixedTransform> DriverFigurePose(int entry, unsigned seed);
// The helmet texture of the driver's skin (name out, a loaded texture, its
// file found as a driver's helmet in a race finds it); "HEL_DEFAULT" for
// none.
void LoadDriverHelmet(const char* skin, char* name, int size);
// The figure entry posed by states, seen from a camera of its own in the
// preview rectangle (PreviewArea) with the helmet painted with helmetTexture
// (null: the default paint); the current camera is put back afterwards.
// Nothing without graphics, a device or a usable figure.
void DrawDriverPreview(int entry, const std::vector<FixedTransform>& states,
                       const char* helmetTexture);
// The device lost or rebuilt its meshes.
void ForgetDriverMeshes();
void RebuildDriverMeshes();
