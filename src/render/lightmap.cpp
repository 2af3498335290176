/*
 * Cuts a long lightmap into overlapping strips, places them side by side in square 16-bit
 * textures, and sets the shader constants that lay the right strip over a surface.
 * LightmapSetBuild works out the layout and keeps a copy of the source, from which the textures
 * are filled and can be made again after LightmapsForgetTextures. Built sets are listed by
 * address, so a set must stay where it is until LightmapSetFree. For drawing,
 * LightmappedCamera::Apply finds the strip and stores its texture index, which LightmapTile then
 * reads, so Apply has to come first.
 */
#include "render/lightmap.h"

#include "render/device.h"
#include "render/texture.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxTextureSize = 4096;

// Program lifetime: the sets built and not yet freed, for the device
// resource listener.
std::vector<LightmapSet*> builtSets;

// Makes and fills texture i; none when the device cannot make it.
Texture* MakeTexture(const LightmapSet& set, int i) {
    char name[24];
    std::snprintf(name, sizeof name, "!!LMAP%02d", i);
    // The names are the program's one lightmap's: a second set built while
    // another holds the name gets no texture rather than sharing its record.
    if (TexFind(name)) return nullptr;
    Texture* t = nullptr;
    const uint32_t side = uint32_t(set.textureSize);
    if (TexCreate(name, side, side, platform::gpu_format::kA1R5G5B5, &t, false, 1, 1, 0) != 0)
        return nullptr;
    GpuHandle level = Gpu().GetSurfaceLevel(t->device, 0);
    if (!level) return t;
    platform::LockedRect lock = Gpu().LockSurface(level, nullptr, 0);
    // A row needs 2 bytes a texel. The device may pad rows, so the fill steps by the pitch and not
    // by the side.
    if (lock.bits && lock.pitch >= int32_t(2 * side))
        LightmapFillTexture(set, i, static_cast<uint16_t*>(lock.bits), size_t(lock.pitch));
    if (lock.bits) Gpu().UnlockSurface(level);
    Gpu().ReleaseSurface(level);
    return t;
}

void MakeTextures(LightmapSet* set) {
    set->textures.assign(size_t(set->textureCount), nullptr);
    // Without a device the list keeps its length with null entries, and LightmapsRebuildTextures
    // can fill them later.
    if (!RenderDev.gpu) return;
    for (int i = 0; i < set->textureCount; ++i) set->textures[size_t(i)] = MakeTexture(*set, i);
}

} // namespace

void LightmapSetInit(LightmapSet* set) {
    *set = LightmapSet{};
}

uint16_t LightmapTexel(uint32_t pixel, bool brightened) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = pixel >> (8 * c) & 0xFF;
        // Brightened texels are doubled, which would pass 5 bits from 128 upwards, hence the cap
        // at 31.
        v = brightened ? std::min(v / 4, 31u) : v / 8;
        // The lowest byte of the pixel lands in the red bits 10 to 14, so 0x0000FF becomes 0x7C00.
        // Bit 15, the alpha bit, stays 0.
        out |= v << (10 - 5 * c);
    }
    return uint16_t(out);
}

int LightmapStripStart(const LightmapSet& set, int strip) {
    if (set.rows <= 0) return 0;
    // Strips start advance rows apart and wrap at the end. With 300 rows and an advance of 240,
    // strip 1 starts at row 240 and strip 2 at 480 % 300 = 180. The product is taken in 64 bits so
    // that it cannot overflow.
    return int(int64_t(strip) * set.advance % set.rows);
}

void LightmapFillTexture(const LightmapSet& set, int texture, uint16_t* texels, size_t pitch) {
    const int w = set.width, t = set.textureSize;
    for (int j = 0; j < set.stripsPerTexture; ++j) {
        int r = LightmapStripStart(set, texture * set.stripsPerTexture + j);
        for (int y = 0; y < t; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(texels) + y * pitch);
            const uint32_t* from = set.source.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x) row[j * w + x] = LightmapTexel(from[x], set.brightened);
            // Wrapping continues the strip from the first row, which joins the lightmap's end to
            // its start and repeats a lightmap shorter than the texture.
            if (++r == set.rows) r = 0;
        }
    }
}

