/*
 * Turns a wheel's measurements into meshes and works out where and in what shape each wheel is
 * drawn. A profile of points (x along the axle, radius) is swept round the axle into a tyre group
 * and an optional rim group; a simpler tyre is built straight from the measurements. For a loaded
 * tyre, the wheel's transform brings the ground plane into the mesh's frame, and that plane and
 * the deflection then reshape a copy of the round vertices. The reshaping relies on the tyre being
 * group 0 and on the profile point stored in each vertex, so it needs the same profile the mesh
 * was built from. Sums run in float; positions are stored as 16.16.
 */
#include "presentation/car_wheels.h"

#include "render/mesh_object.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float Pi = 3.14159265f;

// Rounds to the nearest 1/65536 instead of cutting off, so 0.015 (983.04) becomes 983. The product
// is taken in double to keep the float's full precision.
int32_t ToFixed(float v) {
    return int32_t(std::lround(double(v) * 65536.0));
}

FixedVector ToFixed(float x, float y, float z) {
    return {ToFixed(x), ToFixed(y), ToFixed(z)};
}

// The profile normal of point p: the sum of the outward normals of the
// drawn edges that meet there, (x, radius), unit.
void PointNormal(const ProfilePoint* profile, int p, float& nx, float& nr) {
    nx = nr = 0;
    // Edges are not normalised before summing, so a longer edge pulls the normal more. Lip points
    // 7 and 11 share a place but not an index, which keeps the crease between tyre and rim sharp.
    for (const auto& e : ProfileEdges) {
        if (e[0] != p && e[1] != p) continue;
        const ProfilePoint &a = profile[e[0]], &b = profile[e[1]];
        // Edges run so that their outside lies to the left of the direction.
        nx += a.radius - b.radius;
        nr += b.x - a.x;
    }
    float length = std::sqrt(nx * nx + nr * nr);
    // A point on no drawn edge, such as 10 or 12, keeps a zero normal instead of dividing by zero.
    if (length > 0) {
        nx /= length;
        nr /= length;
    }
}

struct Ring {
    float cosine, sine;
};

// Swings a profile point round the axle: angle 0 lies on the mesh's +y, and x is untouched. The
// vertex keeps the colour's address, so the colour must outlive the mesh.
MeshVertex ProfileVertex(const ProfilePoint& p, float nx, float nr, Ring r, float u,
                         const SurfaceColour* colour) {
    MeshVertex v;
    v.position = ToFixed(p.x, p.radius * r.cosine, p.radius * r.sine);
    v.normal = ToFixed(nx, nr * r.cosine, nr * r.sine);
    v.u = u;
    v.v = p.row;
    v.colour = colour;
    return v;
}

// One group: the edges' bands joined ring to ring.
void AddBands(MeshObject& mesh, const ProfilePoint* profile, const uint8_t (*edges)[2],
              int edgeCount, int segments, const SurfaceColour* colour) {
    int first = int(mesh.vertices.size());
    int used[TyreProfilePoints + 1];
    int usedCount = 0;
    // Gives each profile point a dense index in order of first use, so a point shared by two edges
    // yields one vertex per ring.
    auto slot = [&](int p) {
        for (int i = 0; i < usedCount; ++i)
            if (used[i] == p) return i;
        used[usedCount] = p;
        return usedCount++;
    };
    // All points must be registered before any vertex is made: usedCount is the stride from ring
    // to ring, and the triangle indices below depend on it being final.
    for (int e = 0; e < edgeCount; ++e) {
        slot(edges[e][0]);
        slot(edges[e][1]);
    }
    // One ring more than there are segments: the last lies on the first but carries u = 1, so the
    // texture does not run backwards across the seam. Eight segments and the tyre's ten points
    // give 90 vertices.
    for (int k = 0; k <= segments; ++k) {
        float angle = -float(k) * 2 * Pi / float(segments);
        Ring ring{std::cos(angle), std::sin(angle)};
        for (int i = 0; i < usedCount; ++i) {
            float nx, nr;
            PointNormal(profile, used[i], nx, nr);
            mesh.vertices.push_back(
                ProfileVertex(profile[used[i]], nx, nr, ring, float(k) / float(segments), colour));
            // The profile point, for the tyre's deformation.
            mesh.vertices.back().builder[0] = uint8_t(used[i]);
        }
    }
    int triangles = 0;
    for (int k = 0; k < segments; ++k) {
        for (int e = 0; e < edgeCount; ++e) {
            auto at = [&](int ring, int point) {
                return uint16_t(first + ring * usedCount + slot(point));
            };
            uint16_t a = at(k, edges[e][0]), b = at(k, edges[e][1]);
            uint16_t c = at(k + 1, edges[e][1]), d = at(k + 1, edges[e][0]);
            // Clockwise seen from outside, as every render mesh (the 3D
            // object builder reverses the objects' own order).
            mesh.triangles.push_back({{a, d, c}});
            // At the hub b and c coincide, so this second triangle has no area there; the first
            // one alone closes the rim face.
            mesh.triangles.push_back({{a, c, b}});
            triangles += 2;
        }
    }
    MeshObjectGroup group;
    group.vertexCount = int32_t(mesh.vertices.size()) - first;
    group.triangleCount = triangles;
    mesh.groups.push_back(group);
}

} // namespace

