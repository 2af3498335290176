// The live suspension view (one axle seen from the front or the rear, its
// links at their live positions and the alignment values beside each wheel)
// and the car information panels of each wheel (the tyre cross-section
// coloured by temperature, or the link bars). All are read off the car: a
// wheel's geometry is worked out on a copy.
#include "screens/car_overlays.h"

#include "presentation/car_overlay.h"
#include "render/frame.h"
#include "screens/dash_draw.h"
#include "screens/race_display_local.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "vehicle/car.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/wheel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns the live state of wheels into flat coloured shapes and short texts. The suspension view
// makes two passes over an axle's wheels: the first finds the ground height, the second maps each
// wheel's geometry from metres to the screen through AxleView and draws it. Both information
// panels start in PlacePanel, which lays the backing and returns the centre that later offsets are
// measured from. The tyre panel then goes through DrawTyreTemperatures, the link panel through
// LinkBarColours. The state kept here between frames is linkSeen, so ResetCarOverlays has to run
// before a new race is shown.
constexpr float Pi = 3.1415927f;

// The display's memory of the link states it last showed, per wheel: travel,
// toe, lower and upper arm. Race lifetime: ResetCarOverlays.
uint8_t linkSeen[4][4] = {};

// Widens the segment by half the width to each side along its normal. From (0, 0) to (1, 0) with
// width 0.02 the normal offset is (0, 0.01). DashQuad gets the two corners of one long edge, then
// the two of the other, not a walk round the outline.
void Line(float x1, float y1, float x2, float y2, float width, uint32_t colour) {
    const float dx = x2 - x1, dy = y2 - y1, length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length leaves here as well as a zero one; both would
    // spoil the division below.
    if (!(length > 0)) return;
    const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
    DashQuad(x1 + nx, y1 + ny, x2 + nx, y2 + ny, x1 - nx, y1 - ny, x2 - nx, y2 - ny, colour);
}

// r is half the width; the height is scaled by Frame.aspect so that the joint looks square on a
// wide picture.
void Joint(float x, float y, float r, uint32_t colour) {
    QueueRect2D(x - r, y - r * Frame.aspect, x + r, y + r * Frame.aspect, colour);
}

// The view plane: metres across and up to the screen.
struct AxleView {
    // sy is negative because screen y runs downwards while height runs up. A point at height
    // groundZ lands exactly on groundY, so all five values must be set before Map is used.
    float centreX, groundY, sx, sy, groundZ;
    void Map(float across, float up, float& x, float& y) const {
        x = centreX + across * sx;
        y = groundY + (up - groundZ) * sy;
    }
};

// Any axle number but 0 or 1 gives null, on which DrawSuspensionView draws nothing.
const CarAxle* AxleOf(const Car& car, int axle) {
    return axle == 0 || axle == 1 ? &car.axles[axle] : nullptr;
}

// Stops at the shorter of the two wheel lists, so the index returned is valid in both. The side is
// compared exactly, so sideSign has to be -1 or 1 to be found; callers skip the wheel on -1.
int WheelOf(const Car& car, int axle, float side) {
    for (size_t i = 0; i < car.wheels.size() && i < car.wheelStates.size(); ++i)
        if (car.wheels[i].axle == axle && car.wheelStates[i].sideSign == side) return int(i);
    return -1;
}

