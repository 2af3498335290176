// The exposed suspension rods. Each rod of the table gives its tubes: a rod
// from a point to itself crosses the car to the point's mirror; a rod between
// two points is drawn as stored and mirrored; a rod with an upright end is
// drawn on both sides, each with that side's wheel. The tubes are quads in the
// 3D batch, shaded by their sides' normals.
#include "presentation/car_rods.h"

#include "presentation/car_wheels.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/car_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kRodDrawnInRaces = 1;
constexpr float Pi = 3.14159265f;

FixedVector Mirrored(FixedVector p) {
    p.x = -p.x;
    return p;
}

// The wheel of an axle (0 rear, 1 front) on a side (+1 the car's right).
int WheelOf(const Car& car, int axle, int side) {
    return car.axles[axle].wheel[side > 0 ? 1 : 0];
}

// A rod end for the copy drawn on `side`: a point, mirrored for the side its
// stored x is not on, or an end of that side's upright or its wheel centre.
bool RodEnd(const Car& car, int index, int side, FixedVector& out) {
    if (index >= 0) {
        if (size_t(index) >= car.points.size()) return false;
        const FixedVector& p = car.points[size_t(index)].position;
        out = (p.x < 0) == (side < 0) ? p : Mirrored(p);
        return true;
    }
    if (index < -6) return false;
    const int axle = index == -1 || index == -2 || index == -5 ? 0 : 1;
    FixedVector first, second, centre;
    if (!WheelUprightPoints(car, WheelOf(car, axle, side), first, second, centre)) return false;
    out = index >= -4 ? ((-index) % 2 == 1 ? first : second) : centre;
    return true;
}

bool UprightEnd(int index) {
    return index <= -1 && index >= -4;
}

} // namespace

bool WheelUprightPoints(const Car& car, int wheel, FixedVector& first, FixedVector& second,
                        FixedVector& centre) {
    if (wheel < 0 || size_t(wheel) >= car.wheels.size() || size_t(wheel) >= car.wheelStates.size())
        return false;
    const CarWheelSetup& setup = car.wheels[size_t(wheel)];
    const CarAxle& axle = car.axles[setup.axle == 1 ? 1 : 0];
    const CarWheel& w = car.wheelStates[size_t(wheel)];
    centre = WheelTransform(w, setup.side, TyreRadius(axle.graphics)).t;
    const float h = axle.tyre.uprightHalfHeight;
    const FixedVector along{ToFixed(w.steeringAxis.x * h), ToFixed(w.steeringAxis.y * h),
                            ToFixed(w.steeringAxis.z * h)};
    first = {centre.x - along.x, centre.y - along.y, centre.z - along.z};
    second = {centre.x + along.x, centre.y + along.y, centre.z + along.z};
    return true;
}

void CarRodTubes(const Car& car, bool all, float metres, float c3, std::vector<RodTube>& out) {
    out.clear();
    const bool strips = car.classId == ClassFormula || car.classId == ClassP1;
    for (const CarRod& rod : car.rods) {
        if (!all && !(rod.flags & kRodDrawnInRaces)) continue;
        if (!(metres < rod.radius * 1800)) continue;
        const bool upright = UprightEnd(rod.first) || UprightEnd(rod.second);
        RodTube tube;
        tube.flat = strips && upright;
        tube.radius = tube.flat ? rod.radius * (1.5f * c3 + 0.5f) : rod.radius;
        tube.detailed = metres < rod.radius * 300;
        if (rod.first == rod.second && rod.first >= 0) {
            if (!RodEnd(car, rod.first, 1, tube.a)) continue;
            tube.b = Mirrored(tube.a);
            out.push_back(tube);
            continue;
        }
        for (int side : {1, -1}) {
            // Two points: the stored rod and its mirror, whatever side the
            // points lie on.
            if (rod.first >= 0 && rod.second >= 0) {
                if (size_t(rod.first) >= car.points.size() ||
                    size_t(rod.second) >= car.points.size())
                    break;
                tube.a = car.points[size_t(rod.first)].position;
                tube.b = car.points[size_t(rod.second)].position;
                if (side < 0) tube.a = Mirrored(tube.a), tube.b = Mirrored(tube.b);
            } else if (!RodEnd(car, rod.first, side, tube.a) ||
                       !RodEnd(car, rod.second, side, tube.b)) {
                continue;
            }
            out.push_back(tube);
        }
    }
}