bool LightmapSetBuild(LightmapSet* set, bool brightened, int width, int rows,
                      const uint32_t* source, size_t sourcePixels, int textureSize, int overlap) {
    // Runs before the checks, so a refused build leaves the set empty and unlisted. The source
    // must not be the set's own copy, which is dropped here.
    LightmapSetFree(set);
    if (textureSize < 1 || textureSize > kMaxTextureSize || width < 1 || width > textureSize ||
        rows < 1 || overlap < 0 || overlap >= textureSize || !source ||
        sourcePixels < size_t(rows) * size_t(width))
        return false;
    set->width = width;
    set->rows = rows;
    set->textureSize = textureSize;
    set->overlap = overlap;
    set->brightened = brightened;
    // The checks above keep advance and stripsPerTexture at 1 or more, as the divisions here and
    // in LightmapPointOf need. For 1000 rows of width 64, texture size 256 and overlap 16: advance
    // 240, 4 strips per texture, 5 strips, 2 textures.
    set->advance = textureSize - overlap;
    set->stripsPerTexture = textureSize / width;
    set->stripCount = (rows + set->advance - 1) / set->advance;
    set->textureCount = (set->stripCount + set->stripsPerTexture - 1) / set->stripsPerTexture;
    set->source.assign(source, source + size_t(rows) * size_t(width));
    MakeTextures(set);
    // The set is listed and the build succeeds even if textures are missing; their entries are
    // null.
    builtSets.push_back(set);
    return true;
}

void LightmapSetFree(LightmapSet* set) {
    for (Texture* t : set->textures) {
        if (t) TexDelete(t);
    }
    builtSets.erase(std::remove(builtSets.begin(), builtSets.end(), set), builtSets.end());
    LightmapSetInit(set);
}

void LightmapsForgetTextures() {
    // The pointers are dropped without TexDelete, and the count is kept.
    for (LightmapSet* set : builtSets) set->textures.assign(set->textures.size(), nullptr);
}

void LightmapsRebuildTextures() {
    for (LightmapSet* set : builtSets) {
        // A set that still has a texture is skipped: MakeTextures would overwrite its pointers,
        // and MakeTexture would find the names taken.
        if (std::any_of(set->textures.begin(), set->textures.end(), [](Texture* t) { return t; }))
            continue;
        MakeTextures(set);
    }
}

LightmapPoint LightmapPointOf(const LightmapSet& set, float along, float across) {
    LightmapPoint p;
    const float r = float(set.rows);
    float a = r * along;
    // The negated comparison also catches NaN. One unit of along is one full turn of the lightmap.
    if (!(a >= 0) || !std::isfinite(a)) a = 0;
    if (a >= r) a = std::fmod(a, r);
    // Moving back by half the overlap puts the change of strip in the middle of the shared rows,
    // with rows to spare on both sides for filtering. The half is added again for k.
    a -= float(set.overlap / 2);
    // A lightmap shorter than half the overlap needs more than one turn.
    if (a < 0) a = std::fmod(a, r) + r;
    // Adding r to a tiny negative remainder can round up to r itself.
    if (a >= r) a = 0;
    p.strip = std::min(int(a) / set.advance, set.stripCount - 1);
    p.texture = p.strip / set.stripsPerTexture;
    p.column = p.strip % set.stripsPerTexture;
    const float t = float(set.textureSize);
    p.g = (float(p.column) + across) * float(set.width) / t;
    // With the layout of 1000 rows above and along 0.5, a is 500 - 8 = 492, so the strip is 2, in
    // texture 0, column 2. Then k is (492 - 480 + 8) / 256, texel row 20, which is source row 480
    // + 20 = 500.
    p.k = (a - float(set.advance * p.strip) + float(set.overlap / 2)) / t;
    return p;
}

