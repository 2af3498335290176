// The chase, helicopter and trackside views, and the view mode and viewed car
// switches. Positions are 16.16; the car's camera target is in metres.

#include "presentation/race_camera.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/start_mode.h"
#include "render/custom_view.h"
#include "render/free_camera.h"
#include "render/view.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RaceCameraState RaceCamera;
HeadTrackerServices HeadTrackerHooks;

namespace {

// Pins a result beyond the 16.16 range to its end instead of letting it wrap to the opposite side
// of the world.
int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Subtracts in 64 bits, because two far points can differ by more than 32 bits hold.
FixedVector Difference(const FixedVector& a, const FixedVector& b) {
    return {Saturate(int64_t(a.x) - b.x), Saturate(int64_t(a.y) - b.y),
            Saturate(int64_t(a.z) - b.z)};
}

FixedVector CameraTarget(const CarViewState& car) {
    return {ToFixed(car.cameraTarget[0]), ToFixed(car.cameraTarget[1]),
            ToFixed(car.cameraTarget[2])};
}

// A direction too close to the vertical to turn into a view.
bool NearlyVertical(const FixedVector& d) {
    // True when the horizontal part is at most a sixteenth of the vertical: 16 m down and 1 m
    // across counts as vertical. A zero vector does too, so callers that divide by a length are
    // covered.
    return uint64_t(IntHypot2(d.x, d.y)) <= uint64_t(std::abs(int64_t(d.z >> 4)));
}

// Also answers false for -1, the value used for no camera object.
bool IsCameraObject(const TrackWorld* world, int r) {
    return r >= 0 && r < world->objectCount && world->objects[r] &&
           world->objects[r]->TypeCode() == ObjectCamera;
}

// Places and aims the camera from the trackside camera object at the point
// and takes its zoom; a view the object cannot give keeps the camera's place.
void PlaceAtCameraObject(const TrackWorld* world, const FixedVector& point, int r) {
    const CameraView view = CameraObjectView(world, point, r);
    RaceCamera.tracksideZoom = view.fov;
    if (!view.set) return;
    ViewCamera& c = *CurrentCamera;
    c.position = view.position;
    // The camera stores the direction it looks away from, hence the minus signs.
    c.backDirection = {ToFixed(-view.direction[0]), ToFixed(-view.direction[1]),
                       ToFixed(-view.direction[2])};
}

// Without a viewed car: the trackside camera over start position 0.
void PlaceOverStart() {
    // Switched only when needed, since SetViewMode resets zoom and pan and would undo the keys at
    // every call.
    if (RaceView.viewMode != ViewTrackside) SetViewMode(ViewTrackside);
    const TrackWorld* world = CurrentWorld;
    if (!world) return;
    FixedVector T;
    float heading;
    GetStartPosition(world, T, heading, 0);
    // Aims one metre (65536) above the height the ray hits.
    T.z = Saturate(int64_t(VerticalRayHit(T.x, T.y, T.z, true)) + 65536);
    const int r = FindCameraTriangle(world, T);
    if (IsCameraObject(world, r)) {
        RaceCamera.cameraObject = r;
        PlaceAtCameraObject(world, T, r);
    }
}

// The camera area's point, or a camera object of the car's place; false when
// neither gives a view.
bool PlaceTrackside(const CarViewState& car, const FixedVector& T) {
    const TrackWorld* world = CurrentWorld;
    if (!world) return false;
    // A camera area comes first. It leaves cameraObject at -1, so TvCameraZoom then works from its
    // fixed base zoom.
    if (const AreaObject* area = FindCameraArea(world, car.position.x, car.position.y)) {
        const FixedVector d = Difference(area->cameraPoint, T);
        // Worked in doubles, as the squares would overflow integers. The length is in 16.16 units,
        // so the limit of 256 is 1/256 m, about 4 mm.
        const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        if (!NearlyVertical(d) && length > 256) {
            RaceCamera.cameraArea = area;
            ViewCamera& c = *CurrentCamera;
            c.position = area->cameraPoint;
            c.backDirection = {ToFixed(d.x / length), ToFixed(d.y / length), ToFixed(d.z / length)};
            return true;
        }
    }
    // On the path, the node already names its camera object; elsewhere it is searched for from the
    // target point.
    int r;
    const TrackPath* path = world->currentPath;
    if (path && car.pathNode >= 0 && car.pathNode < int(path->nodes.size()))
        r = path->nodes[size_t(car.pathNode)].cameraObject;
    else
        r = FindCameraTriangle(world, T);
    // Any index out of range becomes -1, since TvCameraZoom takes a value of 0 or more as a camera
    // object.
    if (r < 0 || r >= world->objectCount) r = -1;
    RaceCamera.cameraObject = r;
    if (!IsCameraObject(world, r)) return false;
    PlaceAtCameraObject(world, T, r);
    return true;
}

// Trails the car: from behind it along its forward axis (follow view with
// "FV Dir" 1), else from where the camera is.
void PlaceFollow(const CarViewState& car, const FixedVector& T, int mode) {
    ViewCamera& c = *CurrentCamera;
    FixedVector d;
    if (mode == ViewFollow && Config.fvDir == 1) {
        d = {ToFixed(car.orientation.m[0][1]), ToFixed(car.orientation.m[1][1]),
             ToFixed(car.orientation.m[2][1])};
    } else {
        // Points from the camera's last place to the car, so the camera is dragged along behind
        // and swings round gradually in turns.
        d = Difference(T, c.position);
    }
    // Leaves the camera as it was; this also keeps g below from being zero.
    if (NearlyVertical(d)) return;
    const double g = double(IntHypot2(d.x, d.y));
    const double dist = mode == ViewHeli ? 10.0 : Config.fvDist;
    // Scales the horizontal offset to dist metres. With d = 3 m and 4 m, g is 5 m, and a dist of
    // 10 gives k = 2: the camera sits 6 m and 8 m back. The height comes on top, 5 m at a pitch of
    // 30 degrees.
    const double k = dist * 65536 / g;
    const double h = mode == ViewHeli ? 60.0 : std::sin(Config.fvPitch * M_PI / 180) * dist;
    c.position = {Saturate(T.x - std::llround(d.x * k)), Saturate(T.y - std::llround(d.y * k)),
                  Saturate(int64_t(T.z) + ToFixed(h))};
    c.backDirection = Difference(c.position, T);
    FixedNormalise(c.backDirection);
}

bool GameRuns() {
    return GameMode != GameNone;
}

// One key pair moves a value by the frame's seconds within its range; both
// keys put it back to its rest value.
float MoveByKeys(float value, bool up, bool down, float seconds, float low, float high,
                 float rest) {
    if (up && down) return rest;
    // Moves one unit per second held, so the zoom takes two seconds from 1 to 3.
    if (up) value += seconds;
    if (down) value -= seconds;
    return std::clamp(value, low, high);
}

// A new target is set only when it differs from the current one, but the profile is stepped at
// every call.
void FollowTarget(MotionProfile& p, float target, float seconds) {
    if (p.target != target) SetMotionTarget(p, target, 0, Config.cameraDelay);
    StepMotionProfile(p, seconds);
}

// The back direction turned about the vertical by the angle (radians,
// positive to the left).
void TurnCamera(ViewCamera& c, float angle) {
    if (angle == 0) return;
    const double s = std::sin(angle), k = std::cos(angle);
    // Both old components are copied first because each new one needs both.
    const double x = c.backDirection.x, y = c.backDirection.y;
    c.backDirection.x = Saturate(std::llround(x * k - y * s));
    c.backDirection.y = Saturate(std::llround(x * s + y * k));
}

} // namespace

