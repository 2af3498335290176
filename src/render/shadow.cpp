// Shadow maps: the cell choice, the projection fit, the atlas passes and the
// copy of each cell into its own texture.
//
// Atlas layout (S the large cell size, base x 4 while drawing, base after the
// halving passes): large cells 4 a row from index 0; medium cells (S / 2) 8 a
// row from index 32; in big mode small cells (S / 4) 16 a row from index 224.
// Cell textures are kept by position in ShadowTextures: a cell of size 64 at
// entry counter - 1, 32 at counter + 7, 16 at counter + 31 (the counter the
// choice has just advanced), so entries 0-7, 8-31 and 32-63.

#include "render/shadow.h"

#include "core/base/config.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/vertex_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ShadowSlot ShadowSlots[kMaxShadowSlots];
int ShadowFrameSlotCount = 0;
int ShadowFailureCode = 0;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kCasterShaderType = 14;

// Frame lifetime: restarted at every pass over the slots.
ShadowCellCounters cellCounters;
// Frame lifetime: the caller's viewport, put back when the maps are done.
platform::Viewport savedViewport;

// The parts of the atlas that the cell copies read, in texels of the shrunk
// atlas: each cell drawn this frame, cells side by side or one above the
// other of the same span merged. Frame lifetime: filled while the casters
// are drawn.
struct UsedAtlas {
    platform::Rect rects[kMaxShadowSlots];
    int count = 0;
};
UsedAtlas usedAtlas;

void AddUsedCell(UsedAtlas& used, const platform::Rect& cell) {
    platform::Rect r = cell;
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < used.count; ++i) {
            const platform::Rect& o = used.rects[i];
            const bool column =
                o.left == r.left && o.right == r.right && o.top <= r.bottom && r.top <= o.bottom;
            const bool row =
                o.top == r.top && o.bottom == r.bottom && o.left <= r.right && r.left <= o.right;
            if (!column && !row) continue;
            r = {std::min(o.left, r.left), std::min(o.top, r.top), std::max(o.right, r.right),
                 std::max(o.bottom, r.bottom)};
            used.rects[i] = used.rects[--used.count];
            merged = true;
            break;
        }
    }
    if (used.count < kMaxShadowSlots) used.rects[used.count++] = r;
}

// Clip space (x, y in -1..1, y up) to texture coordinates (0..1, row 0 at the
// top) after the division by the last coordinate: the whole projective
// matrix is multiplied, so receivers off the ground plane map right too.
void TextureFromClip(const float clip[16], float texture[16]) {
    float bias[16];
    MatSet(bias, {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1});
    MatMultiply(clip, texture, bias);
}

int AtlasSlot(int size) {
    switch (size) {
    case 1024:
        return 0;
    case 512:
        return 1;
    case 256:
        return 2;
    case 128:
        return 3;
    default:
        return -1;
    }
}

// The atlas render target of that size, made on first use.
Texture* ShadowAtlasTexture(int size) {
    int i = AtlasSlot(size);
    if (i < 0) return nullptr;
    if (!ShadowAtlasTextures[i]) {
        char name[24];
        std::snprintf(name, sizeof name, "0~SHTX%d", size);
        Texture* t = nullptr;
        if (TexCreate(name, uint32_t(size), uint32_t(size), RenderTargetFormat, &t, true, 1, 1,
                      0) != 0)
            return nullptr;
        ShadowAtlasTextures[i] = t;
    }
    return ShadowAtlasTextures[i];
}

void FogModeWhenOn(uint32_t mode) {
    if (Fog.on) SetFogMode(mode);
}

void ShadowFinish(int code) {
    DevRestoreBackBuffer();
    DevSetViewport(savedViewport);
    DevBeginScene();
    FogModeWhenOn(1);
    FlushStateCache();
    if (code != 0) {
        ShadowFailureCode = code;
        ShadowFrameSlotCount = 0;
    }
}