// Tyre: rim lip, sidewall, shoulder, tread, shoulder, sidewall, rim lip
// (points 0 1 8 2 3 4 5 9 6 7); rim face: the rim edge down to the rim's
// inner radius (11 13) and across it to the hub (13 16).
const uint8_t ProfileEdges[TyreEdgeCount + RimEdgeCount][2] = {
    {0, 1}, {1, 8}, {8, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 9}, {9, 6}, {6, 7}, {11, 13}, {13, 16}};

// Fills the half section from the rim lip (v, 15 mm above the rim radius) to the outer radius u. F
// shifts only the texture rows of the tread points and of 14 and 15, which repeat the places of 8
// and 9 with rows of their own.
void BuildTyreProfile(const WheelGraphicsDef& def, bool round, float F,
                      ProfilePoint out[TyreProfilePoints]) {
    float width = def.tyreWidth, w = width / 2;
    float u = def.rimRadius + def.aspect * width, v = def.rimRadius + 0.015f;
    float t = def.rimWidth / 2;
    float b, c, d, e, f, r;
    if (round) {
        // The tread lies on an arc of radius C centred at radius u - C, with points at 9, 27 and
        // 45 degrees either side of the middle: sin 27 = 0.4539 and 1 - cos 27 = 0.109. The 45
        // degree point falls exactly at half the width, x = w.
        float C = w * 1.4142f, D = u - 0.2929f * C;
        f = u - 0.109f * C;
        r = u - 0.0123f * C;
        e = 0.1564f * C;
        c = 0.4539f * C;
        d = v + (D - v) / 2;
        b = D;
    } else {
        // Flat tread: B, 30% of the sidewall height, cuts the corner equally in x and radius. With
        // width 0.2, aspect 0.5 and rim radius 0.2, u = 0.3, v = 0.215, f = 0.296 and B = 0.0243,
        // so the shoulder is at radius 0.2717 and the tread edge at x = 0.0757.
        float m = 0.02f * width;
        f = u - m;
        float B = 0.3f * (f - v);
        b = f - B;
        c = w - B;
        e = c / 3;
        d = v + B;
        r = u;
    }
    const ProfilePoint table[TyreProfilePoints] = {
        {-t, v, 0.125f, ProfileRimLip},
        {-w, d, 0.125f, ProfileSidewall},
        {-c, f, F + 0.0125f, ProfileTread},
        {-e, r, F + 0.045f, ProfileTread},
        {e, r, F + 0.08f, ProfileTread},
        {c, f, F + 0.1125f, ProfileTread},
        {w, d, 0.125f, ProfileSidewall},
        {t, v, 0.125f, ProfileRimLip},
        {-w, b, 0.125f, ProfileSidewall},
        {w, b, 0.125f, ProfileSidewall},
        {-t, v, 0.125f, ProfileRim},
        {t, v, 0.125f, ProfileRim},
        {-t, def.rimRadius - 0.005f, 0.125f, ProfileRim},
        {t, def.rimRadius - 0.005f, 0.125f, ProfileRim},
        {-w, b, F, ProfileSidewall},
        {w, b, F + 0.125f, ProfileSidewall},
    };
    for (int i = 0; i < TyreProfilePoints; ++i) out[i] = table[i];
}

