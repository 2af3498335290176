/*
 * Draws the character shapes into font textures and records in each shape where it landed.
 * CreateFontTextures fills a 16-bit canvas through the shared span filler, one texture at a time:
 * LayOutTexture places shapes until the canvas is full, CreateAlphaTexture halves the canvas into
 * a texture, and the next round resumes at the first shape that did not fit. Curved strokes are
 * drawn from the cubics that PrepareCurvedStroke stores in them, so it must have run for a stroke
 * before it is rasterised. The filler's surface and row limits are global state that has to be set
 * before anything is filled.
 */
#include "ui/font_textures.h"

#include "platform/render_device.h"
#include "render/device.h"
#include "render/material.h"
#include "render/span_filler.h"
#include "render/texture.h"
#include "ui/charset.h"
#include "ui/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int CurveSlices = 7;
float CharacterSpacing = 0.1f;

namespace {

constexpr int kCanvasSide = 1024;
constexpr int kTextureSide = 512; ///< the largest texture side for font textures
// In units where the canvas spans -1 to 1: a cell for the full 7 by 9 design units is 80 by 120
// canvas pixels, or 40 by 60 texels.
constexpr float kCellSize = 0.15625f, kCellHeight = 0.234375f;

Material fontMaterials[kFontTextures];
bool fontMaterialMade[kFontTextures] = {};

struct Vec {
    float x, y;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(float k, Vec a) {
    return {k * a.x, k * a.y};
}
float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
float Length(Vec a) {
    return std::sqrt(Dot(a, a));
}
Vec ToVec(const ShapePoint& p) {
    return {p.x, p.y};
}
ShapePoint ToPoint(Vec v) {
    return {v.x, v.y};
}

// Quarter pixels from a float offset; anything beyond the canvas by far (a
// stroke whose curve runs away) is held at a distance the filler clips.
int Quarters(float v) {
    constexpr float kFar = 1 << 24;
    // Written as a negated comparison so that a NaN is caught here too and never reaches lround.
    if (!(v > -kFar)) return -(1 << 24);
    return int(std::lround(std::min(v, kFar)));
}

// Maps design units to the filler's quarter pixels for one cell.
struct CellMap {
    int x0, y0, cw, ch;
    int X(float px) const { return x0 + Quarters(float(cw) * px / 7.0f); }
    int Y(float py) const { return y0 + Quarters(float(ch) * (1.0f - py / 9.0f)); }
};

// Point of edge k of a stroke at t (0 and 1 give the segments' end points).
Vec StrokePoint(const CharacterShape& shape, const CurvedStroke& c, int k, float t, int slice,
                int slices) {
    // The end slices use the segments' own points instead of the cubic, so a stroke meets them
    // without a rounding gap.
    if (slice == 0 || slice == slices) {
        const ShapeSegment& g = shape.segments[slice == 0 ? c.firstSegment : c.secondSegment];
        // The second segment reads its flag the other way round. With both directions set, edge 0
        // starts at point a of the first segment and ends at point b of the second.
        bool flag = slice == 0 ? c.firstDirection != 0 : c.secondDirection == 0;
        bool atA = (k == 0) == flag;
        return ToVec(shape.points[atA ? g.a : g.b]);
    }
    const float* f = c.cubic[k];
    // The offset is measured in multiples of the side vector, which itself blends from side0 to
    // side1 along the stroke.
    float offset = ((f[3] * t + f[2]) * t + f[1]) * t + f[0];
    Vec side = ToVec(c.side0) + t * (ToVec(c.side1) - ToVec(c.side0));
    return ToVec(c.start) + t * (ToVec(c.end) - ToVec(c.start)) + offset * side;
}

void FillMapped(const CellMap& m, Vec a, Vec b, Vec c, uint16_t value) {
    SetFillVertex(0, m.X(a.x), m.Y(a.y));
    SetFillVertex(1, m.X(b.x), m.Y(b.y));
    SetFillVertex(2, m.X(c.x), m.Y(c.y));
    FillTriangle(value);
}

void RasteriseStroke(const CharacterShape& shape, const CurvedStroke& c, const CellMap& m,
                     uint16_t value) {
    // At least one slice, since the count is a divisor below.
    int n = CurveSlices > 0 ? CurveSlices : 1;
    Vec prev0 = StrokePoint(shape, c, 0, 0.0f, 0, n);
    Vec prev1 = StrokePoint(shape, c, 1, 0.0f, 0, n);
    for (int k = 1; k <= n; ++k) {
        float t = float(k) / float(n);
        Vec new0 = StrokePoint(shape, c, 0, t, k, n);
        // Each slice is a quad between the two edges, split into two triangles that share the
        // diagonal from prev0 to new1.
        Vec new1 = StrokePoint(shape, c, 1, t, k, n);
        FillMapped(m, prev0, prev1, new1, value);
        FillMapped(m, prev0, new1, new0, value);
        prev0 = new0;
        prev1 = new1;
    }
}

// Creates an alpha texture of kTextureSide from a canvas-sized alpha image,
// each texel the mean of 2 x 2 canvas pixels.
Texture* CreateAlphaTexture(const std::vector<uint8_t>& alpha) {
    platform::GraphicsDevice* gpu = RenderDev.gpu.get();
    if (!gpu) return nullptr;
    platform::GpuHandle device =
        gpu->CreateTexture(kTextureSide, kTextureSide, 1, 0, platform::gpu_format::kA8R8G8B8, 1);
    if (!device) return nullptr;
    platform::GpuHandle level = gpu->GetSurfaceLevel(device, 0);
    platform::LockedRect lock = gpu->LockSurface(level, nullptr, 0);
    if (!lock.bits) {
        gpu->ReleaseSurface(level);
        gpu->ReleaseTexture(device);
        return nullptr;
    }
    for (int y = 0; y < kTextureSide; ++y) {
        // Rows are found through the pitch, which may be larger than the width in bytes.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.bits) +
                                                size_t(y) * size_t(lock.pitch));
        const uint8_t* a = &alpha[size_t(2 * y) * kCanvasSide];
        for (int x = 0; x < kTextureSide; ++x) {
            // The canvas image holds only 0 or 255, so the mean has five levels: 0, 64, 128, 191
            // and 255. This is what smooths the glyph edges.
            int sum = a[2 * x] + a[2 * x + 1] + a[kCanvasSide + 2 * x] + a[kCanvasSide + 2 * x + 1];
            row[x] = uint32_t((sum + 2) / 4) << 24 | 0xFFFFFFu;
        }
    }
    gpu->UnlockSurface(level);
    gpu->ReleaseSurface(level);
    auto* texture = new Texture;
    texture->device = device;
    texture->width = texture->height = kTextureSide;
    texture->format = platform::gpu_format::kA8R8G8B8;
    return texture;
}

// Places shapes from `first` on into one texture; returns the first shape that
// did not fit (kShapeCount when all did).
int LayOutTexture(int n, int first) {
    float x = -0.984375f, y = -0.9921875f, yb = -1.0f;
    // The limits are canvas rows: each line of cells is 128 pixels apart and may fill 120, so a
    // tall shape cannot run into the line below.
    Filler.topLimit = 0;
    Filler.bottomLimit = 120;
    CharacterShape* shapes = Charset.shapes;
    for (int i = first; i < kShapeCount; ++i) {
        CharacterShape& s = shapes[i];
        // An empty shape past the lead byte shares that shape's place. The lead byte has the lower
        // index, so its coordinates are already set, perhaps by an earlier texture.
        if (i > kShapeLeadByte && s.points.empty()) {
            const CharacterShape& lead = shapes[kShapeLeadByte];
            s.fontTexture = lead.fontTexture;
            s.texLeft = lead.texLeft, s.texRight = lead.texRight;
            s.texTop = lead.texTop, s.texBottom = lead.texBottom;
            continue;
        }
        // The extra 0.015625 is a gap of 8 canvas pixels; an advance of 7 therefore steps 80 + 8 =
        // 88 pixels.
        float w = s.advance * kCellSize / 7.0f, step = w + 0.015625f;
        if (x + step > 1.0f) {
            x = -0.984375f;
            y += 0.25f;
            yb += 0.25f;
            Filler.topLimit += 128;
            Filler.bottomLimit += 128;
            // Eight lines fit. The shape at hand is not drawn yet, so its index is where the next
            // texture starts.
            if (y > 0.99f) return i;
        }
        RasteriseShape(s, x, y, kCellSize, kCellHeight, 255);
        s.fontTexture = n;
        // Maps -1..1 to 0..1 and widens the rectangle by 4 canvas pixels on each side, half the
        // gap, so neighbouring rectangles do not overlap.
        s.texLeft = (x - 0.0078125f + 1.0f) / 2.0f;
        s.texRight = (x + w) / 2.0f + 0.50390625f;
        s.texTop = (yb + 1.0f) / 2.0f;
        s.texBottom = yb / 2.0f + 0.615f;
        x += step;
    }
    return kShapeCount;
}

} // namespace