namespace {

// The tube's section: points around it (unit, in the plane across the tube)
// with their outward normals; the flat strip is an ellipse of half-axes 0.5
// and 2 times the radius.
struct Section {
    int count;
    float u[8], v[8];   ///< offsets along the two axes across the tube, in radii
    float nu[8], nv[8]; ///< the normal there
};

Section SectionOf(const RodTube& t) {
    Section s{};
    s.count = t.flat || t.detailed ? 8 : 4;
    for (int i = 0; i < s.count; ++i) {
        const float angle = float(i + 1) * 2 * Pi / float(s.count);
        const float c = std::cos(angle), n = std::sin(angle);
        const float a = t.flat ? 0.5f : 1.0f, b = t.flat ? 2.0f : 1.0f;
        s.u[i] = a * n;
        s.v[i] = b * c;
        // The normal of the ellipse: (sin / a, cos / b), made unit.
        const float nu = n / a, nv = c / b, length = std::hypot(nu, nv);
        s.nu[i] = nu / length;
        s.nv[i] = nv / length;
    }
    return s;
}

struct Frame3 {
    float axis[3], u[3], v[3];
};

// Two axes across the direction: the reference is the car's second axis for
// a steep tube, else the vertical.
bool AcrossAxes(const float a[3], const float b[3], Frame3& f) {
    float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 1e-4f)) return false;
    for (float& c : d) c /= length;
    const float ref[3] = {0, std::fabs(d[2]) > 46430.0f / 65536 ? 1.0f : 0.0f,
                          std::fabs(d[2]) > 46430.0f / 65536 ? 0.0f : 1.0f};
    float u[3] = {d[1] * ref[2] - d[2] * ref[1], d[2] * ref[0] - d[0] * ref[2],
                  d[0] * ref[1] - d[1] * ref[0]};
    const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u) c /= ul;
    const float v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2],
                        d[0] * u[1] - d[1] * u[0]};
    for (int k = 0; k < 3; ++k) f.axis[k] = d[k], f.u[k] = u[k], f.v[k] = v[k];
    return true;
}

void ToCarWorld(const FixedTransform& world, const FixedVector& p, float out[3]) {
    FixedVector w;
    ApplyTransform(world, p, w);
    out[0] = FixedToFloat(w.x), out[1] = FixedToFloat(w.y), out[2] = FixedToFloat(w.z);
}

// The tube's quads into the open batch, in world coordinates; the shade of
// each side from its normal turned into the view.
void AddTube(const RodTube& t, const FixedTransform& world, uint32_t base) {
    float a[3], b[3];
    ToCarWorld(world, t.a, a);
    ToCarWorld(world, t.b, b);
    Frame3 f;
    if (!AcrossAxes(a, b, f)) return;
    const Section s = SectionOf(t);
    uint32_t ring[2][8];
    for (int i = 0; i < s.count; ++i) {
        float n[3];
        for (int k = 0; k < 3; ++k) n[k] = s.nu[i] * f.u[k] + s.nv[i] * f.v[k];
        FixedVector normal{ToFixed(n[0]), ToFixed(n[1]), ToFixed(n[2])}, inView;
        FixedMatVec(ViewTransform.m, normal, inView);
        const uint32_t colour = ShadeVertexColour(inView, base);
        for (int end = 0; end < 2; ++end) {
            const float* p = end ? b : a;
            float q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = p[k] + t.radius * (s.u[i] * f.u[k] + s.v[i] * f.v[k]);
            ring[end][i] = Batch3DVertex(q[0], q[1], q[2], 0.5f, 0.5f, colour);
        }
    }
    for (int i = 0; i < s.count; ++i) {
        const int j = (i + 1) % s.count;
        Batch3DQuad(ring[0][i], ring[1][i], ring[1][j], ring[0][j]);
    }
}

} // namespace

void DrawSuspensionRods(const Car& car, const CarViewState& view, float metres, float c3) {
    static std::vector<RodTube> tubes; // frame scratch, reused
    CarRodTubes(car, false, metres, c3, tubes);
    if (tubes.empty() || !Builtins.whitePlain) return;
    FixedTransform world;
    MatrixToFixed(view.orientation, world.m);
    world.t = view.position;
    constexpr uint32_t Steel = 0xFF505050u;
    ResetWorldTransform();
    Batch3DBegin(Builtins.whitePlain, uint32_t(tubes.size() * 16), uint32_t(tubes.size() * 16));
    for (const RodTube& t : tubes) AddTube(t, world, Steel);
    Batch3DFlush();
}
