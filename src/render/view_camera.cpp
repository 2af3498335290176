// The view camera: the 16.16 view transform, the device's camera matrix and
// projection, the side planes of the view volume and the light state derived
// from the camera. Products of 16.16 values are formed in 64 bits and shifted
// right by 16.

#include "core/base/config.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// Program lifetime: set up by start-up, moved for every drawn view.
ViewCamera TheViewCamera;
ViewCamera* CurrentCamera = &TheViewCamera;
// Starts as the identity at the origin. The rows of m are the view's right, up and forward axes in
// world space, and t is the turned camera position negated.
FixedTransform ViewTransform = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};
float CameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
ViewPlanes CameraPlanes;
float SunDirectionView[3] = {0, 0, 1};
int32_t MapViewScale = 0;
int32_t CameraViewportTop = 0, CameraViewportBottom = 0;
PreviewArea Preview;

namespace {

// The quotient is truncated toward zero and b must not be 0; BuildViewMatrix returns before
// dividing when its divisor is 0.
int32_t Div16(int64_t a, int64_t b) {
    return int32_t(a * 65536 / b);
}

// The shift rounds down, so a tiny negative product gives -1 rather than 0.
int32_t Mul16(int64_t a, int64_t b) {
    return int32_t((a * b) >> 16);
}

// The side plane (x, y, z) made unit length.
FixedVector Plane(int32_t x, int32_t y, int64_t z) {
    // z arrives in 64 bits and is clamped before it is narrowed: a wrapped value would change sign
    // and turn the plane to face the other way.
    FixedVector v{x, y, int32_t(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX))};
    FixedNormalise(v);
    return v;
}

// The normals point into the view volume, in view space with y up and z forward, and the planes
// pass through the eye, so no offset is kept. z is the distance of the edge from the projection
// centre at unit depth: with a view width of 131072, 800 pixels and the centre 400 from the left
// edge it is 131072 * 400 / 800 = 65536, a plane at 45 degrees.
void SetPlanes(int left, int top, int right, int bottom, int width, int height) {
    const ViewCamera& c = *CurrentCamera;
    int64_t W = c.viewWidth, H = c.viewHeight;
    if (width != 0) {
        CameraPlanes.left = Plane(65536, 0, W * (c.centreX - left) / width);
        CameraPlanes.right = Plane(-65536, 0, W * (right - c.centreX) / width);
    } else {
        CameraPlanes.left = Plane(65536, 0, 65536);
        CameraPlanes.right = Plane(-65536, 0, 65536);
    }
    if (height != 0) {
        CameraPlanes.bottom = Plane(0, 65536, H * (bottom - c.centreY) / height);
        CameraPlanes.top = Plane(0, -65536, H * (c.centreY - top) / height);
    } else {
        CameraPlanes.bottom = Plane(0, 65536, 65536);
        CameraPlanes.top = Plane(0, -65536, 65536);
    }
}

// Row-vector form: a world point moves by -p (and 128 m back along the view in
// the map view), then turns by R, whose rows become the matrix's columns. The
// scene meshes' shaders take world x view x projection from the camera
// constants, so the default camera is loaded again for this view: otherwise
// they would draw with whichever view was set up when the scene began (a
// render-target pass before this view, or the last frame).
void LoadCameraMatrix() {
    const FixedMatrix& R = ViewTransform.m;
    const FixedVector& p = CurrentCamera->position;
    float rotation[16];
    MatIdentity(rotation);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) rotation[col * 4 + row] = FixedToFloat(R.m[row][col]);
    float translation[16];
    MatIdentity(translation);
    translation[12] = -FixedToFloat(p.x);
    translation[13] = -FixedToFloat(p.y);
    translation[14] = -FixedToFloat(p.z);
    if (MapViewScale != 0) {
        // The 128 m go into the device's matrix alone. ViewTransform keeps the true position, so
        // WorldPointInView and ProjectToScreen are not shifted by it.
        for (int i = 0; i < 3; ++i) translation[12 + i] += 128.0f * FixedToFloat(R.m[2][i]);
    }
    MatMultiply(translation, CameraMatrix, rotation);
    SetViewTransform(CameraMatrix);
    ResetWorldTransform();
    UseDefaultCamera();
}