// Describes each of the stroke's two edges as a cubic sideways offset from one straight base line.
// u points across each segment; its negation for the second one matches the reversed flag in
// StrokePoint, so edge k joins the same ends in both.
void PrepareCurvedStroke(const CharacterShape& shape, CurvedStroke& c) {
    const ShapeSegment* g[2] = {&shape.segments[c.firstSegment], &shape.segments[c.secondSegment]};
    Vec mid[2], u[2];
    float half[2], length[2];
    for (int j = 0; j < 2; ++j) {
        Vec a = ToVec(shape.points[g[j]->a]), b = ToVec(shape.points[g[j]->b]);
        mid[j] = 0.5f * (a + b);
        half[j] = 0.5f * Length(b - a);
        length[j] = 2.0f * half[j];
        bool flag = (j == 0 ? c.firstDirection : c.secondDirection) != 0;
        float phi = g[j]->angle + (flag ? 0.0f : std::numbers::pi_v<float>);
        u[j] = (j == 0 ? 1.0f : -1.0f) * Vec{std::cos(phi), std::sin(phi)};
    }
    Vec e[2][2]; // e[end][edge]
    for (int k = 0; k < 2; ++k) {
        e[0][k] = mid[0] + (2.0f * float(k) - 1.0f) * half[0] * u[0];
        e[1][k] = mid[1] + (2.0f * float(k) - 1.0f) * half[1] * u[1];
    }
    // The edge with the shorter chord becomes the base line; on a tie it is edge 1.
    int sel = Length(e[1][0] - e[0][0]) < Length(e[1][1] - e[0][1]) ? 0 : 1;
    c.start = ToPoint(e[0][sel]);
    c.end = ToPoint(e[1][sel]);
    c.side0 = ToPoint(length[0] * u[0]);
    c.side1 = ToPoint(length[1] * u[1]);
    for (int k = 0; k < 2; ++k) {
        Vec d = e[1][k] - e[0][k];
        // The base edge has offset 0 at both ends and the other one +1 or -1, a full segment
        // length to the side: with sel = 1, edge 0 gets -1.
        float f0 = float(k - sel), f1 = f0;
        // The slope at each end comes from the stroke's angle there. A segment of no length gets
        // slope 0 instead of a division by zero.
        float d0 =
            length[0] > 0 ? -(Dot(d, u[0]) + std::tan(c.angles[k][0]) * Length(d)) / length[0] : 0;
        float d1 =
            length[1] > 0 ? -(Dot(d, u[1]) + std::tan(c.angles[k][1]) * Length(d)) / length[1] : 0;
        // Hermite form: the cubic is f0 at t = 0 and f1 at t = 1, with slopes d0 and d1.
        c.cubic[k][3] = 2 * f0 - 2 * f1 + d0 + d1;
        c.cubic[k][2] = 3 * f1 - 3 * f0 - 2 * d0 - d1;
        c.cubic[k][1] = d0;
        c.cubic[k][0] = f0;
    }
}

