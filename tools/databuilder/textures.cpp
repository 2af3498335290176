// Writes the built-in textures as ".raw" images (side x side x 3 bytes red,
// green, blue) and alpha companions (side x side bytes), drawn from simple
// shapes: soft discs, rings, stripes and rounded boxes.

#include "textures.h"

#include "jpeg_writer.h"
#include "pictures.h"

#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// u and v run from -1 to 1 across the image, v downward.
using AlphaShape = std::function<float(float u, float v)>;
using ColourShape = std::function<Rgb(float u, float v)>;

float Clamp01(float x) {
    return std::min(1.0f, std::max(0.0f, x));
}

// 1 inside the radius, falling to 0 over the edge width.
float Disc(float u, float v, float radius, float edge) {
    return Clamp01((radius - std::sqrt(u * u + v * v)) / edge);
}

float RoundedBox(float u, float v, float half, float corner) {
    float dx = std::max(std::fabs(u) - (half - corner), 0.0f);
    float dy = std::max(std::fabs(v) - (half - corner), 0.0f);
    return Clamp01((corner - std::sqrt(dx * dx + dy * dy)) / 0.05f);
}

template <typename Fn> std::vector<uint8_t> Draw(int side, int channels, Fn pixel) {
    std::vector<uint8_t> out;
    out.reserve(size_t(side) * size_t(side) * size_t(channels));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            float u = (float(x) + 0.5f) / float(side) * 2 - 1;
            float v = (float(y) + 0.5f) / float(side) * 2 - 1;
            pixel(u, v, out);
        }
    }
    return out;
}

bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = "data\\pic\\" + name + ".raw";
    if (platform::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
    return false;
}

bool WriteColour(const std::string& name, int side, const ColourShape& shape) {
    return Write(name, Draw(side, 3, [&](float u, float v, std::vector<uint8_t>& out) {
                     Rgb c = shape(u, v);
                     out.insert(out.end(), {c.r, c.g, c.b});
                 }));
}

bool WriteAlpha(const std::string& name, int side, const AlphaShape& shape) {
    return Write(name, Draw(side, 1, [&](float u, float v, std::vector<uint8_t>& out) {
                     out.push_back(uint8_t(Clamp01(shape(u, v)) * 255 + 0.5f));
                 }));
}

ColourShape Plain(Rgb c) {
    return [c](float, float) { return c; };
}

bool WriteLeaves() {
    const Rgb greens[4] = {{40, 110, 30}, {60, 130, 40}, {80, 120, 30}, {50, 90, 40}};
    for (int i = 0; i < 4; ++i) {
        std::string base = "LEAF" + std::to_string(i);
        float lobes = float(3 + i);
        bool ok = WriteColour(base, 64, [&](float u, float v) {
            float shade = 0.8f + 0.2f * v;
            return Rgb{uint8_t(greens[i].r * shade), uint8_t(greens[i].g * shade),
                       uint8_t(greens[i].b * shade)};
        });
        ok = ok && WriteAlpha(base + "ATEST", 64, [&](float u, float v) {
                 float angle = std::atan2(v, u);
                 float radius = 0.75f + 0.2f * std::cos(lobes * angle);
                 return Disc(u, v, radius, 0.02f);
             });
        if (!ok) return false;
    }
    return true;
}

bool WriteWheelParts() {
    auto solid = [](float u, float v) { return Disc(u, v, 0.95f, 0.04f); };
    auto drilled = [](float u, float v) {
        float holes = 1.0f;
        for (int k = 0; k < 12; ++k) {
            float a = float(k) * 3.14159265f / 6;
            holes = std::min(
                holes, 1 - Disc(u - 0.65f * std::cos(a), v - 0.65f * std::sin(a), 0.07f, 0.03f));
        }
        return Disc(u, v, 0.95f, 0.04f) * holes * (1 - Disc(u, v, 0.3f, 0.04f));
    };
    auto metal = [](float u, float v) {
        uint8_t g = uint8_t(150 + 60 * std::fabs(std::sin(6 * std::sqrt(u * u + v * v))));
        return Rgb{g, g, uint8_t(g + 10 > 255 ? 255 : g + 10)};
    };
    auto tyre = [](float u, float v) {
        bool tread = int((v + 1) * 16) % 4 == 0;
        uint8_t g = tread ? 18 : 34;
        return Rgb{g, g, g};
    };
    return WriteColour("DISCSOLID", 128, metal) && WriteAlpha("DISCSOLIDALP24", 128, solid) &&
           WriteColour("DISCDRILL", 128, metal) && WriteAlpha("DISCDRILLALP24", 128, drilled) &&
           WriteColour("TYRE", 128, tyre);
}