void BuildWheelMesh(MeshObject& mesh, const ProfilePoint profile[TyreProfilePoints], int segments,
                    bool rim, const SurfaceColour* tyre, const SurfaceColour* rimColour) {
    mesh.Reset();
    // Fewer than eight segments are raised to eight, which also rules out a division by zero in
    // the ring angles.
    if (segments < 8) segments = 8;
    // The hub centre closes the rim face.
    ProfilePoint points[TyreProfilePoints + 1];
    for (int i = 0; i < TyreProfilePoints; ++i) points[i] = profile[i];
    points[TyreProfilePoints] = {profile[13].x, 0, 0.125f, ProfileRim};
    // The tyre goes in first: DeformTyre takes group 0 and the vertices from index 0 on as the
    // tyre.
    AddBands(mesh, points, ProfileEdges, TyreEdgeCount, segments, tyre);
    if (rim)
        AddBands(mesh, points, ProfileEdges + TyreEdgeCount, RimEdgeCount, segments, rimColour);
    mesh.UpdateRadius();
}

void BuildLowDetailTyre(MeshObject& mesh, const WheelGraphicsDef& def, float row,
                        const SurfaceColour* tyre) {
    // Static because the vertices hold its address after the function returns.
    static const SurfaceColour black{0, 0, 0, 0};
    mesh.Reset();
    const float w = def.tyreWidth / 2, u = TyreRadius(def);
    // Nine rings of a left and a right vertex take indices 0 to 17, the last ring repeating the
    // first for the texture seam; the two side centres follow as 18 and 19.
    for (int k = 0; k <= 8; ++k) {
        const float angle = -float(k) * Pi / 4;
        const Ring ring{std::cos(angle), std::sin(angle)};
        for (float x : {-w, w}) {
            ProfilePoint p{x, u, row, ProfileTread};
            MeshVertex v = ProfileVertex(p, 0, 1, ring, float(k) * 0.125f, tyre);
            if (x > 0) v.v = row + 0.125f;
            mesh.vertices.push_back(v);
        }
    }
    for (float x : {-w, w}) {
        MeshVertex centre;
        centre.position = ToFixed(x, 0, 0);
        centre.normal = ToFixed(x < 0 ? -1.0f : 1.0f, 0, 0);
        centre.u = 0.5f;
        centre.v = x < 0 ? row : row + 0.125f;
        centre.colour = &black;
        mesh.vertices.push_back(centre);
    }
    const uint16_t left = 18, right = 19;
    for (int k = 0; k < 8; ++k) {
        const uint16_t a = uint16_t(2 * k), b = uint16_t(a + 1), c = uint16_t(a + 3),
                       d = uint16_t(a + 2);
        // Clockwise seen from outside, as the profile bands.
        mesh.triangles.push_back({{a, d, c}});
        mesh.triangles.push_back({{a, c, b}});
        // The band's own edge vertices serve the side fans too, so the sides get radial normals at
        // the rim of the fan and an axial one at the centre.
        mesh.triangles.push_back({{left, d, a}});
        mesh.triangles.push_back({{right, b, c}});
    }
    MeshObjectGroup group;
    group.vertexCount = int32_t(mesh.vertices.size());
    group.triangleCount = int32_t(mesh.triangles.size());
    mesh.groups.push_back(group);
    mesh.UpdateRadius();
}

// Expresses the ground plane in the wheel mesh's frame, as the points p with normal · p =
// distance. The distance is negative while the hub is above the ground: a hub 0.3 m up on level
// ground gives -0.3.
TyreGround TyreGroundOf(const FixedTransform& wheel, const Vec3& point, const Vec3& normal) {
    TyreGround g;
    const float origin[3] = {float(wheel.t.x) / 65536, float(wheel.t.y) / 65536,
                             float(wheel.t.z) / 65536};
    const float n[3] = {normal.x, normal.y, normal.z};
    const float p[3] = {point.x - origin[0], point.y - origin[1], point.z - origin[2]};
    // The mesh's axis c is column c of the rotation.
    for (int c = 0; c < 3; ++c) {
        // Dotting with the columns applies the transpose, which undoes the rotation only as long
        // as the matrix is orthonormal.
        g.normal[c] = 0;
        for (int r = 0; r < 3; ++r) g.normal[c] += float(wheel.m.m[r][c]) / 65536 * n[r];
    }
    g.distance = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    return g;
}

