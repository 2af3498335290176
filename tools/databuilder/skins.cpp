/*
 * Paints flat skin images in memory from one table of base colours, saves them as JPEGs and has
 * each converted to its compressed copy. The car previews take their paint from the same table, so
 * a car's picture and its default skin agree in colour. Both writers stop at the first failure and
 * leave the files already written in place.
 */
#include "skins.h"

#include "cars.h"
#include "jpeg_writer.h"
#include "pictures.h"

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
            // Sixteen columns across the width: at size 512 each is 32 pixels, so columns 7 and 8
            // darken x from 224 to 287, the middle of the image.
            int stripe = (x * 16) / size;
            if (stripe == 7 || stripe == 8)
                c = {uint8_t(base.r / 2), uint8_t(base.g / 2), uint8_t(base.b / 2)};
            // Tested after the stripes, so the band covers them where they cross. Half plus 127 is
            // at most 254 and cannot wrap: 200 becomes 227.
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

} // namespace

bool WriteCarPreviews() {
    for (int row = 0; row < CarCount; ++row) {
        // Skips the helmet's entry, so car 0 takes colour 1.
        const Colour& c = BaseColours[row + 1];
        const uint8_t paint[3] = {c.r, c.g, c.b};
        const char* code = CarNameTable[row].code;
        if (!WriteCarPicture(code, CarModelOfCode(code), paint)) {
            fprintf(stderr, "tvn_databuilder: cannot write the picture of %s\n", code);
            return false;
        }
    }
    return true;
}

bool WriteDefaultSkins() {
    for (int row = 0; row <= CarCount; ++row) {
        // Row 0 is the helmet; row n is car n - 1, matching the colour table's order.
        const char* code = row == 0 ? HelmetCode : CarNameTable[row - 1].code;
        int size = row == 0 ? 256 : 512;
        std::string path = std::string("data\\skins\\") + code + "_DEFAULT.jpg";
        std::string name = std::string(code) + "_DEFAULT";
        // The conversion runs only once the JPEG is written, and takes the bare name without
        // folder or extension.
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
