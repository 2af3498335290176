// The columns and projections of the driving view's renders, the interface
// span and the resulting field of view.
#include "core/base/game_state.h"
#include "render/batch.h"
#include "render/custom_view.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>

// Turns the screen size and the chosen view configuration into the driving view's layout: one
// pixel column and one projection for each render, the span the interface covers and the total
// field of view. UpdateViewGeometry rebuilds View from nothing, first choosing the configuration
// and layout, then the interface transform, then columns and projections, since each step reads
// what the earlier ones stored. Angles are in radians and positive to the left, while the
// configured field of view is in degrees. It has to run again after ScreenArea or a view setting
// changes.
ScreenGeometry ScreenArea;
ViewGeometry View;
// An interface coordinate c lands on pixel (c + offset) * scale. These starting values fit an 800
// by 600 screen with the interface across its full width.
float PixelScaleX = 400.0f, PixelScaleY = 300.0f, PixelOffsetX = 1.0f, PixelOffsetY = 1.0f;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegrees = float(kPi / 180.0);

// Sides count 1024 pixels unless the record says otherwise in true
// multi-screen mode.
void ScreenWidths(const ViewConfig& v, bool ownWidths, float& side, float& main) {
    side = ownWidths ? float(v.sideWidth) : 1024.0f;
    main = ownWidths ? float(v.mainWidth) : 1024.0f;
}

// Left columns are measured from 0 and right ones from W, and the main column takes what lies
// between, so rounding leaves no gap. With one screen on each side, equal widths and W = 3000, p
// is 1000 and the edges fall at 1000 and 2000.
void Columns(ViewGeometry& g, const ViewConfig& v, int W) {
    float s, c;
    ScreenWidths(v, !v.equalWidths && g.projectionMode == 2, s, c);
    float p = float(W) / (float(v.leftScreens + v.rightScreens) * s + c) * s;
    int left = v.leftScreens, n = g.screens;
    for (int i = 1; i <= left; ++i) {
        g.renders[i - 1].x0 = int(std::lround(float(i - 1) * p));
        g.renders[i - 1].x1 = int(std::lround(float(i) * p));
    }
    int edge = W;
    for (int j = 1; j <= v.rightScreens; ++j) {
        RenderColumn& r = g.renders[n - j];
        r.x1 = edge;
        r.x0 = W - int(std::lround(float(j) * p));
        edge = r.x0;
    }
    g.renders[left].x0 = left ? g.renders[left - 1].x1 : 0;
    g.renders[left].x1 = edge;
}

int PixelWidth(const RenderColumn& r) {
    return r.x1 - r.x0;
}

// One side render from its inner neighbour; false when it would look too far
// from it (the geometry is then invalid).
bool SideRender(RenderColumn& r, const RenderColumn& prev, float prevEdge, float prevUnyawed,
                float yaw, bool leftSide, float& unyawed) {
    // q is the distance from the eye to this screen's plane when the neighbour's is 1, given that
    // the two meet at the shared edge. Equal screens with a neighbour of 90 degrees and a yaw of
    // 45 give q = 1.414 and a half width S of 0.707. The negated test also rejects NaN.
    float q = std::cos(yaw - prevEdge) / std::cos(prevUnyawed);
    if (!(q >= 0.1f) || PixelWidth(prev) == 0) return false;
    float S = prev.widthFactor / 2 / q * (float(PixelWidth(r)) / float(PixelWidth(prev)));
    if (S == 0) return false;
    r.yaw = yaw;
    r.widthFactor = 2 * S;
    if (leftSide) {
        // Chosen so that the inner edge, (centreOffset - 1) * S, falls exactly on the neighbour's
        // edge. unyawed is then the outer edge's angle from this render's own direction.
        r.centreOffset = std::tan(prevEdge - yaw) / S + 1;
        unyawed = std::atan((r.centreOffset + 1) * S);
        r.leftAngle = unyawed + yaw;
        r.rightAngle = prevEdge;
    } else {
        r.centreOffset = std::tan(prevEdge - yaw) / S - 1;
        unyawed = std::atan((r.centreOffset - 1) * S);
        r.rightAngle = unyawed + yaw;
        r.leftAngle = prevEdge;
    }
    return true;
}

// The centre render comes first, then each side works outwards, because every side render is
// derived from its inner neighbour. On false the renders are only partly filled.
bool Projections(ViewGeometry& g, const ViewConfig& v, float F, float screenAngle) {
    // T is the tangent of half the field of view: 90 degrees gives 1 and a width factor of 2.
    float T = std::tan(float(kPi) * F / 360);
    float A = std::min(screenAngle, F) * kDegrees;
    int left = v.leftScreens;
    RenderColumn& centre = g.renders[left];
    float o = v.viewOffset;
    centre.yaw = 0;
    centre.widthFactor = 2 * T;
    centre.centreOffset = o;
    centre.leftAngle = std::atan((o + 1) * T);
    centre.rightAngle = std::atan((o - 1) * T);
    float unyawed = centre.leftAngle;
    for (int k = 1; k <= left; ++k) {
        const RenderColumn& prev = g.renders[left - k + 1];
        // unyawed goes in by value and comes back by reference, so the call reads the neighbour's
        // angle before replacing it with this render's.
        if (!SideRender(g.renders[left - k], prev, prev.leftAngle, unyawed, float(k) * A, true,
                        unyawed))
            return false;
    }
    unyawed = centre.rightAngle;
    for (int k = 1; k <= v.rightScreens; ++k) {
        const RenderColumn& prev = g.renders[left + k - 1];
        if (!SideRender(g.renders[left + k], prev, prev.rightAngle, unyawed, -float(k) * A, false,
                        unyawed))
            return false;
    }
    return true;
}

