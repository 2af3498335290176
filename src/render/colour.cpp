// Colour packing and the message palette.
#include "render/colour.h"

RgbColour4 MessagePalette[kMessagePaletteSize];
uint32_t BlinkingColours[3] = {};
int ColourPixelBits = 32;
int ColourPixelPacker = 888;

uint32_t PackColour(int red, int green, int blue) {
    return 0xFF000000u | PackXRGB(red, green, blue);
}

// Channels are masked, not clamped: 256 becomes 0 and -1 becomes 255.
uint32_t PackXRGB(int red, int green, int blue) {
    return uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
}

// Drops the low 3, 2 and 3 bits of the channels: 255, 128, 0 gives 0xF800 | 0x0400 = 0xFC00.
uint16_t PackRGB565(int red, int green, int blue) {
    return uint16_t((red & 0xF8) << 8 | (green & 0xFC) << 3 | (blue & 0xFF) >> 3);
}

// Bit 15 stays clear: 255, 128, 0 gives 0x7C00 | 0x0200 = 0x7E00.
uint16_t PackRGB555(int red, int green, int blue) {
    return uint16_t((red & 0xF8) << 7 | (green & 0xF8) << 2 | (blue & 0xFF) >> 3);
}

// Green is read as 5 bits from bit 6 up, because bit 5 is the flag here. With only the flag set,
// 0x0020 returns 512 - 0 = 512.
int UnpackRGB565(uint16_t pixel, uint8_t* red, uint8_t* green, uint8_t* blue) {
    *red = uint8_t((pixel >> 11 & 0x1F) << 3);
    *green = uint8_t((pixel >> 6 & 0x1F) << 3);
    *blue = uint8_t((pixel & 0x1F) << 3);
    return pixel & 0x20 ? 512 - (pixel >> 6 & 0x1FF) : 0;
}

int UnpackRGB555(uint16_t pixel, uint8_t* red, uint8_t* green, uint8_t* blue) {
    *red = uint8_t((pixel >> 10 & 0x1F) << 3);
    *green = uint8_t((pixel >> 5 & 0x1F) << 3);
    *blue = uint8_t((pixel & 0x1F) << 3);
    return pixel & 0x8000 ? 512 - (pixel >> 6 & 0x1FF) : 0;
}

void MakeRGB(RgbColour4* out, int red, int green, int blue) {
    *out = {uint8_t(red), uint8_t(green), uint8_t(blue), 0};
}

void InitMessagePalette() {
    static const uint8_t table[kMessagePaletteSize][3] = {
        {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},
        {255, 0, 255},   {0, 255, 255},   {255, 255, 255}, {148, 148, 148}, {250, 140, 120},
        {160, 255, 160}, {255, 255, 160}, {160, 160, 255}, {250, 160, 250}, {160, 250, 250},
        {255, 160, 60},  {255, 210, 160}, {255, 200, 80},  {200, 200, 200}, {32, 32, 32},
        {16, 16, 16},    {230, 110, 90},  {100, 220, 60},  {120, 150, 220},
    };
    for (int i = 0; i < kMessagePaletteSize; ++i)
        MakeRGB(&MessagePalette[i], table[i][0], table[i][1], table[i][2]);
}

// InitMessagePalette must have run first. Entry 23 is 120, 150, 220, so the first colour is
// 0xFF7896DC in the first half.
void UpdateBlinkingColours(bool firstHalf) {
    static const int first[3] = {23, 10, 1}, second[3] = {11, 11, 9};
    const int* index = firstHalf ? first : second;
    for (int i = 0; i < 3; ++i) {
        const RgbColour4& c = MessagePalette[index[i]];
        BlinkingColours[i] = PackColour(c.red, c.green, c.blue);
    }
}

void SetColourPacker(int pixelBits, int packer) {
    ColourPixelBits = pixelBits;
    ColourPixelPacker = packer;
}

// Only the packer decides the format. 16-bit results sit in the low half of the return value, and
// the 32-bit form has a zero top byte, unlike PackColour.
uint32_t PackPixel(int red, int green, int blue) {
    if (ColourPixelPacker == 565) return PackRGB565(red, green, blue);
    if (ColourPixelPacker == 555) return PackRGB555(red, green, blue);
    return PackXRGB(red, green, blue);
}
