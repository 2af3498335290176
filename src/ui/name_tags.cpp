// Name tags: texts drawn at once as quads in 3D (y upward) through the main 3D
// batch, in the view the caller has set (a car's). A character of a script
// font that is not cached yet shows from the next frame on: a placeholder in
// the screen queue gets it its slot in the frame's first glyph pass.
#include "ui/name_tags.h"

#include "render/batch.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "ui/charset.h"
#include "ui/font_textures.h"
#include "ui/glyph_cache.h"
#include "ui/text_local.h"
#include "ui/text_units.h"

#include <cstddef>

namespace {

// callColour keeps the colour passed in, so escapes can return to it and borrow its alpha, while
// colour is what the next glyph gets. The edges top and h are fixed for the whole text; x moves on
// with every character drawn.
struct TagPen {
    float x, top, h, depth, size;
    int direction; ///< 1, or -1 when mirrored
    int codePage;
    uint32_t callColour, colour;
};

bool Full(const TextQueue& q) {
    return q.count >= q.capacity;
}

// A glyph that finds the list full is dropped without notice to the caller.
void AppendTagGlyph(const GlyphItem& g) {
    TextQueue& tags = TextQueues[kNameTagQueue];
    if (!Full(tags)) tags.glyphs[size_t(tags.count++)] = g;
}

// The screen queue gets a glyph that draws nothing but holds the slot.
void QueuePlaceholder(uint16_t dbPage, uint8_t trail, int slot) {
    // There is no capacity test here: TagCacheGlyph has to make sure of room in the screen queue
    // first.
    TextQueue& screen = TextQueues[0];
    GlyphItem& g = screen.glyphs[size_t(screen.count++)];
    g = GlyphItem{
        kPendingPage, kNameTagPlaceholder, int16_t(slot), dbPage, trail, 0, 0, 0, 0, 0, 0, 0};
    if (slot >= 0)
        LockCacheSlot(slot);
    else
        ++screen.pending;
}

void TagCacheGlyph(TagPen& pen, const CharacterEntry& lead, uint8_t trail, int width, float advance,
                   int slot) {
    // Both queues are tested before either is touched, so a placeholder is not queued for a glyph
    // that has no room. The pen does not move in this case.
    if (Full(TextQueues[0]) || Full(TextQueues[kNameTagQueue])) return;
    QueuePlaceholder(lead.shape, uint8_t(trail - 64), slot);
    // The advance is in sevenths of the size: an advance of 5 at size 14 moves the pen by 10, to
    // the left when mirrored.
    float x1 = pen.x + float(pen.direction) * advance * pen.size / 7.0f;
    // Without a slot just the placeholder is queued, yet the pen still moves, so the following
    // characters already stand where they will be once the glyph appears.
    if (slot >= 0) {
        const CodePageRecord& record = CurrentCodePage();
        // Cached glyphs are spread over pages of kGlyphCacheSlots slots, numbered on from
        // kFirstCachePage. The code page record adjusts the top and bottom edges for its glyphs.
        AppendTagGlyph(GlyphItem{uint8_t(kFirstCachePage + slot / kGlyphCacheSlots), 0,
                                 int16_t(slot), lead.shape, uint8_t(trail - 64), uint8_t(width),
                                 pen.x, pen.top + pen.h * record.topOffset, x1,
                                 pen.top - pen.h * record.heightFactor, pen.colour, pen.colour});
    }
    pen.x = x1;
}

// Leaves the pen where it is, so that a base shape and its overlay land on the same spot;
// TagCharacter moves it once afterwards.
void TagShape(const TagPen& pen, int shape) {
    const CharacterShape& s = Charset.shapes[shape];
    float x1 = pen.x + float(pen.direction) * (s.advance / 7.0f + CharacterSpacing) * pen.size;
    AppendTagGlyph(GlyphItem{uint8_t(s.fontTexture), 0, int16_t(shape), 0, 0, 0, pen.x, pen.top, x1,
                             pen.top - pen.h, pen.colour, pen.colour});
}

void TagCharacter(TagPen& pen, uint8_t byte, const uint8_t*& p) {
    const CharacterEntry& entry = CurrentCodePage().Entry(byte);
    int shape = entry.shape;
    if (entry.flags & kLeadByteFlags) {
        // When the text ends after a lead byte, p stays on the zero and the caller's loop can
        // still stop there.
        uint8_t trail = *p ? *p++ : 0;
        int width = 0, slot = -1;
        float advance = 0.0f;
        shape = LookupDoubleByteGlyph(entry, trail, &width, &advance, &slot);
        // A negative shape means the glyph comes from the cache instead of the fixed shapes.
        // TagCacheGlyph then moves the pen itself, so the code below must not run.
        if (shape < 0) return TagCacheGlyph(pen, entry, trail, width, advance, slot);
    }
    // Shape 0 draws nothing but still takes up its advance.
    if (shape != 0) TagShape(pen, shape);
    if (!(entry.flags & kLeadByteFlags) && entry.overlay) TagShape(pen, entry.overlay);
    pen.x +=
        float(pen.direction) * (Charset.shapes[shape].advance / 7.0f + CharacterSpacing) * pen.size;
}

// Returns true just for a character, which the caller then draws; the other units change the
// colour or code page, or are ignored.
bool ApplyTagUnit(const TextUnit& u, TagPen& pen) {
    uint32_t alpha = pen.callColour & 0xFF000000u;
    switch (u.kind) {
    case TextUnit::Colour:
        // With a call colour of 0x80FFFFFF and an escape RGB of 0xFF0000, the result is
        // 0x80FF0000, so a half-transparent tag stays so.
        pen.colour = alpha | EscapeRgb(u.colour);
        return false;
    case TextUnit::CallColourAndPage:
        SelectCodePage(pen.codePage);
        pen.colour = pen.callColour;
        return false;
    case TextUnit::CallColour:
        pen.colour = pen.callColour;
        return false;
    case TextUnit::CallColourPageZero:
        SelectCodePage(0);
        pen.colour = pen.callColour;
        return false;
    case TextUnit::Character:
        return true;
    default:
        return false;
    }
}

void AddTagQuad(const GlyphItem& g, float depth, bool mirrored) {
    float uL = 0, uR = 0, vT = 0, vB = 0;
    GlyphTextureRect(g, uL, uR, vT, vB);
    uint32_t a = Batch3DVertex(g.x0, g.y0, depth, uL, vT, g.colourTop);
    uint32_t b = Batch3DVertex(g.x0, g.y1, depth, uL, vB, g.colourBottom);
    uint32_t c = Batch3DVertex(g.x1, g.y0, depth, uR, vT, g.colourTop);
    uint32_t d = Batch3DVertex(g.x1, g.y1, depth, uR, vB, g.colourBottom);
    // When mirrored, x1 lies left of x0. Taking the corners the other way round keeps the same
    // winding on screen, so culling treats both cases alike.
    if (mirrored)
        Batch3DQuad(a, b, d, c);
    else
        Batch3DQuad(a, c, d, b);
}

} // namespace