void RasteriseShape(const CharacterShape& shape, float x, float y, float size, float height,
                    uint16_t value) {
    // Positions and sizes become quarter pixels: a 1024 canvas has 2048 of them per unit, so x =
    // -0.984375 gives -2016 + 2048 = 32, which is 8 pixels from the left.
    float w2 = 2.0f * float(Filler.surface.width), h2 = 2.0f * float(Filler.surface.height);
    CellMap m{int(std::lround(w2 * x)) + int(w2), int(std::lround(h2 * y)) + int(h2),
              int(std::lround(w2 * size)), int(std::lround(h2 * height))};
    for (const ShapeTriangle& t : shape.triangles) {
        FillMapped(m, ToVec(shape.points[t.p[0]]), ToVec(shape.points[t.p[1]]),
                   ToVec(shape.points[t.p[2]]), value);
    }
    for (const ShapeDot& d : shape.dots) {
        const ShapePoint& p = shape.points[d.point];
        // Dot radii are in tenths of a design unit: rx = 10 with cw = 320 gives 46 quarter pixels,
        // one unit across.
        FillEllipse(m.X(p.x), m.Y(p.y), int(std::lround(float(d.rx) * float(m.cw) / 70.0f)),
                    int(std::lround(float(d.ry) * float(m.ch) / 90.0f)), value, 24);
    }
    for (const CurvedStroke& c : shape.strokes) RasteriseStroke(shape, c, m, value);
}