// Turns the camera's world-space sun direction into view space with the current ViewTransform, so
// the view matrix must be built first. The ambient axis is world up seen from the camera, which is
// the third column of R.
void SetCameraLight() {
    const FixedMatrix& R = ViewTransform.m;
    FixedMatVec(R, CurrentCamera->objectSunDirection, Light.sunDirection);
    Light.objectSunDirection = CurrentCamera->objectSunDirection;
    SunDirectionView[0] = FixedToFloat(Light.sunDirection.x);
    SunDirectionView[1] = FixedToFloat(Light.sunDirection.y);
    SunDirectionView[2] = FixedToFloat(Light.sunDirection.z);
    FixedMatVec(R, FixedVector{0, 0, 65536}, Light.ambientAxis);
}

} // namespace

// Clears the whole camera, so ambient, sky and roll must be set after this call. The sun direction
// may have any length, but back is stored as given and BuildViewMatrix needs it at unit length.
// The camera also becomes CurrentCamera, so it must live as long as it is in use.
void InitViewCamera(ViewCamera* camera, const FixedVector& position, const FixedVector& back,
                    int32_t viewWidth, const FixedVector& sunDirection) {
    *camera = ViewCamera{};
    camera->position = position;
    camera->backDirection = back;
    camera->viewWidth = viewWidth;
    FixedNormaliseOrUp(sunDirection, camera->objectSunDirection);
    std::fill(std::begin(camera->sun), std::end(camera->sun), uint8_t(255));
    for (int32_t& level : Light.sunColour) level = 255;
    camera->reflectionSine = 0;
    camera->reflectionCosine = 0;
    camera->reflectionScale = 1.0f;
    // These angles do not touch backDirection, which stays as passed in until
    // CameraDirectionFromAngles derives it from them.
    camera->heading = 0xE800;
    camera->pitch = 0x0C00;
    CurrentCamera = camera;
}

void InitProgramViewCamera() {
    // The length of (10, 10, 5) is 15, so this becomes about (0.667, 0.667, 0.333).
    FixedVector back{ToFixed(10), ToFixed(10), ToFixed(5)};
    FixedNormalise(back);
    // View width 2 (90 degrees): the track drawing takes the camera's width as
    // the race view's, which the view settings' default field of view gives.
    InitViewCamera(&TheViewCamera, FixedVector{ToFixed(10), ToFixed(10), ToFixed(3)}, back,
                   ToFixed(2), FixedVector{ToFixed(0.5), ToFixed(-1), ToFixed(2)});
    const RgbColour ground = Config.ground, sky = Config.skyHigh;
    const uint8_t groundBytes[3] = {ground.r, ground.g, ground.b};
    const uint8_t skyBytes[3] = {sky.r, sky.g, sky.b};
    // The colours go in after InitViewCamera, which clears them, and before UpdateCameraLighting,
    // which reads them.
    std::copy(std::begin(groundBytes), std::end(groundBytes), TheViewCamera.ambient);
    std::copy(std::begin(skyBytes), std::end(skyBytes), TheViewCamera.sky);
    UpdateCameraLighting();
    BuildViewMatrix();
}

// Copies the configured sun colour and the current camera's ambient and sky into Light. It has to
// run again after those colours or the current camera change.
void UpdateCameraLighting() {
    ViewCamera& c = *CurrentCamera;
    c.sun[0] = Config.sunColour.r;
    c.sun[1] = Config.sunColour.g;
    c.sun[2] = Config.sunColour.b;
    for (int i = 0; i < 3; ++i) {
        Light.sunColour[i] = c.sun[i];
        Light.secondColour[i] = c.sky[i];
        // Ambient is scaled so that 200 reaches full brightness, and anything brighter is capped:
        // 100 gives 127 and 220 gives 255. The difference to the sky uses the same scale but keeps
        // its sign, so a sky darker than the ambient gives a negative value.
        Light.ambientLow[i] = uint8_t(std::min(255, c.ambient[i] * 255 / 200));
        Light.ambientDifference[i] = (int32_t(c.sky[i]) - c.ambient[i]) * 255 / 200;
    }
    Light.blend2x = Config.allow2xBlend != 0;
}

