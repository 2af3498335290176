#pragma once
// The race view cameras. While a race or replay is shown, the race frame calls
// PlaceRaceCamera once per frame; it puts the view camera where the chosen
// view wants it:
//   0 follow: behind the car at the "FV" settings' distance, pitch and height
//   1 heli: 10 m behind and 60 m above the car
//   2 trackside: the track's camera areas and camera objects
//   3 in car: the driver's view with the car's driver view settings
//   4 custom: the driver's view with the car's custom view settings
// The driver's views (3 and 4) write the view transform's rotation
// themselves; the other views leave a position and back direction for
// BuildViewMatrix. Either way the race frame then runs SetupCameraView for
// each render and draws. The cars are read through their CarViewState.

#include "render/motion_profile.h"
#include "vehicle/car_view.h"

#include <cstdint>

class AreaObject;

enum RaceViewMode : int {
    ViewFollow = 0,
    ViewHeli = 1,
    ViewTrackside = 2,
    ViewInCar = 3,
    ViewCustom = 4,
};

// What the race frame's look keys hold (only the rear view matters here).
enum LookState : int { LookNone = 0, LookBoth = 1, LookLeft = 2, LookRight = 3, LookRear = 4 };

// The driver's head movement profiles the race frame plans.
enum LookProfile : int {
    LookLateral = 0, ///< eye offsets, metres
    LookLongitudinal,
    LookVertical,
    LookHeading, ///< radians
    LookPitch,
    LookRoll,
    LookProfileCount,
};

// The running game's camera state. Session lifetime: ResetRaceCamera when a
// game starts and ends; the race frame sets the inputs every frame.
struct RaceCameraState {
    CarViewState* ownCar = nullptr;    ///< the local player's car, null when spectating
    CarViewState* viewedCar = nullptr; ///< the car the view shows, null for none

    // Chosen by the trackside view.
    int cameraObject = -1; ///< track object index, -1 none
    const AreaObject* cameraArea = nullptr;
    float tracksideZoom = 1;

    // Inputs of the race frame.
    int lookState = LookNone;
    float smoothedLookAngle = 0; ///< radians, positive to the left
    bool smoothedLook = false;   ///< the head follows the look profiles
    MotionProfile look[LookProfileCount];
    bool mouseLookActive = false;

    // Written by the driver's views.
    float basePitch = 0;                    ///< radians
    float eyeOffset[3] = {};                ///< lateral, longitudinal, vertical metres
    float heading = 0, pitch = 0, roll = 0; ///< radians
    bool insideCar = false;                 ///< the custom view's eye lies inside the body
    int customDrawMode = 0;                 ///< what the car drawing shows in the custom view
    float lastForward[3] = {0, 1, 0};       ///< the viewed car's forward axis

    // The head tracker's staleness: the count of frames without a new tracker
    // frame stops the tracker's angles at 30.
    uint16_t trackerLastFrame = 0;
    uint16_t trackerStaleFrames = 0;

    // The TV camera's zoom (1..3, [0]) and pan (radians, positive to the
    // left, [1]) the keys ask for, and the profiles that follow them.
    float zoom[2] = {1, 0};
    MotionProfile zoomProfile[2];
    float viewZoom = 2;            ///< the TV camera's view width at distance 1
    bool viewGeometryRedo = false; ///< the race frame redoes the view geometry and clears it
};
extern RaceCameraState RaceCamera;

// The head tracker's values as the driver's views read them.
struct HeadTrackerReading {
    int status = 0;                     ///< 0 good
    int frameSignature = 0;             ///< changes with every new tracker frame
    float yaw = 0, pitch = 0, roll = 0; ///< +-16383 is +-half a turn
    float x = 0, y = 0, z = 0;          ///< 65536 per metre
};
// The head tracker of the program layer. Program lifetime: filled once at
// start-up; null entries mean no tracker.
struct HeadTrackerServices {
    bool (*running)() = nullptr;
    int (*read)(HeadTrackerReading& out) = nullptr; ///< 0 on success
    void (*unload)() = nullptr;
};
extern HeadTrackerServices HeadTrackerHooks;

// Clears RaceCamera whole.
void ResetRaceCamera();

// Places the camera for the current view mode; dt in seconds. True when the
// driver's views wrote the view transform: the caller then sets up the view
// without BuildViewMatrix, which would undo the car's roll and pitch.
bool PlaceRaceCamera(float dt);
// The driver's views: camera position and view rotation. With mirror set,
// the rear-facing camera of the mirror picture (the race frame calls it so
// before it draws the mirror texture).
void DriverViewOrientation(bool mirror, float dt);

// The TV camera's keys for a frame: zoom in and out, pan left and right.
struct TvCameraKeys {
    bool zoomIn = false, zoomOut = false, panLeft = false, panRight = false;
};
constexpr float TvPanLimit = 0.5f; ///< radians either way
// Once per frame in the trackside view, after PlaceRaceCamera: with the keys
// active, the zoom moves within 1..3 and the pan within +-TvPanLimit by the
// frame's seconds (both keys of a pair reset it); the profiles follow over
// "Camera Delay"; the camera turns by the pan and viewZoom becomes the zoom
// times the base (the camera object's value, 2 without one). Returns
// viewZoom. The turn is for this frame's drawing: the caller puts the back
// direction back afterwards, as the placement does not always renew it.
float TvCameraZoom(const TvCameraKeys& keys, bool active, float seconds);

// Switches the view mode and resets the zoom and the custom view's offsets.
void SetViewMode(int mode);
// Switches the mode, falling back to the in-car view when the own car is
// viewed and the host forbids the mode.
void SelectViewMode(int mode);
// Whether the host forbids the mode for an own car.
bool ViewModeForbidden(int mode);
// Makes the car the viewed one; the own car in a forbidden mode switches to
// the in-car view.
void SetViewedCar(CarViewState* car);
// The viewed car, null while no game runs.
CarViewState* ViewedCar();
// Takes the viewed car's view settings and redoes the view geometry.
void RefreshViewedCarView();
// Records in the own car's view byte which mode its player watches it in.
void MarkOwnCarView();
// The custom view's X offset that puts its eye at the driver's eye: the
// car's eye from its seat, on the driver's side of the car.
float CustomEyePositionX(const CarViewState& car);
// Clears the custom view's eye offsets and their smoothing in the driver's
// views of a running game.
void ResetCustomViewOffset();