bool CreateFontTextures() {
    ForgetFontTextures();
    CurveSlices = 7;
    CharacterSpacing = 0.1f;
    for (CharacterShape& shape : Charset.shapes) {
        // Cleared first so that a shape left without a place has an empty rectangle, not one from
        // an earlier layout.
        shape.fontTexture = 0;
        shape.texLeft = shape.texRight = shape.texTop = shape.texBottom = 0.0f;
    }
    std::vector<uint16_t> canvas(size_t(kCanvasSide) * kCanvasSide);
    std::vector<uint8_t> alpha(canvas.size());
    SetFillSurface({canvas.data(), kCanvasSide, kCanvasSide, kCanvasSide * 2});
    bool ok = true;
    int next = 0;
    for (int n = 0; n < kFontTextures && next < kShapeCount; ++n) {
        ClearSurface(0);
        next = LayOutTexture(n, next);
        for (size_t i = 0; i < canvas.size(); ++i) alpha[i] = canvas[i] ? 255 : 0;
        fontMaterials[n].texture = CreateAlphaTexture(alpha);
        fontMaterialMade[n] = fontMaterials[n].texture != nullptr;
        // A texture that fails is reported, but the loop goes on, so the remaining textures are
        // still made.
        if (!fontMaterialMade[n]) {
            char line[64];
            snprintf(line, sizeof line, "Can't create : FONT%dAONLY", n);
            MessageAdd(line, ColourError);
            ok = false;
        }
    }
    // The filler points into the local canvas, so it must let go before the canvas is freed.
    SetFillSurface({});
    return ok;
}

void ForgetFontTextures() {
    for (int n = 0; n < kFontTextures; ++n) {
        if (fontMaterials[n].texture) TexDelete(fontMaterials[n].texture);
        // Resetting the material drops the deleted texture's pointer, so a second call finds
        // nothing to delete.
        fontMaterials[n] = Material{};
        fontMaterialMade[n] = false;
    }
}

// The pointer refers to a static slot: it stays valid, but its contents change when the textures
// are forgotten or made again.
Material* FontMaterial(int n) {
    if (n < 0 || n >= kFontTextures || !fontMaterialMade[n]) return nullptr;
    return &fontMaterials[n];
}
