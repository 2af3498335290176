/*
 * Turns simple shapes into vertices of the shared screen-space batch, or stores coloured quads and
 * rectangles in the current text queue for a later pass. Discs, squares and rectangles only add to
 * a batch that is already open. Sprites have their own begin and end, which must get the same
 * alpha flag so that blending is switched off exactly when it was switched on.
 */
#include "ui/primitives_2d.h"

#include "platform/render_states.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/state_cache.h"
#include "ui/charset.h"
#include "ui/font_textures.h"
#include "ui/text_local.h"

#include <algorithm>
#include <cmath>

namespace {

// Only y is stretched: with an aspect of 1.6, a radius of 0.1 becomes 0.16 vertically.
float Vertical(float size, bool aspect) {
    return aspect ? size * Frame.aspect : size;
}

const CharacterShape* Shape(int shape) {
    return shape >= 0 && shape < kShapeCount ? &Charset.shapes[shape] : nullptr;
}

} // namespace

void QueueQuad2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour) {
    TextQueue& q = CurrentTextQueue();
    if (q.quadCount >= kQueuedQuads) return;
    q.quads[q.quadCount++] = ColouredQuad{colour, {x1, x2, x3, x4}, {y1, y2, y3, y4}};
}

void QueueRect2D(float x0, float y0, float x1, float y1, uint32_t colour) {
    TextQueue& q = CurrentTextQueue();
    if (q.rectCount >= kQueuedRects) return;
    q.rects[q.rectCount++] = NeedleRect{colour, x0, y0, x1, y1};
}

void DrawCircle2D(int segments, float x, float y, float radius, uint32_t colour, bool aspect) {
    int n = std::max(segments, 3);
    float ry = Vertical(radius, aspect);
    uint32_t centre = Batch2DVertex(x, y, 0, 0, colour);
    uint32_t first = Batch2DVertex(x + radius, y, 0, 0, colour);
    uint32_t previous = first;
    for (int i = 1; i <= n; ++i) {
        float a = float(2 * M_PI) * float(i) / float(n);
        // The last step reuses the first rim vertex, so the disc closes without a rounding gap; 4
        // segments take 5 vertices and 4 triangles.
        uint32_t rim =
            i == n ? first
                   : Batch2DVertex(x + radius * std::cos(a), y - ry * std::sin(a), 0, 0, colour);
        Batch2DTriangle(centre, rim, previous);
        previous = rim;
    }
}

void DrawCentredQuad(float x, float y, float halfSize, uint32_t colour, bool aspect) {
    float h = halfSize, hy = Vertical(halfSize, aspect);
    uint32_t a = Batch2DVertex(x - h, y - hy, 0, 0, colour);
    uint32_t b = Batch2DVertex(x + h, y - hy, 1, 0, colour);
    uint32_t c = Batch2DVertex(x - h, y + hy, 0, 1, colour);
    uint32_t d = Batch2DVertex(x + h, y + hy, 1, 1, colour);
    // The vertices were made row by row, so d comes before c to follow the outline.
    Batch2DQuad(a, b, d, c);
}

void BatchQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
               uint32_t colour) {
    uint32_t a = Batch2DVertex(x0, y0, u0, v0, colour);
    uint32_t b = Batch2DVertex(x1, y0, u1, v0, colour);
    uint32_t c = Batch2DVertex(x1, y1, u1, v1, colour);
    uint32_t d = Batch2DVertex(x0, y1, u0, v1, colour);
    Batch2DQuad(a, b, c, d);
}

void BeginSpriteBatch(int shape, bool alpha) {
    if (alpha) SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    const CharacterShape* s = Shape(shape);
    Batch2DBegin(s ? FontMaterial(s->fontTexture) : nullptr);
}

void DrawRotatedSprite(int shape, float x, float y, float size, uint32_t colour, float angle,
                       bool aspect) {
    const CharacterShape* s = Shape(shape);
    if (!s) return;
    float r = size, ry = Vertical(size, aspect);
    // The corners lie on a circle of radius size, and the 45 degree offset makes the sides upright
    // at angle 0: size 0.1 then puts each corner about 0.071 from the centre in x.
    float phi = angle - float(M_PI / 4), sn = std::sin(phi), cs = std::cos(phi);
    uint32_t a = Batch2DVertex(x - r * sn, y - ry * cs, s->texLeft, s->texTop, colour);
    uint32_t b = Batch2DVertex(x + r * cs, y - ry * sn, s->texLeft, s->texBottom, colour);
    uint32_t c = Batch2DVertex(x + r * sn, y + ry * cs, s->texRight, s->texBottom, colour);
    uint32_t d = Batch2DVertex(x - r * cs, y + ry * sn, s->texRight, s->texTop, colour);
    Batch2DQuad(a, b, c, d);
}

void EndSpriteBatch(bool alpha) {
    // Flush before blending goes off, so that the batched sprites are drawn with it on.
    Batch2DFlush();
    if (alpha) SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}
