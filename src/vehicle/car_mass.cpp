// The car's mass, centre of mass and inertia, built from simple elements:
// rods between the car's points and boxes for the engine, fuel tank, seats,
// occupants, wheels and other masses. Pass 1 sums the masses and first
// moments; pass 2 sums the inertia about the car's origin and moves it to the
// centre of mass of the last pass 1. Both passes add the same elements in the
// same order.
#include "vehicle/car.h"

#include "vehicle/car_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The argument must not be negative, as pow would then return not-a-number.
float CubeRoot(float v) {
    return std::pow(v, 0.33333299f);
}

// A position of the car's masses, mirrored with the driver-side swap.
Vec3 Placed(const Car& car, Vec3 v) {
    if (car.sideSwap) v.x = -v.x;
    return v;
}

void AddMassPoint(CarMass& mm, float m, const Vec3& c) {
    mm.mass += m;
    mm.moment.x += m * c.x;
    mm.moment.y += m * c.y;
    mm.moment.z += m * c.z;
}

// Inverse by cofactors of a 3x3 matrix stored row by row. A determinant that is nearly zero or not
// finite gives an all-zero result instead of infinities. The two arrays must not overlap, because
// the input is still read while the output is written.
void Invert(const float* a, float* out) {
    float c0 = a[4] * a[8] - a[5] * a[7];
    float c1 = a[5] * a[6] - a[3] * a[8];
    float c2 = a[3] * a[7] - a[4] * a[6];
    float det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12f) {
        std::memset(out, 0, 9 * sizeof(float));
        return;
    }
    float k = 1 / det;
    out[0] = c0 * k;
    out[1] = (a[2] * a[7] - a[1] * a[8]) * k;
    out[2] = (a[1] * a[5] - a[2] * a[4]) * k;
    out[3] = c1 * k;
    out[4] = (a[0] * a[8] - a[2] * a[6]) * k;
    out[5] = (a[2] * a[3] - a[0] * a[5]) * k;
    out[6] = c2 * k;
    out[7] = (a[1] * a[6] - a[0] * a[7]) * k;
    out[8] = (a[0] * a[4] - a[1] * a[3]) * k;
}

FixedVector Mirrored(FixedVector v) {
    v.x = -v.x;
    return v;
}

// The points describe one side of the car. A rod from a point to itself spans to that point's
// mirror image, so one at x = 0.7 m is 1.4 m long; any other rod is added twice, once per side.
// Rods with an index outside the points are skipped.
void AddRods(Car& car, int pass) {
    if (pass == 1) car.massModel.rodMass = 0;
    for (CarRod& rod : car.rods) {
        if (rod.first < 0 || rod.second < 0) continue;
        if (rod.first >= int(car.points.size()) || rod.second >= int(car.points.size())) continue;
        const FixedVector& p = car.points[size_t(rod.first)].position;
        if (rod.first == rod.second) {
            AddMassRod(car, p, Mirrored(p), rod, pass);
        } else {
            const FixedVector& q = car.points[size_t(rod.second)].position;
            AddMassRod(car, p, q, rod, pass);
            AddMassRod(car, Mirrored(p), Mirrored(q), rod, pass);
        }
    }
}

void AddEngineAndTank(Car& car, int pass) {
    CarMass& mm = car.massModel;
    float m = EngineMass(car.engine);
    // Kept from pass 1 because the tank and the masses at the wheels are sized from it.
    if (pass == 1) mm.engineMass = m;
    Vec3 half = EngineBoxSize(car.engine, car.flags & CarFlagTransverse);
    AddMassBox(car, {m, Placed(car, car.enginePos), half}, pass);

    Vec3 tank;
    if (car.flags & CarFlagTankCapacity) {
        // The box volume is a³ / 2, which equals the capacity in litres: 62.5 gives a = 0.5 and a
        // box of 0.5 x 0.5 x 0.25 m.
        float a = CubeRoot(car.tankCapacity * 0.002f);
        tank = {a / 2, a / 2, a / 4};
    } else {
        // Without a given capacity the tank is scaled from the engine box, and the capacity
        // follows from it: 8 times the half sizes is the volume, times 1000 for litres. With a =
        // 0.3 that is about 83 litres. This overwrites car.tankCapacity.
        float a = (half.x + half.y + half.z) * CarClassRecordOf(car.classId).tankFactor * 0.33f;
        tank = {1.1f * a, 0.7f * a, 0.5f * a};
        car.tankCapacity = 8000 * tank.x * tank.y * tank.z;
    }
    mm.tankHalf = tank;
    AddMassBox(car, {0.3f * mm.engineMass, Placed(car, car.tankPos), tank}, pass);
}

