// Pixel formats of device textures:
//   R5G6B5    16 bits: r5 << 11 | g6 << 5 | b5
//   X1R5G5B5  16 bits: r5 << 10 | g5 << 5 | b5 (bit 15 unused)
//   A1R5G5B5  16 bits: a1 << 15 | r5 << 10 | g5 << 5 | b5
//   A4R4G4B4  16 bits: a4 << 12 | r4 << 8 | g4 << 4 | b4
//   A8R8G8B8  32 bits: a << 24 | r << 16 | g << 8 | b (X8R8G8B8 the same, a unused)
//   DXT1, DXT3: 4 x 4 pixel blocks of 8 and 16 bytes, rows of blocks from the top.
// All little-endian.

#include "render/image.h"

#include "platform/render_device.h"

#include <algorithm>
#include <omp.h>
#include <squish.h>

namespace fmt = platform::gpu_format;

namespace {

// Zero stands for block formats as well as unknown ones. LevelBytes tests for blocks first, so a
// zero from here makes its result 0, which the encoder and decoder below take as a refusal.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
    case fmt::kR5G6B5:
    case fmt::kX1R5G5B5:
    case fmt::kA1R5G5B5:
    case fmt::kA4R4G4B4:
        return 2;
    case fmt::kA8R8G8B8:
    case fmt::kX8R8G8B8:
        return 4;
    default:
        return 0;
    }
}

// libsquish spreads a whole-image conversion over an OpenMP team. The team's idle threads
// busy-wait on every core and live until the process exits, which starves a loaded machine
// and leaves threads running while the process shuts down. Our images are small, so each
// conversion runs on the calling thread alone and no team is ever started. The setting
// belongs to the calling thread, so it is made before every conversion.
void KeepSquishOnThisThread() {
    omp_set_num_threads(1);
}

// Whatever is neither DXT1 nor DXT3 comes out as DXT5, so callers must have checked IsBlockFormat
// first.
int SquishFlags(uint32_t format) {
    return format == fmt::kDxt1   ? squish::kDxt1
           : format == fmt::kDxt3 ? squish::kDxt3
                                  : squish::kDxt5;
}

// Channels are narrowed by dropping their low bits, not by rounding. In R5G6B5 the pixel (255,
// 128, 8) gives 31 << 11 | 32 << 5 | 1 = 0xFC01.
uint32_t PackPixel(const uint8_t* p, uint32_t format) {
    uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    switch (format) {
    case fmt::kR5G6B5:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case fmt::kX1R5G5B5:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case fmt::kA1R5G5B5:
        // The single alpha bit is set from alpha 128 upwards.
        return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case fmt::kA4R4G4B4:
        // Green's upper four bits already stand at bits 4 to 7, so they are masked instead of
        // shifted down and up again.
        return (a >> 4) << 12 | (r >> 4) << 8 | (g & 0xF0) | b >> 4;
    default:
        return a << 24 | r << 16 | g << 8 | b;
    }
}

// Widens an n-bit channel value to 8 bits.
uint8_t Widen(uint32_t v, int bits) {
    // Adding max / 2 rounds to the nearest value, and the full range is kept: 0 stays 0 and max
    // becomes 255. The 5-bit value 16 gives (4080 + 15) / 31 = 132, which PackPixel cuts back to
    // 16, so a decoded channel survives being encoded again.
    uint32_t max = (1u << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

void UnpackPixel(uint32_t v, uint32_t format, uint8_t* p) {
    switch (format) {
    case fmt::kR5G6B5:
        p[0] = Widen(v >> 11 & 31, 5), p[1] = Widen(v >> 5 & 63, 6), p[2] = Widen(v & 31, 5);
        p[3] = 255;
        break;
    case fmt::kX1R5G5B5:
    case fmt::kA1R5G5B5:
        p[0] = Widen(v >> 10 & 31, 5), p[1] = Widen(v >> 5 & 31, 5), p[2] = Widen(v & 31, 5);
        // Bit 15 is ignored for X1R5G5B5; for A1R5G5B5 it selects between alpha 0 and 255.
        p[3] = format == fmt::kX1R5G5B5 || (v & 0x8000) ? 255 : 0;
        break;
    case fmt::kA4R4G4B4:
        p[0] = Widen(v >> 8 & 15, 4), p[1] = Widen(v >> 4 & 15, 4), p[2] = Widen(v & 15, 4);
        p[3] = Widen(v >> 12 & 15, 4);
        break;
    default:
        p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        p[3] = format == fmt::kX8R8G8B8 ? 255 : uint8_t(v >> 24);
        break;
    }
}

} // namespace

bool IsBlockFormat(uint32_t format) {
    return format == fmt::kDxt1 || format == fmt::kDxt3 || format == fmt::kDxt5;
}

size_t LevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    if (IsBlockFormat(format)) {
        // Sides are rounded up to whole blocks, so the smallest mip levels still take one block. A
        // 5 x 3 level has 2 x 1 blocks: 16 bytes in DXT1, 32 in DXT3 or DXT5.
        size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
        return blocks * (format == fmt::kDxt1 ? 8 : 16);
    }
    // Widening the first factor makes the whole product size_t rather than 32-bit.
    return size_t(width) * height * BytesPerPixel(format);
}

