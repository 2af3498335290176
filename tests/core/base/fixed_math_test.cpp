/*
 * Pins down the 16.16 fixed-point maths, where 65536 stands for 1.0 and, in angles, for a full
 * turn. The fixture fills the global tables and the identity transform that the tests then read.
 * Results that must be the same bits everywhere are compared exactly; a few units of slack appear
 * only where two routes round differently. The last tests read a transform from its stored bytes
 * and hold the float helpers against the fixed ones.
 */
#include "core/base/crc_tea.h"
#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class FixedMath : public testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite. The table checksums need the
    // CRC table, the rotations the trig tables, and the product and transform tests
    // IdentityTransform.
    static void SetUpTestSuite() {
        InitCrcTable();
        InitTrigTables();
        InitIdentityTransform();
    }
};

} // namespace

TEST_F(FixedMath, TrigTablesAreExact) {
    EXPECT_EQ(SineTable[0], 0);
    EXPECT_EQ(CosineTable[0], 65536);
    EXPECT_EQ(SineTable[16384], 65536);
    EXPECT_EQ(CosineTable[16384], 0);
    EXPECT_EQ(SineTable[32768], 0);
    EXPECT_EQ(CosineTable[32768], -65536);
    EXPECT_EQ(SineTable[49152], -65536);
    // An eighth of a turn: 0.7071068 * 65536 = 46340.95, so entries are rounded to the nearest and
    // not cut.
    EXPECT_EQ(SineTable[8192], 46341);
    // Replays and multiplayer checksums depend on every entry.
    EXPECT_EQ(CrcAddBytes(0, SineTable, sizeof SineTable), 0xAEAF3DB1u);
    EXPECT_EQ(CrcAddBytes(0, CosineTable, sizeof CosineTable), 0xB2A60B1Du);
    EXPECT_EQ(CrcAddBytes(0, DegreeTable, sizeof DegreeTable), 0x9F567C00u);
}

// The sines run backwards: entry 10 holds the sine of minus ten degrees, and entry 246, which is
// 256 - 10, that of plus ten. The cosines are the same for both.
TEST_F(FixedMath, DegreeTable) {
    EXPECT_EQ(DegreeTable[0].cos, 65536);
    EXPECT_EQ(DegreeTable[0].sin, 0);
    EXPECT_EQ(DegreeTable[10].cos, DegreeTable[246].cos);
    EXPECT_EQ(DegreeTable[10].sin, -DegreeTable[246].sin);
    EXPECT_EQ(DegreeTable[246].sin, int32_t(std::lround(sin(10 * M_PI / 180) * 65536)));
    EXPECT_EQ(DegreeTable[90].cos, 0);
    EXPECT_EQ(DegreeTable[90].sin, -65536);
    // No angle has a sine and a cosine of zero together, so entry 128 is a blank and not a
    // direction.
    EXPECT_EQ(DegreeTable[128].cos, 0);
    EXPECT_EQ(DegreeTable[128].sin, 0);
}

TEST_F(FixedMath, Rotations) {
    FixedMatrix a, b;
    // 0x14000 is a full turn plus 0x4000; the full turn must drop out.
    FixedRotZ(a, 0x14000);
    FixedRotZ(b, 0x4000);
    EXPECT_EQ(a, b);
    FixedVector v;
    FixedMatVec(b, {65536, 0, 0}, v);
    EXPECT_EQ(v, (FixedVector{0, 65536, 0}));

    // Built directly, with negated entries as negated products.
    FixedRotXY(a, 0x1234, 0x2345);
    FixedMatrix x, y, product;
    FixedRotX(x, 0x1234);
    FixedRotY(y, 0x2345);
    FixedMatMul(x, y, product);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], product.m[i][j], 1);
    // The product is floored first and negated after. The order shows in the last unit: 1.5 gives
    // -1 this way, while flooring -1.5 would give -2.
    EXPECT_EQ(a.m[1][2], -FixedMul(FixedSin(0x1234), FixedCos(0x2345)));

    FixedRotation3(a, 0x4000, 0, 0);
    EXPECT_EQ(a, b);
    FixedRotZX(a, 0x4000, 0);
    EXPECT_EQ(a, b);
}

