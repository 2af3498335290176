#include "vehicle/car_damage.h"

#include "render/model/object_hull.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>

namespace {

Vec3 ToMetres(const FixedVector& v) {
    return {FixedToFloat(v.x), FixedToFloat(v.y), FixedToFloat(v.z)};
}

// The body object and its sub-objects in order, each after its parent.
template <class F> void EachObject(Object3D& object, F&& f) {
    f(object);
    for (Object3D& sub : object.subObjects) EachObject(sub, f);
}

// What the damage moves, object by object: the offset, then the points.
template <class F> void EachShapeValue(Object3D& object, F&& f) {
    EachObject(object, [&](Object3D& o) {
        f(o.offset);
        for (Object3DPoint& p : o.points) {
            FixedVector v{p.x, p.y, p.z};
            f(v);
            p.x = v.x, p.y = v.y, p.z = v.z;
        }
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

// Where the drawing places an object in its parent: its offset and rotation.
// An unturned object (every car part as built) needs no angle tables, which
// the tools that drive cars without the program's start-up never build.
FixedTransform Placement(const Object3D& object) {
    FixedTransform t;
    if (object.heading || object.pitch || object.roll)
        FixedRotation3(t.m, object.heading, object.pitch, object.roll);
    else
        FixedMatDiagonal(t.m, 65536);
    t.t = object.offset;
    return t;
}

// A car-axes direction in the axes of a frame (its rotation transposed).
Vec3 IntoFrame(const FixedTransform& frame, const Vec3& d) {
    const int32_t(*m)[3] = frame.m.m;
    auto axis = [&](int j) {
        return (d.x * float(m[0][j]) + d.y * float(m[1][j]) + d.z * float(m[2][j])) *
               (1.0f / 65536);
    };
    return {axis(0), axis(1), axis(2)};
}

// One damage point's push: where it lands (car axes, m), along d, how far
// it reaches and how deep, and its size s (m).
struct Dent {
    Vec3 at, d;
    float reach, depth, s;

    // How much of the push reaches a place (car axes, m): 0 outside the
    // reach, full at the point hit, fading with depth.
    float Share(const Vec3& place) const {
        Vec3 q = place - at;
        float a = Dot(q, d), q2 = Dot(q, q);
        if (a >= depth || q2 >= reach * reach) return 0;
        float f = a >= 0 ? 1 - a / depth : 1;
        return (1 - q2 / (reach * reach)) * f;
    }
};

int32_t Nudge(int32_t v, float by) {
    return WrapAdd(v, int32_t(std::lround(by)));
}

// Dents the vertices of one object placed by `frame` in the car: each is
// tested where it stands in the car and moved along the push turned into
// the object's own axes, by an amount that varies with its own coordinates.
void DentVertices(Object3D& object, const FixedTransform& frame, const Dent& dent) {
    const Vec3 d = IntoFrame(frame, dent.d);
    auto push = [&](int32_t& x, int32_t& y, int32_t& z) {
        FixedVector inCar;
        ApplyTransform(frame, {x, y, z}, inCar);
        float share = dent.Share(ToMetres(inCar));
        if (share <= 0) return;
        float variation = float(((x + y + z) & 127) * 256 + 32768);
        float amount = share * dent.s * variation;
        x = Nudge(x, d.x * amount);
        y = Nudge(y, d.y * amount);
        z = Nudge(z, d.z * amount);
    };
    MakeMirrorPoints(object);
    for (Object3DPoint& p : object.points) push(p.x, p.y, p.z);
    for (FixedVector& m : object.mirrorPoints) push(m.x, m.y, m.z);
}

// Moves a named part (a part's sub-object: a wing mirror, a wing, the
// plate) as a whole, tested at its origin, by the push without variation.
// A part drawn a second time mirrored moves its mirrored copy on its own.
void MoveNamedPart(Object3D& named, const FixedTransform& parent, const Dent& dent) {
    const Vec3 d = IntoFrame(parent, dent.d);
    auto move = [&](FixedVector& origin) {
        FixedVector inCar;
        ApplyTransform(parent, origin, inCar);
        float amount = dent.Share(ToMetres(inCar)) * dent.s * 65536;
        if (amount <= 0) return;
        origin.x = Nudge(origin.x, d.x * amount);
        origin.y = Nudge(origin.y, d.y * amount);
        origin.z = Nudge(origin.z, d.z * amount);
    };
    if ((named.flags & ObjectAlsoMirrored) && !named.ownMirrorOffset) {
        named.ownMirrorOffset = true;
        named.mirrorOffset = {MirroredX(named.offset.x), named.offset.y, named.offset.z};
    }
    move(named.offset);
    if (named.ownMirrorOffset) move(named.mirrorOffset);
}

// The model object itself stands in car axes; the drawing places each of
// its sub-objects (the car's parts: body, interior, steering wheel) by its
// own offset and rotation, and their sub-objects (the named parts) in the
// part's frame. Deeper objects follow their named part.
void ApplyPoint(Car& car, const DamagePoint& point) {
    if (point.index >= car.PhysicsObject::pointCount) return;
    ContactPoint& hit = car.PhysicsObject::points[point.index];
    Dent dent;
    dent.at = hit.bodyPosition;
    dent.d = UnpackDamageDirection(point.direction);
    dent.reach = car.wheelbase * 0.5f;
    if (dent.reach <= 0) return;
    dent.depth = dent.reach * 0.333f;
    dent.s = float(point.strength) * dent.reach / 255;
    FixedTransform inCar{};
    FixedMatDiagonal(inCar.m, 65536);
    DentVertices(car.bodyObject, inCar, dent);
    for (Object3D& part : car.bodyObject.subObjects) {
        const FixedTransform frame = Placement(part);
        DentVertices(part, frame, dent);
        for (Object3D& named : part.subObjects) MoveNamedPart(named, frame, dent);
    }
    for (CarWheel& w : car.wheelStates) {
        float share = dent.Share(w.position);
        if (share > 0) w.position = w.position + dent.d * (share * dent.s);
    }
    hit.bodyPosition = hit.bodyPosition + dent.d * dent.s;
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

void CarReserveDamageBuffers(Car& car) {
    size_t values = 0;
    EachObject(car.bodyObject, [&](Object3D& object) {
        values += 1 + object.points.size();
        object.mirrorPoints.reserve(object.points.size());
    });
    car.bodyBackup.reserve(values);
}

void CarRestoreUndamagedShape(Car& car) {
    if (car.bodyBackup.empty())
        EachShapeValue(car.bodyObject, [&](FixedVector& v) { car.bodyBackup.push_back(v); });
    size_t i = 0;
    EachShapeValue(car.bodyObject, [&](FixedVector& v) {
        if (i < car.bodyBackup.size()) v = car.bodyBackup[i++];
    });
    EachObject(car.bodyObject, [](Object3D& object) {
        object.mirrorPoints.clear();
        object.ownMirrorOffset = false;
        object.mirrorOffset = {0, 0, 0};
    });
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