// The caster points of one caster in the light frame, projected from the
// light point onto the ground: widens the u, v box.
void WidenByCaster(const ShadowSlot& slot, const ShadowCaster& c, const float invQ[16], float lx,
                   float ly, float box[4]) {
    const Mesh& mesh = *c.mesh;
    const float* points = mesh.boundingPoints.data();
    size_t count = 0;
    if (slot.allPoints) {
        count = mesh.boundingPositionCount;
        if (count == 0 || mesh.boundingPoints.size() < 3 * (8 + count)) return;
        points += 3 * 8;
    } else {
        if (mesh.boundingPoints.size() < 3 * 8) return;
        count = 8;
    }
    float m[16];
    MatMultiply(mesh.matrix, m, invQ);
    for (size_t i = 0; i < count; ++i) {
        float p[4];
        TransformPoint(p, points + 3 * i, m);
        float w = 1 / (1 - p[2]);
        float u = (p[0] - p[2] * lx) * w;
        float v = (p[1] - p[2] * ly) * w;
        box[0] = std::min(box[0], u);
        box[1] = std::max(box[1], u);
        box[2] = std::min(box[2], v);
        box[3] = std::max(box[3], v);
    }
}

void ShadowDrawCasters(const ShadowSlot& slot) {
    const float colour[4] = {slot.colour[0] / 255.0f, slot.colour[1] / 255.0f,
                             slot.colour[2] / 255.0f, 1};
    SetShaderConstants(84, colour, 1);
    SetCurrentMaterial(DefaultMaterial());
    TexBind(0, nullptr);
    for (int i = 0; i < slot.casterCount && i < kMaxShadowCasters; ++i) {
        const ShadowCaster& c = slot.casters[i];
        if (c.mesh) MeshDrawShadowCaster(c.mesh, c.object, slot.casterProjection);
    }
    ForgetCurrentMaterial();
}

bool CellFits(const ShadowCell& cell, int atlasSize) {
    return (cell.column + 1) * cell.size <= atlasSize && (cell.row + 1) * cell.size <= atlasSize;
}

// Draws the textured quad over the whole current target, texture
// coordinates u0..u1 and v0..v1.
void TexturedQuad(Texture* source, float u0, float v0, float u1, float v1) {
    Material* m = DefaultMaterial();
    m->texture = source;
    float w = float(RenderDev.width), h = float(RenderDev.height);
    Batch2DBegin(m);
    uint32_t a = Batch2DVertexPx(0, 0, u0, v0, kWhite);
    uint32_t b = Batch2DVertexPx(w, 0, u1, v0, kWhite);
    uint32_t c = Batch2DVertexPx(w, h, u1, v1, kWhite);
    uint32_t d = Batch2DVertexPx(0, h, u0, v1, kWhite);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
    m->texture = nullptr;
}

// A rectangle of the shrunk atlas as a rectangle of the atlas `scale` times
// its size (the target of an earlier halving) that holds every texel the
// rectangle's texels come from: an output texel x averages the input
// texels 2x + 1 and 2x + 2, so two texels of margin at every level cover it.
platform::Rect SourceOfRect(const platform::Rect& r, int scale, int size) {
    const int margin = 2 * scale;
    return {std::max(r.left * scale - margin, 0), std::max(r.top * scale - margin, 0),
            std::min(r.right * scale + margin, size), std::min(r.bottom * scale + margin, size)};
}

// Halves the atlas `passes` times; the shrunk atlas, or none after a failure
// (the code is set). Each pass draws the same quad over the whole target,
// once for each used rectangle with the scissor on it: the texels the cell
// copies read are computed exactly as by one unscissored quad, and the rest
// of the target (never read) is left alone.
Texture* ShrinkAtlas(Texture* atlas, int size, int passes, int& code) {
    for (int i = 0; i < passes; ++i) {
        Texture* next = ShadowAtlasTexture(size / 2);
        if (!next) {
            code = 3;
            return nullptr;
        }
        if (!DevSetRenderTexture(next, false)) {
            code = 4;
            return nullptr;
        }
        DevBeginScene();
        float o = 1.0f / float(size);
        const int scale = 1 << (passes - 1 - i);
        for (int r = 0; r < usedAtlas.count; ++r) {
            const platform::Rect scissor = SourceOfRect(usedAtlas.rects[r], scale, size / 2);
            DevSetScissor(&scissor);
            TexturedQuad(atlas, o, o, 1 + o, 1 + o);
        }
        DevSetScissor(nullptr);
        atlas = next;
        size /= 2;
    }
    return atlas;
}

