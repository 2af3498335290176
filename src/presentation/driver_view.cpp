// The driver's views: the eye in the car, turned by the look inputs (smoothed
// head movement, head tracker, controller look axes or the mouse) and swayed
// by the car's accelerations. Car-local axes: x right, y forward, z up; the
// view's right, up and depth are the car's x, z and y.

#include "presentation/race_camera.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "render/custom_view.h"
#include "render/sort_tree.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTrackerScale = 0.00006103888f; // 1 / 16383: the full range is half a turn

float Clamp1(float x) {
    return std::clamp(x, -1.0f, 1.0f);
}

// x (1 - k) + x^3 k: a gentler response near the centre.
float Blend(float x) {
    const float k = Config.steerLookReduce;
    return k == 0 ? x : k * x * x * x + (1 - k) * x;
}

float Radians(float degrees) {
    return degrees * kPi / 180;
}

// The head tracker's angles and eye offsets while it gives fresh frames.
void ReadHeadTracker(RaceCameraState& g) {
    HeadTrackerReading r;
    if (!HeadTrackerHooks.read || HeadTrackerHooks.read(r) != 0) {
        LogLine("TrackIR : could not get data");
        if (HeadTrackerHooks.unload) HeadTrackerHooks.unload();
        return;
    }
    const float values[6] = {r.yaw, r.pitch, r.roll, r.x, r.y, r.z};
    bool usable = r.status == 0;
    for (float v : values) usable = usable && std::isfinite(v);
    if (usable) {
        if (uint16_t(r.frameSignature) == g.trackerLastFrame) {
            g.trackerStaleFrames = uint16_t(std::min(30, g.trackerStaleFrames + 1));
        } else {
            g.trackerLastFrame = uint16_t(r.frameSignature);
            g.trackerStaleFrames = 0;
        }
    } else {
        g.trackerStaleFrames = 30; // a bad status, or values that are not numbers
    }
    if (g.trackerStaleFrames >= 30) return;
    g.heading = Clamp1(r.yaw * kTrackerScale + g.heading / kPi) * kPi;
    g.pitch = std::clamp(r.pitch * -kTrackerScale, -0.133f, 0.5f) * kPi;
    g.roll = std::clamp(r.roll * -kTrackerScale, -0.5f, 0.5f) * kPi;
    // The tracker's offsets are floats in 65536ths of a metre, any size.
    g.eyeOffset[0] = r.x * (-1.0f / 65536);
    g.eyeOffset[1] = r.z * (-1.0f / 65536);
    g.eyeOffset[2] = r.y * (1.0f / 65536);
}

bool AxisAssigned(int function) {
    return Controls.axes[function].axis != AxisNone;
}

void ControllerLook(RaceCameraState& g) {
    const float value = AnalogueControls.lookHeading;
    if (!AxisAssigned(AxLookPitch) && !AxisAssigned(AxLookRoll)) {
        if (std::fabs(value) > 0.001f) g.heading = Clamp1(g.heading / kPi - value) * kPi;
        return;
    }
    g.heading = -(value * kPi);
    g.pitch = AnalogueControls.lookPitch * kPi * -0.5f;
    g.roll = AnalogueControls.lookRoll * kPi * -0.5f;
}

// Heading, pitch and roll from the look inputs (no smoothed head movement).
void LookAngles(RaceCameraState& g, int lookMode) {
    g.heading = g.smoothedLookAngle;
    g.pitch = g.basePitch;
    g.roll = 0;
    const float amount = Config.steerLookAmount;
    if (lookMode == 0) {
        if (HeadTrackerHooks.running && HeadTrackerHooks.running())
            ReadHeadTracker(g);
        else if (AxisAssigned(AxLookHeading))
            ControllerLook(g);
    } else if ((lookMode == 2 || lookMode == 3) && g.mouseLookActive) {
        g.heading = Clamp1(g.heading / kPi + Blend(Clamp1(-amount * Input.mouseScreenX))) * kPi;
        if (lookMode == 3) g.pitch = Blend(Clamp1(-amount * Input.mouseScreenY)) * kPi / 8;
    }
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    MulMatrix3(a, b, out);
    return out;
}

// The eye before the view's own offsets: the driver's animated head, else the
// car's default eye, moved by the seat offset. Without a driver animation the
// default eye still applies, so that the view is at eye height, not at the
// seat's point.
Vec3 SeatEye(const CarViewState& car, int mode) {
    const bool animated =
        car.driverAnimationLoaded && Config.disableAnimView != 1 && mode != ViewCustom;
    Vec3 e = animated ? car.animatedHead : car.defaultEye;
    e.x += car.mirroredSeat ? -car.seatOffset.x : car.seatOffset.x;
    e.y += car.seatOffset.y;
    e.z += car.seatOffset.z;
    return e;
}