void AxleTexts(const CarWheel& w, float side, float x, float y, float w_, float h, bool left) {
    const float textH = 0.04f * h, size = textH * 0.5f;
    const Vec3& a = w.steeringAxis;
    // The clamp keeps a cosine that rounding has pushed past 1 from turning asin into NaN. The
    // side factor mirrors the sign: a contactCosine of 0.05 reads -2.87 degrees on side 1 and
    // +2.87 on side -1.
    const float camber = std::asin(std::clamp(w.contactCosine, -1.0f, 1.0f)) * side * -180 / Pi;
    // An axis lying flat (z of 0) has no usable slope and counts as 0. With side 1, x -0.2 and z
    // 0.98 the slope is 0.204, about 11.5 degrees; side -1 with x 0.2 gives the same, so mirrored
    // wheels show equal values. The angle stays in radians because the scrub line takes its sine.
    const float incl = a.z != 0 ? std::atan2(-(a.x / a.z) * side, 1.0f) : 0;
    const float caster = a.z != 0 ? std::atan2(-(a.y / a.z), 1.0f) : 0;
    const Vec3 centre = w.pivotPosition + w.centreOffset;
    const float contactX = centre.x, contactZ = centre.z;
    const float scrub =
        (contactX - w.pivotPosition.x) * side - std::sin(incl) * (w.pivotPosition.z - contactZ);
    char lines[4][40];
    std::snprintf(lines[0], sizeof lines[0], "Camber : %+.2f", double(camber));
    std::snprintf(lines[1], sizeof lines[1], "Inclination : %.2f", double(incl * 180 / Pi));
    std::snprintf(lines[2], sizeof lines[2], "Caster : %.2f", double(caster * 180 / Pi));
    std::snprintf(lines[3], sizeof lines[3], "Scrub : %.3f", double(scrub));
    for (int i = 0; i < 4; ++i) {
        // The row step equals the text height, so the rows start at 0.02, 0.06, 0.10 and 0.14 of
        // the view's height.
        const float ty = y + 0.02f * h + float(i) * 0.04f * h;
        if (left)
            DashText(lines[i], x + 0.02f * w_, ty, size, textH, 0xFFFFFFFFu);
        else
            DashTextRight(lines[i], x + w_ - 0.02f * w_, ty, size, textH, 0xFFFFFFFFu);
    }
}

} // namespace

// Zero is also what linkSeen holds at program start, so every race begins from the same memory.
void ResetCarOverlays() {
    for (auto& wheel : linkSeen)
        for (uint8_t& s : wheel) s = 0;
}

