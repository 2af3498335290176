// Fixed-point vertex lighting from the view camera's light state. All values
// are 16.16; mul(a, b) = (a x b) >> 16 on 64 bits.
#include "render/colour.h"

#include <algorithm>
#include <cmath>

// Shared by the shading functions below, which only read it. SetShine derives the shine directions
// from sunDirection, so it has to run again after the sun has moved.
LightState Light;

namespace {

int64_t Mul(int64_t a, int64_t b) {
    return (a * b) >> 16;
}

int64_t Dot(const FixedVector& a, const FixedVector& b) {
    // The products are summed before the shift, so precision is lost once. Two unit vectors give
    // -65536 to 65536.
    return (int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z) >> 16;
}

int Channel(uint32_t colour, int c) {
    // Channel 0 is bits 16 to 23 and channel 2 the lowest byte.
    return int(colour >> (16 - 8 * c) & 0xFF);
}

int Clamp255(int64_t value) {
    return int(std::clamp<int64_t>(value, 0, 255));
}

// Ambient light of the three channels at parameter t (0..65536).
void Ambient(int64_t t, int64_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = Light.ambientLow[c] + Mul(Light.ambientDifference[c], t);
}

uint32_t Pack(const int channel[3]) {
    return PackColour(channel[0], channel[1], channel[2]);
}

// A light value of 256 leaves the base unchanged. With ambient 128, sun colour 64, s = 65536 and a
// base channel of 200, the sum is 25600 + 12800, and dividing by 256 gives 150.
uint32_t SunShade(const int64_t ambient[3], int64_t s, uint32_t base) {
    int out[3];
    for (int c = 0; c < 3; ++c) {
        int64_t b = Channel(base, c);
        int64_t value = ambient[c] * b;
        if (s >= 1) value += Mul(s, int64_t(Light.sunColour[c]) * b);
        out[c] = Clamp255(value / 256);
    }
    uint32_t result = Pack(out);
    // Halves the four bytes in one step; the mask removes the bit that each byte would pass down
    // to its neighbour.
    return Light.blend2x ? (result >> 1) & 0x7F7F7F7Fu : result;
}

} // namespace

uint32_t ShadeVertexColour(const FixedVector& normal, uint32_t base) {
    int64_t ambient[3];
    // Maps the dot product from -65536..65536 to Ambient's range of 0..65536.
    Ambient((Dot(normal, Light.ambientAxis) + 65536) / 2, ambient);
    return SunShade(ambient, Dot(normal, Light.sunDirection), base);
}

uint32_t ShadeVertexColourShift(const FixedVector& normal, uint32_t base, int shift) {
    // Bit 24 of the base marks a colour that is returned unlit.
    if (base >> 24 & 1) return PackColour(Channel(base, 0), Channel(base, 1), Channel(base, 2));
    int64_t light[3];
    Ambient((Dot(normal, Light.ambientAxis) + 65536) / 2, light);
    int64_t s = Dot(normal, Light.sunDirection);
    // A shift of 0 divides by 256 as SunShade does, and each further step halves the result. Light
    // 256 on a base of 200 gives 200, or 100 with blend2x.
    int e = (shift + 8 + (Light.blend2x ? 1 : 0)) % 32;
    int out[3];
    for (int c = 0; c < 3; ++c) {
        if (s > 0) light[c] += Mul(s, Light.sunColour[c]);
        out[c] = Clamp255((light[c] * Channel(base, c)) >> e);
    }
    return Pack(out);
}