bool WriteMarks() {
    auto line = [](float u, float) { return Clamp01((0.6f - std::fabs(u)) / 0.3f) * 0.7f; };
    auto dust = [](float u, float v) { return Disc(u, v, 0.9f, 0.9f) * 0.8f; };
    auto glow = [](float u, float v) { return Disc(u, v, 1.0f, 1.0f); };
    auto knob = [](float u, float v) { return Disc(u, v, 0.8f, 0.1f); };
    auto lamp = [](float u, float v) { return Disc(u, v, 0.85f, 0.15f); };
    return WriteColour("RACELINE", 32, Plain({20, 20, 20})) &&
           WriteAlpha("RACELINEALPHA", 32, line) &&
           WriteColour("DUST", 64, Plain({170, 150, 120})) && WriteAlpha("DUSTALPHA", 64, dust) &&
           WriteColour("NDLCTR", 32, Plain({60, 60, 60})) && WriteAlpha("NDLCTRALPHA", 32, knob) &&
           WriteColour("LIGHT", 64, Plain({255, 250, 220})) && WriteAlpha("LIGHTALPHA", 64, glow) &&
           WriteColour("START", 64, Plain({230, 20, 20})) && WriteAlpha("STARTALPHA", 64, lamp);
}

// Flags side by side in four bands: chequered, yellow, blue and green.
// The languages' flags, icon n in the cell of 48 x 32 pixels at column n % 5
// and row n / 5 of the 256-pixel picture (icon = language index + 1): 1
// English (a red cross on white), 2 Deutsch (black, red and gold bands);
// the other cells a plain grey flag. Each flag has rounded corners.
bool WriteFlags() {
    constexpr int Side = 256, CellW = 48, CellH = 32;
    auto cellOf = [](float u, float v, float& x, float& y) {
        const float px = (u + 1) / 2 * Side, py = (v + 1) / 2 * Side;
        const int column = std::min(int(px) / CellW, 4), row = int(py) / CellH;
        x = (px - float(column * CellW)) / CellW * 2 - 1; // -1..1 across the cell
        y = (py - float(row * CellH)) / CellH * 2 - 1;
        return row * 5 + column;
    };
    auto colour = [&](float u, float v) {
        float x, y;
        switch (cellOf(u, v, x, y)) {
        case 1:
            return std::fabs(x) < 0.12f || std::fabs(y) < 0.18f ? Rgb{200, 16, 46}
                                                                : Rgb{245, 245, 245};
        case 2:
            return y < -0.33f ? Rgb{10, 10, 10} : y < 0.33f ? Rgb{220, 0, 0} : Rgb{255, 204, 0};
        default:
            return Rgb{150, 150, 150};
        }
    };
    auto alpha = [&](float u, float v) {
        float x, y;
        cellOf(u, v, x, y);
        return RoundedBox(x * 0.95f, y * 0.92f, 0.9f, 0.12f);
    };
    return WriteColour("TVNFLAGS", Side, colour) && WriteAlpha("TVNFLAGSALPHA", Side, alpha);
}

bool WriteButtonsAndLogos() {
    auto button = [](float u, float v) { return RoundedBox(u, v, 0.95f, 0.35f); };
    auto small = [](float u, float v) { return RoundedBox(u, v, 0.9f, 0.5f); };
    auto logo = [](float u, float v) {
        float ring = Disc(u, v, 0.9f, 0.05f) * (1 - Disc(u, v, 0.6f, 0.05f));
        float bar = RoundedBox(u, v * 4, 0.7f, 0.1f);
        return std::max(ring, bar);
    };
    auto logoColour = [](float u, float v) {
        return Rgb{uint8_t(200 + 40 * v), uint8_t(60 + 40 * u), 40};
    };
    return WriteAlpha("BUTTALPHA", 64, button) && WriteAlpha("SMLBALPHA", 32, small) &&
           WriteColour("LOGO", 128, logoColour) && WriteAlpha("LOGOALPHA", 128, logo) &&
           WriteColour("Orvelle", 256, logoColour) && WriteAlpha("OrvelleALP24", 256, logo);
}

// A fixed grain of -1..1 per pixel position.
float Grain(float u, float v) {
    uint32_t h =
        uint32_t(int((u + 1) * 512)) * 73856093u ^ uint32_t(int((v + 1) * 512)) * 19349663u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 32767.5f - 1;
}

ColourShape Grainy(Rgb c, float amount) {
    return [c, amount](float u, float v) {
        float k = 1 + amount * Grain(u, v);
        auto ch = [k](uint8_t x) { return uint8_t(std::min(255.0f, float(x) * k)); };
        return Rgb{ch(c.r), ch(c.g), ch(c.b)};
    };
}