void LightmappedCamera::Apply() {
    float rotation[16];
    std::memcpy(rotation, Xform.worldInverse, sizeof rotation);
    // Just the rotation is wanted for light directions. Xform.lighting holds it for light.Apply
    // alone and is set back to the identity afterwards.
    rotation[12] = rotation[13] = rotation[14] = 0;
    std::memcpy(Xform.lighting, rotation, sizeof rotation);
    light.Apply();
    MatIdentity(Xform.lighting);

    const bool haveSet = set && set->textureCount > 0 && set->advance > 0;
    const float e = haveSet ? float(set->textureSize) : 1;
    const float g = e * metresPerTexelAcross, m = e * metresPerTexelAlong;
    const float s = sine, c = cosine, k = gradient;
    float lightmap[16];
    float clampLow[4] = {0, 0, 1, 1}, clampHigh[4] = {1, 1, 1, 1};
    if (!haveSet) {
        MatIdentity(lightmap);
    } else {
        LightmapPoint p = LightmapPointOf(*set, along, across);
        textureIndex = p.texture;
        const float* w = Xform.world + 12;
        float frame[16];
        // The rows are the world vectors of one texture width and one texture height, then z, then
        // an origin chosen so that texture point (p.g, p.k) falls on the object's world position.
        MatSet(frame, {c * g, -s * g, 0, 0, s * m, c * m, k * m, 0, 0, 0, 1, 0,
                       w[0] - (p.g * c * g + p.k * s * m), w[1] - (-p.g * s * g + p.k * c * m),
                       w[2] - p.k * k * m, 1});
        float toFrame[16];
        MatMultiply(frame, toFrame, Xform.worldInverse);
        MatIdentity(lightmap);
        // The frame leads from texture to object space; its inverse turns vertex positions into
        // texture coordinates.
        MatInverse(lightmap, toFrame);
        // The limits lie half a texel inside the column, so bilinear filtering does not draw in
        // the neighbouring strip. For column 1 of 4 at size 256 they are 0.25 + 0.00195 and 0.5 -
        // 0.00195.
        const float cs = float(set->stripsPerTexture), half = 0.5f / float(set->textureSize);
        Vec4Set(clampLow, float(p.column) / cs + half, 0, 0, 1);
        Vec4Set(clampHigh, float(p.column + 1) / cs - half, 1, 0, 1);
    }
    MatTranspose(lightmap);
    SetShaderConstants(12, lightmap, 4);
    SetShaderConstants(16, clampLow, 1);
    SetShaderConstants(17, clampHigh, 1);

    float worldView[16], inverse[16];
    MatMultiply(Xform.world, worldView, Xform.view);
    MatIdentity(inverse);
    MatInverse(inverse, worldView);
    // The translation of the inverted world-view matrix is the eye's position in object space.
    const float eye[4] = {inverse[12], inverse[13], inverse[14], 1};
    SetShaderConstants(30, eye, 1);

    const float ch = CurrentCamera ? CurrentCamera->reflectionCosine : 1;
    const float sh = CurrentCamera ? CurrentCamera->reflectionSine : 0;
    float reflection[16], r[16], rm[16];
    MatSet(reflection, {-0.5f * ch, 0.5f * sh, 0, 0, -0.5f * sh, -0.5f * ch, 0, 0, 0, 0, -2, 0,
                        0.5f, 0.5f, 0.2f, 1});
    std::memcpy(r, Xform.world, sizeof r);
    // Reflection depends on direction alone, so the object's position is removed.
    r[12] = r[13] = r[14] = 0;
    MatMultiply(r, rm, reflection);
    MatTranspose(rm);
    SetShaderConstants(31, rm, 4);
    const float scale[4] = {0.5f, 0.5f, 1, 1}, strength[4] = {0, 0, 0, reflectionStrength};
    SetShaderConstants(35, scale, 1);
    SetShaderConstants(36, strength, 1);
}

Texture* LightmappedCamera::LightmapTile() const {
    // Null also when the texture itself could not be made, so callers must expect it.
    if (!set || textureIndex < 0 || size_t(textureIndex) >= set->textures.size()) return nullptr;
    return set->textures[size_t(textureIndex)];
}