void CustomEye(RaceCameraState& g, const CarViewState& car, Vec3& e) {
    const CustomView& v = CarCustomView;
    e.x = v.customOffset[0] + g.eyeOffset[0];
    e.y += g.eyeOffset[1] + v.customOffset[1];
    e.z += g.eyeOffset[2] + v.customOffset[2];
    g.insideCar = std::fabs(e.x) < car.halfWidth - 0.2f && car.frontLimit - 0.2f > e.y &&
                  e.y > car.rearLimit + 0.2f;
    g.customDrawMode = v.drawMode == 2 ? (g.insideCar ? 4 : 3) : v.drawMode;
}

// Metres in 16.16, held well inside the 32-bit range so that a view built
// from a wild reading can still be negated and multiplied.
int32_t ViewFixed(float metres) {
    return int32_t(std::lround(std::clamp(metres * 65536.0f, -2.0e9f, 2.0e9f)));
}

// A 16.16 coordinate moved by metres, kept within range.
int32_t Moved(int32_t p, float metres) {
    return int32_t(std::clamp<int64_t>(int64_t(p) + ViewFixed(metres), INT32_MIN, INT32_MAX));
}

} // namespace

float CustomEyePositionX(const CarViewState& car) {
    return SeatEye(car, ViewCustom).x;
}

void DriverViewOrientation(bool mirror, float dt) {
    RaceCameraState& g = RaceCamera;
    const CarViewState* car = g.viewedCar;
    if (!car) return;
    const int mode = RaceView.viewMode;
    const Matrix3& M = car->orientation;
    for (float& offset : g.eyeOffset) offset = 0;
    float tx = 0, ty = 0, tz = 0, w = 0;
    bool tilt = false;
    Matrix3 B = M, V;

    if (g.lookState == LookRear || mirror) {
        V = Multiply(B, Matrix3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}});
    } else {
        const CustomView& view = CarCustomView;
        g.basePitch = Radians(mode == ViewCustom ? view.customPitch : view.driverPitch);
        if (mode != ViewCustom || view.accelerationShift != 0) {
            tilt = true;
            tx = std::atan(car->acceleration[0]);
            ty = std::atan(car->acceleration[1]);
            tz = std::atan(car->acceleration[2]);
            if (Config.tiltDpg > 0.001f) {
                const float t = -(kPi / 180 * Config.tiltDpg * tz);
                const float c = std::cos(t), s = std::sin(t);
                for (int r = 0; r < 3; ++r) {
                    B.m[r][1] = c * M.m[r][1] + s * M.m[r][2];
                    B.m[r][2] = c * M.m[r][2] - s * M.m[r][1];
                }
            }
        }
        if (g.smoothedLook) {
            for (MotionProfile& p : g.look) StepMotionProfile(p, dt);
            if (mode == ViewCustom)
                for (int i = 0; i < 3; ++i) g.eyeOffset[i] = g.look[LookLateral + i].value;
            g.heading = g.look[LookHeading].value;
            g.pitch = g.look[LookPitch].value;
            g.roll = g.look[LookRoll].value;
        } else {
            LookAngles(g, mode == ViewCustom ? view.lookFunction : Config.steerLook);
        }
        g.viewedCar->lookYaw = g.heading;
        g.viewedCar->lookPitch = g.pitch;
        const Matrix3 H = Multiply(RotationMatrixZ(g.heading), RotationMatrix2(g.pitch, g.roll));
        V = Multiply(B, H);
        w = 1 - std::fabs(g.heading) / kPi;
    }

    ViewCamera& camera = *CurrentCamera;
    camera.position = car->position;
    Vec3 e = SeatEye(*car, mode);
    if (mirror) {
        e.x = 0;
        e.y += 0.6f;
    } else if (g.lookState == LookRear) {
        e.x = 0;
    } else if (mode == ViewCustom) {
        CustomEye(g, *car, e);
    } else {
        const float* in = CarCustomView.driverOffset;
        e = {e.x + g.eyeOffset[0] + in[0], e.y + g.eyeOffset[1] + in[1],
             e.z + g.eyeOffset[2] + in[2]};
    }
    if (tilt) {
        e.x -= Config.lspg * w * tx;
        e.y -= Config.fspg * w * ty;
        e.z -= Config.vspg * w * tz;
    }
    const Vec3 world = Mat3MulVec(M, e);
    camera.position = {Moved(camera.position.x, world.x), Moved(camera.position.y, world.y),
                       Moved(camera.position.z, world.z)};

    FixedMatrix& R = ViewTransform.m;
    const int columns[3] = {0, 2, 1}; // right, up, depth
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k) R.m[row][k] = ViewFixed(V.m[k][columns[row]]);
    // Kept in step with the rotation, so that view-space drawing agrees with
    // the camera matrix SetupCameraView builds.
    FixedVector rp;
    FixedMatVec(R, camera.position, rp);
    ViewTransform.t = {-rp.x, -rp.y, -rp.z};

    if (mirror) return;
    for (int i = 0; i < 3; ++i) g.lastForward[i] = M.m[i][1];
    // The camera looks where the view does: whoever takes the camera over
    // from this view (the layout editor's free camera, the picking ray)
    // starts from the direction seen.
    camera.backDirection = {-R.m[2][0], -R.m[2][1], -R.m[2][2]};
}