void DrawSuspensionView(const Car& car, int axle, float x, float y, float w, float h) {
    const CarAxle* ax = AxleOf(car, axle);
    if (!ax) return;
    SolidRect(x, y, x + w, y + h, 0x60000000u);
    const float lineW = 0.006f * w, outlineW = 0.004f * w, jointR = 0.012f * w;
    const float track = 2 * std::fabs(ax->graphics.halfTrack);
    AxleView view;
    view.centreX = x + w / 2;
    view.groundY = y + 0.9f * h;
    // The axle's track fills 0.4 of the view's width. With w 0.6 and a track of 1.5 the scale is
    // 0.16 a metre, putting the wheels 0.12 either side of the centre. The floor of 0.5 avoids a
    // division by zero for an axle without a track.
    view.sx = 0.4f * w / std::max(track, 0.5f);
    view.sy = -view.sx * Frame.aspect;
    // The ground lies under the lowest tyre of the axle.
    view.groundZ = 0;
    // Lets the first wheel found set the ground whatever its height; compared with the starting 0
    // alone, an axle whose tyres both end above 0 would be ignored.
    bool first = true;
    for (float side : {-1.0f, 1.0f}) {
        const int i = WheelOf(car, axle, side);
        if (i < 0) continue;
        CarWheel copy = car.wheelStates[size_t(i)];
        SuspensionGeometry(copy, ax->tyre);
        // The pivot and the offset are read after SuspensionGeometry has run on the copy. A centre
        // at 0.31 with a radius of 0.33 gives a bottom of -0.02.
        const float bottom = copy.pivotPosition.z + copy.centreOffset.z - ax->tyre.radius;
        if (first || bottom < view.groundZ) view.groundZ = bottom;
        first = false;
    }
    const bool driverless = car.driverless != 0;
    const int kind = ax->graphics.style1[0];
    float contacts[2][2] = {};
    int drawn = 0;
    for (float side : {-1.0f, 1.0f}) {
        const int i = WheelOf(car, axle, side);
        if (i < 0) continue;
        CarWheel wl = car.wheelStates[size_t(i)];
        const WheelTyre& tyre = ax->tyre;
        SuspensionGeometry(wl, tyre);
        const Vec3& a = wl.steeringAxis;
        const Vec3 p = wl.pivotPosition;
        const float hh = tyre.uprightHalfHeight;
        // Half the upright as seen in the view plane: the axis runs through the pivot, and its
        // fore-and-aft part (y) drops out.
        const float lx = a.x * hh, lz = a.z * hh;
        float px, py, qx, qy, rx, ry;
        // Kinds 3 and 4 share the lower arm, the upright and the line from the top mount. Any
        // other kind shows the tyre without links.
        if (kind == 3 || kind == 4) {
            // The lower ball joint, the upper end of the upright.
            view.Map(p.x - lx, p.z - lz, px, py);
            view.Map(p.x + lx, p.z + lz, qx, qy);
            view.Map(wl.lowerPivot[0], wl.lowerPivot[1], rx, ry);
            Line(rx, ry, px, py, lineW, 0xFFFFFF00u);
            Line(px, py, qx, qy, lineW, 0xFF0000FFu);
            float tx, ty;
            view.Map(wl.topMount.x, wl.topMount.z, tx, ty);
            // For kind 3 this line ends at the top of the upright, for kind 4 at the lower ball
            // joint, where the upright's top is held by an upper arm instead.
            Line(tx, ty, kind == 3 ? qx : px, kind == 3 ? qy : py, lineW, 0xFFFF0000u);
            Joint(tx, ty, jointR, 0xFF000000u);
            Joint(rx, ry, jointR, 0xFF000000u);
            Joint(px, py, jointR, 0xFF000000u);
            if (kind == 4) {
                float ux, uy;
                view.Map(wl.upperPivot[0], wl.upperPivot[1], ux, uy);
                Line(ux, uy, qx, qy, lineW, 0xFFFFFF00u);
                Joint(ux, uy, jointR, 0xFF000000u);
                Joint(qx, qy, jointR, 0xFF000000u);
            }
        }
        // The tyre's outline in the wheel plane: the axle direction outwards
        // and the wheel's up across it.
        const Vec3 c = p + wl.centreOffset;
        // The up vector is the outward one turned by a quarter, the way depending on the side. A
        // planeDirection of (-1, 0) in x and z gives outwards (1, 0) on side 1 and (-1, 0) on side
        // -1, while up is (0, 1) on both.
        const float ox = -side * wl.planeDirection.x, oz = -side * wl.planeDirection.z;
        const float upX = -oz * side, upZ = ox * side;
        const float half = tyre.rimWidth / 2, radius = tyre.radius;
        float corners[4][2];
        // The signs walk round the rectangle, so joining corner k to k + 1 draws its edges;
        // another order would draw diagonals.
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k)
            view.Map(c.x + ox * half * signs[k][0] + upX * radius * signs[k][1],
                     c.z + oz * half * signs[k][0] + upZ * radius * signs[k][1], corners[k][0],
                     corners[k][1]);
        for (int k = 0; k < 4; ++k)
            Line(corners[k][0], corners[k][1], corners[(k + 1) % 4][0], corners[(k + 1) % 4][1],
                 outlineW, 0xFFD0D0D0u);
        float cx, cy;
        view.Map(c.x, c.z, cx, cy);
        if (!driverless) {
            float ex, ey;
            view.Map(c.x + upX * 0.5f * tyre.treadWidth, c.z + upZ * 0.5f * tyre.treadWidth, ex,
                     ey);
            Line(cx, cy, ex, ey, lineW / 2, 0xFF008080u);
            float hx, hy;
            view.Map(c.x + ox * 1.2f * tyre.treadWidth / 2, c.z + oz * 1.2f * tyre.treadWidth / 2,
                     hx, hy);
            // The shade tells whether the axle direction points to the wheel's own side. With ox
            // 0.99 on side 1 both comparisons are false, hence equal, and the first shade is
            // taken.
            const uint32_t hub = (ox < 0) == (side < 0) ? 0xFF807070u : 0xFF708070u;
            Line(cx, cy, hx, hy, 3 * lineW, hub);
        }
        // The foot of the tyre is found along the wheel's own up direction, so a leaning wheel's
        // contact moves sideways from under its centre.
        const float contactX = c.x - upX * radius, contactZ = c.z - upZ * radius;
        if (wl.contactFlags[0]) {
            float gx, gy;
            view.Map(contactX, contactZ, gx, gy);
            // Half the bar's length: a gripPerLoad of 1.2 reaches 0.9 metres each way before
            // scaling. The floor of 0.05 keeps a short mark visible when there is hardly any grip.
            const float length = 0.75f * std::max(wl.gripPerLoad, 0.05f) * view.sx;
            Line(gx - length, gy, gx + length, gy, lineW / 2, 0xFF404040u);
        }
        if (!driverless) AxleTexts(wl, side, x, y, w, h, side < 0);
        contacts[drawn][0] = contactX;
        contacts[drawn][1] = contactZ;
        ++drawn;
    }
    const float textH = 0.04f * h;
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s : %s", axle == 1 ? "FRONT" : "REAR",
                  SuspensionKindName(kind));
    DashTextCentred(caption, x + w / 2, y + 0.02f * h, textH * 0.5f, textH, 0xFFFFFFFFu);
    // Needs both wheels, since contacts is filled in the order drawn. The distance is taken
    // between the live contact points, so it changes with the suspension, unlike the halfTrack
    // that sets the scale.
    if (drawn == 2) {
        const float dx = contacts[1][0] - contacts[0][0], dz = contacts[1][1] - contacts[0][1];
        std::snprintf(caption, sizeof caption, "Track : %.3f",
                      double(std::sqrt(dx * dx + dz * dz)));
        DashTextCentred(caption, x + w / 2, y + 0.02f * h + 2 * textH, textH * 0.5f, textH,
                        0xFFFFFFFFu);
    }
}

