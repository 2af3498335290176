#pragma once
// Fixed-point and float maths. Positions are 16.16 fixed point in metres with z
// up (65536 is one metre, and 1.0 for matrix entries and unit vectors); angles
// are 16-bit table angles (65536 a full turn, only the low 16 bits count).
// Every fixed-point result is the same on every machine: products are formed
// in 64 bits and shifted right by 16 once at the end (a floor). Nothing here
// allocates.
//
// Stored forms (little-endian, through the tagged stream): a FixedVector is
// three s32 (x, y, z), a FixedMatrix nine s32 in row order, a FixedTransform
// the matrix then the vector.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct TaggedStream;

struct FixedVector {
    int32_t x, y, z;
    bool operator==(const FixedVector&) const = default;
};

// Row-major; a matrix times a column vector gives row i . v.
struct FixedMatrix {
    int32_t m[3][3];
    bool operator==(const FixedMatrix&) const = default;
};

// Maps p to m.p + t.
struct FixedTransform {
    FixedMatrix m;
    FixedVector t;
};

struct Matrix3 {
    float m[3][3];
};

struct Vec2 {
    float x, y;
};

struct Vec3 {
    float x, y, z;
};

// Cosine and sine (16.16) of an angle given as -(b read as a signed byte)
// degrees; entries 91..165 are 0.
struct DegreeEntry {
    int32_t cos, sin;
};

// Built by InitTrigTables at start-up, before anything reads them.
extern int32_t SineTable[65536];
extern int32_t CosineTable[65536];
extern DegreeEntry DegreeTable[256];
// Identity matrix and zero translation; set by InitIdentityTransform.
// Program lifetime: never changes after start-up.
extern FixedTransform IdentityTransform;

void InitTrigTables();
void InitIdentityTransform();

// 16.16 fixed point to and from plain values: metres, or 1.0 for unit vectors,
// matrix entries, scales and curve parameters. Every conversion into fixed
// point follows one rule: the nearest value, halves to even (the default
// rounding mode, which the program never changes); beyond the 32-bit range
// the nearest end; NaN gives 0. FixedRound applies that rule to a value
// already counted in 65536ths. Out of fixed point the value is exact
// (FixedToFloat: the float nearest to it). The physics rounds millions of
// values a second, so this stays inline: in range, SSE2's conversion rounds
// by the current mode just as lrint does.
inline int32_t FixedRound(double units) {
    if (!(units == units)) return 0;
    if (units >= 2147483647.0) return INT32_MAX;
    if (units <= -2147483648.0) return INT32_MIN;
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(units));
#else
    return int32_t(std::lrint(units));
#endif
}
inline int32_t ToFixed(double value) {
    return FixedRound(value * 65536.0);
}
inline float FixedToFloat(int64_t fixed) {
    return float(fixed) * (1.0f / 65536.0f);
}
inline double FixedToDouble(int64_t fixed) {
    return double(fixed) * (1.0 / 65536.0);
}

inline int32_t FixedMul(int32_t a, int32_t b) {
    return int32_t((int64_t(a) * b) >> 16);
}
inline int32_t FixedSin(int32_t angle) {
    return SineTable[angle & 0xFFFF];
}
inline int32_t FixedCos(int32_t angle) {
    return CosineTable[angle & 0xFFFF];
}

void FixedMatMul(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix& out);
void FixedMatVec(const FixedMatrix& m, const FixedVector& v, FixedVector& out);
// Apply b, then a.
void ComposeTransform(const FixedTransform& a, const FixedTransform& b, FixedTransform& out);
void ApplyTransform(const FixedTransform& t, const FixedVector& p, FixedVector& out);
// transpose(t.m).(p - t.t): the inverse for a rotation matrix.
void InverseApplyTransform(const FixedTransform& t, const FixedVector& p, FixedVector& out);
void MakeTransform(FixedTransform& out, const FixedMatrix& m, const FixedVector& v);
void FixedMatSet(FixedMatrix& out, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11,
                 int32_t m12, int32_t m20, int32_t m21, int32_t m22);