// The cell texture of a table entry, made white on first use.
Texture* CellTexture(const ShadowCell& cell) {
    Texture*& entry = ShadowTextures[cell.entry];
    if (entry) return entry;
    char name[32];
    std::snprintf(name, sizeof name, "X%dY%d~%d", cell.column, cell.row, cell.size);
    Texture* t = nullptr;
    if (TexCreate(name, uint32_t(cell.size), uint32_t(cell.size), RenderTargetFormat, &t, true, 1,
                  1, 0) != 0)
        return nullptr;
    if (DevSetRenderTexture(t, false)) DevClear(kWhite, platform::gpu_flag::kClearTarget);
    entry = t;
    return t;
}

// Copies the cell's rectangle of the shrunk atlas (side a) into the cell
// texture. Without border addressing a white frame of one texel stays around
// the copy for clamped addressing.
void CopyCell(Texture* atlas, int a, const ShadowCell& cell, Texture* target) {
    if (Config.testShadows) {
        if (!DevSetRenderTexture(target, false)) return;
        DevBeginScene();
        float o = 1.0f / float(a), n = float(cell.perRow);
        TexturedQuad(atlas, cell.column / n + o, cell.row / n + o, (cell.column + 1) / n + o,
                     (cell.row + 1) / n + o);
        return;
    }
    GpuHandle from = Gpu().GetSurfaceLevel(atlas->device, 0);
    GpuHandle to = Gpu().GetSurfaceLevel(target->device, 0);
    if (from && to) {
        int inset = RenderDev.caps.borderAddressing ? 0 : 1;
        platform::Rect r{cell.column * cell.size + inset, cell.row * cell.size + inset,
                         (cell.column + 1) * cell.size - inset, (cell.row + 1) * cell.size - inset};
        Gpu().CopyRect(from, r, to, inset, inset);
    }
    if (from) Gpu().ReleaseSurface(from);
    if (to) Gpu().ReleaseSurface(to);
}

// Gives every cast shadow its cell texture; returns the failure code.
int CopyCells(int count, int base, bool big, Texture* atlas, int atlasSize) {
    cellCounters = {};
    for (int n = 0; n < count; ++n) {
        ShadowSlot& slot = ShadowSlots[n];
        if (slot.kind != 0) continue;
        ShadowCell cell = ShadowAtlasCell(cellCounters, slot.sizeClass, base, big);
        if (cell.entry < 0 || cell.entry >= kShadowTextureSlots || !CellFits(cell, atlasSize))
            continue;
        Texture* t = CellTexture(cell);
        if (!t) return 5;
        slot.texture = t;
        CopyCell(atlas, atlasSize, cell, t);
    }
    return 0;
}

} // namespace

ShadowCell ShadowAtlasCell(ShadowCellCounters& counters, int sizeClass, int s, bool big) {
    ShadowCell cell;
    int* counter = nullptr;
    if (big && sizeClass == 1) {
        cell.index = 224 + counters.small;
        cell.perRow = 16;
        cell.size = s / 4;
        counter = &counters.small;
    } else if (sizeClass == 0 && big && counters.large < 8) {
        cell.index = counters.large;
        cell.perRow = 4;
        cell.size = s;
        counter = &counters.large;
    } else if (sizeClass == 0 && !big && counters.medium < 8) {
        cell.index = counters.medium;
        cell.perRow = 4;
        cell.size = s;
        counter = &counters.medium;
    } else {
        counter = big ? &counters.medium : &counters.small;
        cell.index = 32 + *counter;
        cell.perRow = 8;
        cell.size = s / 2;
    }
    int advanced = ++*counter;
    cell.column = cell.index % cell.perRow;
    cell.row = cell.index / cell.perRow;
    switch (cell.size) {
    case 64:
        cell.entry = advanced - 1;
        break;
    case 32:
        cell.entry = advanced + 7;
        break;
    case 16:
        cell.entry = advanced + 31;
        break;
    default:
        cell.entry = -1;
        break;
    }
    return cell;
}