namespace {

struct PanelPlace {
    float x, u, s;
};

// The wheel index must be valid; nothing here checks it. The panel is 0.16 high, so a rear one
// stands on baseY and a front one 0.18 higher: with baseY 0.9 their centres are 0.82 and 0.64,
// leaving a gap of 0.02. Compact takes precedence over narrow.
PanelPlace PlacePanel(const Car& car, int wheel, float baseY, bool compact, bool narrow) {
    PanelPlace p;
    p.s = car.wheelStates[size_t(wheel)].sideSign < 0 ? -1.0f : 1.0f;
    p.x = compact ? 0.48f * p.s : (narrow ? 0.92f - 0.12f : 1.0f - 0.12f) * p.s;
    p.u = baseY - 0.08f - (car.wheels[size_t(wheel)].axle == 1 ? 0.18f : 0);
    SolidRect(p.x - 0.12f, p.u - 0.08f, p.x + 0.12f, p.u + 0.08f, 0x60000000u);
    return p;
}

// A straight scale on which 0 is the ambient temperature and 63 the display's ceiling.
float Kelvin(uint8_t b) {
    return AmbientTemperature + float(b) * (TyreDisplayCeiling - AmbientTemperature) / 63;
}

// Numbers the sixteenths of a turn, offset by half a turn. Angle 0 gives -8, which the mask wraps
// to 8; half a turn gives 0. The mask also keeps negative and many-turn angles within 0..15.
int DrawnSection(const Car& car, const CarWheel& w) {
    if (car.driverless) return 0;
    return (int(std::lround(16 * w.spinAngle / (2 * Pi))) - 8) & 15;
}

// The tread bands' temperatures (kelvin) of the drawn section.
void BandTemperatures(const CarWheel& w, const WheelTyre& tyre, int section, float out[3]) {
    const TreadSegment& seg = w.tread[section];
    for (int k = 0; k < 3; ++k) {
        const TreadRib& rib = seg.ribs[k];
        // A rib with no thickness left has no heat capacity to divide by, so its temperature comes
        // from the wheel's stored byte instead.
        const float capacity = rib.thickness * tyre.treadMassFactor * 2000 * 910;
        out[k] = capacity > 0 ? rib.coreHeat / capacity : Kelvin(w.temperatureBytes[k]);
    }
}

} // namespace

void DrawTyreTemperatures(const Car& car, int wheel, float centreX, float baseY,
                          unsigned overrideColour) {
    const CarWheel& w = car.wheelStates[size_t(wheel)];
    const int axle = car.wheels[size_t(wheel)].axle == 1 ? 1 : 0;
    const WheelTyre& tyre = car.axles[axle].tyre;
    // The clamp keeps an unknown tyre type inside the table. The optimum is moved to kelvin
    // because the temperatures it is compared with are in kelvin.
    const float optimum =
        TyreCompounds[std::clamp(tyre.type, 0, TyreTypeCount - 1)].optimumTemperature + 273.15f;
    float bands[3];
    BandTemperatures(w, tyre, DrawnSection(car, w), bands);
    auto colour = [&](float t) {
        return overrideColour ? overrideColour : TemperatureColour(t, optimum);
    };
    const float scaleX = 0.4f, scaleY = -0.4f * Frame.aspect;
    const float width = std::max(tyre.treadWidth, 0.1f);
    // The floor of 0.03 exceeds the 0.02 used for the tread, so the body keeps some height even
    // when the rim is as large as the tyre.
    const float wall = std::max(tyre.radius - tyre.rimRadius, 0.03f);
    const float left = centreX - width / 2 * scaleX, right = centreX + width / 2 * scaleX;
    const float top = baseY + wall * scaleY, treadTop = baseY + 0.02f * scaleY;
    // The body (the gas inside), the rim line, the sidewalls and the three
    // tread bands along the bottom.
    SolidRect(left, top, right, treadTop,
              w.temperatureBytes[TempGas] && !(w.deflated)
                  ? colour(Kelvin(w.temperatureBytes[TempGas]))
                  : 0xFF000000u);
    SolidRect(left, top, right, top + 0.006f, colour(Kelvin(w.temperatureBytes[TempRim])));
    const float sideW = 0.012f;
    // The section is mirrored by side. On a left wheel the outer sidewall is at the left and the
    // bands run 2, 1, 0 from left to right; on a right wheel they run 0, 1, 2.
    const bool outerRight = w.sideSign > 0;
    SolidRect(left, top, left + sideW, treadTop,
              colour(Kelvin(w.temperatureBytes[outerRight ? TempInnerSide : TempOuterSide])));
    SolidRect(right - sideW, top, right, treadTop,
              colour(Kelvin(w.temperatureBytes[outerRight ? TempOuterSide : TempInnerSide])));
    const float bandW = (right - left) / 3;
    for (int k = 0; k < 3; ++k) {
        // Inner to outer runs towards the car's side.
        const int band = outerRight ? k : 2 - k;
        SolidRect(left + bandW * float(k), treadTop, left + bandW * float(k + 1), baseY,
                  colour(bands[band]));
    }
}