void ResetRaceCamera() {
    RaceCamera = RaceCameraState{};
}

// Returns true only for the in-car and custom views, which DriverViewOrientation handles. The area
// and object are cleared first so that none from an earlier call affects the zoom.
bool PlaceRaceCamera(float dt) {
    RaceCamera.cameraObject = -1;
    RaceCamera.cameraArea = nullptr;
    const CarViewState* car = RaceCamera.viewedCar;
    if (!car) {
        PlaceOverStart();
        return false;
    }
    const int mode = RaceView.viewMode;
    if (mode == ViewInCar || mode == ViewCustom) {
        DriverViewOrientation(false, dt);
        return true;
    }
    FixedVector T = CameraTarget(*car);
    if (mode == ViewTrackside) {
        if (PlaceTrackside(*car, T)) return false;
        // No trackside view was found, so the car is trailed instead. cameraObject may still hold
        // an index that is not a camera, and TvCameraZoom would then use an old zoom.
        RaceCamera.tracksideZoom = 1.0f;
    } else if (mode == ViewFollow || mode == ViewHeli) {
        T.z = Saturate(int64_t(T.z) + ToFixed(Config.fvHeight));
    } else {
        return false;
    }
    PlaceFollow(*car, T, mode);
    return false;
}

// Must follow PlaceRaceCamera: it reads the cameraObject chosen there and turns the back direction
// set there by the pan. While inactive the keys are ignored, but the profiles still glide to their
// targets.
float TvCameraZoom(const TvCameraKeys& keys, bool active, float seconds) {
    float& zoom = RaceCamera.zoom[0];
    float& pan = RaceCamera.zoom[1];
    if (active) {
        zoom = MoveByKeys(zoom, keys.zoomOut, keys.zoomIn, seconds, 1, 3, 1);
        pan = MoveByKeys(pan, keys.panLeft, keys.panRight, seconds, -TvPanLimit, TvPanLimit, 0);
    }
    FollowTarget(RaceCamera.zoomProfile[0], zoom, seconds);
    FollowTarget(RaceCamera.zoomProfile[1], pan, seconds);
    // The keys' zoom multiplies this base: a trackside zoom of 1.5 with the profile at 2 gives 3.
    const float base = RaceCamera.cameraObject >= 0 ? RaceCamera.tracksideZoom : 2.0f;
    RaceCamera.viewZoom = RaceCamera.zoomProfile[0].value * base;
    if (CurrentCamera) TurnCamera(*CurrentCamera, RaceCamera.zoomProfile[1].value);
    return RaceCamera.viewZoom;
}