// The columns are a, b and c.
void FixedMatFromAxes(FixedMatrix& out, const FixedVector& a, const FixedVector& b,
                      const FixedVector& c);
void FixedMatDiagonal(FixedMatrix& out, int32_t value);

void FixedRotX(FixedMatrix& out, int32_t angle);
void FixedRotY(FixedMatrix& out, int32_t angle);
void FixedRotZ(FixedMatrix& out, int32_t angle);
// FixedRotX(a) x FixedRotY(b), built entry by entry.
void FixedRotXY(FixedMatrix& out, int32_t a, int32_t b);
// FixedRotZ(a) x FixedRotX(b).
void FixedRotZX(FixedMatrix& out, int32_t a, int32_t b);
// FixedRotZ(a) x FixedRotXY(b, c).
void FixedRotation3(FixedMatrix& out, int32_t a, int32_t b, int32_t c);

// Scales v to length 65536 and returns 1; a zero vector is left and gives 0.
int FixedNormalise(FixedVector& v);
// The unit vector of v in out; a length below 1/256 gives (0, 0, 65536).
void FixedNormaliseOrUp(const FixedVector& v, FixedVector& out);
// The unit cross product a x b, or (0, 0, 0) when it is (almost) zero.
void FixedCross(const FixedVector& a, const FixedVector& b, FixedVector& out);
// Distances in metres.
float FixedDistance(const FixedVector& a, const FixedVector& b);
float FixedDistance2D(const FixedVector& a, const FixedVector& b);
// max = the squared length of v in square metres when that is larger.
void GrowMaxRadiusSq(float& max, const FixedVector& v);
// The rounded length of an integer vector.
int64_t IntHypot2(int32_t x, int32_t y);
int64_t IntHypot3(int32_t x, int32_t y, int32_t z);

FixedVector ReadFixedVector(TaggedStream& s);
void WriteFixedVector(TaggedStream& s, const FixedVector& v);
FixedMatrix ReadFixedMatrix(TaggedStream& s);
FixedTransform ReadTransform(TaggedStream& s);

// A triangle plane of a physics hull: its corners, the caller's value (the
// triangle's part record), a flag byte and the unit normal in 16.16.
struct PlaneRecord {
    const FixedVector* corners[3];
    const void* value;
    uint8_t flag;
    uint8_t zero[3];
    FixedVector normal;
};
// The normal of (p1 - p0) x (p2 - p0), computed in float metres; when that
// cross product is 1e-6 or shorter its components are stored unnormalised.
void FixedPlaneNormal(PlaneRecord& plane, const FixedVector& p0, const FixedVector& p1,
                      const FixedVector& p2, const void* value, uint8_t flag);

// Float helpers: no guards against zero lengths or singular matrices.
void MulMatrix3(const Matrix3& a, const Matrix3& b, Matrix3& out);
void InvertMatrix3(const Matrix3& m, Matrix3& out);
// Angles in radians.
Matrix3 RotationMatrixZ(float angle);
Matrix3 RotationMatrix2(float a, float b);              // the float form of FixedRotXY
Matrix3 AxisAngleMatrix(const Vec3& axis, float angle); // axis of unit length
void MatrixToFixed(const Matrix3& m, FixedMatrix& out);
void MatrixFromFixed(Matrix3& out, const FixedMatrix& m);
// out[i] = round(row i . v x 65536) + offset[i].
void FloatTransformToFixed(const Matrix3& m, const Vec3& v, const FixedVector& offset,
                           FixedVector& out);
float Vec2Length(const Vec2& v);
float Vec2LengthSq(const Vec2& v);
// v scaled to the given length.
void Vec2Scale(Vec2& v, float length);
// Makes v unit length; returns its old length.
float Vec2Normalise(Vec2& v);
