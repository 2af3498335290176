#include "vehicle/car_damage.h"

#include "render/model/object_hull.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>

namespace {

Vec3 ToMetres(int32_t x, int32_t y, int32_t z) {
    return {FixedToFloat(x), FixedToFloat(y), FixedToFloat(z)};
}

// The body object and its sub-objects in order, each after its parent.
template <class F> void EachObject(Object3D& object, F&& f) {
    f(object);
    for (Object3D& sub : object.subObjects) EachObject(sub, f);
}

// The body object's points in that order.
template <class F> void EachPoint(Object3D& object, F&& f) {
    EachObject(object, [&](Object3D& o) {
        for (Object3DPoint& p : o.points) f(p);
    });
}

// The drawing makes a second vertex at -x for the mirror half of the body;
// damage moves those on their own, so each object keeps their positions.
void MakeMirrorPoints(Object3D& object) {
    if (object.mirrorPoints.size() == object.points.size()) return;
    object.mirrorPoints.clear();
    for (const Object3DPoint& p : object.points)
        object.mirrorPoints.push_back({MirroredX(p.x), p.y, p.z});
}

// How much of the push reaches a point q (m, from the point hit) along d:
// 0 outside the reach, full at the point hit, fading with depth.
float Share(const Vec3& q, const Vec3& d, float reach, float depth) {
    float a = Dot(q, d), q2 = Dot(q, q);
    if (a >= depth || q2 >= reach * reach) return 0;
    float f = a >= 0 ? 1 - a / depth : 1;
    return (1 - q2 / (reach * reach)) * f;
}

int32_t Nudge(int32_t v, float by) {
    return WrapAdd(v, int32_t(std::lround(by)));
}

void ApplyPoint(Car& car, const DamagePoint& point) {
    if (point.index >= car.PhysicsObject::pointCount) return;
    ContactPoint& hit = car.PhysicsObject::points[point.index];
    Vec3 at = hit.bodyPosition;
    Vec3 d = UnpackDamageDirection(point.direction);
    float reach = car.wheelbase * 0.5f;
    if (reach <= 0) return;
    float depth = reach * 0.333f;
    float s = float(point.strength) * reach / 255;
    auto push = [&](int32_t& x, int32_t& y, int32_t& z) {
        Vec3 q = ToMetres(x, y, z) - at;
        float share = Share(q, d, reach, depth);
        if (share <= 0) return;
        float variation = float(((x + y + z) & 127) * 256 + 32768);
        float amount = share * s * variation;
        x = Nudge(x, d.x * amount);
        y = Nudge(y, d.y * amount);
        z = Nudge(z, d.z * amount);
    };
    EachObject(car.bodyObject, [&](Object3D& object) {
        MakeMirrorPoints(object);
        for (Object3DPoint& p : object.points) push(p.x, p.y, p.z);
        for (FixedVector& m : object.mirrorPoints) push(m.x, m.y, m.z);
    });
    for (CarWheel& w : car.wheelStates) {
        float share = Share(w.position - at, d, reach, depth);
        if (share > 0) w.position = w.position + d * (share * s);
    }
    hit.bodyPosition = hit.bodyPosition + d * s;
}

// The drawing builds its meshes again from the new shape.
void ShapeChanged(Car& car) {
    if (car.graphics && CarHooks.freeGraphics) CarHooks.freeGraphics(car.graphics);
    car.graphics = nullptr;
}

} // namespace

uint16_t PackDamageDirection(const Vec3& d) {
    auto field = [](float v) {
        return uint16_t(std::clamp(int(std::lround(v * 15)), -16, 15) & 31);
    };
    return uint16_t(field(d.x) << 11 | field(d.y) << 6 | field(d.z) << 1);
}

Vec3 UnpackDamageDirection(uint16_t packed) {
    auto field = [&](int shift) {
        return float(int16_t(uint16_t((packed << shift) & 0xF800))) * (1.0f / 30720);
    };
    return {field(0), field(5), field(10)};
}

int CarAddDamagePoint(Car& car, const DamagePoint& point) {
    if (car.damageCount >= MaxDamagePoints) {
        int weakest = 0;
        for (int i = 1; i < car.damageCount; ++i)
            if (car.damagePoints[i].strength < car.damagePoints[weakest].strength) weakest = i;
        if (point.strength <= car.damagePoints[weakest].strength) return 0;
        std::copy(car.damagePoints + weakest + 1, car.damagePoints + car.damageCount,
                  car.damagePoints + weakest);
        car.damageCount -= 1;
    }
    car.damagePoints[car.damageCount++] = point;
    car.damageRefresh = 1;
    return 1;
}

void CarRestoreUndamagedShape(Car& car) {
    if (car.bodyBackup.empty())
        EachPoint(car.bodyObject, [&](Object3DPoint& p) {
            car.bodyBackup.push_back({p.x, p.y, p.z});
        });
    size_t i = 0;
    EachPoint(car.bodyObject, [&](Object3DPoint& p) {
        if (i >= car.bodyBackup.size()) return;
        const FixedVector& b = car.bodyBackup[i++];
        p.x = b.x, p.y = b.y, p.z = b.z;
    });
    EachObject(car.bodyObject, [](Object3D& object) { object.mirrorPoints.clear(); });
    for (CarWheel& w : car.wheelStates) w.position = w.definitionPosition;
    int n = std::min(car.PhysicsObject::pointCount, int(car.hull.points.size()));
    for (int k = 0; k < n; ++k)
        car.PhysicsObject::points[k].bodyPosition = car.hull.points[size_t(k)];
}

void DeformCarBody(Car& car) {
    for (int i = 0; i < car.damageCount; ++i) ApplyPoint(car, car.damagePoints[i]);
}

void CarRebuildDamage(Car& car) {
    if (!car.damageRefresh) return;
    car.damageRefresh = 0;
    CarRestoreUndamagedShape(car);
    DeformCarBody(car);
    ShapeChanged(car);
}

void CarClearDamage(Car& car) {
    bool damaged = car.damageCount > 0;
    car.damageCount = 0;
    car.damageRefresh = 0;
    CarRestoreUndamagedShape(car);
    if (damaged) ShapeChanged(car);
}
