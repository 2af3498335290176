/*
 * Looks after the two materials of a plate group and lends the span filler a private 16-bit buffer
 * to draw into. Taking a slot creates the group's materials if a device exists and, for a new
 * text, marks the group dirty; when the materials are forgotten, that mark is set anew from the
 * slots in use. Images made in memory reach the texture loader through the TexLoad globals. A
 * canvas must be closed before other drawing goes on, because the filler it redirects is shared.
 */
#include "render/number_plates.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/span_filler.h"
#include "render/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

NumberPlateSet NumberPlates;

namespace {

constexpr int kClassObjects = 1;

// The canvas and the filler target it replaced; empty while no canvas is up.
struct Canvas {
    std::vector<uint16_t> pixels;
    SpanFiller saved;
    bool active = false;
};
// Program lifetime: between BeginTextureCanvas and EndTextureCanvas.
Canvas canvas;

void FillImage(std::vector<uint8_t>& image, const RgbColour4& c, uint8_t alpha) {
    for (size_t i = 0; i + 3 < image.size(); i += 4) {
        image[i] = c.red;
        image[i + 1] = c.green;
        image[i + 2] = c.blue;
        image[i + 3] = alpha;
    }
}

} // namespace

void PlateSlotTaken(int slot, bool newText) {
    if (slot < 0 || slot >= kPlateSlots) return;
    // Slots 4 to 7 belong to group 1, for example. The dirty mark below is set even when there is
    // no device and nothing was created, so a text taken early is not lost.
    CreatePlateTextures(slot / 4);
    if (newText) NumberPlates.groups[slot / 4].dirty = true;
}

Texture* LoadPlateTexture(Material* material, const char* name, const uint8_t* image, int side,
                          int maxSide) {
    // Until MaterialSetTexture below, the material still points to the deleted texture, so that
    // call must be reached on failure too, where it passes null.
    if (material && material->texture) TexDelete(material->texture);
    char path[32];
    snprintf(path, sizeof path, "%s.raw", name);
    int savedLimit = Config.textureSizeLimit;
    // The limit and the preload fields are globals and are put back before the result is looked
    // at; a pointer left behind could outlive the caller's image.
    Config.textureSizeLimit = maxSide;
    TexLoad.preloaded = const_cast<uint8_t*>(image);
    TexLoad.preloadedSide = side;
    Texture* t = nullptr;
    int result = TexLoadFile(name, path, &t, kClassObjects, 0);
    TexLoad.preloaded = nullptr;
    TexLoad.preloadedSide = 0;
    Config.textureSizeLimit = savedLimit;
    if (result != 0 || t == FallbackTexture()) {
        LogPrintf("Failed to create : %s", path);
        t = nullptr;
    }
    if (material) MaterialSetTexture(material, t);
    return t;
}

void CreatePlateTextures(int g) {
    if (g < 0 || g >= kPlateGroups || RenderDev.state != DeviceState::Created) return;
    PlateGroup& group = NumberPlates.groups[g];
    if (group.plate) return;
    uint8_t doubled = Config.allow2xBlend ? 1 : 0;
    // 16 x 16 stand-ins until the texts are drawn.
    std::vector<uint8_t> image(16 * 16 * 4);
    char name[24];
    FillImage(image, MessagePalette[7], 255);
    snprintf(name, sizeof name, "PLATE~%d", g);
    Texture* plate = LoadPlateTexture(nullptr, name, image.data(), 16, 16);
    FillImage(image, MessagePalette[0], 255);
    snprintf(name, sizeof name, "PLATE~%dATEST", g);
    Texture* alphaTest = LoadPlateTexture(nullptr, name, image.data(), 16, 16);
    group.plate = MaterialCreate(plate, doubled, 1, 0, 0, CurrentReflectionTexture());
    group.plateAlphaTest = MaterialCreate(alphaTest, doubled, 1, 0, 0, nullptr);
}

Material* PlateMaterial(int group, bool alphaTest) {
    if (group < 0 || group >= kPlateGroups) return nullptr;
    const PlateGroup& g = NumberPlates.groups[group];
    return alphaTest ? g.plateAlphaTest : g.plate;
}

void ForgetNumberPlateMaterials() {
    for (int g = 0; g < kPlateGroups; ++g) {
        PlateGroup& group = NumberPlates.groups[g];
        group.plate = group.plateAlphaTest = nullptr;
        group.dirty = false;
        for (int k = 0; k < 4; ++k) group.dirty |= PlateSlots[g * 4 + k].useCount > 0;
    }
}

uint16_t* BeginTextureCanvas(int side) {
    // Without this, the saved filler would be the open canvas's own and the original target could
    // not be restored.
    if (canvas.active) EndTextureCanvas();
    canvas.saved = Filler;
    canvas.pixels.assign(size_t(side) * size_t(side), 0);
    FillSurface surface{canvas.pixels.data(), side, side, side * 2};
    SetFillSurface(surface);
    canvas.active = true;
    return canvas.pixels.data();
}

void EndTextureCanvas() {
    if (!canvas.active) return;
    Filler = canvas.saved;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint16_t>().swap(canvas.pixels);
    canvas.active = false;
}
