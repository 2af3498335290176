/*
 * Does vector, matrix and transform arithmetic in 16.16 fixed point, where 65536 stands for 1.0,
 * and reads and writes such values in tagged streams. Matrix products and transforms all go
 * through Dot, while lengths and normals pass through floating point. The trigonometric tables are
 * zero until InitTrigTables has run, and IdentityTransform is set by InitIdentityTransform, so
 * both belong at start-up. Products and transforms finish their result in locals before writing
 * out, so out may be one of the inputs.
 */
#include "core/base/fixed_math.h"

#include "core/base/tagged_stream.h"

#include <cmath>
#include <numbers>

// One full turn is 65536 steps, so index 16384 is a quarter turn and holds 65536.
int32_t SineTable[65536];
int32_t CosineTable[65536];
DegreeEntry DegreeTable[256];
FixedTransform IdentityTransform;

namespace {

int32_t ScaledToFixed(long double unit) {
    // The value passes through float before rounding; keeping more precision could change entries
    // that lie near a half.
    return FixedRound(float(unit * 65536.0L));
}

// Three signed 32 x 32 -> 64-bit products summed, then one shift.
int32_t Dot(const int32_t* row, int32_t x, int32_t y, int32_t z) {
    // Shifting once after the sum keeps the fractions: two products of 32768 add up to 1, but
    // shifted separately each would give 0.
    return int32_t((int64_t(row[0]) * x + int64_t(row[1]) * y + int64_t(row[2]) * z) >> 16);
}

void MatVec(const FixedMatrix& m, int32_t x, int32_t y, int32_t z, FixedVector& out) {
    FixedVector r{Dot(m.m[0], x, y, z), Dot(m.m[1], x, y, z), Dot(m.m[2], x, y, z)};
    out = r;
}

// 32-bit sums and differences wrap around, as stored positions do.
int32_t Add(int32_t a, int32_t b) {
    // Done unsigned because signed overflow is undefined in C++.
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t Sub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

} // namespace

void InitTrigTables() {
    const float twoPi = float(2.0 * std::numbers::pi);
    for (int i = 0; i < 65536; ++i) {
        long double angle = (long double)i * (1.0L / 65536.0L) * (long double)twoPi;
        SineTable[i] = ScaledToFixed(sinl(angle));
        // The cosine takes the angle rounded to float, the sine the long double one; treating both
        // alike could alter table entries.
        CosineTable[i] = ScaledToFixed(cosl((long double)float(angle)));
    }
    for (int e = 0; e < 256; ++e) {
        DegreeTable[e] = {0, 0};
        if (e > 90 && e < 166) continue;
        // The index is the negated angle modulo 256: entry 30 holds -30 degrees and entry 226
        // holds 30. Entries 91 to 165 match no angle from -90 to 90 and stay zero.
        int d = e <= 90 ? -e : 256 - e;
        long double angle = (long double)d * std::numbers::pi_v<long double> / 180.0L;
        DegreeTable[e] = {ScaledToFixed(cosl(angle)),
                          ScaledToFixed(sinl((long double)float(angle)))};
    }
}

void InitIdentityTransform() {
    FixedMatrix m;
    FixedMatFromAxes(m, {65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536});
    MakeTransform(IdentityTransform, m, {0, 0, 0});
}

void FixedMatMul(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix& out) {
    FixedMatrix r;
    // Row i of a times column j of b, so the product applies b first and then a.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = Dot(a.m[i], b.m[0][j], b.m[1][j], b.m[2][j]);
    out = r;
}

void FixedMatVec(const FixedMatrix& m, const FixedVector& v, FixedVector& out) {
    MatVec(m, v.x, v.y, v.z, out);
}

void ComposeTransform(const FixedTransform& a, const FixedTransform& b, FixedTransform& out) {
    FixedTransform r;
    FixedMatMul(a.m, b.m, r.m);
    // b's translation is carried through a, so that out takes a point through b first and then a.
    ApplyTransform(a, b.t, r.t);
    out = r;
}

void ApplyTransform(const FixedTransform& t, const FixedVector& p, FixedVector& out) {
    FixedVector r;
    MatVec(t.m, p.x, p.y, p.z, r);
    out = {Add(r.x, t.t.x), Add(r.y, t.t.y), Add(r.z, t.t.z)};
}

void InverseApplyTransform(const FixedTransform& t, const FixedVector& p, FixedVector& out) {
    FixedMatrix transposed;
    // The transpose is the inverse only for a pure rotation; a matrix with scale or shear would
    // not be undone. The translation is subtracted before rotating back, the reverse of
    // ApplyTransform.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transposed.m[i][j] = t.m.m[j][i];
    MatVec(transposed, Sub(p.x, t.t.x), Sub(p.y, t.t.y), Sub(p.z, t.t.z), out);
}

void MakeTransform(FixedTransform& out, const FixedMatrix& m, const FixedVector& v) {
    out.m = m;
    out.t = v;
}

void FixedMatSet(FixedMatrix& out, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11,
                 int32_t m12, int32_t m20, int32_t m21, int32_t m22) {
    out = {{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}};
}

void FixedMatFromAxes(FixedMatrix& out, const FixedVector& a, const FixedVector& b,
                      const FixedVector& c) {
    // The axes become the columns, so the matrix takes (65536, 0, 0) to a.
    FixedMatSet(out, a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

void FixedMatDiagonal(FixedMatrix& out, int32_t value) {
    FixedMatSet(out, value, 0, 0, 0, value, 0, 0, 0, value);
}

void FixedRotX(FixedMatrix& out, int32_t angle) {
    int32_t c = FixedCos(angle), s = FixedSin(angle);
    FixedMatSet(out, 65536, 0, 0, 0, c, -s, 0, s, c);
}

void FixedRotY(FixedMatrix& out, int32_t angle) {
    int32_t c = FixedCos(angle), s = FixedSin(angle);
    FixedMatSet(out, c, 0, s, 0, 65536, 0, -s, 0, c);
}

void FixedRotZ(FixedMatrix& out, int32_t angle) {
    int32_t c = FixedCos(angle), s = FixedSin(angle);
    // A positive quarter turn takes the x axis to the y axis.
    FixedMatSet(out, c, -s, 0, s, c, 0, 0, 0, 65536);
}

void FixedRotXY(FixedMatrix& out, int32_t a, int32_t b) {
    int32_t ca = FixedCos(a), sa = FixedSin(a), cb = FixedCos(b), sb = FixedSin(b);
    // The product of FixedRotX(a) and FixedRotY(b) written out, so the turn about y acts first.
    FixedMatSet(out, cb, 0, sb, FixedMul(sa, sb), ca, -FixedMul(sa, cb), -FixedMul(ca, sb), sa,
                FixedMul(ca, cb));
}

void FixedRotZX(FixedMatrix& out, int32_t a, int32_t b) {
    FixedMatrix z, x;
    FixedRotZ(z, a);
    FixedRotX(x, b);
    FixedMatMul(z, x, out);
}

void FixedRotation3(FixedMatrix& out, int32_t a, int32_t b, int32_t c) {
    FixedMatrix z, xy;
    FixedRotZ(z, a);
    FixedRotXY(xy, b, c);
    // A vector is turned about y by c, then about x by b, then about z by a.
    FixedMatMul(z, xy, out);
}

int FixedNormalise(FixedVector& v) {
    int64_t length = IntHypot3(v.x, v.y, v.z);
    // A zero vector has no direction and is left unchanged.
    if (length == 0) return 0;
    // The 64-bit product keeps the scaling from overflowing, and the division cuts towards zero:
    // (3, 4, 0) in whole units has length 327680 and becomes (39321, 52428, 0).
    v = {int32_t(int64_t(v.x) * 65536 / length), int32_t(int64_t(v.y) * 65536 / length),
         int32_t(int64_t(v.z) * 65536 / length)};
    return 1;
}

void FixedNormaliseOrUp(const FixedVector& v, FixedVector& out) {
    // 256 is 1/256 of a unit; anything shorter gives the z axis. Past this test the length cannot
    // be zero, so the result of FixedNormalise needs no check.
    if (IntHypot3(v.x, v.y, v.z) < 256) {
        out = {0, 0, 65536};
        return;
    }
    out = v;
    FixedNormalise(out);
}

void FixedCross(const FixedVector& a, const FixedVector& b, FixedVector& out) {
    // The raw fixed-point values serve unscaled, because dividing by the length cancels any common
    // factor.
    float ax = float(a.x), ay = float(a.y), az = float(a.z);
    float bx = float(b.x), by = float(b.y), bz = float(b.z);
    float x = ay * bz - az * by, y = az * bx - ax * bz, z = ax * by - ay * bx;
    float lengthSq = x * x + y * y + z * z;
    // Parallel or zero inputs give a zero vector instead of a division by almost nothing.
    if (!(lengthSq > 0.0001f)) {
        out = {0, 0, 0};
        return;
    }
    float length = std::sqrt(lengthSq);
    out = {ToFixed(x / length), ToFixed(y / length), ToFixed(z / length)};
}

float FixedDistance(const FixedVector& a, const FixedVector& b) {
    // Widened before subtracting, so points far apart do not overflow 32 bits.
    float dx = FixedToFloat(int64_t(a.x) - b.x), dy = FixedToFloat(int64_t(a.y) - b.y),
          dz = FixedToFloat(int64_t(a.z) - b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float FixedDistance2D(const FixedVector& a, const FixedVector& b) {
    float dx = FixedToFloat(int64_t(a.x) - b.x), dy = FixedToFloat(int64_t(a.y) - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

void GrowMaxRadiusSq(float& max, const FixedVector& v) {
    float x = FixedToFloat(v.x), y = FixedToFloat(v.y), z = FixedToFloat(v.z);
    float sq = x * x + y * y + z * z;
    // max stays a squared length in whole units; the caller takes the root when it needs the
    // radius.
    if (sq > max) max = sq;
}

int64_t IntHypot2(int32_t x, int32_t y) {
    return IntHypot3(x, y, 0);
}

int64_t IntHypot3(int32_t x, int32_t y, int32_t z) {
    // Each square can reach 2^62 and three of them exceed the signed 64-bit range, hence the
    // unsigned sum.
    uint64_t sum = uint64_t(int64_t(x) * x) + uint64_t(int64_t(y) * y) + uint64_t(int64_t(z) * z);
    // Rounding through float keeps 24 significant bits, so a length of 16777217 comes back as
    // 16777216. The result can exceed 32 bits signed, which is why it is returned as int64_t.
    return std::llrintf(float(sqrtl((long double)sum)));
}

FixedVector ReadFixedVector(TaggedStream& s) {
    FixedVector v;
    // Separate statements fix the reading order, which must match WriteFixedVector.
    v.x = ReadInt(s);
    v.y = ReadInt(s);
    v.z = ReadInt(s);
    return v;
}

void WriteFixedVector(TaggedStream& s, const FixedVector& v) {
    WriteInt(s, v.x);
    WriteInt(s, v.y);
    WriteInt(s, v.z);
}

FixedMatrix ReadFixedMatrix(TaggedStream& s) {
    FixedMatrix m;
    for (auto& row : m.m)
        for (int32_t& e : row) e = ReadInt(s);
    return m;
}

FixedTransform ReadTransform(TaggedStream& s) {
    FixedTransform t;
    // The nine matrix values come first, row by row, then the three of the translation.
    t.m = ReadFixedMatrix(s);
    t.t = ReadFixedVector(s);
    return t;
}

void FixedPlaneNormal(PlaneRecord& plane, const FixedVector& p0, const FixedVector& p1,
                      const FixedVector& p2, const void* value, uint8_t flag) {
    // The record keeps pointers to the corners, not copies, so they must outlive it; the normal is
    // not updated when they move later.
    plane.corners[0] = &p0;
    plane.corners[1] = &p1;
    plane.corners[2] = &p2;
    plane.value = value;
    plane.flag = flag;
    plane.zero[0] = plane.zero[1] = plane.zero[2] = 0;
    float ux = FixedToFloat(int64_t(p1.x) - p0.x), uy = FixedToFloat(int64_t(p1.y) - p0.y),
          uz = FixedToFloat(int64_t(p1.z) - p0.z);
    float vx = FixedToFloat(int64_t(p2.x) - p0.x), vy = FixedToFloat(int64_t(p2.y) - p0.y),
          vz = FixedToFloat(int64_t(p2.z) - p0.z);
    // The corner order sets the side: (0,0,0), (1,0,0), (0,1,0) give a normal along +z, and
    // swapping the last two reverses it.
    float x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    float length = std::sqrt(x * x + y * y + z * z);
    // Corners on one line have almost no cross product; with a scale of 1 its components round to
    // a zero normal.
    float scale = length > 1e-6f ? 65536.0f / length : 1.0f;
    plane.normal = {FixedRound(x * scale), FixedRound(y * scale), FixedRound(z * scale)};
}