// Lays a square on the ground under the wheel, its sides along and across the axle's direction on
// the ground. The ground normal must be of unit length; out is written only when the answer is
// true.
bool TyreShadowPatchOf(uint8_t patchSize, int8_t patchOffset, float tyreRadius,
                       const FixedTransform& wheel, const Vec3& groundPoint,
                       const Vec3& groundNormal, TyreShadowPatch& out) {
    constexpr float Unit = 66.0f / 65536;
    if (patchSize == 0) return false;
    const float n[3] = {groundNormal.x, groundNormal.y, groundNormal.z};
    const float o[3] = {float(wheel.t.x) / 65536, float(wheel.t.y) / 65536,
                        float(wheel.t.z) / 65536};
    // The axle is the wheel mesh's x: the rotation's first column.
    float a[3];
    for (int r = 0; r < 3; ++r) a[r] = float(wheel.m.m[r][0]) / 65536;
    const float height = n[0] * (o[0] - groundPoint.x) + n[1] * (o[1] - groundPoint.y) +
                         n[2] * (o[2] - groundPoint.z);
    const float reach = float(std::abs(int(patchOffset)) + 10) * Unit;
    // Gives up when the tyre's lowest point is further above the ground than the reach. Written
    // negated so that a NaN height is refused as well.
    if (!(height - tyreRadius <= reach)) return false;
    const float an = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
    // The axle with its part along the normal removed. If 0.1 or less remains, the wheel lies
    // within about 6 degrees of flat and the axle gives no usable direction.
    float u[3] = {a[0] - an * n[0], a[1] - an * n[1], a[2] - an * n[2]};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(length > 0.1f)) return false;
    for (float& c : u) c /= length;
    const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                        n[0] * u[1] - n[1] * u[0]};
    // The fixed 10 units shift the patch towards the end of the axle that dips to the ground; an
    // exactly level axle counts as dipping at its negative end.
    const float along = float(an < 0 ? patchOffset + 10 : patchOffset - 10) * Unit;
    const float half = float(patchSize) * Unit;
    float centre[3];
    // Drops from the hub to 0.01 m above the ground, which keeps the patch off the surface itself.
    for (int k = 0; k < 3; ++k) centre[k] = o[k] - (height - 0.01f) * n[k] + along * u[k];
    // Clockwise seen from above (u, v, n right-handed).
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            out.corner[i][k] = centre[k] + half * (signs[i][0] * u[k] + signs[i][1] * v[k]);
    return true;
}

// How far the load squashes the tyre: load over pressure times patch factor, at most 80% of the
// height between rim lip and tread. With radii 0.3 and 0.2 the cap is 0.8 * 0.085 = 0.068. A wheel
// without contact or load gives 0; one without pressure goes straight to the cap.
float TyreDeflection(const CarWheel& wheel, const WheelTyre& tyre, const WheelGraphicsDef& def) {
    if (!wheel.contactFlags[0] || !(wheel.load > 0)) return 0;
    const float most = 0.8f * (TyreRadius(def) - def.rimRadius - 0.015f);
    if (!(most > 0)) return 0;
    const float carried = std::max(wheel.pressure, 0.0f) * tyre.patchFactor;
    if (!(carried > 0)) return most;
    return std::min(wheel.load / carried, most);
}