uint32_t FullChainLevels(uint32_t width, uint32_t height) {
    // Counts how often the longer side can be halved before it reaches 0. A side of 5 gives 3
    // levels (5, 2, 1), and 256 x 64 gives 9.
    uint32_t levels = 1;
    while ((std::max(width, height) >> levels) != 0) ++levels;
    return levels;
}

std::vector<uint8_t> EncodePixels(const uint8_t* rgba, uint32_t width, uint32_t height,
                                  uint32_t format) {
    std::vector<uint8_t> out(LevelBytes(format, width, height));
    // The size is 0 for an unknown format or a side of 0; the empty result tells the caller so.
    if (out.empty()) return out;
    if (IsBlockFormat(format)) {
        KeepSquishOnThisThread();
        // The cluster fit is squish's slower, more careful search for block colours, so encoding
        // costs far more than decoding.
        squish::CompressImage(rgba, int(width), int(height), out.data(),
                              SquishFlags(format) | squish::kColourClusterFit);
        return out;
    }
    uint32_t bytes = BytesPerPixel(format);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        uint32_t v = PackPixel(rgba + i * 4, format);
        // The value is stored byte by byte, lowest first, which gives little-endian data on any
        // host.
        for (uint32_t b = 0; b < bytes; ++b) out[i * bytes + b] = uint8_t(v >> (8 * b));
    }
    return out;
}

bool DecodePixels(const uint8_t* data, size_t size, uint32_t format, uint32_t width,
                  uint32_t height, std::vector<uint8_t>& rgba) {
    size_t need = LevelBytes(format, width, height);
    // Refused before rgba is touched. Data longer than the level is accepted and its tail ignored.
    // Since rgba is overwritten next, data must not point into it.
    if (need == 0 || size < need) return false;
    rgba.assign(size_t(width) * height * 4, 0);
    if (IsBlockFormat(format)) {
        KeepSquishOnThisThread();
        squish::DecompressImage(rgba.data(), int(width), int(height), data, SquishFlags(format));
        return true;
    }
    uint32_t bytes = BytesPerPixel(format);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        uint32_t v = 0;
        for (uint32_t b = 0; b < bytes; ++b) v |= uint32_t(data[i * bytes + b]) << (8 * b);
        UnpackPixel(v, format, &rgba[i * 4]);
    }
    return true;
}

// Both sides of the input must be at least 1, because the clamps below subtract 1 from them.
RgbaImage HalveImage(const RgbaImage& in) {
    RgbaImage out;
    out.width = std::max(1u, in.width / 2);
    out.height = std::max(1u, in.height / 2);
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // The clamp matters for a side of 1, where both samples take the same column or row.
            // With an odd side the last one is left out: a width of 5 gives 2 pixels, from columns
            // 0 and 1, then 2 and 3.
            uint32_t x0 = std::min(2 * x, in.width - 1), x1 = std::min(2 * x + 1, in.width - 1);
            uint32_t y0 = std::min(2 * y, in.height - 1), y1 = std::min(2 * y + 1, in.height - 1);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](uint32_t px, uint32_t py) {
                    return uint32_t(in.pixels[(size_t(py) * in.width + px) * 4 + c]);
                };
                uint32_t sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
                // Adding 2 rounds to the nearest value; four samples of 255 give 1022 / 4 = 255,
                // so the result cannot overflow a byte.
                out.pixels[(size_t(y) * out.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

RgbaImage ResizeImage(const RgbaImage& in, uint32_t width, uint32_t height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        // Pixel centres are matched, hence the half added and taken off again. Going from 4 rows
        // to 2, row 0 maps to 0.5 and blends rows 0 and 1 equally. Going from 2 to 4, it maps to
        // -0.25, which is held at 0.
        float fy = std::max(0.0f, (float(y) + 0.5f) * float(in.height) / float(height) - 0.5f);
        uint32_t y0 = std::min(uint32_t(fy), in.height - 1), y1 = std::min(y0 + 1, in.height - 1);
        float wy = fy - float(y0);
        for (uint32_t x = 0; x < width; ++x) {
            float fx = std::max(0.0f, (float(x) + 0.5f) * float(in.width) / float(width) - 0.5f);
            // At the right edge both columns are the last one, so the weight has no effect there.
            // Just two columns and two rows are read per pixel, so shrinking to less than half
            // skips source pixels.
            uint32_t x0 = std::min(uint32_t(fx), in.width - 1), x1 = std::min(x0 + 1, in.width - 1);
            float wx = fx - float(x0);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](uint32_t px, uint32_t py) {
                    return float(in.pixels[(size_t(py) * in.width + px) * 4 + c]);
                };
                float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
                float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
                out.pixels[(size_t(y) * width + x) * 4 + c] =
                    uint8_t(top + (bottom - top) * wy + 0.5f);
            }
        }
    }
    return out;
}

LevelImage BuildLevels(const RgbaImage& image, uint32_t format, uint32_t levels) {
    LevelImage out;
    out.format = format;
    out.width = image.width;
    out.height = image.height;
    uint32_t full = FullChainLevels(image.width, image.height);
    if (levels == 0 || levels > full) levels = full;
    RgbaImage level = image;
    for (uint32_t i = 0; i < levels; ++i) {
        // Each level is made from the one before it. HalveImage rounds sides down just as
        // LevelSide does, so the level sizes agree with those ReadDds expects.
        if (i > 0) level = HalveImage(level);
        out.levels.push_back(EncodePixels(level.pixels.data(), level.width, level.height, format));
    }
    return out;
}
