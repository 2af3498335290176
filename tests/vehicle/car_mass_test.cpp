/*
 * Checks the mass model of a car against sums worked out by hand. Most tests start from the same
 * bare car, change a few fields and run the mass computation, whose first pass finds the masses
 * and the centre and whose second works out the inertia about that centre. The passes therefore
 * have to run in that order, and tests that look only at masses or the centre may stop after the
 * first. Others check which seats are filled and which axle a suspension mount belongs to.
 */
#include "car_fixture.h"

#include <gtest/gtest.h>

namespace {

// A car of three elements: an inline 1600 cc engine, a 50 litre tank and the
// driver's seat; no rods, wheels, passengers or extra mass.
Car BareCar() {
    Car car;
    ConstructEngineModel(car.engine);
    car.engine.displacement = 1600;
    car.engine.layout = LayoutInline;
    car.classId = ClassSaloon;
    car.flags = CarFlagTankCapacity;
    car.tankCapacity = 50;
    car.enginePos = {0, 1.1f, 0.45f};
    car.tankPos = {0, -1, 0.3f};
    car.driverSeat = {-0.37f, -0.3f, 0.3f};
    return car;
}

// Pass 2 reads the centre that pass 1 stores in the car, so swapping the calls would take the
// inertia about a stale centre.
void BuildMass(Car& car) {
    ComputeCarMass(car, 1);
    ComputeCarMass(car, 2);
}

TEST(CarMassTest, MassCentreAndInertiaMatchAHandSum) {
    Car car = BareCar();
    BuildMass(car);
    const CarMass& m = car.massModel;
    // 1600 cc at 0.05 kg per cc is 80 kg, the tank is 0.3 of that, 24 kg, and the seat is 15 kg:
    // 119 kg in all.
    EXPECT_NEAR(m.mass, 119, 1e-3);
    EXPECT_NEAR(m.engineMass, 80, 1e-4);
    EXPECT_NEAR(m.seatMass, 15, 1e-4);
    // Only the seat is off the centre line, so x is 15 * -0.37 / 119 = -0.0466387.
    EXPECT_NEAR(m.centre.x, -0.0466387, 1e-5);
    // Putting the three masses exactly at their given positions would yield 59.5 / 119 = 0.5, so
    // the expected value also holds an offset within an element.
    EXPECT_NEAR(m.centre.y, 0.5273109, 1e-5);
    EXPECT_NEAR(m.centre.z, 0.4302521, 1e-5);
    // Row by row and symmetric, about the mass centre. The entries off the diagonal are the
    // products of inertia with a minus sign.
    const double expected[9] = {95.579878,  -3.3890756, 0.5721008,  -3.3890756, 5.9634903,
                                -4.4016807, 0.5721008,  -4.4016807, 96.335214};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.inertia[i], expected[i], 2e-3) << i;
    // The inverse is the inverse.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            // Row r of the inertia times column c of the inverse, which must give the identity
            // matrix. The sum is kept in double so that float rounding does not build up in the
            // check.
            for (int k = 0; k < 3; ++k) sum += double(m.inertia[r * 3 + k]) * m.inverse[k * 3 + c];
            EXPECT_NEAR(sum, r == c ? 1 : 0, 1e-4);
        }
}

TEST(CarMassTest, EngineBoxAndRods) {
    Car car = BareCar();
    car.engine.displacement = 2000;
    car.engine.layout = LayoutFlat;
    car.enginePos = {0, 0, 0};
    BuildMass(car);
    EXPECT_NEAR(car.massModel.engineMass, 100, 1e-4);
    // Half sizes (0.403, 0.327, 0.151) m, seen through the tank sized from them.
    Car engineOnly = BareCar();
    engineOnly.engine.displacement = 2000;
    engineOnly.engine.layout = LayoutFlat;
    engineOnly.enginePos = {0, 0, 0};
    // Clears the tank capacity flag, so the 50 litres left by BareCar are ignored and pass 1
    // writes its own figure into tankCapacity.
    engineOnly.flags = 0;
    ComputeCarMass(engineOnly, 1);
    float seatsAndTank = engineOnly.massModel.mass - 100;
    EXPECT_NEAR(seatsAndTank, 15 + 30, 1e-3) << "seat 15 kg, tank 0.3 x engine";
    // Without a given capacity the tank is sized from the engine box.
    EXPECT_NEAR(engineOnly.tankCapacity, 75.93f, 0.01f);
    Car rodCar = BareCar();
    // With no displacement the engine weighs nothing, and neither does the tank, whose mass is a
    // share of the engine's.
    rodCar.engine.displacement = 0;
    rodCar.driverSeat = {0, 0, 0};
    rodCar.points = {{Metres(0.5f, 0.4f, 0.2f), 0, 0, 0, 0, 0}};
    // Both ends name point 0, at x = 0.5, so the rod runs to x = -0.5: 1 m at 12 kg per metre.
    rodCar.rods = {{0, 0, 12, 0, 0, 0, 0}};
    ComputeCarMass(rodCar, 1);
    EXPECT_NEAR(rodCar.massModel.rodMass, 12, 1e-4) << "1 m from the point to its mirror image";
    EXPECT_NEAR(rodCar.rods[0].mass, 12, 1e-4);
    // The total stays at 12 although this is the second run on the same car, so pass 1 starts the
    // rod mass afresh instead of adding to it.
    rodCar.rods = {{0, 0, 12, 0, 0, 0, 0}, {-1, 0, 12, 0, 0, 0, 0}};
    ComputeCarMass(rodCar, 1);
    EXPECT_NEAR(rodCar.massModel.rodMass, 12, 1e-4) << "a rod with a negative index adds nothing";
    // Only the rod (and the seat, on the centre line) remains.
    EXPECT_NEAR(rodCar.massModel.centre.x, 0, 1e-6);
}