void DrawTyrePanel(float baseY, const Car& car, int wheel, bool compact, bool narrow) {
    const PanelPlace p = PlacePanel(car, wheel, baseY, compact, narrow);
    const CarWheel& w = car.wheelStates[size_t(wheel)];
    // The driving aids keep CarAidWheels entries, so any further wheel shows the last one's state.
    const int i = std::min(wheel, CarAidWheels - 1);
    const uint8_t lock = car.driver.absRelease[i], spin = car.driver.tcBrake[i];
    // A wheel braked by tcBrake takes its colour before one with absRelease set; 0 leaves the
    // temperature colours in place.
    const uint32_t override = spin ? 0xFFE07000u : lock ? 0xFFE0E000u : 0;
    DrawTyreTemperatures(car, wheel, p.x, p.u + 0.08f, override);
    if (lock) {
        // The bar stands on the panel's edge nearer the screen's centre. It grows upwards by
        // 0.00144 a step, so a value of 50 gives 0.072, half of what 100 gives.
        const float bx = p.s < 0 ? p.x + 0.09f : p.x - 0.108f;
        SolidRect(bx, p.u + 0.072f - float(lock) * 0.00144f, bx + 0.018f, p.u + 0.072f,
                  0xFFE00000u);
    }
    const bool driverless = car.driverless != 0;
    if (!driverless)
        for (int k = 0; k < 3; ++k) {
            // A rib carrying 2000 draws 0.008. The cap of 0.04, reached at 10000, is the distance
            // from the bars' foot to the panel's top edge.
            const float load = std::min(w.ribLoadShares[k] * w.load * 0.12f / 30000, 0.04f);
            const float bx = p.x - 0.048f + float(k) * 0.031992f;
            SolidRect(bx, p.u - 0.04f - load, bx + 0.031992f, p.u - 0.04f, 0xFF808080u);
        }
    const TreadSegment& seg = w.tread[DrawnSection(car, w)];
    // Dirt rises from the panel's bottom edge, queued after the tyre; the cap equals the panel's
    // full height.
    if (seg.dirt > 0)
        SolidRect(p.x - 0.016f, p.u + 0.08f - std::min(seg.dirt * 0.024f / 0.16f, 0.16f),
                  p.x + 0.016f, p.u + 0.08f, 0xFFA06020u);
    if (driverless) return;
    const int axle = car.wheels[size_t(wheel)].axle == 1 ? 1 : 0;
    float bands[3];
    BandTemperatures(w, car.axles[axle].tyre, DrawnSection(car, w), bands);
    for (int k = 0; k < 3; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%.0f",
                      double(std::clamp(bands[k] - 273.15f, -99.0f, 999.0f)));
        DashTextCentred(text, p.x + 0.032f * float(k - 1), p.u - 0.04f, 0.015f, 0.03f, 0xFFFFFFFFu);
    }
}