// Bulges the tyre and flattens its tread against the ground; answers the furthest any tread vertex
// was pushed up. Only positions change, so normals stay those of the round tyre, and only vertices
// are written to out.
float DeformTyre(const MeshObject& round, const ProfilePoint profile[TyreProfilePoints],
                 float outerRadius, const TyreGround& ground, float deflection, MeshObject& out) {
    // Starting from the round vertices each time keeps deformations from adding up over repeated
    // calls; the early return leaves the tyre round.
    out.vertices = round.vertices;
    if (round.groups.empty() || !(deflection > 0) || !(outerRadius > 0)) return 0;
    const float* n = ground.normal;
    // The flattening plane lies the deflection above the ground, so a distance of -0.3 with 0.02
    // gives -0.28.
    const float flat = ground.distance + deflection;
    float lift = 0;
    const int tyreVertices = std::min<int>(round.groups[0].vertexCount, int(out.vertices.size()));
    for (int i = 0; i < tyreVertices; ++i) {
        MeshVertex& v = out.vertices[size_t(i)];
        const int point = v.builder[0];
        if (point >= TyreProfilePoints) continue;
        float p[3] = {float(v.position.x) / 65536, float(v.position.y) / 65536,
                      float(v.position.z) / 65536};
        const float h = std::clamp(n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - ground.distance, 0.0f,
                                   2 * outerRadius);
        // The swelling is the full deflection at ground level and fades to nothing two radii up;
        // at hub height, h = 0.3 of 0.6, it is half.
        const float q = (2 * outerRadius - h) / (2 * outerRadius) * deflection;
        const uint8_t kind = profile[point].kind;
        if (kind == ProfileTread) {
            const float r = std::hypot(p[1], p[2]);
            if (r > 0) {
                p[1] *= (r + q) / r;
                p[2] *= (r + q) / r;
            }
            // The tread grows before it is clipped, so the push exceeds the deflection: a bottom
            // vertex at -0.3 swells by 0.02 to -0.32 and is lifted 0.04 to reach -0.28.
            const float below = flat - (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
            if (below > 0) {
                for (int k = 0; k < 3; ++k) p[k] += n[k] * below;
                lift = std::max(lift, below);
            }
        } else if (kind == ProfileSidewall) {
            // The shoulders (at the sidewall top) swell most.
            const bool shoulder = point == 8 || point == 9 || point == 14 || point == 15;
            p[0] += std::copysign((shoulder ? 0.7f : 0.3f) * q, p[0]);
        } else {
            // Rim lip vertices stay put, so the tyre keeps meeting the rim.
            continue;
        }
        v.position = ToFixed(p[0], p[1], p[2]);
    }
    return lift;
}

// Places the wheel mesh in the car's frame, turning it by spin about the axle first and then by
// steer about the vertical.
FixedTransform WheelTransform(const CarWheel& wheel, int side, float tyreRadius) {
    float steer = wheel.steerAngle, cs = std::cos(steer), ss = std::sin(steer);
    // The centre hangs below the steering pivot by the offset turned with the
    // steer; the offset reaches the tread, a radius below the hub.
    const Vec3& o = wheel.centreOffset;
    Vec3 centre = {wheel.pivotPosition.x + cs * o.x - ss * o.y,
                   wheel.pivotPosition.y + ss * o.x + cs * o.y,
                   wheel.pivotPosition.z + o.z + tyreRadius};
    // Spin turns the wheel about its axle; a left-mounted wheel is the right
    // one turned half a turn about the vertical.
    float flip = side < 0 ? -1.0f : 1.0f;
    // The half turn reverses the axle, so the spin's sign is swapped to make both sides roll the
    // same way. At zero steer and spin a left wheel has its axes at (-1,0,0), (0,-1,0) and
    // (0,0,1), which turns the rim face, built at +x, to the car's -x side.
    float spin = side < 0 ? wheel.spinAngle : -wheel.spinAngle;
    float cp = std::cos(spin), sp = std::sin(spin);
    // Columns: the images of the mesh's x (axle), y and z in the car.
    Vec3 ax = {flip * cs, flip * ss, 0};
    Vec3 ay = {-flip * ss * cp, flip * cs * cp, sp};
    Vec3 az = {flip * ss * sp, -flip * cs * sp, cp};
    Matrix3 m = {{{ax.x, ay.x, az.x}, {ax.y, ay.y, az.y}, {ax.z, ay.z, az.z}}};
    FixedTransform out;
    MatrixToFixed(m, out.m);
    out.t = ToFixed(centre.x, centre.y, centre.z);
    return out;
}
