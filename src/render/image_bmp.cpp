// BMP files as screenshots are written, little-endian:
//   0   "BM"
//   2   file size (32-bit)
//   6   two reserved 16-bit values, 0
//   10  offset of the pixels, 54
//   14  info header size 40; width; height (positive: rows bottom-up);
//       planes 1 (16-bit); bits per pixel 24 (16-bit); compression 0;
//       image size; horizontal and vertical resolution 2835 (72 dpi);
//       palette colours 0; important colours 0
//   54  rows from the bottom, 3 bytes a pixel in the order blue, green, red,
//       each row padded to a multiple of 4 bytes

#include "render/image.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> EncodeBmp(const uint32_t* argb, uint32_t width, uint32_t height) {
    uint32_t rowBytes = (width * 3 + 3) & ~3u;
    uint32_t imageBytes = rowBytes * height;
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (uint32_t y = height; y-- > 0;) {
        const uint32_t* row = argb + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(uint8_t(row[x]));
            out.push_back(uint8_t(row[x] >> 8));
            out.push_back(uint8_t(row[x] >> 16));
        }
        out.resize(out.size() + (rowBytes - width * 3), 0);
    }
    return out;
}
