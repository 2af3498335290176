// Damage points and the body's deformation: packing, the table of sixteen,
// the same shape from the same table on two cars, and repair.
#include "vehicle/car_damage.h"

#include "default_car_data.h"
#include "track_car_fixture.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<int32_t> BodyPoints(const Car& car) {
    std::vector<int32_t> out;
    for (const Object3DPoint& p : car.bodyObject.points) {
        out.push_back(p.x), out.push_back(p.y), out.push_back(p.z);
    }
    return out;
}

// The packed direction: 0x8000 is the most negative x (-16/15); a unit
// direction packs to fifteenths and back.
TEST(CarDamageTest, DirectionsPackIntoSixteenBits) {
    Vec3 d = UnpackDamageDirection(0x8000);
    EXPECT_FLOAT_EQ(d.x, -16.0f / 15);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.z, 0);
    for (Vec3 v : {Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0.6f, 0, -0.8f}}) {
        Vec3 back = UnpackDamageDirection(PackDamageDirection(v));
        EXPECT_NEAR(back.x, v.x, 1.0f / 30);
        EXPECT_NEAR(back.y, v.y, 1.0f / 30);
        EXPECT_NEAR(back.z, v.z, 1.0f / 30);
    }
}

// A 17th point weaker than all 16 is dropped; a stronger one replaces the
// first weakest and goes to the end.
TEST(CarDamageTest, TheTableKeepsTheSixteenStrongest) {
    Car car;
    for (int i = 0; i < MaxDamagePoints; ++i)
        EXPECT_EQ(CarAddDamagePoint(car, {uint8_t(i), uint8_t(i == 3 || i == 9 ? 10 : 50), 0}), 1);
    EXPECT_EQ(CarAddDamagePoint(car, {20, 10, 0}), 0);
    EXPECT_EQ(CarAddDamagePoint(car, {21, 60, 0}), 1);
    ASSERT_EQ(car.damageCount, MaxDamagePoints);
    EXPECT_EQ(car.damagePoints[3].index, 4) << "the later ones moved down";
    EXPECT_EQ(car.damagePoints[8].index, 9) << "the second weakest stays";
    EXPECT_EQ(car.damagePoints[15].index, 21);
}

// Two cars given the same points in the same order end with the same body;
// points of strength 0 move nothing; repair restores the undamaged shape.
TEST(CarDamageTest, TheSameTableGivesTheSameShapeAndRepairRestoresIt) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    CarPtr a(CreateCarFromFile("KDN")), b(CreateCarFromFile("KDN"));
    ASSERT_TRUE(a && b);
    ASSERT_GT(a->PhysicsObject::pointCount, 2);
    std::vector<int32_t> undamaged = BodyPoints(*a);
    Vec3 hull = a->PhysicsObject::points[1].bodyPosition;

    CarAddDamagePoint(*a, {1, 0, PackDamageDirection({0, -1, 0})});
    CarRebuildDamage(*a);
    EXPECT_EQ(BodyPoints(*a), undamaged) << "strength 0";

    DamagePoint points[] = {{1, 200, PackDamageDirection({0, -1, 0})},
                            {2, 120, PackDamageDirection({0.6f, 0, -0.8f})}};
    for (Car* car : {a.get(), b.get()}) {
        for (const DamagePoint& p : points) CarAddDamagePoint(*car, p);
        CarRebuildDamage(*car);
    }
    EXPECT_NE(BodyPoints(*a), undamaged);
    EXPECT_EQ(BodyPoints(*a), BodyPoints(*b));
    EXPECT_NE(a->PhysicsObject::points[1].bodyPosition.y, hull.y);

    CarRepairBody(*a, 0, true);
    EXPECT_EQ(a->damageCount, 0);
    EXPECT_EQ(BodyPoints(*a), undamaged);
    EXPECT_EQ(a->PhysicsObject::points[1].bodyPosition.y, hull.y);
    a.reset();
    b.reset();
    data.Leave();
}

