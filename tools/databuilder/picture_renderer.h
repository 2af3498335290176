#pragma once
// A small software renderer for the pictures of the default data: flat-shaded
// triangles seen through a perspective camera into an RGB picture with a depth
// buffer, drawn at twice the size and shrunk for smooth edges. The camera is
// fitted so that what is drawn fills a chosen rectangle of the picture.

#include <cstdint>
#include <vector>

struct PictureColour {
    float r, g, b; ///< 0..255
};

class PictureRenderer {
public:
    // A picture of width x height pixels; xStretch > 1 draws things narrower
    // than they are, for a picture that is shown stretched across.
    PictureRenderer(int width, int height, float xStretch = 1.0f);

    // The camera at eye looking at target (z up), and the direction towards
    // the light (need not be unit).
    void LookAt(const float eye[3], const float target[3]);
    void LightFrom(const float direction[3]);

    // First pass: every triangle that will be drawn, so that the camera can
    // be fitted; then Fit scales and moves the view so that their extent
    // fills the rectangle (fractions of the picture: left, top, right,
    // bottom), keeping the shape.
    void Measure(const float a[3], const float b[3], const float c[3]);
    void Fit(float left, float top, float right, float bottom);

    // The background: top colour to bottom colour down the picture.
    void Clear(PictureColour top, PictureColour bottom);
    // A triangle lit by the light on whichever face the camera sees; unlit
    // triangles keep their colour.
    void Triangle(const float a[3], const float b[3], const float c[3], PictureColour colour,
                  bool lit = true);
    // The picture: width x height x 3 bytes, red, green, blue, rows top down.
    std::vector<uint8_t> Rgb() const;

private:
    bool Project(const float p[3], float& x, float& y, float& depth) const;

    int width_, height_, scale_ = 2;
    float xStretch_;
    float eye_[3] = {}, right_[3] = {1, 0, 0}, up_[3] = {0, 0, 1}, forward_[3] = {0, 1, 0};
    float light_[3] = {0, 0, 1};
    float focal_ = 1, shiftX_ = 0, shiftY_ = 0;
    float minX_ = 1e9f, minY_ = 1e9f, maxX_ = -1e9f, maxY_ = -1e9f;
    std::vector<float> colour_; ///< 3 floats a pixel at the drawing size
    std::vector<float> depth_;
};
