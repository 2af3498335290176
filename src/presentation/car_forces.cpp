// The force view's arrows: each tyre force and each aerodynamic force of a
// car split along the car's axes, drawn as flat triangles.
#include "presentation/car_forces.h"

#include "core/base/fixed_math.h"
#include "render/batch.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"
#include "vehicle/physics_object.h"
#include "vehicle/wheel.h"

#include <algorithm>
#include <cmath>

int CarForceView = 0;

namespace {

constexpr float BaseWidth = 1.0f / 8;
// Lifts the tyre arrows slightly off the contact point, so that the lying ones do not coincide
// with the road.
constexpr float ContactLift = 1.0f / 64;
constexpr uint32_t Red = 0xFFFF0000u, Orange = 0xFFFFB43Cu;
constexpr uint32_t LightYellow = 0xFFFFFFA0u, LightBlue = 0xFFA0A0FFu;

void Put(float out[3], const Vec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Collects arrows into the caller's array; once max is reached further ones are dropped silently.
struct ArrowSink {
    ForceArrow* out;
    int max, count = 0;
    void Add(const Vec3& origin, const Vec3& along, float length, const Vec3& base,
             const Vec3& facing, uint32_t colour, bool doubleSided) {
        // The negated comparison rejects not-a-number along with tiny lengths. Negative lengths
        // pass and point the arrow the other way.
        if (count >= max || !(std::fabs(length) > 1e-4f) || !std::isfinite(length)) return;
        ForceArrow& a = out[count++];
        const Vec3 half = base * (BaseWidth / 2);
        // The face turned towards `facing`, whichever way the arrow points.
        const bool turn = Dot(Cross(base, along * length), facing) < 0;
        Put(a.base[0], turn ? origin + half : origin - half);
        Put(a.base[1], turn ? origin - half : origin + half);
        Put(a.tip, origin + along * length);
        a.colour = colour;
        a.doubleSided = doubleSided;
    }
};

// A force in the car's axes as three arrows from origin: each component
// divided by scale is the length along that car axis.
void Gizmo(ArrowSink& sink, const Matrix3& m, const Vec3& origin, const Vec3& force, float scale,
           const Vec3& across, uint32_t first, uint32_t second) {
    const Vec3 right = Column(m, 0), forward = Column(m, 1), up = Column(m, 2);
    // Clockwise seen from above: the face the view shows.
    const Vec3 down = up * -1.0f;
    sink.Add(origin, right, force.x / scale, forward, down, first, false);
    sink.Add(origin, forward, force.y / scale, right, down, first, false);
    sink.Add(origin, up, force.z / scale, across, Cross(across, up), second, true);
}

uint32_t LoadColour(float force, float limit) {
    if (!(limit > 0) || force > limit) return Red;
    const float q = std::clamp(force / limit, 0.0f, 1.0f);
    const uint32_t g = uint32_t(std::lround(255 * q)), b = uint32_t(std::lround(255 * (1 - q)));
    return 0xFF000000u | g << 8 | b;
}

} // namespace

// Takes three arrows at most from each of the first four wheels and each aerodynamic point in use.
// Origins are offsets from the car's position along the world axes, so the caller adds that
// position.
int CarForceArrows(const Car& car, const Vec3& across, ForceArrow* out, int max) {
    ArrowSink sink{out, max};
    const Matrix3& m = car.orientation;
    // Newtons per metre of arrow: at 1000 kg it is 1600, so 4000 N draws 2.5 m. The floor of 1
    // keeps the divisor above zero.
    const float scale = std::max(car.massModel.mass, 1.0f) * 1.6f;
    for (size_t i = 0; i < car.wheelStates.size() && i < 4; ++i) {
        const CarWheel& w = car.wheelStates[i];
        const Vec3 origin = w.contact + Vec3{0, 0, ContactLift};
        // The transposed orientation is its inverse, so this turns the world force into the car's
        // axes, where Gizmo expects it.
        const Vec3 force = MulMatTransposed(m, w.wheelForce);
        const float ground = std::sqrt(force.x * force.x + force.y * force.y);
        const uint32_t second = w.combinedSlip != w.displaySlip ? Orange : Red;
        Gizmo(sink, m, origin, force, scale, across, LoadColour(ground, w.gripLimit), second);
    }
    for (const AeroPoint& p : car.aero) {
        if (!(p.flags & 1)) continue;
        // Unlike the wheel contact, this point is stored in the car's frame and must be turned
        // into the world axes.
        const Vec3 origin = MulMat(m, p.position);
        Vec3 force = MulMatTransposed(m, p.force + p.separated);
        // Done after the turn into car axes, so that only the part along the car's own up axis is
        // reversed, in a local copy.
        force.z = -force.z;
        Gizmo(sink, m, origin, force, scale, across, LightYellow, LightBlue);
    }
    return sink.count;
}

void DrawCarForces(const Car& car, const CarViewState& view) {
    // The view's right axis in the world: the first row of the view rotation.
    const FixedMatrix& r = ViewTransform.m;
    const Vec3 across{FixedToFloat(r.m[0][0]), FixedToFloat(r.m[0][1]), FixedToFloat(r.m[0][2])};
    ForceArrow arrows[MaxForceArrows];
    const int n = CarForceArrows(car, across, arrows, MaxForceArrows);
    if (n == 0) return;
    const float px = FixedToFloat(view.position.x), py = FixedToFloat(view.position.y),
                pz = FixedToFloat(view.position.z);
    // The vertices below already hold world coordinates, so an earlier object's transform must not
    // be applied to them.
    ResetWorldTransform();
    // Three vertices for each arrow and room for two triangles, the second being the back of a
    // double-sided one.
    Batch3DBegin(DefaultMaterial(), uint32_t(n * 3), uint32_t(n * 2));
    for (int i = 0; i < n; ++i) {
        const ForceArrow& a = arrows[i];
        uint32_t v[3];
        for (int k = 0; k < 2; ++k)
            v[k] = Batch3DVertex(px + a.base[k][0], py + a.base[k][1], pz + a.base[k][2], 0, 0,
                                 a.colour);
        v[2] = Batch3DVertex(px + a.tip[0], py + a.tip[1], pz + a.tip[2], 0, 0, a.colour);
        Batch3DTriangle(v[0], v[1], v[2]);
        // The same three vertices in reverse order give the back face.
        if (a.doubleSided) Batch3DTriangle(v[1], v[0], v[2]);
    }
    Batch3DFlush();
}