bool HasFrontSeat(const Car& car) {
    // Seats are 0.4 m wide, so a driver's seat within 0.2 m of the middle leaves no room for its
    // mirror image.
    return (car.flags & CarFlagFrontSeat) && std::fabs(car.driverSeat.x) > 0.2f;
}

void AddSeatsAndMasses(Car& car, int pass) {
    Vec3 d = Placed(car, car.driverSeat);
    AddSeat(car, d.x, d.y, d.z, 0.2f, pass);
    if (HasFrontSeat(car)) AddSeat(car, -d.x, d.y, d.z, 0.2f, pass);
    // One bench centred on the car: a rearSeat.x of 0.4 gives a half width of 0.6 and, through
    // AddSeat, three times the mass of a single seat.
    if (car.flags & CarFlagRearSeats)
        AddSeat(car, 0, car.rearSeat.y, car.rearSeat.z, std::fabs(car.rearSeat.x) + 0.2f, pass);
    if (car.extraMass > 0) {
        // Half the edge of a cube at 2500 kg/m³: 20 kg gives an edge of 0.2 m.
        float h = CubeRoot(car.extraMass * 0.0004f) / 2;
        AddMassBox(car, {car.extraMass, Placed(car, car.extraMassPos), {h, h, h}}, pass);
    }
    if ((car.flags & CarFlagWeighSpare) && !car.wheels.empty()) {
        const CarWheelSetup& w = car.wheels[0];
        const WheelGraphicsDef& g = car.axles[w.axle].graphics;
        float r = TyreRadius(g);
        // The spare lies flat, with the tyre width along z, whereas the road wheels have it along
        // x.
        AddMassBox(car, {w.tyreMass, Placed(car, car.sparePos), {r, r, g.tyreWidth / 2}}, pass);
    }
    float factor = CarClassRecordOf(car.classId).unsprungFactor;
    if (pass == 1) car.massModel.unsprungMass = 0;
    for (const CarWheelSetup& w : car.wheels) {
        float m = factor * car.massModel.engineMass;
        float s = 5e-7f * car.setup.axles[w.axle].spring;
        // Puts the outer face of the box against the inner face of the tyre. A spring of 100000
        // gives s = 0.05 m.
        float inwards = car.axles[w.axle].graphics.tyreWidth / 2 + s;
        Vec3 c = {w.position.x - float(w.side) * inwards, w.position.y, w.position.z};
        if (pass == 1) car.massModel.unsprungMass += m;
        AddMassBox(car, {m, c, {s, s, 0.2f}}, pass);
    }
}

void AddOccupants(Car& car, int pass) {
    if (car.driverModel < 0) return;
    Vec3 d = Placed(car, car.driverSeat);
    AddOccupant(car, d.x, d.y, d.z, pass);
    Vec3 at[4];
    const unsigned slots = CarPassengerSlots(car, at);
    for (int slot = 0; slot < 4; ++slot) {
        if (!(slots >> slot & 1)) continue;
        // Only entries whose bit is set were filled in, so the other slots keep their earlier
        // positions.
        car.massModel.passenger[slot] = at[slot];
        AddOccupant(car, at[slot].x, at[slot].y, at[slot].z, pass);
    }
}

} // namespace

// Returns a bit per occupied slot and writes only those entries of the array: front 1, rear left
// 2, rear middle 4, rear right 8. The passengers byte has two bits for each of them, and either
// one counts. With front and rear seats, 0x41 gives 1 + 8 = 9. The rear middle place also needs
// the driver to sit at least 0.35 m from the centre line.
unsigned CarPassengerSlots(const Car& car, Vec3 at[4]) {
    if (car.driverModel < 0) return 0;
    const Vec3 d = Placed(car, car.driverSeat);
    const uint8_t seats = car.setup.passengers;
    const float ax = std::fabs(d.x);
    unsigned slots = 0;
    if (HasFrontSeat(car) && (seats & 0x03)) slots |= 1, at[0] = {-d.x, d.y, d.z};
    if (!(car.flags & CarFlagRearSeats)) return slots;
    const Vec3& r = car.rearSeat;
    if (seats & 0x0C) slots |= 2, at[1] = {-ax, r.y, r.z};
    if ((seats & 0x30) && ax >= 0.35f) slots |= 4, at[2] = {0, r.y, r.z};
    if (seats & 0xC0) slots |= 8, at[3] = {ax, r.y, r.z};
    return slots;
}