void SetViewMode(int mode) {
    // Has to come before the assignment, as both this test and ResetCustomViewOffset look at the
    // old mode.
    if (mode != RaceView.viewMode || mode < ViewInCar) ResetCustomViewOffset();
    RaceView.viewMode = mode;
    RaceCamera.zoom[0] = 1.0f;
    RaceCamera.zoom[1] = 0;
    // The profiles are reset along with the key values, or the view would glide over from the old
    // zoom.
    InitMotionProfile(RaceCamera.zoomProfile[0], 1.0f, 0);
    ClearMotionProfile(RaceCamera.zoomProfile[1]);
    RaceCamera.viewZoom = 2;
    // Both calls read RaceView.viewMode, so they come after it is set.
    RefreshViewedCarView();
    MarkOwnCarView();
    if (StartMode.graphics) RaceCamera.viewGeometryRedo = true;
}

// Only the follow and custom views are barred by the host's rule; the others stay open.
bool ViewModeForbidden(int mode) {
    return HostRule(HostFlagForceCockpit) && (mode == ViewFollow || mode == ViewCustom);
}

void SelectViewMode(int mode) {
    // A null own car does not count as viewed, even when the viewed car is null too.
    const bool ownViewed = RaceCamera.ownCar && RaceCamera.ownCar == RaceCamera.viewedCar;
    SetViewMode(ownViewed && ViewModeForbidden(mode) ? ViewInCar : mode);
}

void SetViewedCar(CarViewState* car) {
    FreeCamera.followCar = false;
    RaceCamera.viewedCar = car;
    // SetViewMode ends with the same two updates, so they are not repeated here.
    if (car && car == RaceCamera.ownCar && ViewModeForbidden(RaceView.viewMode)) {
        SetViewMode(ViewInCar);
        return;
    }
    RefreshViewedCarView();
    MarkOwnCarView();
}

// Outside a game the result is null even if a viewed car is still set.
CarViewState* ViewedCar() {
    return GameRuns() ? RaceCamera.viewedCar : nullptr;
}

void RefreshViewedCarView() {
    if (const CarViewState* car = RaceCamera.viewedCar) {
        const int mode = RaceView.viewMode;
        if (mode == ViewInCar || mode == ViewCustom) SelectViewCar(car->carCode);
        if (mode == ViewFollow) {
            // Puts the camera one metre behind the car, so that PlaceFollow, which may start from
            // the camera's place, trails it from the rear.
            ViewCamera& c = *CurrentCamera;
            c.position = {Saturate(int64_t(car->position.x) - ToFixed(car->orientation.m[0][1])),
                          Saturate(int64_t(car->position.y) - ToFixed(car->orientation.m[1][1])),
                          car->position.z};
        }
    }
    UpdateViewGeometry();
}

void MarkOwnCarView() {
    CarViewState* own = RaceCamera.ownCar;
    if (!own) return;
    // 255 stands for the own car not being viewed. The countdown restarts only when the byte
    // changes.
    const uint8_t v = own == RaceCamera.viewedCar ? uint8_t(RaceView.viewMode) : uint8_t(255);
    if (own->viewByte == v) return;
    own->viewByte = v;
    own->viewResendCountdown = 250;
}

void ResetCustomViewOffset() {
    // Outside a game, or coming from a mode below ViewInCar, the offsets are left as they are.
    if (!GameRuns() || RaceView.viewMode < ViewInCar) return;
    for (float& offset : RaceCamera.eyeOffset) offset = 0;
    for (MotionProfile& p : RaceCamera.look) ClearMotionProfile(p);
}
