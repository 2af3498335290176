/*
 * Draws flat-coloured triangles into a float colour buffer with a depth test, at twice the final
 * size in each direction. The camera is set with LookAt, Measure then gathers the extent of the
 * scene as seen from there, and Fit turns that extent into the scale and shift used by Project.
 * Clear must precede the triangles of a picture because it resets both buffers. Rgb averages each
 * block of samples into one output pixel.
 */
#include "picture_renderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Smallest depth accepted, which keeps the perspective divisions away from zero and from points
// behind the camera.
constexpr float kNear = 0.05f;

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector is left as it is instead of being divided by zero.
void Normalise(float v[3]) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0)
        for (int k = 0; k < 3; ++k) v[k] /= length;
}

} // namespace

PictureRenderer::PictureRenderer(int width, int height, float xStretch)
    : width_(width), height_(height), xStretch_(xStretch) {
    const size_t pixels = size_t(width * scale_) * size_t(height * scale_);
    colour_.assign(pixels * 3, 0);
    depth_.assign(pixels, 1e30f);
}

// Looking along (0,1,0) gives right (1,0,0) and up (0,0,1). The view must not be vertical, since
// the cross product with z would then be zero. Up needs no normalising, being the product of two
// perpendicular unit vectors.
void PictureRenderer::LookAt(const float eye[3], const float target[3]) {
    for (int k = 0; k < 3; ++k) {
        eye_[k] = eye[k];
        forward_[k] = target[k] - eye[k];
    }
    Normalise(forward_);
    const float z[3] = {0, 0, 1};
    Cross(forward_, z, right_);
    Normalise(right_);
    Cross(right_, forward_, up_);
}

void PictureRenderer::LightFrom(const float direction[3]) {
    for (int k = 0; k < 3; ++k) light_[k] = direction[k];
    Normalise(light_);
}

// Records x/z and y/z, which do not depend on the scale, so it can run before Fit. The bounds only
// grow, and they hold for the camera set at the time of the call.
void PictureRenderer::Measure(const float a[3], const float b[3], const float c[3]) {
    for (const float* p : {a, b, c}) {
        float d[3] = {p[0] - eye_[0], p[1] - eye_[1], p[2] - eye_[2]};
        const float z = Dot(d, forward_);
        if (z < kNear) continue;
        const float x = Dot(d, right_) / z, y = Dot(d, up_) / z;
        minX_ = std::min(minX_, x), maxX_ = std::max(maxX_, x);
        minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
    }
}

void PictureRenderer::Fit(float left, float top, float right, float bottom) {
    // With nothing measured the minimum still exceeds the maximum, and the scale and shift stay
    // unchanged.
    if (!(maxX_ > minX_) || !(maxY_ > minY_)) return;
    const float w = float(width_ * scale_), h = float(height_ * scale_);
    const float across = (right - left) * w * xStretch_ / (maxX_ - minX_);
    const float down = (bottom - top) * h / (maxY_ - minY_);
    // Taking the smaller scale keeps the shape and fits both directions. If the width allows 471
    // and the height 369, then 369 is used and the sides keep a margin.
    focal_ = std::min(across, down);
    // Puts the middle of the measured extent on the middle of the rectangle. The vertical term has
    // the opposite sign because screen rows count downwards.
    shiftX_ = (left + right) / 2 * w - (minX_ + maxX_) / 2 * focal_ / xStretch_;
    shiftY_ = (top + bottom) / 2 * h + (minY_ + maxY_) / 2 * focal_;
}

bool PictureRenderer::Project(const float p[3], float& x, float& y, float& depth) const {
    float d[3] = {p[0] - eye_[0], p[1] - eye_[1], p[2] - eye_[2]};
    depth = Dot(d, forward_);
    if (depth < kNear) return false;
    x = shiftX_ + Dot(d, right_) / depth * focal_ / xStretch_;
    y = shiftY_ - Dot(d, up_) / depth * focal_;
    return true;
}