// Turns the unit y axis by heading and pitch. Only the direction changes here; the view follows at
// the next BuildViewMatrix.
void CameraDirectionFromAngles() {
    ViewCamera& c = *CurrentCamera;
    FixedMatrix turn;
    FixedRotZX(turn, c.heading, c.pitch);
    FixedMatVec(turn, FixedVector{0, 65536, 0}, c.backDirection);
}

// Builds right, up and forward from the unit vector b that points backwards out of the view. For b
// = (0, 1, 0), g is 1 and the rows become right (-1, 0, 0), up (0, 0, 1) and forward (0, -1, 0).
void BuildViewMatrix() {
    const ViewCamera& c = *CurrentCamera;
    const FixedVector& b = c.backDirection;
    int64_t g = IntHypot2(b.x, b.y);
    // Looking straight up or down leaves no horizontal direction to take the right axis from, so
    // the previous transform stays in place.
    if (g == 0) return;
    int32_t bxg = Div16(b.x, g), byg = Div16(b.y, g);
    FixedMatrix& R = ViewTransform.m;
    FixedMatSet(R, -byg, bxg, 0, -Mul16(bxg, b.z), -Mul16(byg, b.z), int32_t(g), -b.x, -b.y, -b.z);
    if (c.roll != 0) {
        FixedMatrix roll, rolled;
        FixedRotZ(roll, c.roll);
        // The roll multiplies from the left, so it mixes the right and up rows and leaves the
        // forward row alone.
        FixedMatMul(roll, R, rolled);
        R = rolled;
    }
    // After the roll, so that the transform agrees with the camera matrix.
    FixedVector rp;
    FixedMatVec(R, c.position, rp);
    ViewTransform.t = {-rp.x, -rp.y, -rp.z};
}

// Turns the finished transform about the view's own up axis; yaw is in radians and positive turns
// left, as for the side renders in ViewGeometry. Turns add up, so each render starts from a fresh
// BuildViewMatrix. The device matrix, light and planes follow only when SetupCameraView runs
// afterwards.
void TurnViewTransform(float yaw) {
    if (yaw == 0 || !CurrentCamera) return;
    FixedMatrix& R = ViewTransform.m;
    const double c = std::cos(double(yaw)), s = std::sin(double(yaw));
    for (int k = 0; k < 3; ++k) {
        // Both old values are read before either row is written, as each new row needs both.
        const double right = R.m[0][k], depth = R.m[2][k];
        R.m[0][k] = FixedRound(c * right + s * depth);
        R.m[2][k] = FixedRound(c * depth - s * right);
    }
    FixedVector rp;
    FixedMatVec(R, CurrentCamera->position, rp);
    ViewTransform.t = {-rp.x, -rp.y, -rp.z};
}

// Expects CurrentCamera and ViewTransform to be ready. w is the view's width at unit depth, and
// the shifts move the projection centre in half viewports, so 0 is the middle. The camera's centre
// and view size are stored before SetPlanes, which reads them.
void SetupCameraView(int left, int top, int right, int bottom, float shiftX, float shiftY, float w,
                     float zoom) {
    int width = std::max(0, right - left), height = std::max(0, bottom - top);
    CameraViewportTop = top;
    CameraViewportBottom = bottom;
    DevSetViewportRect(uint32_t(std::max(0, left)), uint32_t(std::max(0, top)), uint32_t(width),
                       uint32_t(height));
    if (MapViewScale != 0) {
        // SetMapProjection reads the width and depth range from Xform and replaces the projection
        // matrix, so it has to come second.
        SetProjection(2.0f, 0.0f, 1024.0f, shiftX, shiftY);
        SetMapProjection(FixedToFloat(MapViewScale));
    } else {
        // Zooming in brings the near plane closer: zoom 2 gives 0.125. A zoom of 0 or less counts
        // as 1.
        SetProjection(w, 0.25f / (zoom > 0 ? zoom : 1.0f), 4160.0f, shiftX, shiftY);
    }

    ViewCamera& c = *CurrentCamera;
    c.centreX = left + int32_t(std::lround((shiftX + 1) * 0.5f * float(width)));
    c.centreY = top + int32_t(std::lround((shiftY + 1) * 0.5f * float(height)));
    if (width != 0) {
        c.viewWidth = ToFixed(w);
        // The height follows the viewport's shape: w = 2 on 800 by 600 gives 131072 * 600 / 800 =
        // 98304, or 1.5. pixelsPerUnit is then 400.
        c.viewHeight = int32_t(int64_t(c.viewWidth) * height / width);
    } else {
        c.viewWidth = c.viewHeight = 0x20000;
    }
    c.halfViewWidth = w * 0.5f;
    c.pixelsPerUnit = c.viewWidth != 0 ? int32_t(int64_t(width) * 65536 / c.viewWidth) : 0;

    SetCameraLight();
    SetPlanes(left, top, right, bottom, width, height);
    LoadCameraMatrix();
}