TEST(CarMassTest, OccupantsFollowTheDriverModelAndTheSeats) {
    struct Case {
        const char* what;
        int driverModel;
        float seatX;
        uint8_t passengers;
        float occupants;
    };
    // Each person weighs 70 kg, so a driver and four passengers make 350. The passenger byte has
    // two bits for each seat: 0x03 is the front seat and 0x30 the rear middle one. A seat asked
    // for is still left empty when the driver's seat is too near the centre line.
    const Case cases[] = {
        {"no driver model, passengers asked", -1, -0.37f, 0xFF, 0},
        {"driver alone", 0, -0.37f, 0, 70},
        {"all seats", 0, -0.37f, 0xFF, 350},
        {"rear middle needs |x| >= 0.35", 0, -0.3f, 0x30, 70},
        {"front passenger needs |x| > 0.2", 0, -0.15f, 0x03, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car car = BareCar();
        car.flags |= CarFlagFrontSeat | CarFlagRearSeats;
        car.rearSeat = {0.4f, -1.05f, 0.32f};
        car.driverModel = c.driverModel;
        car.driverSeat.x = c.seatX;
        car.setup.passengers = c.passengers;
        BuildMass(car);
        EXPECT_NEAR(car.massModel.occupantMass, c.occupants, 1e-4);
        // The occupants must be the whole difference between the full and the empty mass.
        EXPECT_NEAR(car.massModel.mass - car.massModel.emptyMass, c.occupants, 1e-3);
    }
}

// The seats the drawing puts passengers in are the ones the mass counts.
TEST(CarMassTest, PassengerSlotsFollowTheSetupAndTheSeats) {
    struct Case {
        const char* what;
        int driverModel;
        uint32_t seatFlags;
        uint8_t passengers;
        unsigned slots;
    };
    // Slot n answers to bits 2n and 2n + 1 of the passenger byte. 0x44 sets bits 2 and 6, so slots
    // 1 and 3 are taken and the mask is 0xA.
    const Case cases[] = {
        {"no driver: no passengers", -1, CarFlagFrontSeat | CarFlagRearSeats, 0xFF, 0},
        {"every seat", 0, CarFlagFrontSeat | CarFlagRearSeats, 0xFF, 0xF},
        {"front only", 0, CarFlagFrontSeat | CarFlagRearSeats, 0x01, 0x1},
        {"rear left and right", 0, CarFlagFrontSeat | CarFlagRearSeats, 0x44, 0xA},
        {"a two-seater has no rear seats", 0, CarFlagFrontSeat, 0xFF, 0x1},
        {"a single seat", 0, 0, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car car = BareCar();
        car.flags |= c.seatFlags;
        car.driverSeat = {-0.37f, -0.5f, 0.3f};
        car.rearSeat = {0.4f, -1.2f, 0.32f};
        car.driverModel = c.driverModel;
        car.setup.passengers = c.passengers;
        Vec3 at[4] = {};
        EXPECT_EQ(CarPassengerSlots(car, at), c.slots);
        // Positions are checked only for slots that are taken. The front passenger sits at the
        // driver's x with its sign turned.
        if (c.slots & 1) {
            EXPECT_FLOAT_EQ(at[0].x, 0.37f); // beside the driver
        }
        if (c.slots & 2) {
            EXPECT_FLOAT_EQ(at[1].y, -1.2f);
        }
        BuildMass(car);
        // The 1 is the driver, who has no slot: mask 0xF gives 70 * (1 + 4) = 350. Without a
        // driver the mass is 0.
        EXPECT_NEAR(car.massModel.occupantMass,
                    c.driverModel < 0 ? 0 : 70 * (1 + __builtin_popcount(c.slots)), 1e-4);
    }
}

TEST(CarMassTest, SecondPassUsesTheLastCentre) {
    Car car = BareCar();
    ComputeCarMass(car, 1);
    Vec3 centre = car.massModel.centre;
    // Running pass 1 again would pull the centre back by 80 * 3.1 / 119, about 2.08 m; pass 2 must
    // leave it where it was.
    car.enginePos.y = -2; // not seen by pass 2 alone
    ComputeCarMass(car, 2);
    EXPECT_FLOAT_EQ(car.massModel.centre.y, centre.y);
    Car fresh = BareCar();
    BuildMass(fresh);
    EXPECT_NE(car.massModel.inertia[0], 0);
}

TEST(CarMassTest, MountPointsGoToTheAxleOnTheirSide) {
    Car car = BareCar();
    // Type 1 fills mounts[0] and type 3 fills mounts[2], on axle 1 for a positive y and axle 0 for
    // a negative one. The last point has type 0 and is no mount.
    car.points = {{Metres(0.5f, 1.2f, 0.5f), 0, 0, 1, 0, 0},
                  {Metres(0.4f, -1.2f, 0.3f), 0, 0, 3, 0, 0},
                  {Metres(0.6f, 1.3f, 0.4f), 0, 0, 1, 0, 0},
                  {Metres(0.6f, 0, 0.4f), 0, 0, 0, 0, 0}};
    CarSuspensionMountPoints(car);
    EXPECT_EQ(car.axles[1].mounts[0], Metres(0.6f, 1.3f, 0.4f)) << "the later point wins";
    EXPECT_EQ(car.axles[0].mounts[2], Metres(0.4f, -1.2f, 0.3f));
    // No point of type 1 lies behind the origin, so this mount keeps its zero.
    EXPECT_EQ(car.axles[0].mounts[0], (FixedVector{0, 0, 0}));
}

} // namespace
