/*
 * Multiplies, inverts and builds 3x3 float matrices, converts them to and from 16.16 fixed point,
 * and measures and scales 2D vectors. Results bound for fixed point pass through ToFixed, so they
 * share its rounding and clamping. No state is kept between calls.
 */
#include "core/base/fixed_math.h"

#include <cmath>

namespace {

float Row(const Matrix3& m, int i, const Vec3& v) {
    return m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z;
}

} // namespace

void MulMatrix3(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    // The product is built in a local, so out may be the same object as a or b.
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    out = r;
}

// Divides the adjugate by the determinant. The cyclic indices give each cofactor its sign without
// a separate factor: i = 0, j = 1 yields a[1][2] * a[2][0] - a[1][0] * a[2][2], already the
// negated minor.
void InvertMatrix3(const Matrix3& m, Matrix3& out) {
    const auto& a = m.m;
    Matrix3 adj;
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cofactor of a[i][j], placed transposed.
            adj.m[j][i] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    }
    // Expands along the first row; adj is stored transposed, so its first column holds that row's
    // cofactors.
    float det = a[0][0] * adj.m[0][0] + a[0][1] * adj.m[1][0] + a[0][2] * adj.m[2][0];
    for (auto& row : adj.m)
        for (float& e : row) e /= det;
    out = adj;
}

Matrix3 RotationMatrixZ(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Matrix3 RotationMatrix2(float a, float b) {
    float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    return {{{cb, 0, sb}, {sa * sb, ca, -(sa * cb)}, {-(ca * sb), sa, ca * cb}}};
}

// Rodrigues' formula: c on the diagonal, k times the axis products, and s times the cross-product
// matrix. Axis (0, 0, 1) reduces it to RotationMatrixZ.
Matrix3 AxisAngleMatrix(const Vec3& axis, float angle) {
    float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    return {{{c + k * x * x, k * x * y - s * z, k * x * z + s * y},
             {k * y * x + s * z, c + k * y * y, k * y * z - s * x},
             {k * z * x - s * y, k * z * y + s * x, c + k * z * z}}};
}

void MatrixToFixed(const Matrix3& m, FixedMatrix& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = ToFixed(m.m[i][j]);
}

void MatrixFromFixed(Matrix3& out, const FixedMatrix& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = FixedToFloat(m.m[i][j]);
}

void FloatTransformToFixed(const Matrix3& m, const Vec3& v, const FixedVector& offset,
                           FixedVector& out) {
    int32_t x = ToFixed(Row(m, 0, v));
    int32_t y = ToFixed(Row(m, 1, v));
    int32_t z = ToFixed(Row(m, 2, v));
    // The offset is added after rounding, so it enters exactly. The unsigned sums wrap at 32 bits,
    // where signed overflow would be undefined.
    out = {int32_t(uint32_t(x) + uint32_t(offset.x)), int32_t(uint32_t(y) + uint32_t(offset.y)),
           int32_t(uint32_t(z) + uint32_t(offset.z))};
}

float Vec2LengthSq(const Vec2& v) {
    return v.x * v.x + v.y * v.y;
}

float Vec2Length(const Vec2& v) {
    return std::sqrt(Vec2LengthSq(v));
}

// Scaling (3, 4) to length 10 gives 3 * 10 / 5 = 6 and 4 * 10 / 5 = 8.
void Vec2Scale(Vec2& v, float length) {
    float old = Vec2Length(v);
    v = {v.x * length / old, v.y * length / old};
}

float Vec2Normalise(Vec2& v) {
    float length = Vec2Length(v);
    v = {v.x / length, v.y / length};
    return length;
}