// Preview holds its centre in -1 to 1 across the screen and its size as fractions of the screen.
// On a screen 1000 wide, centre 0 and fraction 0.5 give 250 to 750. The rectangle is cut to the
// screen, and w also serves as the zoom.
void SetPreviewViewport(float w) {
    float WW = float(ScreenArea.width), WH = float(ScreenArea.height);
    float left = std::round(WW * 0.5f * (Preview.centreX + 1) - WW * Preview.widthFraction * 0.5f);
    float right = std::round(left + WW * Preview.widthFraction);
    float top = std::round(WH * 0.5f * (Preview.centreY + 1) - WH * Preview.heightFraction * 0.5f);
    float bottom = std::round(top + WH * Preview.heightFraction);
    SetupCameraView(int(std::max(0.0f, left)), int(std::max(0.0f, top)), int(std::min(WW, right)),
                    int(std::min(WH, bottom)), 0, 0, w, w);
}

// Makes the caller's camera current until EndPreviewCamera, so it must outlive the preview. saved
// must be a different camera, because InitViewCamera clears this one before the colours are
// copied. Without saved, ambient and sky keep their ViewCamera defaults.
void BeginPreviewCamera(ViewCamera& camera, const ViewCamera* saved, const FixedVector& eye,
                        const FixedVector& back, float viewWidth, const FixedVector& sun,
                        float viewport) {
    InitViewCamera(&camera, eye, back, ToFixed(viewWidth), sun);
    if (saved) {
        std::copy(std::begin(saved->ambient), std::end(saved->ambient), camera.ambient);
        std::copy(std::begin(saved->sky), std::end(saved->sky), camera.sky);
    }
    UpdateCameraLighting();
    BuildViewMatrix();
    SetPreviewViewport(viewport);
}

// Restores the earlier camera, or the program's when there is none. The matrix is rebuilt first
// because SetupCameraView derives the light and the device matrix from it.
void EndPreviewCamera(ViewCamera* saved) {
    CurrentCamera = saved ? saved : &TheViewCamera;
    BuildViewMatrix();
    SetupCameraView(0, 0, int(ScreenArea.width), int(ScreenArea.height), 0, 0,
                    FixedToFloat(CurrentCamera->viewWidth), 1);
}

// A full turn is 65536 units: heading 0x4000 with tilt 0 gives (0, 1, 0), and a positive tilt
// raises z. Normalising again removes the rounding to 16.16.
FixedVector PreviewDirection(int heading, int tilt) {
    constexpr float unit = 6.2831853f / 65536.0f;
    const float a = float(heading & 0xFFFF) * unit, t = float(tilt) * unit;
    FixedVector v{ToFixed(std::cos(a) * std::cos(t)), ToFixed(std::sin(a) * std::cos(t)),
                  ToFixed(std::sin(t))};
    FixedNormalise(v);
    return v;
}

