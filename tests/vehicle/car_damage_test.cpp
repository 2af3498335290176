// Damage points and the body's deformation: packing, the table of sixteen,
// the same shape from the same table on two cars, and repair.
#include "vehicle/car_damage.h"

#include "default_car_data.h"
#include "track_car_fixture.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
