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

#include "core/base/tagged_stream.h"
#include "platform/render_device.h"

#include <algorithm>
#include <cstring>

namespace fmt = platform::gpu_format;

namespace {

constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPfAlpha = 0x1, kPfFourCc = 0x4, kPfRgb = 0x40;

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

uint32_t U32(TaggedStream& s) {
    return uint32_t(ReadInt(s));
}

uint32_t FormatOfPixelFormat(TaggedStream& s) {
    uint32_t size = U32(s), flags = U32(s), fourCc = U32(s), bits = U32(s);
    uint32_t masks[4] = {U32(s), U32(s), U32(s), U32(s)};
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
    TaggedStream s;
    OpenBlockMemory(s, data, size);
    for (int i = 0; i < 5; ++i) head[i] = U32(s);
    return !s.overrun;
}

bool ReadDds(const uint8_t* data, size_t size, LevelImage& out) {
    TaggedStream s;
    OpenBlockMemory(s, data, size);
    uint32_t head[8];
    for (uint32_t& v : head) v = U32(s);
    for (int i = 0; i < 11; ++i) U32(s); // reserved, up to the pixel format at 76
    uint32_t format = FormatOfPixelFormat(s);
    for (int i = 0; i < 5; ++i) U32(s); // caps, up to the levels at 128
    uint32_t height = head[3], width = head[4], levels = std::max(head[7], 1u);
    if (s.overrun || head[0] != kMagic || head[1] != kHeaderSize || format == 0 || width == 0 ||
        height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        levels > FullChainLevels(width, height)) {
        return false;
    }
    LevelImage image{format, width, height, {}};
    for (uint32_t i = 0; i < levels; ++i) {
        size_t bytes = LevelBytes(format, LevelSide(width, i), LevelSide(height, i));
        if (TaggedRemaining(s) < bytes) return false;
        std::vector<uint8_t>& level = image.levels.emplace_back(bytes);
        ReadBytes(s, level.data(), bytes);
    }
    out = std::move(image);
    return !s.overrun;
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