void ShadowAddCaster(ShadowSlot& slot, Mesh* mesh, uint32_t object) {
    if (slot.casterCount >= kMaxShadowCasters) return;
    slot.casters[slot.casterCount++] = {mesh, object};
}

void ShadowFitProjection(ShadowSlot& slot, float a) {
    if (slot.casterCount == 0 || !slot.casters[0].mesh) return;
    float dx = slot.direction[0], dy = slot.direction[1];
    float len2 = dx * dx + dy * dy;
    if (len2 <= 0.0001f) {
        dx = 0;
        dy = 1;
    } else {
        float inv = 1 / std::sqrt(len2);
        dx *= inv;
        dy *= inv;
    }
    slot.direction[0] = dx;
    slot.direction[1] = dy;
    const float* t = slot.casters[0].mesh->matrix + 12;
    float q[16], invQ[16];
    MatSet(q, {dx, dy, 0, 0, dy, -dx, 0, 0, 0, 0, slot.light[2] - slot.groundHeight, 0, t[0], t[1],
               slot.groundHeight, 1});
    MatIdentity(invQ);
    MatInverse(invQ, q);
    float light[4];
    TransformPoint(light, slot.light, invQ);
    const float lx = light[0], ly = light[1];

    float box[4] = {0, 0, 0, 0}; // min u, max u, min v, max v
    for (int i = 0; i < slot.casterCount && i < kMaxShadowCasters; ++i) {
        if (slot.casters[i].mesh) WidenByCaster(slot, slot.casters[i], invQ, lx, ly, box);
    }
    const float l = 2 / a;
    const float k = 0.5f / (1 - l);
    // A shadow without extent (casters without points) keeps a unit span.
    float su = k * (box[1] - box[0]), sv = k * (box[3] - box[2]);
    if (!(su > 1e-6f)) su = 1;
    if (!(sv > 1e-6f)) sv = 1;
    float s[16];
    MatSet(s, {1 / su, 0, 0, 0, 0, 1 / sv, 0, 0, 0, 0, 1, 0, l - (box[0] / su + 1),
               l - (box[2] / sv + 1), 0, 1});
    float p[16];
    MatSet(p, {1, 0, 0, 0, 0, 1, 0, 0, -lx, -ly, -0.5f, -1, 0, 0, 0.5f, 1});
    float qp[16];
    MatMultiply(invQ, qp, p);
    MatMultiply(qp, slot.casterProjection, s);
    TextureFromClip(slot.casterProjection, slot.textureProjection);
}

void ShadowProjectTexture(ShadowSlot& slot) {
    float inverse[16], cone[16];
    MatIdentity(inverse);
    MatInverse(inverse, slot.lightMatrix);
    float tangent = std::tan(slot.coneAngle);
    MatIdentity(cone);
    cone[2 * 4 + 3] = std::fabs(tangent) > 1e-6f ? 1 / tangent : 1e6f;
    cone[15] = 0;
    MatMultiply(inverse, slot.casterProjection, cone);
    TextureFromClip(slot.casterProjection, slot.textureProjection);
    slot.texture = slot.ownerTexture;
}