// Adds what a mass at c contributes about the origin, keeping the matrix symmetric with negated
// products off the diagonal. A negative mass takes the same amount away, which ComputeCarMass uses
// to move to the centre of mass.
void AddParallelAxis(float* I, float m, const Vec3& c) {
    I[0] += m * (c.y * c.y + c.z * c.z);
    I[4] += m * (c.x * c.x + c.z * c.z);
    I[8] += m * (c.x * c.x + c.y * c.y);
    I[1] -= m * c.x * c.y;
    I[3] -= m * c.x * c.y;
    I[2] -= m * c.x * c.z;
    I[6] -= m * c.x * c.z;
    I[5] -= m * c.y * c.z;
    I[7] -= m * c.y * c.z;
}

void AddMassBox(Car& car, const MassBox& b, int pass) {
    if (pass == 1) {
        AddMassPoint(car.massModel, b.mass, b.centre);
        return;
    }
    float* I = car.massModel.inertia;
    // With half sizes the factor is a third, not a twelfth: 12 kg with halves of 0.5 m in y and z
    // gives 4 * 0.5 = 2 about x. The box is aligned with the car axes, so it has no products of
    // its own.
    float u = b.mass / 3;
    I[0] += u * (b.half.y * b.half.y + b.half.z * b.half.z);
    I[4] += u * (b.half.x * b.half.x + b.half.z * b.half.z);
    I[8] += u * (b.half.x * b.half.x + b.half.y * b.half.y);
    AddParallelAxis(I, b.mass, b.centre);
}

void AddMassRod(Car& car, const FixedVector& from, const FixedVector& to, CarRod& rod, int pass) {
    // Doubles here and 64-bit sums for the midpoint keep widely spaced 16.16 coordinates from
    // overflowing.
    double dx = double(to.x) - from.x, dy = double(to.y) - from.y, dz = double(to.z) - from.z;
    float length = FixedToFloat(FixedRound(std::sqrt(dx * dx + dy * dy + dz * dz)));
    float m = length * rod.massPerMetre;
    Vec3 c = {FixedToFloat((int64_t(from.x) + to.x) / 2),
              FixedToFloat((int64_t(from.y) + to.y) / 2),
              FixedToFloat((int64_t(from.z) + to.z) / 2)};
    if (pass == 1) {
        rod.mass = m;
        car.massModel.rodMass += m;
        AddMassPoint(car.massModel, m, c);
        return;
    }
    // The half vector of a thin rod: a 3 kg rod 2 m long along x gives 1 * 1 = 1 about y and z. A
    // slanting rod also has products, hence the off-diagonal terms.
    float hx = FixedToFloat(int64_t(dx)) / 2, hy = FixedToFloat(int64_t(dy)) / 2,
          hz = FixedToFloat(int64_t(dz)) / 2;
    float u = m / 3;
    float* I = car.massModel.inertia;
    I[0] += u * (hy * hy + hz * hz);
    I[4] += u * (hx * hx + hz * hz);
    I[8] += u * (hx * hx + hy * hy);
    I[1] -= u * hx * hy;
    I[3] -= u * hx * hy;
    I[2] -= u * hx * hz;
    I[6] -= u * hx * hz;
    I[5] -= u * hy * hz;
    I[7] -= u * hy * hz;
    AddParallelAxis(I, m, c);
}

void AddSeat(Car& car, float x, float y, float z, float halfWidth, int pass) {
    // Mass grows with width relative to a single seat, which has 5 kg in the back and 10 kg in the
    // cushion. The total added to seatMass must match the two boxes.
    float e = halfWidth / 0.2f;
    AddMassBox(car, {5 * e, {x, y + 0.05f, z + 0.5f}, {halfWidth, 0.05f, 0.3f}}, pass);
    AddMassBox(car, {10 * e, {x, y + 0.3f, z + 0.1f}, {halfWidth, 0.3f, 0.1f}}, pass);
    if (pass == 1) car.massModel.seatMass += 15 * e;
}

void AddOccupant(Car& car, float x, float y, float z, int pass) {
    // Must equal the two 35 kg boxes below, one upright for the body and one lying forward for the
    // legs.
    if (pass == 1) car.massModel.occupantMass += 70;
    AddMassBox(car, {35, {x, y + 0.2f, z + 0.65f}, {0.15f, 0.1f, 0.25f}}, pass);
    AddMassBox(car, {35, {x, y + 0.5f, z + 0.3f}, {0.15f, 0.4f, 0.1f}}, pass);
}

