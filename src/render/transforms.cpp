// Fog, the projection, world and view transforms, the default camera and the
// matrix helpers.

#include "render/device.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

FogSettings Fog;
Transforms Xform;

// Each matrix starts as identity, so DefaultCamera::Apply has usable input before any transform is
// set.
Transforms::Transforms() {
    for (float* m : {world, worldInverse, view, projection, lighting, worldViewProjection}) {
        MatIdentity(m);
    }
}
DefaultCamera TheDefaultCamera;

namespace {} // namespace

void SetShaderConstants(uint32_t reg, const float* values, uint32_t count) {
    Gpu().SetVertexShaderConstant(reg, values, count);
}

void EnableFog(bool on) {
    Fog.on = on ? 1 : 0;
    SetFogMode(Fog.mode);
}

void SetFogMode(uint32_t mode) {
    // The mode is stored even while fog is off, so a later EnableFog(true) brings it back.
    Fog.mode = mode;
    if (!Fog.on || mode == 0) {
        SetRenderStateCached(rs::kFogEnable, 0);
        return;
    }
    SetRenderStateCached(rs::kFogEnable, 1);
    switch (mode) {
    case 1:
        SetRenderStateCached(rs::kFogColor, Fog.colour & 0xFFFFFF);
        break;
    case 2:
        // Halves each channel in one shift. The mask clears the bit that falls in from the channel
        // above: 0x0101FF becomes 0x0080FF after the shift and 0x00007F after the mask.
        SetRenderStateCached(rs::kFogColor, (Fog.colour >> 1) & 0x7F7F7F);
        break;
    case 3:
        SetRenderStateCached(rs::kFogColor, 0);
        break;
    case 4:
        SetRenderStateCached(rs::kFogColor, 0xFFFFFF);
        break;
    case 5:
        SetRenderStateCached(rs::kFogColor, 0x808080);
        break;
    default:
        break;
    }
}

// Constant 90 lets a shader compute the fog factor (end - z) / (end - start)
// as z * c90.x + c90.y.
void SetFogRange(uint32_t colour, float start, float end) {
    Fog.colour = colour;
    // The range is a divisor, so start and end have to differ. With start 100 and end 300, c90
    // begins -0.005, 1.5, and z = 200 gives a factor of 0.5.
    float range = end - start;
    float c90[4] = {-1.0f / range, end / range, 0.5f, 0.0f};
    SetShaderConstants(90, c90, 1);
    SetRenderStateCached(rs::kFogVertexMode, fogmode::kLinear);
    SetRenderStateCached(rs::kFogStart, FloatBits(start));
    SetRenderStateCached(rs::kFogEnd, FloatBits(end));
    // Modes 1 and 2 derive the device colour from Fog.colour, so the mode is applied again once
    // the new colour is stored.
    SetFogMode(Fog.mode);
}

// A left-handed perspective with view width w at distance 1, shifted off
// centre by (shiftX, shiftY) in clip units.
void SetProjection(float w, float nearDistance, float farDistance, float shiftX, float shiftY) {
    Xform.viewWidth = w;
    Xform.nearDistance = nearDistance;
    Xform.farDistance = farDistance;
    float* m = Xform.projection;
    std::memset(m, 0, sizeof Xform.projection);
    // After the divide by w, which m[11] makes the view z, depth is 0 at the near distance and 1
    // at the far one. Near 1 and far 101 give m[10] = 1.01 and m[14] = -1.01, so z = 101 yields
    // 101 / 101.
    m[10] = farDistance / (farDistance - nearDistance);
    m[11] = 1.0f;
    m[14] = -nearDistance * farDistance / (farDistance - nearDistance);
    const platform::Viewport& vp = RenderDev.viewport;
    // The ratio is read at the time of the call, so a new viewport shape needs a new call. Zero
    // height counts as square.
    float ratio = vp.height == 0 ? 1.0f : float(vp.width) / float(vp.height);
    m[0] = 2.0f / w;
    m[5] = 2.0f * ratio / w;
    m[8] = shiftX;
    m[9] = shiftY;
    Gpu().SetTransform(platform::TransformKind::kProjection, m);
}

void ResetWorldTransform() {
    MatIdentity(Xform.world);
    MatIdentity(Xform.worldInverse);
    Gpu().SetTransform(platform::TransformKind::kWorld, Xform.world);
}

void SetWorldTransform(const float matrix[16]) {
    std::memcpy(Xform.world, matrix, sizeof Xform.world);
    MatInverse(Xform.worldInverse, matrix);
    Gpu().SetTransform(platform::TransformKind::kWorld, Xform.world);
}

void ResetViewTransform() {
    MatIdentity(Xform.view);
    Gpu().SetTransform(platform::TransformKind::kView, Xform.view);
}

