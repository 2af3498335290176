#include "skins.h"

#include "jpeg_writer.h"

#include "core/base/car_table.h"
#include "core/base/player_profile.h"
#include "render/skin_files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

// One base colour per row: the helmet first, then the 20 cars.
const Colour BaseColours[CarCount + 1] = {
    {230, 230, 230}, {200, 30, 30},  {30, 80, 200},  {240, 200, 20}, {20, 150, 60},
    {250, 120, 20},  {120, 40, 160}, {20, 170, 180}, {90, 90, 90},   {180, 20, 90},
    {240, 240, 240}, {40, 40, 40},   {150, 200, 40}, {0, 60, 120},   {200, 160, 110},
    {130, 10, 10},   {60, 200, 220}, {230, 90, 150}, {100, 70, 30},  {20, 110, 90},
    {250, 210, 0},
};

// A plain body colour with two darker stripes and a light band, so the
// orientation of the texture can be seen on a model.
std::vector<uint8_t> SkinImage(int size, Colour base) {
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour c = base;
            int stripe = (x * 16) / size;
            if (stripe == 7 || stripe == 8)
                c = {uint8_t(base.r / 2), uint8_t(base.g / 2), uint8_t(base.b / 2)};
            if ((y * 16) / size == 2)
                c = {uint8_t(base.r / 2 + 127), uint8_t(base.g / 2 + 127),
                     uint8_t(base.b / 2 + 127)};
            uint8_t* p = &rgb[(size_t(y) * size_t(size) + size_t(x)) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return rgb;
}

// A car seen from the side in its base colour, on a sky and ground
// backdrop. The car list shows the middle band of rows 0.3 to 0.7, so the
// car stands within it.
std::vector<uint8_t> PreviewImage(int size, Colour base) {
    std::vector<uint8_t> rgb(size_t(size) * size_t(size) * 3);
    const float s = float(size) / 256;
    auto inside = [s](float x, float y, float left, float top, float right, float bottom) {
        return x >= left * s && x < right * s && y >= top * s && y < bottom * s;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float fx = float(x), fy = float(y);
            const float sky = fy / float(size);
            Colour c = fy < 150 * s ? Colour{uint8_t(90 + 60 * sky), uint8_t(130 + 60 * sky), 210}
                                    : Colour{70, 72, 76};
            // The cabin narrows towards its roof.
            const float slope = (fy - 95 * s) * 0.6f;
            if (inside(fx, fy, 0, 95, 256, 127) && fx >= 110 * s - slope && fx < 150 * s + slope)
                c = {40, 50, 60};
            if (inside(fx, fy, 30, 125, 226, 160))
                c = fy < 131 * s ? Colour{uint8_t(base.r / 2 + 127), uint8_t(base.g / 2 + 127),
                                          uint8_t(base.b / 2 + 127)}
                                 : base;
            for (float wheel : {70.0f, 186.0f}) {
                const float dx = fx - wheel * s, dy = fy - 160 * s;
                const float r2 = dx * dx + dy * dy;
                if (r2 < 18 * 18 * s * s)
                    c = r2 < 8 * 8 * s * s ? Colour{170, 170, 170} : Colour{20, 20, 20};
            }
            uint8_t* p = &rgb[(size_t(y) * size_t(size) + size_t(x)) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return rgb;
}

} // namespace

bool WriteCarPreviews() {
    for (int row = 0; row < CarCount; ++row) {
        std::string path = std::string("data\\pic\\x_") + CarNameTable[row].code + ".jpg";
        if (!WriteJpeg(path, 256, 256, PreviewImage(256, BaseColours[row + 1]))) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

bool WriteDefaultSkins() {
    for (int row = 0; row <= CarCount; ++row) {
        const char* code = row == 0 ? HelmetCode : CarNameTable[row - 1].code;
        int size = row == 0 ? 256 : 512;
        std::string path = std::string("data\\skins\\") + code + "_DEFAULT.jpg";
        std::string name = std::string(code) + "_DEFAULT";
        if (!WriteJpeg(path, size, size, SkinImage(size, BaseColours[row])) ||
            !ConvertSkin(name.c_str())) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    // The painted helmet a new driver's profile names.
    const std::string helmet = std::string(HelmetCode) + "_" + DefaultProfileHelmet;
    if (!WriteJpeg("data\\skins\\" + helmet + ".jpg", 256, 256, SkinImage(256, {250, 140, 0})) ||
        !ConvertSkin(helmet.c_str())) {
        fprintf(stderr, "tvn_databuilder: cannot write the helmet %s\n", helmet.c_str());
        return false;
    }
    return true;
}