// Maps interface x from -1 to 1 onto the span a to b of the screen: a third to two thirds gives
// scale 0.333 and offset 0. With an empty screen the pixel scales keep their old values.
void InterfaceTransform(ViewGeometry& g, float a, float b) {
    g.interfaceScaleY = 1;
    g.interfaceOffsetY = 0;
    g.interfaceScaleX = b - a;
    g.interfaceOffsetX = a + b - 1;
    Set2DView(g.interfaceOffsetX, g.interfaceOffsetY, g.interfaceScaleX, g.interfaceScaleY);
    if (ScreenArea.width == 0 || ScreenArea.height == 0) return;
    PixelScaleX = float(ScreenArea.width) / 2 * g.interfaceScaleX;
    PixelOffsetX = (g.interfaceOffsetX + 1) / g.interfaceScaleX;
    PixelScaleY = float(ScreenArea.height) / 2 * g.interfaceScaleY;
    PixelOffsetY = (g.interfaceOffsetY + 1) / g.interfaceScaleY;
}

// Layout state, projection mode and the span [a, b] of the interface.
void Layout(ViewGeometry& g, const ViewConfig& v, int W, int H, float& a, float& b) {
    a = 0, b = 1;
    if (g.screens > 1) {
        // Several screens need at least a square each: three at height 1080 need a width of 3240.
        // Otherwise the single-screen rules below decide.
        if (W < g.screens * H) {
            g.tooNarrow = true;
        } else {
            g.layoutState = 1;
            g.projectionMode = 2;
            CentreSpan(v.leftScreens, v.rightScreens, a, b);
        }
    }
    if ((g.screens == 1 || g.tooNarrow) && int64_t(16) * H < int64_t(9) * W) {
        if (W >= 3 * H) {
            g.layoutState = 3;
            g.projectionMode = 1;
            CentreSpan(1, 1, a, b);
        } else {
            g.layoutState = 2;
            // Centres a 16:9 span: 2560 by 1080 gives a = 0.125 and b = 0.875.
            a = (1 - 16.0f * float(H) / (9.0f * float(W))) / 2;
            b = 1 - a;
        }
    }
}

} // namespace

// Gives the main screen's edges as fractions of the whole width. One side screen of 1024 on each
// side of a main screen of 2048 gives 0.25 and 0.75.
void CentreSpan(int left, int right, float& a, float& b) {
    const ViewConfig& v = ActiveViewConfig();
    float s = v.equalWidths ? 1024.0f : float(v.sideWidth);
    float c = v.equalWidths ? 1024.0f : float(v.mainWidth);
    float t = float(left) * s + c + float(right) * s;
    a = float(left) * s / t;
    b = 1 - float(right) * s / t;
}

bool CustomFovInUse() {
    return RaceView.viewMode == 4 && HasViewCarCode();
}

// Returns a reference to the stored setting itself, so assigning to it changes the configuration
// or the car's custom view.
float& FovInUse() {
    if (!CustomFovInUse()) return ViewConfigs[View.configIndex].fov;
    const ViewConfig& v = ActiveViewConfig();
    bool several = v.leftScreens + v.rightScreens > 0;
    return several ? CarCustomView.fovMulti : CarCustomView.fovSingle;
}

// The limits are for one screen and tighten as screens are added: three allow 10 to 90 degrees,
// five allow 6 to 72. The stored setting is not changed. NaN is caught first because std::clamp
// would pass it through.
float ClampFov(float& minimum, float& maximum, float& screenAngle) {
    const ViewConfig& v = ActiveViewConfig();
    int n = v.leftScreens + 1 + v.rightScreens;
    if (n >= 2) {
        minimum = std::round(30.0f / float(n));
        maximum = std::min(90.0f, std::round(360.0f / float(n)));
        screenAngle = std::isnan(v.screenAngle) ? 0 : v.screenAngle;
    } else {
        minimum = 30;
        maximum = 160;
        screenAngle = 0;
    }
    float fov = FovInUse();
    if (std::isnan(fov)) return minimum;
    return std::clamp(fov, minimum, maximum);
}

void UpdateViewGeometry() {
    int W = int(ScreenArea.width), H = int(ScreenArea.height);
    ViewGeometry& g = View;
    g = ViewGeometry{};
    // Stored before the helpers run, since FovInUse looks up the configuration through View.
    g.configIndex = W < 3 * H ? 0 : 1;
    const ViewConfig& v = ViewConfigs[g.configIndex];
    g.screens = v.leftScreens + 1 + v.rightScreens;
    float a, b;
    Layout(g, v, W, H, a, b);
    bool external = g.layoutState != 0 && !v.fullWidthExternal;
    g.externalLeft = external ? int(std::lround(float(W) * a)) : 0;
    g.externalRight = external ? int(std::lround(float(W) * b)) : W;
    InterfaceTransform(g, a, b);
    if (W == 0) return;
    float lo, hi, angle;
    float F = ClampFov(lo, hi, angle);
    Columns(g, v, W);
    if (!Projections(g, v, F, angle)) {
        // A zero field of view marks the geometry as invalid.
        g.fov = 0;
        return;
    }
    g.fov = g.renders[0].leftAngle - g.renders[g.screens - 1].rightAngle;
    if (g.projectionMode == 2 && v.bezel != 0) {
        // A bezel of 5 percent narrows each render to 0.95 of its width. The offset counts in half
        // widths, so it is divided by the same factor to keep the centre in place. g.fov is taken
        // before this.
        float k = 1 - v.bezel / 100;
        for (int i = 0; i < g.screens; ++i) {
            g.renders[i].widthFactor *= k;
            g.renders[i].centreOffset /= k;
        }
    }
}
