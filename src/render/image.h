#pragma once
// Images in memory and the file formats of textures and screenshots: JPEG
// (decoding), DDS (reading and writing), DXT1 and DXT3 blocks, the device's 16-
// and 32-bit pixel formats, and BMP (writing). Nothing here touches a device
// or a file; callers read and write the bytes.
//
// Pixels are 4 bytes each in the order red, green, blue, alpha, rows from the
// top, packed without padding.

#include <cstddef>
#include <cstdint>
#include <vector>

// Images wider or taller than this are refused by the decoders.
constexpr uint32_t kMaxImageSide = 4096;

struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// One image of a device format with its mip levels, largest first.
struct LevelImage {
    uint32_t format = 0;
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels;
};

bool IsBlockFormat(uint32_t format);
// Bytes of one level of the format; 0 for a format not listed in EncodePixels.
size_t LevelBytes(uint32_t format, uint32_t width, uint32_t height);
// Size of mip level n of a side: halved n times, at least 1.
inline uint32_t LevelSide(uint32_t side, uint32_t level) {
    uint32_t s = side >> level;
    return s ? s : 1;
}
// Levels of a full chain down to 1 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height);

// Packs pixels into R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, A8R8G8B8, X8R8G8B8,
// DXT1 (alpha below 128 becomes transparent) or DXT3; empty for other formats.
std::vector<uint8_t> EncodePixels(const uint8_t* rgba, uint32_t width, uint32_t height,
                                  uint32_t format);
// The reverse of EncodePixels; false when the data is too short or the format
// unknown. Formats without alpha give alpha 255.
bool DecodePixels(const uint8_t* data, size_t size, uint32_t format, uint32_t width,
                  uint32_t height, std::vector<uint8_t>& rgba);
// Every pixel's 2 x 2 block averaged (a side of 1 stays 1).
RgbaImage HalveImage(const RgbaImage& image);
// Bilinear resampling to the given size.
RgbaImage ResizeImage(const RgbaImage& image, uint32_t width, uint32_t height);
// Encodes the image and levels - 1 halvings of it (levels 0: the full chain).
LevelImage BuildLevels(const RgbaImage& image, uint32_t format, uint32_t levels);

// Decodes a baseline or progressive JPEG; false for a corrupt or truncated
// file or one larger than kMaxImageSide. Never exits.
bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out);

// DDS files with DXT1, DXT3, DXT5 or one of the 16- and 32-bit formats above.
// ReadDds is false for anything malformed, truncated or too large.
bool ReadDds(const uint8_t* data, size_t size, LevelImage& out);
std::vector<uint8_t> WriteDds(const LevelImage& image);
// Reads only the first five 32-bit values of a DDS file: magic, header size,
// flags, height, width. False when the data is shorter.
bool ReadDdsHead(const uint8_t* data, size_t size, uint32_t head[5]);

// A 24-bit bottom-up BMP file of ARGB pixels (rows from the top).
std::vector<uint8_t> EncodeBmp(const uint32_t* argb, uint32_t width, uint32_t height);