void PictureRenderer::Clear(PictureColour top, PictureColour bottom) {
    const int w = width_ * scale_, h = height_ * scale_;
    for (int y = 0; y < h; ++y) {
        // The lower bound of 1 avoids dividing by zero in a picture one row high.
        const float t = float(y) / float(std::max(h - 1, 1));
        const float c[3] = {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                            top.b + (bottom.b - top.b) * t};
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) colour_[(size_t(y) * size_t(w) + size_t(x)) * 3 + k] = c[k];
    }
    std::fill(depth_.begin(), depth_.end(), 1e30f);
}

void PictureRenderer::Triangle(const float a[3], const float b[3], const float c[3],
                               PictureColour colour, bool lit) {
    float sx[3], sy[3], sz[3];
    const float* p[3] = {a, b, c};
    // There is no clipping: a triangle with even one corner too near the camera is dropped whole.
    for (int i = 0; i < 3; ++i)
        if (!Project(p[i], sx[i], sy[i], sz[i])) return;
    float shade = 1;
    if (lit) {
        float e1[3], e2[3], n[3];
        for (int k = 0; k < 3; ++k) e1[k] = b[k] - a[k], e2[k] = c[k] - a[k];
        Cross(e1, e2, n);
        Normalise(n);
        // The face the camera sees.
        const float toEye[3] = {eye_[0] - a[0], eye_[1] - a[1], eye_[2] - a[2]};
        // Turning the normal towards the eye makes the lighting independent of corner order.
        if (Dot(n, toEye) < 0)
            for (float& v : n) v = -v;
        // Faces turned away from the light keep 0.45 of their colour; one facing it squarely gets
        // all of it.
        shade = 0.45f + 0.55f * std::max(0.0f, Dot(n, light_));
    }
    const float rgb[3] = {colour.r * shade, colour.g * shade, colour.b * shade};
    const int w = width_ * scale_, h = height_ * scale_;
    const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    // Seen edge-on, a triangle has no area to divide by below.
    if (std::fabs(area) < 1e-6f) return;
    // The box is cut to the picture, so a triangle wholly outside leaves an empty range and draws
    // nothing.
    const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
    const int x1 = std::min(w - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
    const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
    const int y1 = std::min(h - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float l[3];
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3, k = (i + 2) % 3;
                // Weight of corner i at the pixel centre. Dividing by the signed area makes the
                // weights positive inside for either winding.
                l[i] = ((sx[j] - px) * (sy[k] - py) - (sx[k] - px) * (sy[j] - py)) / area;
            }
            if (l[0] < 0 || l[1] < 0 || l[2] < 0) continue;
            // Depth in perspective: 1/z is linear on the screen.
            const float inverse = l[0] / sz[0] + l[1] / sz[1] + l[2] / sz[2];
            // Halfway across the screen between depths 1 and 3, the inverse is 0.5 + 0.167 =
            // 0.667, giving depth 1.5 and not 2.
            const float z = 1 / inverse;
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            // At equal depth the first triangle drawn stays, so overlays in the same plane need a
            // small offset towards the camera.
            if (z >= depth_[at]) continue;
            depth_[at] = z;
            for (int k = 0; k < 3; ++k) colour_[at * 3 + k] = rgb[k];
        }
    }
}

std::vector<uint8_t> PictureRenderer::Rgb() const {
    std::vector<uint8_t> out(size_t(width_) * size_t(height_) * 3);
    const int w = width_ * scale_;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            for (int k = 0; k < 3; ++k) {
                float sum = 0;
                for (int dy = 0; dy < scale_; ++dy)
                    for (int dx = 0; dx < scale_; ++dx)
                        sum += colour_[((size_t(y * scale_ + dy)) * size_t(w) +
                                        size_t(x * scale_ + dx)) *
                                           3 +
                                       k];
                // Mean of the four samples. It is clamped before 0.5 is added, so 255 becomes
                // 255.5 and is cut back to 255 without overflowing the byte.
                const float v = sum / float(scale_ * scale_);
                out[(size_t(y) * size_t(width_) + size_t(x)) * 3 + k] =
                    uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
            }
        }
    }
    return out;
}