void DrawNameTagGlyphs(float depth, bool mirrored) {
    TextQueue& tags = TextQueues[kNameTagQueue];
    ResetWorldTransform();
    int pages = kFirstCachePage + CountGlyphCachePages();
    // One batch is drawn per texture page, since a batch has one material. The glyphs are counted
    // first because Batch3DBegin is told the sizes up front: 4 vertices and 2 triangles for a
    // glyph.
    for (int page = 0; page < pages && tags.count > 0; ++page) {
        int n = 0;
        for (int i = 0; i < tags.count; ++i) n += tags.glyphs[size_t(i)].page == page;
        if (n == 0) continue;
        Material* material = GlyphPageMaterial(page);
        if (!material) break;
        Batch3DBegin(material, uint32_t(n * 4), uint32_t(n * 2));
        for (int i = 0; i < tags.count; ++i) {
            const GlyphItem& g = tags.glyphs[size_t(i)];
            if (g.page == page) AddTagQuad(g, depth, mirrored);
        }
        Batch3DFlush();
    }
    // The list is emptied even if a missing material ended the loop early, so old glyphs do not
    // turn up in the next tag.
    tags.count = 0;
    SetViewTransform(CameraMatrix);
}

float DrawNameTagText(const char* text, float x, float y, float depth, float size, float height,
                      uint32_t colour, bool mirrored, int codePage) {
    SelectCodePage(codePage);
    // For y = 0 and height 23 the top edge is at -3 and the cell is 20 high, reaching down to -23.
    TagPen pen{x,
               y - height * 3.0f / 23.0f,
               height * 20.0f / 23.0f,
               depth,
               size,
               mirrored ? -1 : 1,
               codePage,
               colour,
               colour};
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        // NextTextUnit moves p past the unit. TagCharacter also takes p by reference, because a
        // double-byte character uses up one more byte.
        TextUnit u = NextTextUnit(p);
        if (ApplyTagUnit(u, pen)) TagCharacter(pen, u.byte, p);
    }
    DrawNameTagGlyphs(depth, mirrored);
    return pen.x;
}