// Pass 2 relies on the engine mass, total mass and centre left by pass 1, so pass 1 has to come
// first and be repeated after any change to the car's masses.
void ComputeCarMass(Car& car, int pass) {
    CarMass& mm = car.massModel;
    if (pass == 1) {
        // The reset below would wipe these; keeping them leaves the previous inertia and its
        // inverse readable until a pass 2 replaces them.
        Vec3 keepPassengers[4];
        std::memcpy(keepPassengers, mm.passenger, sizeof keepPassengers);
        float inertia[9], inverse[9];
        std::memcpy(inertia, mm.inertia, sizeof inertia);
        std::memcpy(inverse, mm.inverse, sizeof inverse);
        mm = CarMass{};
        mm.mass = 0;
        std::memcpy(mm.inertia, inertia, sizeof inertia);
        std::memcpy(mm.inverse, inverse, sizeof inverse);
        std::memcpy(mm.passenger, keepPassengers, sizeof keepPassengers);
    } else {
        std::memset(mm.inertia, 0, sizeof mm.inertia);
    }
    AddRods(car, pass);
    AddEngineAndTank(car, pass);
    AddSeatsAndMasses(car, pass);
    // The order of the calls defines the subtotals: the empty mass is read before the occupants,
    // the sprung mass and centre before the wheels. The wheels join the empty mass further down.
    if (pass == 1) mm.emptyMass = mm.mass;
    AddOccupants(car, pass);
    if (pass == 1 && mm.mass > 0) {
        mm.sprungMass = mm.mass;
        mm.sprungCentre = {mm.moment.x / mm.mass, mm.moment.y / mm.mass, mm.moment.z / mm.mass};
    }
    for (const CarWheelSetup& w : car.wheels) {
        const WheelGraphicsDef& g = car.axles[w.axle].graphics;
        float r = TyreRadius(g);
        if (pass == 1) mm.wheelMass += w.tyreMass;
        AddMassBox(car, {w.tyreMass, w.position, {g.tyreWidth / 2, r, r}}, pass);
    }
    if (pass == 1) {
        mm.emptyMass += mm.wheelMass;
        if (mm.mass > 0)
            mm.centre = {mm.moment.x / mm.mass, mm.moment.y / mm.mass, mm.moment.z / mm.mass};
        return;
    }
    float* I = mm.inertia;
    // The sums are about the car's origin; taking away the total mass placed at the centre moves
    // them there. This must precede the inversion.
    AddParallelAxis(I, -mm.mass, mm.centre);
    Invert(I, mm.inverse);
}

// Splits each active point's lift between the axles by its place along the wheelbase, with the
// sign turned so that downforce is positive. With the rear axle at -1.25, a wheelbase of 2.5 and a
// point at 0.625, f is 0.75: a lift of -100 adds 25 to the rear (first) and 75 to the front
// (second). A point behind the rear axle has a negative f and so unloads the front.
void CarAxleDownforce(const Car& car, float& first, float& second) {
    first = second = 0;
    float rear = car.axles[0].lengthwise;
    for (const AeroPoint& p : car.aero) {
        if (!(p.flags & 1) || car.wheelbase == 0) continue;
        float f = (p.position.y - rear) / car.wheelbase;
        first -= (1 - f) * p.lift;
        second -= f * p.lift;
    }
}

void CarAxleRollStiffness(const Car& car, float& first, float& second) {
    // The bar counts twice because in roll its two ends move in opposite directions: a spring of
    // 50000 with a bar of 10000 gives 70000.
    first = car.setup.axles[0].spring + 2 * car.setup.axles[0].antiRoll;
    second = car.setup.axles[1].spring + 2 * car.setup.axles[1].antiRoll;
}

void CarSuspensionMountPoints(Car& car) {
    for (CarAxle& a : car.axles)
        for (FixedVector& m : a.mounts) m = {0, 0, 0};
    for (const CarPoint& p : car.points) {
        if (p.type < 1 || p.type > 3) continue;
        // Types 1 to 3 fill mounts 0 to 2 of the front axle for y >= 0, else of the rear. A later
        // point of the same type and end replaces an earlier one, and a mount without a point
        // stays at zero.
        car.axles[p.position.y >= 0 ? 1 : 0].mounts[p.type - 1] = p.position;
    }
}