void RenderShadowMaps(int count, int base) {
    ShadowFrameSlotCount = 0;
    if (ShadowFailureCode != 0) return;
    count = std::clamp(count, 0, kMaxShadowSlots);
    for (int n = 0; n < count; ++n) {
        ShadowSlot& slot = ShadowSlots[n];
        slot.texture = nullptr;
        if (slot.kind != 0) ShadowProjectTexture(slot);
    }
    const bool big = base == 64;
    if (!big) base = 32;
    const int atlasSize = base * 16;
    Texture* atlas = ShadowAtlasTexture(atlasSize);
    if (!atlas) {
        ShadowFailureCode = 1;
        return;
    }
    ShadowFrameSlotCount = count;
    savedViewport = RenderDev.viewport;
    if (!DevSetRenderTexture(atlas, false)) return ShadowFinish(2);
    FogModeWhenOn(0);
    DevClear(kWhite, platform::gpu_flag::kClearTarget);
    DevBeginScene();
    SetRenderStateCached(rs::kZEnable, 0);
    SetRenderStateCached(rs::kCullMode, cull::kNone);
    FlushStateCache();
    SelectVertexShader(kCasterShaderType, false, false);
    cellCounters = {};
    usedAtlas = {};
    const int passes = Config.testShadows ? 1 : 2;
    for (int n = 0; n < count; ++n) {
        ShadowSlot& slot = ShadowSlots[n];
        if (slot.kind != 0) continue;
        ShadowCell cell = ShadowAtlasCell(cellCounters, slot.sizeClass, base * 4, big);
        if (!CellFits(cell, atlasSize)) continue;
        const int shrunk = cell.size >> passes;
        AddUsedCell(usedAtlas, {cell.column * shrunk, cell.row * shrunk, (cell.column + 1) * shrunk,
                                (cell.row + 1) * shrunk});
        DevSetViewportRect(uint32_t(cell.column * cell.size), uint32_t(cell.row * cell.size),
                           uint32_t(cell.size), uint32_t(cell.size));
        ShadowFitProjection(slot, float(cell.size) / 4);
        ShadowDrawCasters(slot);
    }
    SetRenderStateCached(rs::kCullMode, cull::kCcw);
    FlushStateCache();

    int code = 0;
    Texture* shrunk = ShrinkAtlas(atlas, atlasSize, passes, code);
    if (!shrunk) return ShadowFinish(code);
    code = CopyCells(count, base, big, shrunk, atlasSize >> passes);
    ShadowFinish(code);
}

Texture* ShadowTexture(int n) {
    if (n < 0 || n >= ShadowFrameSlotCount || n >= kMaxShadowSlots) return nullptr;
    return ShadowSlots[n].texture;
}

void ShadowForgetTextures() {
    ShadowFrameSlotCount = 0;
    for (ShadowSlot& slot : ShadowSlots) slot.texture = nullptr;
}