// Subtracts the position before turning, so t is not needed. The difference is narrowed to 16.16,
// so the point must lie within 32768 units of the camera on each axis.
FixedVector WorldPointInView(const FixedVector& point) {
    const ViewCamera* c = CurrentCamera;
    const FixedVector relative = {int32_t(int64_t(point.x) - c->position.x),
                                  int32_t(int64_t(point.y) - c->position.y),
                                  int32_t(int64_t(point.z) - c->position.z)};
    FixedVector view;
    FixedMatVec(ViewTransform.m, relative, view);
    return view;
}

// A left-handed orthographic projection of the given width, the height
// following the viewport's shape.
void SetMapProjection(float scaleMetres) {
    const platform::Viewport& vp = RenderDev.viewport;
    float width = Xform.viewWidth * scaleMetres;
    float height = vp.width == 0 ? width : width * float(vp.height) / float(vp.width);
    float zn = Xform.nearDistance, zf = Xform.farDistance;
    float* m = Xform.projection;
    std::memset(m, 0, sizeof Xform.projection);
    m[0] = 2.0f / width;
    m[5] = 2.0f / height;
    // Maps depth zn to 0 and zf to 1: with 0 and 1024, a point 128 deep gets 0.125. With m[15] at
    // 1, w stays 1 and size does not change with depth.
    m[10] = 1.0f / (zf - zn);
    m[14] = zn / (zn - zf);
    m[15] = 1.0f;
    Gpu().SetTransform(platform::TransformKind::kProjection, m);
}

// Returns 1 and a position in -1 to 1 over the whole screen, y downwards, or 0 when the point is
// out of view. x and y may already have been written when it returns 0.
int ProjectToScreen(const FixedVector& point, float& x, float& y) {
    const ViewCamera& c = *CurrentCamera;
    FixedVector d{point.x - c.position.x, point.y - c.position.y, point.z - c.position.z};
    FixedVector v;
    FixedMatVec(ViewTransform.m, d, v);
    if (v.z < kViewNear) return 0;
    float WW = float(ScreenArea.width), WH = float(ScreenArea.height);
    if (WW <= 0 || WH <= 0) return 0;
    float depth = FixedToFloat(v.z) * c.halfViewWidth;
    x = FixedToFloat(v.x) / depth;
    y = -FixedToFloat(v.y) / depth * WW / WH;
    // Written as a negation so that a NaN from a zero depth is rejected too.
    if (!(x >= -1 && x <= 1)) return 0;
    float L = float(View.externalLeft), R = float(View.externalRight);
    // Squeezes the result into the external view's columns: with 1000 to 2000 on a screen 3000
    // wide, x = 1 becomes 0.333. y shrinks by the same factor to keep the proportions.
    x = (R + L) / WW - 1 + x * (R - L) / WW;
    y = y * (R - L) / WW;
    return y >= -1 && y < 1 ? 1 : 0;
}

// Near and far are tested on the centre; the side planes in the order left,
// right, bottom, top.
int SphereInView(const FixedVector& c, int32_t r) {
    if (int64_t(c.z) + r < kViewNear) return kOutsideView;
    int bits = int64_t(c.z) - r <= kViewNear ? 0x3F : 0x3E;
    if (c.z > kViewFar) return kOutsideView;
    // Bit 1 is set in both starting values, so this clears just that bit: 0x3F becomes 0x3D and
    // 0x3E becomes 0x3C. Bit 0 remains when the sphere reaches the near plane.
    bits -= 2;
    const struct {
        const FixedVector* n;
        int bit;
    } planes[] = {{&CameraPlanes.left, kClipLeft},
                  {&CameraPlanes.right, kClipRight},
                  {&CameraPlanes.bottom, kClipBottom},
                  {&CameraPlanes.top, kClipTop}};
    for (const auto& plane : planes) {
        const FixedVector& n = *plane.n;
        // The normals have unit length, so d is the centre's signed distance from the plane in
        // 16.16. Below -r the sphere is wholly outside, above r wholly inside; in between the
        // plane's bit stays set.
        int64_t d = (int64_t(n.x) * c.x + int64_t(n.y) * c.y + int64_t(n.z) * c.z) >> 16;
        if (d < -int64_t(r)) return kOutsideView;
        if (d > r) bits &= ~plane.bit;
    }
    return bits;
}