uint32_t ShadeNormal(const FixedVector& normal, uint32_t base) {
    int64_t light[3];
    Ambient((Dot(normal, Light.ambientAxis) + 65536) / 2, light);
    int64_t s = Dot(normal, Light.sunDirection);
    int64_t d = Dot(normal, Light.shineDirection);
    int out[3];
    for (int c = 0; c < 3; ++c) {
        if (s > 0) light[c] += Mul(s, Light.sunColour[c]);
        int64_t value = light[c] * Channel(base, c);
        // The highlight grows with the square of d and does not depend on the base, so it shows on
        // black too.
        if (d > 0) value += Mul(Mul(d, d), 32 * int64_t(Light.sunColour[c]));
        // The scale is three quarters of SunShade's: light 256 on a base of 100 gives 75. From
        // 262144 the quotient would be 256 or more, hence the direct 255.
        out[c] = 3 * value >= 262144 ? 255 : Clamp255(3 * value / 1024);
    }
    return Pack(out);
}

uint32_t ShineVertexColour(const FixedVector& normal) {
    int64_t value[3] = {};
    int64_t d = Dot(normal, Light.shineDirection);
    if (d >= 32769) {
        // The fourth power keeps the highlight narrow, and normals at 60 degrees or more from the
        // direction get none. At d = 65536 a sun colour of 256 adds 16384, which is 64 after a
        // shift of 8.
        int64_t k = Mul(Mul(d, d), Mul(d, d)) * 64;
        for (int c = 0; c < 3; ++c) value[c] += Mul(k, Light.sunColour[c]);
    }
    int64_t d2 = Dot(normal, Light.secondShineDirection);
    if (d2 > 32768) {
        int64_t k2 = Mul(Mul(d2, d2), Mul(d2, d2)) * 128;
        for (int c = 0; c < 3; ++c) value[c] += Mul(k2, Light.secondColour[c]);
    }
    int shift = Light.blend2x ? 9 : 8;
    int out[3];
    for (int c = 0; c < 3; ++c) out[c] = Clamp255(value[c] >> shift);
    return Pack(out);
}

uint32_t AddShine(uint32_t colour, const FixedVector& normal) {
    // Written as a negated test so that a NaN strength also leaves the colour alone.
    if (!(Light.shine > 0)) return colour;
    const uint32_t shine = ShineVertexColour(normal);
    const int k = int(std::lround(std::min(Light.shine, 1.0f) * 256));
    int out[3];
    for (int c = 0; c < 3; ++c) out[c] = Clamp255(Channel(colour, c) + Channel(shine, c) * k / 256);
    return (colour & 0xFF000000u) | (Pack(out) & 0xFFFFFFu);
}

void SetShine(float strength) {
    Light.shine = strength;
    // The half vector of the direction to the sun and the direction back to
    // the viewer (-z in view space).
    const double x = Light.sunDirection.x, y = Light.sunDirection.y,
                 z = double(Light.sunDirection.z) - 65536;
    const double length = std::sqrt(x * x + y * y + z * z);
    // A sun direction of exactly (0, 0, 65536) cancels the viewer's and leaves no length to divide
    // by. Otherwise the vector is scaled to unit length: a sun at (65536, 0, 0) gives (46341, 0,
    // -46341).
    if (length < 1) {
        Light.shineDirection = {0, 0, -65536};
    } else {
        Light.shineDirection = {int32_t(std::lround(x * 65536 / length)),
                                int32_t(std::lround(y * 65536 / length)),
                                int32_t(std::lround(z * 65536 / length))};
    }
    // A zero vector makes its dot product 0, which switches off the second highlight in
    // ShineVertexColour.
    Light.secondShineDirection = {0, 0, 0};
}

uint32_t ShadeObjectVertex(const FixedVector& normal, uint32_t base) {
    if (base >> 24 & 1) return PackColour(Channel(base, 0), Channel(base, 1), Channel(base, 2));
    int64_t up = int64_t(normal.z) + 65536;
    int64_t ambient[3];
    // Ambient light follows the normal's z here instead of ambientAxis. Normals slightly longer
    // than a unit could go below 0 and are held there.
    Ambient(up <= 0 ? 0 : up / 2, ambient);
    return SunShade(ambient, Dot(normal, Light.objectSunDirection), base);
}