namespace {

// A point of an object's box with its light texture and clip coordinates,
// both linear in the point, so that clipping interpolates them alike.
struct ReachPoint {
    float texture[4];
    float clip[4];
};

ReachPoint Lerp(const ReachPoint& a, const ReachPoint& b, float f) {
    ReachPoint p;
    for (int i = 0; i < 4; ++i) {
        p.texture[i] = a.texture[i] + (b.texture[i] - a.texture[i]) * f;
        p.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * f;
    }
    return p;
}

void RowTimes(const float p[3], const float m[16], float out[4]) {
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// A convex polygon: a box face cut by at most the eight planes below.
struct ReachPolygon {
    ReachPoint points[16];
    int count = 0;
};

// Keeps the part of the polygon where plane(point) >= 0.
template <typename Plane> void ClipPolygon(ReachPolygon& polygon, Plane plane) {
    ReachPolygon kept;
    for (int i = 0; i < polygon.count; ++i) {
        const ReachPoint& a = polygon.points[i];
        const ReachPoint& b = polygon.points[(i + 1) % polygon.count];
        float da = plane(a), db = plane(b);
        if (da >= 0) kept.points[kept.count++] = a;
        if ((da >= 0) != (db >= 0)) kept.points[kept.count++] = Lerp(a, b, da / (da - db));
    }
    polygon = kept;
}

} // namespace

bool LightReachRect(const float box[6], const float toTexture[16], float margin,
                    const float toClip[16], const platform::Viewport& viewport,
                    platform::Rect& rect) {
    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5]) return false;
    ReachPoint corners[8];
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {box[i & 4 ? 3 : 0], box[i & 2 ? 4 : 1], box[i & 1 ? 5 : 2]};
        RowTimes(p, toTexture, corners[i].texture);
        RowTimes(p, toClip, corners[i].clip);
    }
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // The box is convex and every plane below is linear in the point: a plane
    // that keeps no corner leaves nothing of the box, and one that keeps
    // every corner keeps all of it, so cutting by it changes nothing.
    enum class Cut { kNothingLeft, kNeeded, kNone };
    auto cutOf = [&](auto plane) {
        int kept = 0;
        for (const ReachPoint& c : corners) kept += plane(c) >= 0;
        return kept == 0 ? Cut::kNothingLeft : kept == 8 ? Cut::kNone : Cut::kNeeded;
    };
    // In front of the camera: depth 0 and up, w above 0.
    auto inFront = [](const ReachPoint& p) { return p.clip[2]; };
    auto wPositive = [](const ReachPoint& p) { return p.clip[3] - 1e-6f; };
    const Cut frontCut = cutOf(inFront), wCut = cutOf(wPositive);
    if (frontCut == Cut::kNothingLeft || wCut == Cut::kNothingLeft) return false;
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    bool any = false;
    // In front of the light the coordinates over q lie in -margin .. 1 +
    // margin when these four are not negative; behind it (q < 0) all four
    // change sign. The two of one axis add up to -(1 + 2 margin) q on the
    // side away from q's sign, so a side q does not reach keeps nothing.
    float qLow = 1e30f, qHigh = -1e30f;
    for (const ReachPoint& c : corners) {
        qLow = std::min(qLow, c.texture[3]);
        qHigh = std::max(qHigh, c.texture[3]);
    }
    for (float side : {1.0f, -1.0f}) {
        if ((side > 0 && qHigh < 0) || (side < 0 && qLow > 0)) continue;
        auto lowEdge = [side, margin](int axis) {
            return [side, margin, axis](const ReachPoint& p) {
                return side * (p.texture[axis] + margin * p.texture[3]);
            };
        };
        auto highEdge = [side, margin](int axis) {
            return [side, margin, axis](const ReachPoint& p) {
                return side * ((1 + margin) * p.texture[3] - p.texture[axis]);
            };
        };
        const Cut cuts[4] = {cutOf(lowEdge(0)), cutOf(highEdge(0)), cutOf(lowEdge(1)),
                             cutOf(highEdge(1))};
        if (std::find(std::begin(cuts), std::end(cuts), Cut::kNothingLeft) != std::end(cuts))
            continue;
        for (const auto& face : kFaces) {
            ReachPolygon polygon;
            for (int corner : face) polygon.points[polygon.count++] = corners[corner];
            for (int axis = 0; axis < 2; ++axis) {
                if (cuts[2 * axis] == Cut::kNeeded) ClipPolygon(polygon, lowEdge(axis));
                if (cuts[2 * axis + 1] == Cut::kNeeded) ClipPolygon(polygon, highEdge(axis));
            }
            if (frontCut == Cut::kNeeded) ClipPolygon(polygon, inFront);
            if (wCut == Cut::kNeeded) ClipPolygon(polygon, wPositive);
            for (int i = 0; i < polygon.count; ++i) {
                const ReachPoint& p = polygon.points[i];
                float x =
                    float(viewport.x) + (p.clip[0] / p.clip[3] + 1) * 0.5f * float(viewport.width);
                float y =
                    float(viewport.y) + (1 - p.clip[1] / p.clip[3]) * 0.5f * float(viewport.height);
                lo[0] = std::min(lo[0], x);
                lo[1] = std::min(lo[1], y);
                hi[0] = std::max(hi[0], x);
                hi[1] = std::max(hi[1], y);
                any = true;
            }
        }
    }
    if (!any) return false;
    // Two pixels more on every side for the rasteriser's rounding.
    auto clamp = [](float v, uint32_t low, uint32_t size) {
        return int32_t(std::clamp(v, float(low), float(low + size)));
    };
    rect.left = clamp(std::floor(lo[0]) - 2, viewport.x, viewport.width);
    rect.top = clamp(std::floor(lo[1]) - 2, viewport.y, viewport.height);
    rect.right = clamp(std::ceil(hi[0]) + 2, viewport.x, viewport.width);
    rect.bottom = clamp(std::ceil(hi[1]) + 2, viewport.y, viewport.height);
    return rect.left < rect.right && rect.top < rect.bottom;
}
