#pragma once
// Text queues: the glyphs, coloured quads and rectangles a frame queues, drawn
// by the queue passes of text.h.

#include <cstdint>
#include <vector>

// One queued glyph (32 bytes).
struct GlyphItem {
    uint8_t page;    ///< 0..3 font texture; 4 + n glyph cache page n; 255 pending
    int8_t clip;     ///< see DrawText; '~' a name-tag placeholder
    int16_t shape;   ///< shape number, or the glyph cache slot
    uint16_t dbPage; ///< double-byte page of a cache glyph
    uint8_t trail;   ///< trail byte - 64 of a cache glyph
    uint8_t width;   ///< pixel width of a cache glyph
    float x0, y0, x1, y1;
    uint32_t colourTop, colourBottom;
};
static_assert(sizeof(GlyphItem) == 32);

struct ColouredQuad {
    uint32_t colour;
    float x[4], y[4];
};
struct NeedleRect {
    uint32_t colour;
    float x0, y0, x1, y1;
};

struct TextQueue {
    int capacity = 0;
    int count = 0;
    int pending = 0; ///< glyphs waiting for a glyph cache slot
    std::vector<GlyphItem> glyphs;
    int quadCount = 0;
    ColouredQuad quads[256];
    int rectCount = 0;
    NeedleRect rects[256];
};

constexpr uint8_t kPendingPage = 255;       ///< a cache glyph waiting for its slot
constexpr uint8_t kFirstCachePage = 4;      ///< page byte of glyph cache page 0
constexpr int8_t kNameTagPlaceholder = '~'; ///< clip of a glyph that only locks a slot

constexpr int kScreenQueueGlyphs = 4096;
constexpr int kInstrumentQueueGlyphs = 96;

constexpr int kNameTagQueue = 2;
// 0 the screen queue, 1 the instrument queue, 2 the name-tag list.
// Frame lifetime: filled while drawing, emptied by each flush.
extern TextQueue TextQueues[3];
TextQueue& CurrentTextQueue();

// The RGB of a colour escape's bits (1 red, 2 green, 4 blue), alpha 0.
constexpr uint32_t EscapeRgb(uint8_t bits) {
    return (bits & 1 ? 0xFF0000u : 0) | (bits & 2 ? 0xFF00u : 0) | (bits & 4 ? 0xFFu : 0);
}

// Allocates the glyph arrays (at the end of LoadCharacterSet).
void CreateTextQueues();
void FreeTextQueues();
struct Material;
// The texture rectangle of a glyph (before its clip).
void GlyphTextureRect(const GlyphItem& g, float& uL, float& uR, float& vT, float& vB);
// The material of a glyph page byte: font textures 0..3, then the cache pages;
// null when it has none.
Material* GlyphPageMaterial(int page);

// Draws glyphs [first, last) of the current queue, then its quads and
// rectangles.
void DrawQueuedGlyphs(int first, int last);
