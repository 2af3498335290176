#pragma once
// Three-vectors held in the low three lanes of one SSE register, for the
// tyre model's geometry, which runs 80 times per car and 10 ms step. Every
// lane takes the same single-precision operation, in the same order, as the
// Vec3 helpers of physics_object.h (a dot product adds x and y first, then
// z; a matrix product adds the x and y terms first, then the z term), so the
// results are the same bits; what is saved is the shuffling of Vec3's three
// loose floats. The fourth lane carries nothing and is never read.
#include "vehicle/physics_object.h"

#if defined(__SSE2__)
#include <emmintrin.h>

struct Lanes3 {
    __m128 v;
};

// Three floats in a row, as a Vec3 or a matrix row holds them: x and y move
// as one 64-bit word, z on its own: three moves, and nothing is read or
// written past the three.
inline Lanes3 LoadLanes(const float* p) {
    __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return {_mm_movelh_ps(xy, _mm_load_ss(p + 2))};
}
inline void StoreLanes(float* p, Lanes3 a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(a.v));
    _mm_store_ss(p + 2, _mm_movehl_ps(a.v, a.v));
}
inline Lanes3 ToLanes(const Vec3& a) {
    return LoadLanes(&a.x);
}
inline Vec3 ToVec3(Lanes3 a) {
    Vec3 out;
    StoreLanes(&out.x, a);
    return out;
}
inline void StoreVec3(Vec3& out, Lanes3 a) {
    StoreLanes(&out.x, a);
}
inline Lanes3 operator+(Lanes3 a, Lanes3 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Lanes3 operator-(Lanes3 a, Lanes3 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Lanes3 operator*(Lanes3 a, float s) {
    return {_mm_mul_ps(a.v, _mm_set1_ps(s))};
}
inline float Dot(Lanes3 a, Lanes3 b) {
    __m128 p = _mm_mul_ps(a.v, b.v);
    __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_movehl_ps(p, p);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, y), z));
}
// a times b's lanes turned to (y, z, x), less a's turned lanes times b,
// holds the z, x and y terms of the product (the same products and the same
// subtractions as Vec3's); one shuffle puts them in place.
inline Lanes3 Cross(Lanes3 a, Lanes3 b) {
    __m128 ayzx = _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 byzx = _mm_shuffle_ps(b.v, b.v, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 zxy = _mm_sub_ps(_mm_mul_ps(a.v, byzx), _mm_mul_ps(ayzx, b.v));
    return {_mm_shuffle_ps(zxy, zxy, _MM_SHUFFLE(3, 0, 2, 1))};
}

// A matrix by its columns, for products with several vectors.
struct Columns3 {
    __m128 c[3];
};

inline Columns3 ToColumns(const Matrix3& m) {
    Columns3 out;
    for (int j = 0; j < 3; ++j) out.c[j] = _mm_setr_ps(m.m[0][j], m.m[1][j], m.m[2][j], 0.0f);
    return out;
}
inline Lanes3 MulMat(const Columns3& m, Lanes3 v) {
    __m128 x = _mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 y = _mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(2, 2, 2, 2));
    return {_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c[0], x), _mm_mul_ps(m.c[1], y)),
                       _mm_mul_ps(m.c[2], z))};
}

// A 16.16 vector in the low three 32-bit lanes; the sums wrap as WrapAdd
// and WrapSub do.
struct FixedLanes3 {
    __m128i v;
};

inline FixedLanes3 ToFixedLanes(const FixedVector& a) {
    return {_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&a.x)),
                               _mm_cvtsi32_si128(a.z))};
}
inline void StoreFixedVector(FixedVector& out, FixedLanes3 a) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.x), a.v);
    out.z = _mm_cvtsi128_si32(_mm_unpackhi_epi64(a.v, a.v));
}
inline FixedLanes3 operator+(FixedLanes3 a, FixedLanes3 b) {
    return {_mm_add_epi32(a.v, b.v)};
}
inline FixedLanes3 operator-(FixedLanes3 a, FixedLanes3 b) {
    return {_mm_sub_epi32(a.v, b.v)};
}

// RoundVector of the three lanes. Each float widens to a double and takes
// ToFixed's product; SSE2's conversion rounds it in the current mode as
// FixedRound's does. A lane it cannot hold (beyond the 32-bit range, or NaN)
// comes back as 0x80000000, the one value where the rules may differ: then
// the scalar rule rounds all three (exactly -2^31 takes that way too, to the
// same end).
inline FixedLanes3 RoundLanes(Lanes3 a) {
    const __m128d scale = _mm_set1_pd(65536.0);
    const __m128i xy = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(a.v), scale));
    const __m128i z = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v)), scale));
    const __m128i r = _mm_unpacklo_epi64(xy, z);
    const __m128i edge = _mm_cmpeq_epi32(r, _mm_set1_epi32(INT32_MIN));
    if (_mm_movemask_ps(_mm_castsi128_ps(edge)) & 7) return ToFixedLanes(RoundVector(ToVec3(a)));
    return {r};
}

#else

// Without SSE2 the lanes are the Vec3 helpers themselves.
struct Lanes3 {
    Vec3 v;
};
struct Columns3 {
    Matrix3 m;
};

inline Lanes3 ToLanes(const Vec3& a) {
    return {a};
}
inline Vec3 ToVec3(Lanes3 a) {
    return a.v;
}
inline void StoreVec3(Vec3& out, Lanes3 a) {
    out = a.v;
}
inline Lanes3 operator+(Lanes3 a, Lanes3 b) {
    return {a.v + b.v};
}
inline Lanes3 operator-(Lanes3 a, Lanes3 b) {
    return {a.v - b.v};
}
inline Lanes3 operator*(Lanes3 a, float s) {
    return {a.v * s};
}
inline float Dot(Lanes3 a, Lanes3 b) {
    return Dot(a.v, b.v);
}
inline Lanes3 Cross(Lanes3 a, Lanes3 b) {
    return {Cross(a.v, b.v)};
}
inline Columns3 ToColumns(const Matrix3& m) {
    return {m};
}
inline Lanes3 MulMat(const Columns3& m, Lanes3 v) {
    return {MulMat(m.m, v.v)};
}

struct FixedLanes3 {
    FixedVector v;
};

inline FixedLanes3 ToFixedLanes(const FixedVector& a) {
    return {a};
}
inline void StoreFixedVector(FixedVector& out, FixedLanes3 a) {
    out = a.v;
}
inline FixedLanes3 operator+(FixedLanes3 a, FixedLanes3 b) {
    return {AddFixed(a.v, b.v)};
}
inline FixedLanes3 operator-(FixedLanes3 a, FixedLanes3 b) {
    return {{WrapSub(a.v.x, b.v.x), WrapSub(a.v.y, b.v.y), WrapSub(a.v.z, b.v.z)}};
}
inline FixedLanes3 RoundLanes(Lanes3 a) {
    return {RoundVector(a.v)};
}

#endif

// IntegrateSubStep for a caller that goes on with the body's new pose: it
// also gives the centre of mass and two more body-frame vectors turned by
// the orientation the sub-step leaves (MulMat's products, in lanes). The
// caller holds the columns of the body's inverse inertia, which no sub-step
// changes.
struct SubStepPose {
    Lanes3 centre, first, second;
};
SubStepPose IntegrateSubStep(PhysicsObject& body, float h, Vec3* angularVelocityOut,
                             const Columns3& inverseInertia, Lanes3 first, Lanes3 second);