// The track surfaces, and the skies as discs seen from above: the zenith in
// the middle, the horizon on the inscribed circle.
bool WriteTrackTextures() {
    auto kerb = [](float u, float) { return u < 0 ? Rgb{200, 40, 40} : Rgb{235, 235, 235}; };
    // Across a barrier's face (u) from its foot to its top: grainy concrete
    // with a blue band; tyres stacked four high, their treads dark between
    // lighter sidewall seams, a white strap along the middle.
    auto barrier = [](float u, float v) {
        Rgb c = Grainy({175, 175, 170}, 0.12f)(u, v);
        return u > 0.2f && u < 0.5f ? Rgb{40, 80, 170} : c;
    };
    auto tyres = [](float u, float v) {
        if (std::fabs(u - 0.35f) < 0.06f) return Rgb{230, 230, 230};
        float ring = std::fabs(std::sin((u + 1) * 4 * 3.14159265f / 2));
        uint8_t k = uint8_t(20 + 40 * (1 - ring) * (1 - ring));
        return Grainy({k, k, uint8_t(k + 2)}, 0.1f)(u, v);
    };
    auto sky = [](Rgb zenith, Rgb horizon) {
        return [zenith, horizon](float u, float v) {
            float t = std::min(1.0f, std::sqrt(u * u + v * v));
            auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(a + (float(b) - a) * t + 0.5f); };
            return Rgb{mix(zenith.r, horizon.r), mix(zenith.g, horizon.g),
                       mix(zenith.b, horizon.b)};
        };
    };
    const Rgb clearZenith{60, 110, 200}, clearHorizon{170, 195, 230};
    const Rgb cloudZenith{120, 125, 135}, cloudHorizon{185, 190, 200};
    return WriteColour("road", 64, Grainy({110, 110, 115}, 0.08f)) &&
           WriteColour("grass", 64, Grainy({70, 120, 50}, 0.15f)) &&
           WriteColour("gravel", 64, Grainy({185, 165, 125}, 0.2f)) &&
           WriteColour("kerb", 32, kerb) && WriteColour("lights", 32, Plain({235, 235, 235})) &&
           WriteColour("barrier", 64, barrier) && WriteColour("tyrewall", 64, tyres) &&
           WriteColour("suit", 32, Plain({40, 60, 140})) &&
           WriteColour("sky_clear", 128, sky(clearZenith, clearHorizon)) &&
           WriteColour("sky_clear_E", 32, sky(clearZenith, clearHorizon)) &&
           WriteColour("sky_cloudy", 128, sky(cloudZenith, cloudHorizon)) &&
           WriteColour("sky_cloudy_E", 32, sky(cloudZenith, cloudHorizon));
}

} // namespace

// The background pictures of the named screens, whose row labels are drawn in
// the dark "Text Unselected" colour: a grey that dark labels and the light
// button texts both stand out from, a little lighter at the top. The entry
// screen and the credits show a car, rendered from its model, on the left of
// the grey, faded into it, away from their buttons.
bool WriteBackgrounds() {
    constexpr int width = 512, height = 384;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 140 - 36 * float(y) / float(height - 1);
            v += 4 * Grain(float(x) / width * 2 - 1, float(y) / height * 2 - 1);
            uint8_t* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
            p[0] = uint8_t(std::clamp(v - 6, 0.0f, 255.0f));
            p[1] = uint8_t(std::clamp(v - 2, 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(v + 4, 0.0f, 255.0f));
        }
    for (const char* name : {"options", "garage", "track", "setup", "replay", "lesson", "multi"})
        if (!WriteJpeg(std::string("data\\pic\\bkg_") + name + ".jpg", width, height, rgb))
            return false;
    // The car at the bottom left, below the title's arc and beside the
    // buttons, on the same grey, faded in where it stands.
    const uint8_t paint[3] = {200, 30, 30};
    const float fit[4] = {0.03f, 0.52f, 0.4f, 0.86f};
    std::vector<uint8_t> car;
    if (!RenderCar("KP", paint, width, height, fit, {134, 138, 144}, {98, 102, 108}, car))
        return false;
    std::vector<uint8_t> scene = rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width - 1), v = float(y) / float(height - 1);
            const float k = 0.8f * Clamp01((0.5f - u) / 0.1f) * Clamp01((v - 0.45f) / 0.08f);
            for (int c = 0; c < 3; ++c) {
                const size_t at = (size_t(y) * width + size_t(x)) * 3 + size_t(c);
                scene[at] = uint8_t(float(rgb[at]) * (1 - k) + float(car[at]) * k + 0.5f);
            }
        }
    for (const char* name : {"entry", "credits"})
        if (!WriteJpeg(std::string("data\\pic\\bkg_") + name + ".jpg", width, height, scene))
            return false;
    return true;
}

bool WriteBuiltinTextures() {
    return WriteLeaves() && WriteWheelParts() && WriteMarks() && WriteFlags() &&
           WriteButtonsAndLogos() && WriteTrackTextures() && WriteBackgrounds();
}
