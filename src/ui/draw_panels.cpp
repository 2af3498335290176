// Panels and rectangles of the interface through the screen-space batch.
#include "core/base/ui_hooks.h"
#include "platform/render_states.h"
#include "render/batch.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "ui/draw_local.h"
#include "ui/draw_text.h"
#include "ui/primitives_2d.h"
#include "ui/ui.h"

#include <algorithm>

namespace {

// Changed only by UseBatchTexture, which opens a batch, and Draw2DFlush, which closes it.
int batchTexture = BatchClosed;
constexpr uint32_t kBatchFlushVertices = 5120;

Material* BatchMaterial(int texture) {
    switch (texture) {
    case BatchButton:
        return Builtins.button;
    case BatchSmall:
        return Builtins.smallButton;
    case BatchIcons:
        return Builtins.flags;
    default:
        return nullptr;
    }
}

// Sides of a panel and their corner sizes; an edge on the screen border moves
// one pixel out and loses its corner.
struct PanelBox {
    float x[4], y[4]; ///< cut positions: edge, corner end, corner start, edge
    float cl, cr, ct, cb;
};

// The corner width is scaled by heightRatio so that corners are square in pixels: at 1920 by 1080
// a height of 0.016 gives a width of 0.009, and both come to 8.64 pixels. The border tests are
// exact, so an edge at -0.999 keeps its corner and its place.
PanelBox MakeBox(float left, float top, float right, float bottom, float cornerH) {
    const InterfaceGeometry& g = UiGeometry;
    float cornerW = cornerH * g.heightRatio;
    PanelBox b{{}, {}, cornerW, cornerW, cornerH, cornerH};
    if (left == -1) left -= g.pixelX, b.cl = 0;
    if (right == 1) right += g.pixelX, b.cr = 0;
    if (top == -1) top -= g.pixelY, b.ct = 0;
    if (bottom == 1) bottom += g.pixelY, b.cb = 0;
    b.x[0] = left, b.x[1] = left + b.cl, b.x[2] = right - b.cr, b.x[3] = right;
    b.y[0] = top, b.y[1] = top + b.ct, b.y[2] = bottom - b.cb, b.y[3] = bottom;
    return b;
}

// Texture cuts for both axes: the corners take the outer 0.49 on each side, and the narrow strip
// from 0.49 to 0.51 is stretched over the middle.
constexpr float kCut[4] = {0.0f, 0.49f, 0.51f, 1.0f};

void NineSlice(const PanelBox& b, uint32_t colour) {
    // A side that lost its corner has a column or row of zero size, which is left out here.
    bool col[3] = {b.cl != 0, true, b.cr != 0};
    bool row[3] = {b.ct != 0, true, b.cb != 0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (col[i] && row[j])
                BatchQuad(b.x[i], b.y[j], b.x[i + 1], b.y[j + 1], kCut[i], kCut[j], kCut[i + 1],
                          kCut[j + 1], colour);
}

} // namespace

void UseBatchTexture(int texture) {
    if (texture == batchTexture) return;
    // The waiting vertices belong to the old material, so they must go out before the new batch
    // begins.
    Draw2DFlush();
    Batch2DBegin(BatchMaterial(texture));
    batchTexture = texture;
}

void LimitBatch() {
    // Tested after a whole shape, so a batch can pass the limit by that shape's vertices but no
    // shape is split. The flush also closes the batch, and the next shape opens it again.
    if (batchTexture != BatchClosed && Batch2D.vertexCount >= kBatchFlushVertices) Draw2DFlush();
}

void Draw2DFlush() {
    if (batchTexture == BatchClosed) return;
    Batch2DFlush();
    batchTexture = BatchClosed;
}

uint32_t PanelColour(bool dim, int red, int green, int blue, bool translucent) {
    if (dim) {
        red = std::max(red - 24, 0);
        green = std::max(green - 24, 0);
        blue = std::max(blue - 24, 0);
    }
    // ButtonAlpha is combined as it stands, so it must hold its value in the top byte and leave
    // the colour bits zero.
    uint32_t alpha = translucent ? ButtonAlpha : 0xFF000000u;
    return alpha | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

void DrawPanel(const UiColour& colour, bool dim, float left, float top, float right, float bottom,
               int style, bool bigAlpha) {
    float width = right - left, height = bottom - top;
    bool small = width < 0.099f || height < 0.099f;
    uint32_t argb = PanelColour(dim, colour.red, colour.green, colour.blue, style < 2);
    if (style < 2 && bigAlpha) argb = (argb & 0xFFFFFFu) | BigAlpha;
    UseBatchTexture(small ? BatchSmall : BatchButton);
    PanelBox b = MakeBox(left, top, right, bottom, small ? 0.008f : 0.016f);
    // Too low for its two corner rows: one quad from the plain middle of the texture replaces the
    // slices. The 0.001 also catches a panel whose middle row would be a sliver; a small one
    // 0.0165 high, with corners of 0.008 each, is drawn this way.
    if (height - 0.001f < b.ct + b.cb) {
        BatchQuad(b.x[0], b.y[0], b.x[3], b.y[3], 0.49f, 0.49f, 0.51f, 0.51f, argb);
    } else if (width - 0.001f < b.cl + b.cr) {
        // Too narrow for its corner columns: each row maps the full texture width, which squeezes
        // both rounded sides into the panel.
        for (int j = 0; j < 3; ++j)
            if (j == 1 || (j == 0 ? b.ct : b.cb) != 0)
                BatchQuad(b.x[0], b.y[j], b.x[3], b.y[j + 1], 0, kCut[j], 1, kCut[j + 1], argb);
    } else {
        NineSlice(b, argb);
    }
    LimitBatch();
}

void DrawPanelBlended(const UiColour& colour, bool dim, float left, float top, float right,
                      float bottom, int style, bool bigAlpha) {
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    DrawPanel(colour, dim, left, top, right, bottom, style, bigAlpha);
    // Batched quads are drawn at the flush, so it has to come before blending goes off. Anything
    // already waiting in the same batch is blended as well, and blending is off on return whatever
    // it was before.
    Draw2DFlush();
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}

void DrawFadePanel(const UiColour& colour, bool dim, float left, float top, float right,
                   float bottom, bool bigAlpha) {
    uint32_t argb = PanelColour(dim, colour.red, colour.green, colour.blue, true);
    if (bigAlpha) argb = (argb & 0xFFFFFFu) | BigAlpha;
    // Keeps the colour and drops only the alpha, so the left side fades out without shifting
    // towards black.
    uint32_t clear = argb & 0xFFFFFFu;
    float cr = 0.016f * UiGeometry.heightRatio;
    if (right == 1) right += UiGeometry.pixelX, cr = 0;
    float y[4] = {top, top + 0.016f, bottom - 0.016f, bottom};
    // The fade straddles the given left edge: for left = 0 it runs from clear at -0.1 to full
    // alpha at 0.05.
    float x0 = left - 0.1f, x1 = left + 0.05f, x2 = right - cr;
    UseBatchTexture(BatchButton);
    for (int j = 0; j < 3; ++j) {
        uint32_t a = Batch2DVertex(x0, y[j], 0.48f, kCut[j], clear);
        uint32_t b = Batch2DVertex(x1, y[j], 0.49f, kCut[j], argb);
        uint32_t c = Batch2DVertex(x1, y[j + 1], 0.49f, kCut[j + 1], argb);
        uint32_t d = Batch2DVertex(x0, y[j + 1], 0.48f, kCut[j + 1], clear);
        Batch2DQuad(a, b, c, d);
        BatchQuad(x1, y[j], x2, y[j + 1], 0.49f, kCut[j], 0.51f, kCut[j + 1], argb);
        if (cr != 0) BatchQuad(x2, y[j], right, y[j + 1], 0.51f, kCut[j], 1, kCut[j + 1], argb);
    }
    LimitBatch();
}

void DrawRect(float left, float top, float right, float bottom, uint32_t argb) {
    const InterfaceGeometry& g = UiGeometry;
    if (left == -1) left -= g.pixelX;
    if (right == 1) right += g.pixelX;
    if (top == -1) top -= g.pixelY;
    if (bottom == 1) bottom += g.pixelY;
    UseBatchTexture(BatchFlat);
    BatchQuad(left, top, right, bottom, 0, 0, 1, 1, argb);
    LimitBatch();
}

// Draws only the black tab; the text is just measured for its width. The tab hangs from the top
// left of the screen, so the lower right corner is the only rounded one.
void DrawTitleTab(const char* text, float bottom) {
    float h = bottom + 1;
    float s = h * 0.6f;
    float width = MeasureText(text ? text : "", s / 2, TranslationCodePage);
    float x0 = -1 - UiGeometry.pixelX, y0 = -1 - UiGeometry.pixelY;
    // For bottom = -0.9, h is 0.1 and s is 0.06, so the terms after the width add 0.0075, 0.01 and
    // 0.0125: the tab ends 0.03 beyond the text's width.
    float x2 = -1 + width + s * 0.125f + 0.01f + s * 0.125f * 1.6667f;
    // The corner's height is its width times widthRatio, which makes it square in pixels.
    float x1 = x2 - 0.006f, y1 = bottom - 0.006f * UiGeometry.widthRatio;
    uint32_t black = 0xFF000000u;
    UseBatchTexture(BatchSmall);
    BatchQuad(x0, y0, x1, y1, 0.49f, 0.49f, 0.51f, 0.51f, black);
    BatchQuad(x1, y0, x2, y1, 0.51f, 0.49f, 1, 0.51f, black);
    BatchQuad(x0, y1, x1, bottom, 0.49f, 0.51f, 0.51f, 1, black);
    BatchQuad(x1, y1, x2, bottom, 0.51f, 0.51f, 1, 1, black);
    LimitBatch();
}