namespace {

// Text wider than 0.05 is shrunk in proportion: a measured 0.08 gives a size of 0.0094. The 1e-4
// floor covers empty text. On the left the width is subtracted so that the text ends beside the
// bar instead of starting there.
void DiagramLabel(float x, const char* text, float s, float y) {
    const float width = std::min(MeasureText(text, 0.015f, 0), 0.05f);
    const float size =
        0.015f * std::min(1.0f, 0.05f / std::max(MeasureText(text, 0.015f, 0), 1e-4f));
    if (s > 0)
        DashText(text, x + 0.005f, y, size, 0.03f, 0xFFE0E0E0u);
    else
        DashText(text, x - 0.005f - width, y, size, 0.03f, 0xFFE0E0E0u);
}

// A horizontal bar from x0 to x1, lit from the end nearer the screen's
// centre by the fraction f.
void ArmBar(float x, float s, float top, float fraction, uint8_t state, uint8_t& seen) {
    const LinkBarLook look = LinkBarColours(state, seen);
    SolidRect(x - 0.06f, top, x + 0.06f, top + 0.02f, look.base);
    // Load may exceed the limit, so the fraction is held to 0..1 and the lit part stays on the
    // base bar.
    const float f = std::clamp(fraction, 0.0f, 1.0f) * 0.12f;
    if (s > 0)
        SolidRect(x - 0.06f, top, x - 0.06f + f, top + 0.02f, look.lit);
    else
        SolidRect(x + 0.06f - f, top, x + 0.06f, top + 0.02f, look.lit);
}

} // namespace

void DrawCarDiagram(float baseY, const Car& car, int wheel, bool compact, bool narrow) {
    const PanelPlace p = PlacePanel(car, wheel, baseY, compact, narrow);
    const CarWheel& w = car.wheelStates[size_t(wheel)];
    // Wheels past the fourth share the last row of the memory.
    uint8_t* seen = linkSeen[std::min(wheel, 3)];
    const float x = p.x, u = p.u, s = p.s;
    // Travel.
    const LinkBarLook travel = LinkBarColours(w.suspensionState, seen[0]);
    const float bx = x - 0.1f * s;
    SolidRect(bx - 0.008f, u - 0.06f, bx + 0.008f, u + 0.06f, travel.base);
    const float room = std::max(w.travelLimit, 0.01f);
    // Fills from the bottom: a compression of half the travelLimit lights 0.06 of the 0.12. The
    // floor on room avoids dividing by zero, and an extended wheel with negative compression
    // lights nothing.
    const float lit = std::clamp(0.12f * w.compression / room, 0.0f, 0.12f);
    SolidRect(bx - 0.008f, u + 0.06f - lit, bx + 0.008f, u + 0.06f, travel.lit);
    // Toe: the steering's damage angle against its limit, either way.
    const LinkBarLook toe = LinkBarColours(w.steeringState, seen[1]);
    SolidRect(x - 0.06f, u + 0.04f, x + 0.06f, u + 0.06f, toe.base);
    // A positive angle runs towards the screen's centre on both sides: Pi/16 is half the scale, so
    // the end is at x - 0.03 on the right and x + 0.03 on the left. The rectangle below sorts its
    // ends because the angle may have either sign.
    const float end = x - std::clamp(w.steeringDamageAngle / (Pi / 8), -1.0f, 1.0f) * s * 0.06f;
    SolidRect(std::min(x, end), u + 0.04f, std::max(x, end), u + 0.06f, toe.lit);
    DiagramLabel(x + 0.06f * s, "TOE", s, u + 0.035f);
    const int axle = car.wheels[size_t(wheel)].axle == 1 ? 1 : 0;
    const int kind = car.axles[axle].graphics.style1[0];
    const CarWheelSetup& setup = car.wheels[size_t(wheel)];
    if (kind == 3 || kind == 4) {
        // The bar is full at about a third of the limit: with a loadLimit of 60000 and a load of
        // 5000 it is a quarter lit. The floor of 1 covers a limit of zero.
        const float limit = std::max(setup.loadLimit[0] * 0.333f, 1.0f);
        ArmBar(x, s, u, w.load / limit, w.lowerLinkState, seen[2]);
        DiagramLabel(x + 0.06f * s, "LWR", s, u - 0.005f);
    }
    if (kind == 4) {
        // The upper arm is shown against the same wheel load as the lower, but scaled by its own
        // limit.
        const float limit = std::max(setup.loadLimit[1] * 0.333f, 1.0f);
        ArmBar(x, s, u - 0.04f, w.load / limit, w.upperLinkState, seen[3]);
        DiagramLabel(x + 0.06f * s, "UPR", s, u - 0.045f);
    }
}
