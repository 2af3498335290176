#pragma once
// Colour services: the 32-bit vertex colour and 16-bit pixel packing, the
// 24-colour message palette and fixed-point vertex lighting from the view
// camera's light state. The colour record and the car colour configurations
// are the model's (render/model/colour_config.h).

#include "core/base/fixed_math.h"
#include "render/model/colour_config.h"

#include <cstdint>

// 0xFF000000 | red << 16 | green << 8 | blue.
uint32_t PackColour(int red, int green, int blue);
uint32_t PackXRGB(int red, int green, int blue);
uint16_t PackRGB565(int red, int green, int blue);
uint16_t PackRGB555(int red, int green, int blue);
// Channels moved to the top of a byte. Return 512 - (bits 6..14) when the
// pixel's flag bit (bit 5 for 5-6-5, bit 15 for 5-5-5) is set, else 0.
int UnpackRGB565(uint16_t pixel, uint8_t* red, uint8_t* green, uint8_t* blue);
int UnpackRGB555(uint16_t pixel, uint8_t* red, uint8_t* green, uint8_t* blue);

void MakeRGB(RgbColour4* out, int red, int green, int blue);

// Message palette; 0..7 are also the colours of "^0".."^7".
constexpr int kMessagePaletteSize = 24;
// Program lifetime: filled once at start-up.
extern RgbColour4 MessagePalette[kMessagePaletteSize];
void InitMessagePalette();
// The three blinking interface colours (ARGB), updated each frame.
extern uint32_t BlinkingColours[3];

// Copies the blinking colours from the message palette: the first half of each
// second uses entries 23, 10 and 1, the second half 11, 11 and 9.
void UpdateBlinkingColours(bool firstHalf);
// The pixel size (16 or 32 bits) and the pixel packer (888, 565 or 555) of the
// back buffer.
void SetColourPacker(int pixelBits, int packer);

// Pixel size of the back buffer (16 or 32) and its 16-bit packer (565 or 555;
// 888 for 32-bit pixels).
// Device lifetime: follows the back buffer format.
extern int ColourPixelBits;
extern int ColourPixelPacker;
// A pixel of the back buffer's format from red, green, blue.
uint32_t PackPixel(int red, int green, int blue);

// The light state the lighting functions read; directions are unit vectors in
// 16.16, colours intensity x colour byte in 16.16.
struct LightState {
    FixedVector ambientAxis{0, 0, 65536};
    FixedVector sunDirection{0, 0, 65536};
    FixedVector objectSunDirection{0, 0, 65536};
    FixedVector shineDirection{0, 0, 65536};
    FixedVector secondShineDirection{0, 0, 65536};
    int32_t sunColour[3] = {};
    int32_t secondColour[3] = {};
    uint8_t ambientLow[3] = {};
    int32_t ambientDifference[3] = {};
    bool blend2x = false; ///< the 2x blending setting: results halved
    // The strength (0..1) of the highlight of the first shine direction that
    // lit mesh vertices get (a car's paint while it is drawn); 0 none.
    float shine = 0;
};
// Program lifetime: set by the camera lighting and the light scheme.
extern LightState Light;

// base: red, green, blue bytes (low to high: blue in bits 0..7, as ARGB).
uint32_t ShadeVertexColour(const FixedVector& normal, uint32_t base);
// base with a flags byte on top: bit 0 set gives the base colour itself.
uint32_t ShadeVertexColourShift(const FixedVector& normal, uint32_t base, int shift);
uint32_t ShadeNormal(const FixedVector& normal, uint32_t base);
uint32_t ShineVertexColour(const FixedVector& normal);
// The colour with the shine highlight of the normal added, Light.shine strong.
uint32_t AddShine(uint32_t colour, const FixedVector& normal);
// The first shine direction halfway between the sun and the viewer (view
// space: the viewer looks along +z), the second one unused; strength 0..1.
void SetShine(float strength);
uint32_t ShadeObjectVertex(const FixedVector& normal, uint32_t base);