Object3D* FindObject(Object3D& o, const char* name) {
    if (strcmp(o.name, name) == 0) return &o;
    for (Object3D& sub : o.subObjects)
        if (Object3D* found = FindObject(sub, name)) return found;
    return nullptr;
}

Vec3 Metres(const FixedVector& v) {
    return {FixedToFloat(v.x), FixedToFloat(v.y), FixedToFloat(v.z)};
}

// Each part is dented where it stands in the car. A knock from the front
// landing on a vertex of the interior (a part placed away from the car's
// origin) moves that vertex by the full push. A knock at a wing mirror moves
// that mirror whole, its own shape kept, and leaves the one drawn mirrored on
// the other side; a knock at the other side's mirror moves only that one.
TEST(CarDamageTest, PartsAreDentedWhereTheyStandInTheCar) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    CarPtr car(CreateCarFromFile("KDN"));
    ASSERT_TRUE(car);
    Object3D* interior = FindObject(car->bodyObject, "interior");
    Object3D* body = FindObject(car->bodyObject, "body");
    Object3D* mirror = body ? FindObject(*body, "mirror") : nullptr;
    ASSERT_TRUE(interior && body && mirror);
    ASSERT_TRUE(mirror->flags & ObjectAlsoMirrored);
    for (const Object3D* o : {interior, body, mirror})
        ASSERT_EQ(o->heading | o->pitch | o->roll, 0) << o->name;
    const float reach = car->wheelbase * 0.5f;
    const Vec3 back{0, -1, 0};

    // The interior's frontmost vertex.
    size_t front = 0;
    for (size_t i = 0; i < interior->points.size(); ++i)
        if (interior->points[i].y > interior->points[front].y) front = i;
    const Object3DPoint vertex = interior->points[front];
    const Vec3 vertexInCar = Metres(interior->offset) + Metres({vertex.x, vertex.y, vertex.z});
    ASSERT_GT(Length(Metres(interior->offset)), 0.3f) << "the interior is placed off the origin";
    const FixedVector right = mirror->offset;
    const Vec3 rightInCar = Metres(body->offset) + Metres(right);
    const Vec3 leftInCar = Metres(body->offset) + Metres({-right.x, right.y, right.z});
    ASSERT_GT(Length(rightInCar - leftInCar), reach) << "one knock reaches one mirror";
    const std::vector<Object3DPoint> mirrorShape = mirror->points;
    const int32_t push = int32_t(std::lround(reach * 65536));

    enum Knock { AtVertex, AtRightMirror, AtLeftMirror };
    for (Knock knock : {AtVertex, AtRightMirror, AtLeftMirror}) {
        SCOPED_TRACE(knock);
        car->hull.points[0] = knock == AtVertex        ? vertexInCar
                              : knock == AtRightMirror ? rightInCar
                                                       : leftInCar;
        ASSERT_EQ(CarAddDamagePoint(*car, {0, 255, PackDamageDirection(back)}), 1);
        CarRebuildDamage(*car);
        if (knock == AtVertex) {
            const float variation = float(((vertex.x + vertex.y + vertex.z) & 127) * 256 + 32768);
            EXPECT_NEAR(interior->points[front].y - vertex.y, -reach * variation, 2);
            EXPECT_EQ(interior->points[front].x, vertex.x);
        } else {
            const bool onRight = knock == AtRightMirror;
            ASSERT_TRUE(mirror->ownMirrorOffset);
            EXPECT_EQ(mirror->offset.y - right.y, onRight ? -push : 0);
            EXPECT_EQ(mirror->mirrorOffset.y - right.y, onRight ? 0 : -push);
            EXPECT_EQ(mirror->mirrorOffset.x, -right.x);
            EXPECT_EQ(mirror->points, mirrorShape);
        }
        CarClearDamage(*car);
        EXPECT_EQ(interior->points[front], vertex);
        EXPECT_EQ(mirror->offset, right);
        EXPECT_FALSE(mirror->ownMirrorOffset);
    }
    car.reset();
    data.Leave();
}

} // namespace
