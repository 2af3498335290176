// DDS files, all values 32-bit little-endian:
//   0    magic "DDS "
//   4    header size, 124
//   8    flags: 0x1 caps, 0x2 height, 0x4 width, 0x8 pitch, 0x1000 pixel format,
//        0x20000 mip map count, 0x80000 linear size
//   12   height
//   16   width
//   20   pitch (bytes of a row) or linear size (bytes of the first level)
//   24   depth (0)
//   28   mip map count (0 or 1: one level)
//   32   11 reserved values
//   76   pixel format, 32 bytes: size 32; flags 0x1 alpha pixels, 0x4 four-character
//        code, 0x40 RGB; four-character code ("DXT1", "DXT3", "DXT5"); bits per
//        pixel; red, green, blue and alpha masks
//   108  caps: 0x8 complex, 0x1000 texture, 0x400000 mip map; caps 2..4; reserved
//   128  the levels, largest first, each as LevelBytes of its size
// Files wider or taller than kMaxImageSide, with more levels than the size
// allows or shorter than their levels are refused.

#include "render/image.h"

#include "platform/render_device.h"

#include <algorithm>
#include <cstring>

namespace fmt = platform::gpu_format;

namespace {

constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr size_t kDataOffset = 128;
constexpr uint32_t kPfAlpha = 0x1, kPfFourCc = 0x4, kPfRgb = 0x40;

// A bounded little-endian reader; reads past the end give 0 and set overrun.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool overrun = false;

    uint32_t U32() {
        if (size - std::min(pos, size) < 4) {
            overrun = true;
            pos = size;
            return 0;
        }
        uint32_t v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                     uint32_t(data[pos + 2]) << 16 | uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
};

struct RgbLayout {
    uint32_t format, bits, r, g, b, a;
};

const RgbLayout RgbLayouts[] = {
    {fmt::kA8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {fmt::kX8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {fmt::kR5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
    {fmt::kA1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {fmt::kX1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {fmt::kA4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
};

uint32_t FormatOfPixelFormat(ByteReader& r) {
    uint32_t size = r.U32(), flags = r.U32(), fourCc = r.U32(), bits = r.U32();
    uint32_t masks[4] = {r.U32(), r.U32(), r.U32(), r.U32()};
    if (size != 32) return 0;
    if (flags & kPfFourCc) {
        return fourCc == fmt::kDxt1 || fourCc == fmt::kDxt3 || fourCc == fmt::kDxt5 ? fourCc : 0;
    }
    if (!(flags & kPfRgb)) return 0;
    if (!(flags & kPfAlpha)) masks[3] = 0;
    for (const RgbLayout& l : RgbLayouts) {
        if (l.bits == bits && l.r == masks[0] && l.g == masks[1] && l.b == masks[2] &&
            l.a == masks[3]) {
            return l.format;
        }
    }
    return 0;
}

void Put(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutPixelFormat(std::vector<uint8_t>& out, uint32_t format) {
    Put(out, 32);
    if (IsBlockFormat(format)) {
        Put(out, kPfFourCc);
        Put(out, format);
        for (int i = 0; i < 5; ++i) Put(out, 0);
        return;
    }
    const RgbLayout* layout = RgbLayouts;
    for (const RgbLayout& l : RgbLayouts) {
        if (l.format == format) layout = &l;
    }
    Put(out, kPfRgb | (layout->a ? kPfAlpha : 0));
    Put(out, 0);
    for (uint32_t v : {layout->bits, layout->r, layout->g, layout->b, layout->a}) Put(out, v);
}

} // namespace

bool ReadDdsHead(const uint8_t* data, size_t size, uint32_t head[5]) {
    ByteReader r{data, size};
    for (int i = 0; i < 5; ++i) head[i] = r.U32();
    return !r.overrun;
}

bool ReadDds(const uint8_t* data, size_t size, LevelImage& out) {
    ByteReader r{data, size};
    uint32_t head[8];
    for (uint32_t& v : head) v = r.U32();
    r.pos = 76;
    uint32_t format = FormatOfPixelFormat(r);
    uint32_t height = head[3], width = head[4], levels = std::max(head[7], 1u);
    if (r.overrun || head[0] != kMagic || head[1] != kHeaderSize || format == 0 || width == 0 ||
        height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        levels > FullChainLevels(width, height)) {
        return false;
    }
    out = LevelImage{format, width, height, {}};
    size_t pos = kDataOffset;
    for (uint32_t i = 0; i < levels; ++i) {
        size_t bytes = LevelBytes(format, LevelSide(width, i), LevelSide(height, i));
        if (size < pos || size - pos < bytes) return false;
        out.levels.emplace_back(data + pos, data + pos + bytes);
        pos += bytes;
    }
    return true;
}

std::vector<uint8_t> WriteDds(const LevelImage& image) {
    std::vector<uint8_t> out;
    bool block = IsBlockFormat(image.format);
    uint32_t levels = uint32_t(image.levels.size());
    Put(out, kMagic);
    Put(out, kHeaderSize);
    Put(out, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0) | (block ? 0x80000 : 0x8));
    Put(out, image.height);
    Put(out, image.width);
    Put(out, block ? uint32_t(LevelBytes(image.format, image.width, image.height))
                   : uint32_t(LevelBytes(image.format, image.width, 1)));
    Put(out, 0);
    Put(out, levels);
    for (int i = 0; i < 11; ++i) Put(out, 0);
    PutPixelFormat(out, image.format);
    Put(out, 0x1000 | (levels > 1 ? 0x400008 : 0));
    for (int i = 0; i < 4; ++i) Put(out, 0);
    for (const std::vector<uint8_t>& level : image.levels)
        out.insert(out.end(), level.begin(), level.end());
    return out;
}
