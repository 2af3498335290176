/*
 * Draws number plate texts by software on a 512 x 512 canvas of 16-bit pixels and turns it into
 * textures. RenderNumberPlates opens the canvas, goes through the groups marked dirty and closes
 * it again; the drawing in between relies on that open canvas and on the shared Filler limits. A
 * group has four plates, one per 128-row band, and its canvas is converted twice, for a plain and
 * an alpha-test texture.
 */
#include "ui/plate_drawing.h"

#include "core/base/config.h"
#include "render/number_plates.h"
#include "render/span_filler.h"
#include "ui/charset.h"
#include "ui/font_textures.h"
#include "ui/text.h"
#include "ui/text_units.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kCanvasSide = 512, kBandRows = 128;
constexpr float kPlateCharSize = 116.0f / 256.0f, kPlateTextWidth = 1.9f;
constexpr uint16_t kCanvasWhite = 0xFFFF;

// Escape colour bits (1 red, 2 green, 4 blue) as a 5-6-5 pixel.
uint16_t Colour565(uint8_t bits) {
    return uint16_t((bits & 1 ? 0xF800 : 0) | (bits & 2 ? 0x07E0 : 0) | (bits & 4 ? 0x001F : 0));
}

// The image must already hold 4 bytes for each canvas pixel. Channels are stretched to the full
// range, so 31 becomes 255 and 16 becomes 131.
void CanvasToImage(const uint16_t* canvas, std::vector<uint8_t>& image, bool alphaTest) {
    for (size_t i = 0; i < size_t(kCanvasSide) * kCanvasSide; ++i) {
        uint16_t p = canvas[i];
        uint8_t r = uint8_t((p >> 11) * 255 / 31), g = uint8_t((p >> 5 & 63) * 255 / 63),
                b = uint8_t((p & 31) * 255 / 31);
        uint8_t* out = &image[i * 4];
        if (alphaTest) {
            out[0] = out[1] = out[2] = 255;
            // The white background gets alpha 0 and black lettering 255; the colour itself is
            // plain white.
            out[3] = uint8_t(255 - r);
        } else {
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = 255;
        }
    }
}

void DrawGroup(int g, const uint16_t* canvas, std::vector<uint8_t>& image) {
    // The groups share one canvas, so the previous group's lettering has to go first.
    ClearSurface(kCanvasWhite);
    for (int k = 0; k < 4; ++k) {
        // The extra zero byte ends a text that fills its slot completely.
        char text[kPlateTextBytes + 1] = {};
        std::memcpy(text, PlateSlots[g * 4 + k].text, kPlateTextBytes);
        DrawPlateBand(text, k);
    }
    int maxSide = std::min(Config.textureSizeLimit, 128);
    char name[24];
    PlateGroup& group = NumberPlates.groups[g];
    // Both conversions write to the same image, so the plain texture must be loaded before the
    // second one overwrites it.
    CanvasToImage(canvas, image, false);
    snprintf(name, sizeof name, "PLATE~%d", g);
    LoadPlateTexture(group.plate, name, image.data(), kCanvasSide, maxSide);
    CanvasToImage(canvas, image, true);
    snprintf(name, sizeof name, "PLATE~%dATEST", g);
    LoadPlateTexture(group.plateAlphaTest, name, image.data(), kCanvasSide, maxSide);
}

} // namespace

void DrawPlateBand(const char* text, int band) {
    // Band 2 covers rows 256 to 383; the limits keep tall shapes out of the neighbouring plates.
    Filler.topLimit = kBandRows * band;
    Filler.bottomLimit = kBandRows * band + kBandRows - 1;
    float size = kPlateCharSize;
    float width = MeasureCanvasText(text, size, 0);
    if (width > kPlateTextWidth) {
        // A text measuring 3.8 is drawn at half size, which shrinks its height along with its
        // width.
        size *= kPlateTextWidth / width;
        width = kPlateTextWidth;
    }
    DrawPlateText(text, -width / 2, -0.93f + 0.5f * float(band), size);
    // Opens the whole surface again; otherwise later drawing would stay confined to this band.
    Filler.topLimit = 0;
    Filler.bottomLimit = Filler.surface.height;
}

void DrawPlateText(const char* text, float x, float y, float size) {
    SelectCodePage(0);
    uint16_t colour = 0;
    float height = size * 9.0f / 7.0f;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        TextUnit u = NextTextUnit(p);
        switch (u.kind) {
        case TextUnit::Colour:
            colour = Colour565(u.colour);
            continue;
        case TextUnit::CallColourAndPage:
        case TextUnit::CallColourPageZero:
            SelectCodePage(0);
            colour = 0;
            continue;
        case TextUnit::CallColour:
            colour = 0;
            continue;
        case TextUnit::Character:
            break;
        default:
            continue;
        }
        const CharacterEntry& e = CurrentCodePage().Entry(u.byte);
        int shape = e.shape;
        if (e.flags & kLeadByteFlags) {
            // The test keeps p from stepping over the terminator when the text ends in a lead
            // byte.
            if (*p) ++p; // plates draw no double-byte characters
            shape = kShapeLeadByte;
        }
        if (shape > 0 && shape < kShapeCount)
            RasteriseShape(Charset.shapes[shape], x, y, size, height, colour);
        static_assert(kShapeCount > 255, "an overlay byte always names a shape");
        // The overlay uses the same x as its base shape, so x is moved on after both. Entries with
        // flags set have it shifted by 0.15 of the size.
        if (!(e.flags & kLeadByteFlags) && e.overlay)
            RasteriseShape(Charset.shapes[e.overlay], x, e.flags ? y - 0.15f * size : y, size,
                           height, colour);
        // An advance of 6 moves x by 6.65 sevenths of the size, or 0.95 of it.
        x += (Charset.shapes[shape].advance + 0.65f) * size / 7.0f;
    }
    SelectCodePage(0);
}

void RenderNumberPlates() {
    // Looking first avoids opening the canvas and allocating the 1 MB image when there is nothing
    // to draw.
    bool any = false;
    for (const PlateGroup& g : NumberPlates.groups) any = any || (g.dirty && g.plate);
    if (!any) return;
    uint16_t* canvas = BeginTextureCanvas(kCanvasSide);
    std::vector<uint8_t> image(size_t(kCanvasSide) * kCanvasSide * 4);
    for (int g = 0; g < kPlateGroups; ++g) {
        PlateGroup& group = NumberPlates.groups[g];
        // A dirty group without a plate texture keeps its mark, so it is drawn on a later call
        // once it has one.
        if (!group.dirty || !group.plate) continue;
        group.dirty = false;
        DrawGroup(g, canvas, image);
    }
    EndTextureCanvas();
}
