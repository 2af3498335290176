// Camera motion and the free camera. Positions are 16.16 on the camera and
// metres in the profiles; 16-bit angles and radians meet through 10430.

#include "render/free_camera.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "render/sort_tree.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

FreeCameraSettings FreeCamera;
MotionProfile CameraMotion[CameraMotionCount];

namespace {

// 85 * 65536 / 360 is 15473.8, rounded up. Stopping short of the vertical keeps a horizontal part
// in the view direction, which FreeCameraKeyMove and CameraToWorld need for their right vectors.
constexpr int32_t kMaxPitch = 15474; // 85 degrees

// The product is formed in 64 bits before the shift: 1.5 * 2 is 98304 * 131072 >> 16 = 196608, or
// 3.0. The cast to 32 bits does not clamp.
int32_t Mul16(int64_t a, int64_t b) {
    return int32_t((a * b) >> 16);
}

bool OwnPlace() {
    return FreeCamera.mode == FreeCameraOverhead || FreeCamera.followCar;
}

void SetXY(int32_t x, int32_t y) {
    CurrentCamera->position.x = x;
    CurrentCamera->position.y = y;
}

// The camera height scaled by factor, kept within 16.16 range.
int32_t ScaledHeight(int32_t z, float factor) {
    // Clamped while still a double, since converting a value outside the range of int32_t is
    // undefined.
    double scaled = std::round(double(z) * factor);
    return int32_t(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

// Sends a ray from the camera through pixel (mx, my) and cuts it with the plane z = height. The
// view plane lies at distance 1 and is W wide, and the width scales both directions. With a view
// from 0 to 1000 and W = 1, mx = 750 gives 0.25 before normalising. out is written only on
// success.
int PickGroundAt(FixedVector& out, int32_t height, float mx, float my) {
    const float L = float(View.externalLeft), R = float(View.externalRight);
    if (mx < L || mx > R || !(R > L)) return 0;
    FixedVector P;
    GetCameraPosition(P, nullptr);
    const float k = 1.0f / (R - L);
    const float W = FreeCamera.viewWidth > 0 ? FreeCamera.viewWidth : Config.editorViewScale;
    const float WH = float(ScreenArea.height);
    Vec3 ray{(mx - (L + R) / 2) * k * W, (WH / 2 - my) * k * W, 1};
    const float length = std::sqrt(ray.x * ray.x + ray.y * ray.y + 1);
    ray = {ray.x / length, ray.y / length, 1 / length};
    const Vec3 w = Mat3MulVec(CameraToWorld(), ray);
    // The ray must fall by more than 0.02 per unit of length, a little over 1 degree below level,
    // which also keeps the divisions by w.z away from zero.
    if (w.z >= -0.02f) return 0;
    const float d = float(P.z) - float(height);
    // With d = 10 m and w = (0.6, 0, -0.8), dx is -7.5 m, so the point lies 7.5 m further along x
    // than the camera.
    const double dx = std::round(double(w.x) * d / w.z), dy = std::round(double(w.y) * d / w.z);
    out.x = int32_t(std::clamp(double(P.x) - dx, double(INT32_MIN), double(INT32_MAX)));
    out.y = int32_t(std::clamp(double(P.y) - dy, double(INT32_MIN), double(INT32_MAX)));
    out.z = height;
    return 1;
}

void TurnByMouse(int dx, int dy) {
    if (Config.screenFlags & 0x10) {
        dx = -dx;
        dy = -dy;
    }
    ViewCamera& c = *CurrentCamera;
    // 36 units are about 0.2 degrees per pixel, and the 16-bit cast wraps the heading at a full
    // turn. Pitch must not wrap, so it is clamped in 32 bits before it is narrowed.
    c.heading = uint16_t(c.heading + dx * 36);
    const int32_t low = FreeCamera.mode == FreeCameraWalking ? 0 : -kMaxPitch;
    c.pitch = int16_t(std::clamp(int32_t(c.pitch) - dy * 18, low, kMaxPitch));
}

// The ground point straight ahead stays where it is while the camera moves
// along its view line by factor f (16.16).
void ZoomAlongView(int64_t f) {
    ViewCamera& c = *CurrentCamera;
    const FixedVector b = c.backDirection;
    if (b.z >= -512 && b.z <= 512) return;
    // t is the distance along the back direction from the plane z = 0 to the camera. At a height
    // of 20 m with b.z = 0.5, t is 40 m; f = 1.0625 makes k 2.5 m and lifts the camera by 1.25 m
    // to 21.25 m, which is 20 * 1.0625.
    const int64_t t = int64_t(c.position.z) * 65536 / b.z;
    const int64_t k = ((t * f) >> 16) - t;
    c.position.x += Mul16(b.x, k);
    c.position.y += Mul16(b.y, k);
    c.position.z += Mul16(b.z, k);
}

} // namespace

void InitCameraMotion() {
    CameraDirectionFromAngles();
    const ViewCamera& c = *CurrentCamera;
    // The order must match CameraMotionAxis, because the loop index serves as the axis.
    const int32_t values[6] = {c.backDirection.x, c.backDirection.y, c.backDirection.z,
                               c.position.x,      c.position.y,      c.position.z};
    for (int i = 0; i < 6; ++i) InitMotionProfile(CameraMotion[i], FixedToFloat(values[i]), 0);
    // The factor is 1 / 10430, the inverse of the one in ApplyCameraMotion: a roll of 16384
    // becomes about 1.571 radians and returns as 16384.
    InitMotionProfile(CameraMotion[MotionRoll], float(c.roll) * 0.00009587728f, 0);
}

void StepCameraMotion(float dt) {
    for (MotionProfile& p : CameraMotion) StepMotionProfile(p, dt);
}

void ApplyCameraMotion() {
    ViewCamera& c = *CurrentCamera;
    c.backDirection = {ToFixed(CameraMotion[MotionBackX].value),
                       ToFixed(CameraMotion[MotionBackY].value),
                       ToFixed(CameraMotion[MotionBackZ].value)};
    // The components glide separately, so the vector can lose its unit length on the way: (0.5,
    // 0.5, 0) between two axes is only 0.71 long.
    FixedNormalise(c.backDirection);
    c.position = {ToFixed(CameraMotion[MotionPositionX].value),
                  ToFixed(CameraMotion[MotionPositionY].value),
                  ToFixed(CameraMotion[MotionPositionZ].value)};
    c.roll = int16_t(std::lround(CameraMotion[MotionRoll].value * 10430.0f));
}

void RetargetCameraMotion() {
    CameraDirectionFromAngles();
    const ViewCamera& c = *CurrentCamera;
    const int32_t values[6] = {c.backDirection.x, c.backDirection.y, c.backDirection.z,
                               c.position.x,      c.position.y,      c.position.z};
    for (int i = 0; i < 6; ++i)
        SetMotionTarget(CameraMotion[i], FixedToFloat(values[i]), 0, Config.editorSoft);
    // The camera stood at its destination only to be read as the target; this puts it back on the
    // glide. Roll gets no new target here.
    ApplyCameraMotion();
}

void GetCameraMotionSpeed(float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = CameraMotion[MotionPositionX + i].speed;
}

// During a glide the camera's fields hold a place on the way, so a move built on them would lose
// the distance still to go. The targets include it.
void GetCameraPosition(FixedVector& position, FixedVector* back) {
    const ViewCamera& c = *CurrentCamera;
    if (OwnPlace()) {
        position = c.position;
        if (back) *back = c.backDirection;
        return;
    }
    position = {ToFixed(CameraMotion[MotionPositionX].target),
                ToFixed(CameraMotion[MotionPositionY].target),
                ToFixed(CameraMotion[MotionPositionZ].target)};
    if (back)
        *back = {ToFixed(CameraMotion[MotionBackX].target),
                 ToFixed(CameraMotion[MotionBackY].target),
                 ToFixed(CameraMotion[MotionBackZ].target)};
}

void FreeCameraKeyMove(int32_t speed) {
    const float dt = float(Timing.realMs) * 0.001f;
    FixedVector P, D;
    GetCameraPosition(P, &D);
    ViewCamera& c = *CurrentCamera;
    if (Input.ctrlHeld) {
        if (FreeCamera.mode != FreeCameraOverhead) return;
        // The power of dt makes the climb independent of frame length: two frames of 0.5 s scale
        // by 2 * 2, the same as one of 1 s.
        if (Input.upHeld)
            c.position.z = ScaledHeight(P.z, std::pow(4.0f, dt));
        else if (Input.downHeld)
            c.position.z = ScaledHeight(P.z, std::pow(0.25f, dt));
        return;
    }
    const int strafe = int(Input.rightHeld) - int(Input.leftHeld);
    const int forward = int(Input.upHeld) - int(Input.downHeld);
    if (strafe == 0 && forward == 0) return;
    int64_t s = speed;
    if (FreeCamera.mode == FreeCameraOverhead)
        s = (s * std::max<int64_t>(65536, std::llabs(2 * int64_t(c.position.z)))) >> 16;
    // Dropping z and normalising keeps the speed independent of pitch. R is F turned a quarter
    // clockwise, so (0, 1) gives (1, 0).
    FixedVector F{-D.x, -D.y, 0};
    FixedNormalise(F);
    FixedVector R{F.y, -F.x, 0};
    FixedNormalise(R);
    const int64_t along = std::llround(double(s) * forward * dt);
    const int64_t across = std::llround(double(s) * strafe * dt);
    c.position = {P.x + Mul16(F.x, along) + Mul16(R.x, across),
                  P.y + Mul16(F.y, along) + Mul16(R.y, across), P.z};
}

void FreeCameraMouse(const MouseEvent& e) {
    if (e.rightHeld && !e.leftHeld) {
        if (!Input.ctrlHeld) TurnByMouse(e.dx, e.dy);
        return;
    }
    const bool overhead = FreeCamera.mode == FreeCameraOverhead;
    if (e.wheel != 0 && !overhead) return;
    if (!e.leftHeld && e.wheel == 0) return;
    if ((e.rightHeld || e.wheel != 0) && overhead) {
        int64_t f;
        if (e.wheel == 1) {
            // About 16/17, which moves closer; the other wheel direction uses 17/16, so a notch
            // each way nearly cancels.
            f = 61680;
        } else if (e.wheel == 2) {
            f = 0x11000;
        } else {
            const int64_t H = ScreenArea.height;
            if (H <= 0) return;
            // Dragging down by a third of the screen height doubles the distance. With H = 900 and
            // dy = 30 the factor is 1.1, or 72089.
            f = (H + 3 * int64_t(e.dy)) * 65536 / H;
        }
        ZoomAlongView(f);
        return;
    }
    FixedVector A, B;
    const float mx = float(Input.mouseX), my = float(Input.mouseY);
    if (!PickGroundAt(A, FreeCamera.pickHeight, mx - float(e.dx), my - float(e.dy))) return;
    if (!PickGroundAt(B, FreeCamera.pickHeight, mx, my)) return;
    FixedVector P;
    GetCameraPosition(P, nullptr);
    // A was under the pointer before the drag step and B is now, so shifting the camera back by B
    // - A keeps the grabbed point under the pointer.
    SetXY(P.x - (B.x - A.x), P.y - (B.y - A.y));
}

int PickGround(FixedVector& out, int32_t height) {
    return PickGroundAt(out, height, float(Input.mouseX), float(Input.mouseY));
}

Matrix3 CameraToWorld() {
    const FixedVector& b = CurrentCamera->backDirection;
    Vec3 F{-float(b.x), -float(b.y), -float(b.z)};
    float length = std::sqrt(F.x * F.x + F.y * F.y + F.z * F.z);
    if (length > 0) F = {F.x / length, F.y / length, F.z / length};
    // The right vector is horizontal, so the matrix carries no roll. A vertical view leaves it
    // zero, and the up vector with it.
    Vec3 R{F.y, -F.x, 0};
    length = std::sqrt(R.x * R.x + R.y * R.y);
    if (length > 0) R = {R.x / length, R.y / length, 0};
    const Vec3 U{R.y * F.z - R.z * F.y, R.z * F.x - R.x * F.z, R.x * F.y - R.y * F.x};
    return Matrix3{{{R.x, U.x, F.x}, {R.y, U.y, F.y}, {R.z, U.z, F.z}}};
}
