#pragma once
// One float of each of a car's four wheels in the four lanes of one SSE
// register, for the tyre model's stages that run side by side for all four
// wheels. Every operator is the single-precision operation of the scalar
// code, correctly rounded lane by lane, so an expression written in the same
// order as the scalar one gives each wheel the same bits. Comparisons give
// masks; Select picks lane by lane, so that both sides of a branch are worked
// out and the side a wheel does not take is dropped (with it any NaN or
// infinity it made).
#if defined(__SSE2__)
#include <emmintrin.h>

struct Lanes4 {
    __m128 v;
    Lanes4() = default;
    explicit Lanes4(__m128 a) : v(a) {}
    Lanes4(float a) : v(_mm_set1_ps(a)) {}
};

struct Mask4 {
    __m128 v;
};

// Four registers turned about their diagonal: lane j of register i becomes
// lane i of register j, so that four vectors of x, y, z (and a fourth lane)
// become the rows of x, of y, of z (and of the fourth lane), and back. Only
// bits move.
inline void Transpose4(__m128& a, __m128& b, __m128& c, __m128& d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
}

inline Lanes4 MakeLanes4(float a, float b, float c, float d) {
    return Lanes4(_mm_setr_ps(a, b, c, d));
}
inline void Store(Lanes4 a, float out[4]) {
    _mm_storeu_ps(out, a.v);
}

inline Lanes4 operator+(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_add_ps(a.v, b.v));
}
inline Lanes4 operator-(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_sub_ps(a.v, b.v));
}
inline Lanes4 operator*(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_mul_ps(a.v, b.v));
}
inline Lanes4 operator/(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_div_ps(a.v, b.v));
}
inline Lanes4 Sqrt(Lanes4 a) {
    return Lanes4(_mm_sqrt_ps(a.v));
}
// std::fabs: the sign bit cleared.
inline Lanes4 Abs(Lanes4 a) {
    return Lanes4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v));
}
// std::max(a, b) is (a < b) ? b : a, which maxps gives with its operands
// swapped (it returns the second one unless the first is greater); the same
// for std::min.
inline Lanes4 Max(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_max_ps(b.v, a.v));
}
inline Lanes4 Min(Lanes4 a, Lanes4 b) {
    return Lanes4(_mm_min_ps(b.v, a.v));
}

inline Mask4 operator<(Lanes4 a, Lanes4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 operator<=(Lanes4 a, Lanes4 b) {
    return {_mm_cmple_ps(a.v, b.v)};
}
inline Mask4 operator>(Lanes4 a, Lanes4 b) {
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Mask4 operator>=(Lanes4 a, Lanes4 b) {
    return {_mm_cmpge_ps(a.v, b.v)};
}
// Equal, as == is: a NaN equals nothing, and 0 equals -0.
inline Mask4 operator==(Lanes4 a, Lanes4 b) {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Mask4 operator&&(Mask4 a, Mask4 b) {
    return {_mm_and_ps(a.v, b.v)};
}
inline Mask4 operator||(Mask4 a, Mask4 b) {
    return {_mm_or_ps(a.v, b.v)};
}
inline Mask4 operator!(Mask4 a) {
    return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline Mask4 MakeMask4(bool a, bool b, bool c, bool d) {
    return {_mm_castsi128_ps(_mm_setr_epi32(-int(a), -int(b), -int(c), -int(d)))};
}
// One bit per lane, lane 0 lowest.
inline int Bits(Mask4 a) {
    return _mm_movemask_ps(a.v);
}

// A value of each wheel, one lane each.
template <class T, class F> Lanes4 Each(T* const (&p)[4], F f) {
    return MakeLanes4(f(*p[0]), f(*p[1]), f(*p[2]), f(*p[3]));
}
template <class T, class F> Mask4 EachIf(T* const (&p)[4], F f) {
    return MakeMask4(f(*p[0]), f(*p[1]), f(*p[2]), f(*p[3]));
}
// The wheels whose whole number differs from value: the numbers are
// compared in the lanes, not turned into flags one by one.
template <class T, class F> Mask4 EachOtherThan(T* const (&p)[4], int value, F f) {
    const __m128i v = _mm_setr_epi32(f(*p[0]), f(*p[1]), f(*p[2]), f(*p[3]));
    return !Mask4{_mm_castsi128_ps(_mm_cmpeq_epi32(v, _mm_set1_epi32(value)))};
}
// Each lane back to its wheel.
template <class T, class F> void PutEach(T* const (&p)[4], Lanes4 a, F f) {
    float v[4];
    Store(a, v);
    for (int k = 0; k < 4; ++k) f(*p[k], v[k]);
}

// yes where the mask is set, otherwise no.
inline Lanes4 Select(Mask4 m, Lanes4 yes, Lanes4 no) {
    return Lanes4(_mm_or_ps(_mm_and_ps(m.v, yes.v), _mm_andnot_ps(m.v, no.v)));
}
// The sign flipped, as the unary minus does (0 becomes -0).
inline Lanes4 operator-(Lanes4 a) {
    return Lanes4(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f)));
}

// A three-vector of each wheel: x, y and z in a register each. Dot and Cross
// take the products and sums in the order of Vec3's.
struct Vectors4 {
    Lanes4 x, y, z;
};

inline Vectors4 operator+(const Vectors4& a, const Vectors4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vectors4 operator-(const Vectors4& a, const Vectors4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vectors4 operator*(const Vectors4& a, Lanes4 s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Lanes4 Dot(const Vectors4& a, const Vectors4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vectors4 Cross(const Vectors4& a, const Vectors4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vectors4 Select(Mask4 m, const Vectors4& yes, const Vectors4& no) {
    return {Select(m, yes.x, no.x), Select(m, yes.y, no.y), Select(m, yes.z, no.z)};
}

#endif