// Every value into 16.16 follows one rule: the nearest, halves to even; the
// ends of the 32-bit range hold; NaN gives 0. Out of 16.16 nothing is lost.
TEST_F(FixedMath, ConversionsRoundHalvesToEvenAndHoldTheRange) {
    struct Case {
        double value;
        int32_t fixed;
    } cases[] = {
        {1.0, 65536},          {-2.5, -163840},
        {0.5 / 65536, 0},   // a half rounds to the even 0
        {1.5 / 65536, 2},   // and to the even 2
        {-1.5 / 65536, -2}, // symmetric about zero
        {0.49 / 65536, 0},     {0.51 / 65536, 1},
        {40000.0, INT32_MAX}, // beyond the range: the nearest end
        {-40000.0, INT32_MIN}, {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ToFixed(c.value), c.fixed) << c.value;
    // Counted in 65536ths already, up to the ends of the range.
    const Case units[] = {
        {2.5, 2},
        {3.5, 4},
        {2147483646.5, 2147483646},
        {2147483646.75, INT32_MAX},
        {2147483647.0, INT32_MAX},
        {-2147483647.5, INT32_MIN},
        {-2147483647.25, -2147483647},
        {-0.5, 0},
    };
    // -2147483647.5 reaches INT32_MIN by rounding to the even neighbour, not by being held at the
    // end of the range.
    for (const Case& c : units) EXPECT_EQ(FixedRound(c.value), c.fixed) << c.value;
    for (int64_t v : {int64_t(1), int64_t(-65536), int64_t(INT32_MAX), int64_t(123456789)}) {
        EXPECT_EQ(FixedToDouble(v) * 65536.0, double(v));
        EXPECT_EQ(ToFixed(FixedToDouble(v)), v);
        // A float has 24 significant bits and 123456789 needs 27, so this way out can round. The
        // division is done in double and narrowed once.
        EXPECT_EQ(FixedToFloat(v), float(double(v) / 65536.0));
    }
}

TEST_F(FixedMath, ProductsFloor) {
    FixedVector v;
    FixedMatVec(IdentityTransform.m, {-1, 0, 0}, v);
    EXPECT_EQ(v, (FixedVector{-1, 0, 0}));
    FixedMatrix half;
    FixedMatDiagonal(half, 32768);
    // Halving gives -0.5, 1.5 and 0.5, floored to -1, 1 and 0. Cutting towards zero would turn the
    // first into 0.
    FixedMatVec(half, {-1, 3, 1}, v);
    EXPECT_EQ(v, (FixedVector{-1, 1, 0}));
    EXPECT_EQ(FixedMul(-1, 32768), -1);
}

TEST_F(FixedMath, TransformsRoundTrip) {
    FixedTransform t;
    FixedRotZ(t.m, 0x1357);
    t.t = {5 << 16, -(3 << 16), 123456};
    const FixedVector points[] = {{0, 0, 0}, {1 << 16, 2 << 16, -(1 << 16)}, {-1, 1, -1}};
    for (const FixedVector& p : points) {
        FixedVector q, back;
        ApplyTransform(t, p, q);
        InverseApplyTransform(t, q, back);
        // The table entries are rounded and the products floored on the way there and back, so a
        // point returns within a few 65536ths and not exactly.
        EXPECT_NEAR(back.x, p.x, 4);
        EXPECT_NEAR(back.y, p.y, 4);
        EXPECT_NEAR(back.z, p.z, 4);
    }
    FixedTransform shift, composed;
    MakeTransform(shift, IdentityTransform.m, {1 << 16, 0, 0});
    FixedRotation3(t.m, 0x1357, 0x2468, 0x0ACE);
    // The second transform is applied first: composed means shift, then t. t keeps the translation
    // set above and only its rotation is new.
    ComposeTransform(t, shift, composed);
    FixedVector viaCompose, viaSteps, step;
    ApplyTransform(composed, points[1], viaCompose);
    ApplyTransform(shift, points[1], step);
    ApplyTransform(t, step, viaSteps);
    // Exact equality is fair here: the shift has no rotation and the coordinates are whole units,
    // so flooring the products loses nothing.
    EXPECT_EQ(viaCompose, viaSteps);
}

TEST_F(FixedMath, LengthsAndNormals) {
    EXPECT_EQ(IntHypot2(3, 4), 5);
    EXPECT_EQ(IntHypot3(2, 3, 6), 7);
    // The length exceeds INT32_MAX, so the result must be 64 bits wide. The true value is about
    // 3719550787; the expected one is the nearest float, as floats of this size lie 256 apart.
    EXPECT_EQ(IntHypot3(INT32_MIN, INT32_MIN, INT32_MIN), 3719550720LL);
    FixedVector v{0, 0, 0};
    EXPECT_EQ(FixedNormalise(v), 0);
    EXPECT_EQ(v, (FixedVector{0, 0, 0}));
    v = {3 << 16, 0, -(4 << 16)};
    EXPECT_EQ(FixedNormalise(v), 1);
    // 0.6 and -0.8 are 39321.6 and -52428.8 in 65536ths. Both are cut towards zero, unlike the
    // products, which floor.
    EXPECT_EQ(v, (FixedVector{39321, 0, -52428}));
    FixedVector out;
    // A vector 100 units long, about 0.0015, counts as too short for a direction and gives
    // straight up; 300 units is enough.
    FixedNormaliseOrUp({100, 0, 0}, out);
    EXPECT_EQ(out, (FixedVector{0, 0, 65536}));
    FixedNormaliseOrUp({0, 300, 0}, out);
    EXPECT_EQ(out, (FixedVector{0, 65536, 0}));
    FixedCross({65536, 0, 0}, {0, 65536, 0}, out);
    EXPECT_EQ(out, (FixedVector{0, 0, 65536}));
    FixedCross({65536, 0, 0}, {65536, 0, 0}, out);
    EXPECT_EQ(out, (FixedVector{0, 0, 0}));
    EXPECT_FLOAT_EQ(FixedDistance({0, 0, 0}, {3 << 16, 4 << 16, 12 << 16}), 13.0f);
    EXPECT_FLOAT_EQ(FixedDistance2D({0, 0, 99}, {3 << 16, 4 << 16, 12 << 16}), 5.0f);
    float max = 1.0f;
    // The maximum is a squared radius: a distance of 2 stores 4, and a smaller point never lowers
    // it.
    GrowMaxRadiusSq(max, {2 << 16, 0, 0});
    EXPECT_FLOAT_EQ(max, 4.0f);
    GrowMaxRadiusSq(max, {1 << 16, 0, 0});
    EXPECT_FLOAT_EQ(max, 4.0f);

    PlaneRecord plane;
    FixedVector p0{0, 0, 0}, p1{2 << 16, 0, 0}, p2{0, 2 << 16, 0};
    int part = 0;
    FixedPlaneNormal(plane, p0, p1, p2, &part, 7);
    EXPECT_EQ(plane.normal, (FixedVector{0, 0, 65536}));
    // The record keeps the addresses of the corners, not copies, so the vectors must outlive it.
    EXPECT_EQ(plane.corners[2], &p2);
    EXPECT_EQ(plane.value, &part);
    EXPECT_EQ(plane.flag, 7);
}

TEST_F(FixedMath, StoredForms) {
    uint8_t block[8 + 48] = {'T', 'V', 'N', 'M', 'A', 'T', 0, 1};
    // After eight header bytes come twelve 32-bit integers: nine for the matrix, then three for
    // the translation. Distinct values show which one landed where.
    for (int i = 0; i < 12; ++i) {
        int32_t value = (i + 1) * -1000;
        memcpy(block + 8 + 4 * i, &value, 4);
    }
    TaggedStream s;
    int version;
    OpenTaggedMemory(s, block, sizeof block, version);
    FixedTransform t = ReadTransform(s);
    EXPECT_EQ(t.m.m[0][0], -1000);
    EXPECT_EQ(t.m.m[2][2], -9000);
    EXPECT_EQ(t.t, (FixedVector{-10000, -11000, -12000}));
    EXPECT_FALSE(s.overrun);
}

TEST_F(FixedMath, FloatHelpers) {
    Matrix3 r = RotationMatrixZ(float(M_PI / 2));
    FixedMatrix f, expected;
    MatrixToFixed(r, f);
    FixedRotZ(expected, 0x4000);
    // The float cosine of a quarter turn is not quite zero, but rounds to 0 in 16.16, so the
    // matrices can match exactly.
    EXPECT_EQ(f, expected);
    Matrix3 back;
    MatrixFromFixed(back, f);
    EXPECT_FLOAT_EQ(back.m[1][0], 1.0f);

    Matrix3 about = AxisAngleMatrix({0, 0, 1}, float(M_PI / 2)), inverse, identity;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(about.m[i][j], r.m[i][j], 1e-6f);
    Matrix3 m = {{{2, 1, 0}, {0, 3, 1}, {1, 0, 4}}};
    InvertMatrix3(m, inverse);
    MulMatrix3(m, inverse, identity);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(identity.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);

    Matrix3 two = RotationMatrix2(0.3f, -0.7f);
    MatrixToFixed(two, f);
    // 10430.378 is 65536 / (2 * pi), the angle units in a radian. The negative angle is written as
    // a full turn less 0.7 radians. One whole angle unit moves an entry by up to about 6, hence
    // the slack of 12 below.
    FixedRotXY(expected, int32_t(0.3 * 10430.378), int32_t(65536 - 0.7 * 10430.378));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.m[i][j], expected.m[i][j], 12);

    FixedVector out;
    // The quarter turn takes (1, 0.5) to (-0.5, 1); the offset is already fixed-point and is added
    // unscaled.
    FloatTransformToFixed(r, {1.0f, 0.5f, 0.0f}, {10, 20, 30}, out);
    EXPECT_EQ(out, (FixedVector{-32768 + 10, 65536 + 20, 30}));

    Vec2 v{3, 4};
    EXPECT_FLOAT_EQ(Vec2LengthSq(v), 25.0f);
    // Sets the length to 10 and does not multiply by it: (3, 4) becomes (6, 8).
    Vec2Scale(v, 10.0f);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    // Returns the length from before the call.
    EXPECT_FLOAT_EQ(Vec2Normalise(v), 10.0f);
    EXPECT_FLOAT_EQ(Vec2Length(v), 1.0f);
}
