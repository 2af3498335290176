#pragma once
// Camera motion and the free camera. Seven motion profiles (back direction x,
// y, z, position x, y, z in metres, roll in radians) glide the current view
// camera to where its owner puts it; the free camera moves it by the arrow
// keys and turns, zooms and pans it with the mouse. The layout editor flies
// the free camera: each frame it runs FreeCameraKeyMove and, for mouse events
// over the view, FreeCameraMouse, then RetargetCameraMotion, StepCameraMotion
// and ApplyCameraMotion.

#include "core/base/fixed_math.h"
#include "render/motion_profile.h"

#include <cstdint>

struct MouseEvent;

enum FreeCameraMode : int {
    FreeCameraWalking = 1,  ///< pitch limited to level and above
    FreeCameraOverhead = 2, ///< moves scale with height; the mouse zooms and pans
};

// The layout editor's choices for the free camera.
// Session lifetime: set by the layout editor while it is open.
struct FreeCameraSettings {
    int mode = 0;           ///< FreeCameraMode; other values fly freely
    bool followCar = false; ///< the camera is attached to a car
    int32_t pickHeight = 0; ///< 16.16 height of the plane panning grabs
    // Width at distance 1, 2 tan(field of view / 2); 0 takes the "Editor FOV"
    // setting's.
    float viewWidth = 0;
};
extern FreeCameraSettings FreeCamera;

enum CameraMotionAxis : int {
    MotionBackX = 0,
    MotionBackY,
    MotionBackZ,
    MotionPositionX,
    MotionPositionY,
    MotionPositionZ,
    MotionRoll,
    CameraMotionCount,
};
// Program lifetime: re-initialised by InitCameraMotion.
extern MotionProfile CameraMotion[CameraMotionCount];

// The profiles at rest at the current camera (back direction from its heading
// and pitch).
void InitCameraMotion();
void StepCameraMotion(float dt); ///< seconds
// The camera takes the profiles' values.
void ApplyCameraMotion();
// The camera's present place becomes the profiles' target ("Editor Soft"
// seconds away); the caller first puts the camera where it should end up.
void RetargetCameraMotion();
// Metres per second along x, y and z.
void GetCameraMotionSpeed(float out[3]);
// Where the camera is heading: in overhead mode or while following a car the
// camera's own place, else the profiles' targets. back may be null.
void GetCameraPosition(FixedVector& position, FixedVector* back);

// Arrow-key movement at speed (16.16 metres per second) over the frame's real
// time; with Ctrl held, Up and Down raise and lower the overhead camera.
void FreeCameraKeyMove(int32_t speed);
// Mouse look (right button), zoom (wheel or both buttons, overhead mode) and
// pan (left button).
void FreeCameraMouse(const MouseEvent& event);
// The point of the plane z = height under the mouse pointer: 1, or 0 when the
// pointer is outside the 3D view or the ray does not fall steeply enough.
int PickGround(FixedVector& out, int32_t height);
// Columns: the camera's right, up and forward vectors.
Matrix3 CameraToWorld();