void SetViewTransform(const float matrix[16]) {
    std::memcpy(Xform.view, matrix, sizeof Xform.view);
    Gpu().SetTransform(platform::TransformKind::kView, Xform.view);
}

// Constants 6..10 carry the light terms: a shader's light F + E * d runs from
// k5*k9 (d = -1) to k9 (d = 1) per colour channel. Constants 0..3 carry the
// transposed world-view-projection matrix.
void DefaultCamera::Apply() {
    const float* L = Xform.lighting;
    float c[5][4];
    // e is half the distance between the two light levels and lit the lower level; their sum is
    // the middle. With k[8] = 0.8 and k[4] = 0.25, lit is 0.2, e 0.3 and the middle 0.5, so the
    // light runs from 0.2 to 0.8.
    float e[4] = {0.5f * (k[8] - k[4] * k[8]), 0.5f * (k[9] - k[5] * k[9]),
                  0.5f * (k[10] - k[6] * k[10]), 0.5f * (k[11] - k[7])};
    float lit[4] = {k[4] * k[8], k[5] * k[9], k[6] * k[10], k[7]};
    Vec4Set(c[0], k[0], k[1], k[2], k[3]);
    for (int i = 0; i < 4; ++i) {
        c[1][i] = L[12 + i] + L[8 + i];
        c[2][i] = e[i] + lit[i];
        c[3][i] = e[i];
    }
    float lightPoint[3] = {k[12], k[13], k[14]};
    TransformPoint(c[4], lightPoint, L);
    SetShaderConstants(6, &c[0][0], 5);

    float worldView[16];
    // Points are row vectors, so the product runs world, view, projection. The transform setters
    // leave the shader constants alone, so Apply has to run after them.
    MatMultiply(Xform.world, worldView, Xform.view);
    MatMultiply(worldView, Xform.worldViewProjection, Xform.projection);
    // m4x4 takes the dot product of the vertex with each register, so a register must hold a
    // column. Xform.worldViewProjection stays transposed afterwards.
    MatTranspose(Xform.worldViewProjection);
    SetShaderConstants(0, Xform.worldViewProjection, 4);
}

void CameraApply(Camera& camera) {
    camera.Apply();
}

void MatMultiply(const float a[16], float result[16], const float b[16]) {
    // The local array lets result be the same matrix as a or b.
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int i = 0; i < 4; ++i) sum += a[row * 4 + i] * b[i * 4 + col];
            r[row * 4 + col] = sum;
        }
    }
    std::memcpy(result, r, sizeof r);
}

void MatIdentity(float m[16]) {
    MatDiagonal(m, 1, 1, 1);
}

// Takes at most 16 values in row order; with fewer, the remaining elements keep their contents.
void MatSet(float m[16], std::initializer_list<float> values) {
    std::copy(values.begin(), values.end(), m);
}

void MatDiagonal(float m[16], float x, float y, float z) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1;
}

// Each factor scales one column, translation row included, so with row vectors it scales the
// transformed x, y and z.
void MatScaleRows(float m[16], float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[row * 4 + 0] *= x;
        m[row * 4 + 1] *= y;
        m[row * 4 + 2] *= z;
    }
}

void MatTranspose(float m[16]) {
    for (int row = 0; row < 4; ++row) {
        for (int col = row + 1; col < 4; ++col) std::swap(m[row * 4 + col], m[col * 4 + row]);
    }
}

// Inverse by cofactors; a singular matrix leaves the result untouched.
void MatInverse(float result[16], const float m[16]) {
    // All results are gathered here before the first is written, which lets MatInvertInPlace pass
    // one matrix as both arguments.
    double inv[16];
    const int idx[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int* rs3 = idx[r];
            const int* cs3 = idx[c];
            auto at = [&](int i, int j) { return double(m[rs3[i] * 4 + cs3[j]]); };
            double minor = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
            // Storing at row c, column r transposes the cofactors, as the inverse needs; an odd r
            // + c flips the sign.
            inv[c * 4 + r] = ((r + c) % 2 ? -minor : minor);
        }
    }
    double det = 0;
    for (int c = 0; c < 4; ++c) det += double(m[c]) * inv[c * 4];
    if (det == 0) return;
    for (int i = 0; i < 16; ++i) result[i] = float(inv[i] / det);
}

void MatInvertInPlace(float m[16]) {
    MatInverse(m, m);
}

void TransformPoint(float result[4], const float p[3], const float m[16]) {
    float r[4];
    for (int col = 0; col < 4; ++col) {
        // The point has an implied w of 1, so row 3 is added whole.
        r[col] = p[0] * m[col] + p[1] * m[4 + col] + p[2] * m[8 + col] + m[12 + col];
    }
    std::memcpy(result, r, sizeof r);
}

void Vec4Set(float v[4], float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}
