// Text drawing into the text queues and drawing the queues.
#include "ui/text.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/ui_hooks.h"
#include "render/batch.h"
#include "render/game_textures.h"
#include "ui/buttons.h"
#include "ui/charset.h"
#include "ui/colours.h"
#include "ui/font_textures.h"
#include "ui/glyph_cache.h"
#include "ui/input_method.h"
#include "ui/text_local.h"
#include "ui/text_units.h"

#include <algorithm>
#include <cstdlib>

float TextWidthScale = 1.0f;
float TextShift = 0.0f;
bool TextShadowOption = true;
float FramePixelX = 2.0f / 800.0f, FramePixelY = 2.0f / 600.0f;
TextQueue TextQueues[3];

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF, kOpaqueBlack = 0xFF000000;
// A glyph takes four vertices, so 1280 glyphs on one page reach this and are flushed in the middle
// of the page.
constexpr uint32_t kFlushVertices = 5120;

int currentQueue = 0;
// One mark serves whichever queue was current at MarkTextQueue, so the same queue has to be
// current again for the two passes.
int queueMark = 0;

// The alpha is forced to opaque, so text after a colour escape loses any transparency of the
// call's colours.
uint32_t EscapeColour(uint8_t bits) {
    return kOpaqueBlack | EscapeRgb(bits);
}

// What one DrawText call draws with.
struct TextPen {
    // y is the caller's top edge; top and boxHeight describe the glyph box inside the cell and
    // equal y and height for kCursorExact.
    float x, y, top, size, height, boxHeight;
    int clip, cursor, codePage;
    uint32_t callColour, colourTop, colourBottom;
};

// Applies a colour or code page escape; false for anything but a character.
bool ApplyUnit(const TextUnit& u, TextPen& pen) {
    switch (u.kind) {
    case TextUnit::Colour:
        // A shadow has to stay in its one colour, so the escape is consumed but changes nothing;
        // the cases below go back to the call colour, which for a shadow is the shadow colour.
        if (pen.cursor != kCursorShadow) pen.colourTop = pen.colourBottom = EscapeColour(u.colour);
        return false;
    case TextUnit::CallColourAndPage:
        SelectCodePage(pen.codePage);
        pen.colourTop = pen.colourBottom = pen.callColour;
        return false;
    case TextUnit::CallColour:
        pen.colourTop = pen.colourBottom = pen.callColour;
        return false;
    case TextUnit::CallColourPageZero:
        SelectCodePage(0);
        pen.colourTop = pen.colourBottom = pen.callColour;
        return false;
    case TextUnit::Character:
        return true;
    default:
        return false;
    }
}

// Queues a glyph drawn from a glyph cache (pending while its slot is -1);
// false when the queue is full.
bool QueueCacheGlyph(const TextPen& pen, uint16_t dbPage, uint8_t trail, int width, float advance,
                     int slot) {
    TextQueue& q = CurrentTextQueue();
    if (q.count >= q.capacity) return false;
    const CodePageRecord& record = CurrentCodePage();
    GlyphItem& g = q.glyphs[size_t(q.count++)];
    // The corners are fixed now, while the code page and pen are known; only page and slot may
    // still be open. The trail is stored as its distance from 64. An advance of 14 at size 0.03
    // gives a glyph 0.06 wide.
    g = GlyphItem{kPendingPage,
                  int8_t(pen.clip),
                  int16_t(slot),
                  dbPage,
                  uint8_t(trail - 64),
                  uint8_t(width),
                  pen.x,
                  pen.top - pen.boxHeight * record.topOffset,
                  pen.x + advance * pen.size / 7.0f,
                  pen.top + pen.boxHeight * record.heightFactor,
                  pen.colourTop,
                  pen.colourBottom};
    if (slot >= 0) {
        // The page number follows from the slot, since cache pages are numbered after the font
        // textures. The lock is released by UnlockGlyphCaches at the end of the second pass, after
        // the glyph has been drawn.
        g.page = uint8_t(kFirstCachePage + slot / kGlyphCacheSlots);
        LockCacheSlot(slot);
    } else {
        // A non-zero count makes the next first pass or full flush call AddUnknown before it
        // draws.
        ++q.pending;
    }
    return true;
}

// Takes p by reference because a double-byte character consumes its trail here, after NextTextUnit
// has returned only the lead.
void DrawCharacter(TextPen& pen, uint8_t byte, const uint8_t*& p) {
    const CharacterEntry& entry = CurrentCodePage().Entry(byte);
    int shape = entry.shape;
    if (entry.flags & kLeadByteFlags) {
        uint8_t trail = *p ? *p++ : 0; // never past the terminator
        int width = 0, slot = -1;
        float advance = 0.0f;
        shape = LookupDoubleByteGlyph(entry, trail, &width, &advance, &slot);
        // A negative shape means the glyph comes from a cache, not from the character shapes, so
        // the shape table below must not be indexed with it.
        if (shape < 0) {
            // When the queue is full the pen stays put, so the returned x covers just the cache
            // glyphs that were queued. Shape glyphs below move the pen even when dropped.
            if (QueueCacheGlyph(pen, entry.shape, trail, width, advance, slot))
                pen.x += advance * pen.size / 7.0f;
            return;
        }
    }
    // Shape 0 queues nothing but still moves the pen by its advance.
    if (shape != 0)
        QueueGlyph(shape, pen.x, pen.top, pen.size, pen.boxHeight, pen.clip, pen.colourTop,
                   pen.colourBottom);
    // The overlay goes over the same cell, so it is queued before the pen moves. With flags set it
    // starts at the full cell's top instead of the reduced box.
    if (!(entry.flags & kLeadByteFlags) && entry.overlay && pen.cursor != kCursorExact)
        QueueGlyph(entry.overlay, pen.x, entry.flags ? pen.y : pen.top, pen.size, pen.boxHeight,
                   pen.clip, pen.colourTop, pen.colourBottom);
    // Same width as QueueGlyph gives the quad, so neighbouring glyphs meet. An advance of 7 with
    // no spacing moves the pen by exactly one size.
    pen.x += (Charset.shapes[shape].advance / 7.0f + CharacterSpacing) * pen.size;
}

// Texture rectangle of a glyph after its clip; adjusts the glyph's corners.
void ClipGlyph(GlyphItem& g, float& vT, float& vB) {
    // The texture edge moves by the same share as the screen edge, so the glyph is cut and not
    // squeezed: clip 25 moves the top a quarter of the way down in both.
    if (g.clip >= 1 && g.clip <= 100) {
        float k = float(g.clip) / 100.0f;
        g.y0 += k * (g.y1 - g.y0);
        vT += k * (vB - vT);
    } else if (g.clip <= -1 && g.clip >= -100) {
        // The bottom edge moves up instead: clip -25 leaves the top quarter of the glyph.
        float k = float(-g.clip) / 100.0f;
        g.y1 = g.y0 + k * (g.y1 - g.y0);
        vB = vT + k * (vB - vT);
    } else if (g.clip == 127) {
        // TextShift is read when the queue is drawn, not when the text is queued, so it must still
        // hold the wanted value during the flush.
        g.x0 += TextShift;
        g.x1 += TextShift;
    }
}

// Works on a copy because ClipGlyph moves the corners, while the queued item must stay as it was.
void AddGlyphQuad(GlyphItem g) {
    float uL = 0, uR = 0, vT = 0, vB = 0;
    GlyphTextureRect(g, uL, uR, vT, vB);
    ClipGlyph(g, vT, vB);
    uint32_t a = Batch2DVertex(g.x0, g.y0, uL, vT, g.colourTop);
    uint32_t b = Batch2DVertex(g.x0, g.y1, uL, vB, g.colourBottom);
    uint32_t c = Batch2DVertex(g.x1, g.y0, uR, vT, g.colourTop);
    uint32_t d = Batch2DVertex(g.x1, g.y1, uR, vB, g.colourBottom);
    Batch2DQuad(a, c, d, b); // clockwise on screen: the side the batch draws
}

// Draws the glyphs of one page; false when the page has no material.
bool DrawGlyphPage(TextQueue& q, int page, int first, int last) {
    bool any = false;
    // Looks for a first glyph on the page before asking for its material, so an unused page counts
    // as success and does not end the caller's loop.
    for (int i = first; i < last && !any; ++i) any = q.glyphs[size_t(i)].page == page;
    if (!any) return true;
    Material* material = GlyphPageMaterial(page);
    if (!material) return false;
    Batch2DBegin(material);
    for (int i = first; i < last; ++i) {
        const GlyphItem& g = q.glyphs[size_t(i)];
        if (g.page != page) continue;
        AddGlyphQuad(g);
        if (Batch2D.vertexCount >= kFlushVertices) {
            Batch2DFlush();
            Batch2DBegin(material);
        }
    }
    Batch2DFlush();
    return true;
}

void DrawQuads(TextQueue& q) {
    const CharacterShape& solid = Charset.shapes[kShapeSolid];
    Material* material = FontMaterial(solid.fontTexture);
    if (q.quadCount && material) {
        Batch2DBegin(material);
        float uL = solid.texLeft, uR = solid.texRight, vT = solid.texTop, vB = solid.texBottom;
        // Corners 0 to 3 of a quad are bottom right, bottom left, top right and top left in the
        // texture; the order 0, 1, 3, 2 below therefore goes round the outline instead of crossing
        // it.
        float u[4] = {uR, uL, uR, uL}, v[4] = {vB, vB, vT, vT};
        for (int i = 0; i < q.quadCount; ++i) {
            const ColouredQuad& quad = q.quads[i];
            uint32_t k[4];
            for (int c = 0; c < 4; ++c)
                k[c] = Batch2DVertex(quad.x[c], quad.y[c], u[c], v[c], quad.colour);
            Batch2DQuad(k[0], k[1], k[3], k[2]);
        }
        Batch2DFlush();
    }
    // Emptied even when there was no material to draw with, so undrawn quads cannot pile up from
    // frame to frame.
    q.quadCount = 0;
    if (q.rectCount && Builtins.needleCentre) {
        Batch2DBegin(Builtins.needleCentre);
        for (int i = 0; i < q.rectCount; ++i) {
            const NeedleRect& r = q.rects[i];
            Batch2DQuad(Batch2DVertex(r.x0, r.y0, 0, 0, r.colour),
                        Batch2DVertex(r.x1, r.y0, 1, 0, r.colour),
                        Batch2DVertex(r.x1, r.y1, 1, 1, r.colour),
                        Batch2DVertex(r.x0, r.y1, 0, 1, r.colour));
        }
        Batch2DFlush();
    }
    q.rectCount = 0;
}

} // namespace

void GlyphTextureRect(const GlyphItem& g, float& uL, float& uR, float& vT, float& vB) {
    if (g.page < kFontTextures) {
        const CharacterShape& s = Charset.shapes[g.shape];
        uL = s.texLeft, uR = s.texRight, vT = s.texTop, vB = s.texBottom;
        return;
    }
    // For a cached glyph, shape holds the slot number. A cache page is a grid of 8 by 8 cells:
    // slot 75 is column 3, row 9 % 8 = 1, so uL is 0.375 and vT 0.125.
    int c = g.shape;
    uL = float(c % 8) * 0.125f;
    uR = uL + float(g.width) / 512.0f;
    vT = float(c / 8 % 8) * 0.125f;
    // A cell is 32 of 256 rows high; its last row is left out.
    vB = vT + 31.0f / 256.0f;
}

Material* GlyphPageMaterial(int page) {
    return page < kFontTextures ? FontMaterial(page) : GlyphCacheMaterial(page - kFirstCachePage);
}

TextQueue& CurrentTextQueue() {
    return TextQueues[currentQueue];
}

void CreateTextQueues() {
    const int capacity[3] = {kScreenQueueGlyphs, kInstrumentQueueGlyphs, kInstrumentQueueGlyphs};
    for (int i = 0; i < 3; ++i) {
        TextQueue& q = TextQueues[i];
        q.capacity = capacity[i];
        // Allocated at full size at once: queueing writes by index and never grows the vector.
        q.glyphs.assign(size_t(capacity[i]), GlyphItem{});
        q.count = q.pending = q.quadCount = q.rectCount = 0;
    }
    currentQueue = queueMark = 0;
}

void FreeTextQueues() {
    for (TextQueue& q : TextQueues) {
        q.glyphs.clear();
        q.glyphs.shrink_to_fit();
        // With capacity 0 later glyphs are dropped, so text calls after this do not write into the
        // freed storage.
        q.capacity = q.count = q.pending = q.quadCount = q.rectCount = 0;
    }
    currentQueue = queueMark = 0;
}

void QueueGlyph(int shape, float x, float y, float size, float height, int clip, uint32_t colourTop,
                uint32_t colourBottom) {
    TextQueue& q = CurrentTextQueue();
    if (q.count >= q.capacity || shape < 0 || shape >= kShapeCount) return;
    const CharacterShape& s = Charset.shapes[shape];
    GlyphItem& g = q.glyphs[size_t(q.count++)];
    g = GlyphItem{uint8_t(s.fontTexture),
                  int8_t(clip),
                  int16_t(shape),
                  0,
                  0,
                  0,
                  x,
                  y,
                  x + (s.advance / 7.0f + CharacterSpacing) * size,
                  y + height,
                  colourTop,
                  colourBottom};
}

float DrawTextCaret(float x, float y, float size, float height) {
    // While the input method composes, its text stands in for the caret, in
    // the keyboard code page, with its own caret at the composition cursor.
    if (Ime.composing && !Ime.drawingComposition && TextWidthScale > 0) {
        // DrawText below comes back here for the composition's own caret; the flag sends that
        // inner call to the plain caret shape and so ends the recursion.
        Ime.drawingComposition = true;
        constexpr uint32_t kCompositionColour = 0xFFFFFF00u;
        // The size arriving here is already scaled and DrawText scales it again, hence the
        // division; the test for a positive scale above keeps it valid.
        float end = DrawText(Ime.composition, x, y, size / TextWidthScale, height, 0,
                             kCompositionColour, kCompositionColour, Ime.cursor, KeyboardCodePage);
        Ime.drawingComposition = false;
        // A plain panel behind the composition keeps it readable.
        ButtonAdd(nullptr, x, y, end, y + height, 0, 0, 0, 0, ButtonPlain,
                  &InterfaceColours.textUnselected, nullptr);
        return end;
    }
    QueueGlyph(kShapeCaret, x, y, size, height, 0, kOpaqueWhite, kOpaqueWhite);
    return x;
}

namespace {
// The caret of a text with a cursor: drawn unless it blinked off; an entry
// line's caret also tells the input method where it is.
void PlaceCaret(const TextPen& pen, float y, float size, float height) {
    // The position is reported even in the blinked-off phase, when pen.cursor is kCursorNone. The
    // caret inside a composition is not reported, so it cannot replace the entry line's.
    if (!Ime.drawingComposition) NoteEntryCaret(pen.x, y, height);
    if (pen.cursor >= 0) DrawTextCaret(pen.x, y, size, height);
}
} // namespace

float DrawText(const char* text, float x, float y, float size, float height, int clip,
               uint32_t colourTop, uint32_t colourBottom, int cursor, int codePage) {
    SelectCodePage(codePage);
    size *= TextWidthScale;
    // The caret blinks, but not while a composition is shown in its place.
    int caret = cursor;
    // Visible for clock values 0 to 500 of each 1000, hidden from 501 to 999. caret keeps the real
    // position for PlaceCaret.
    if (cursor >= 0 && !(Ime.composing && !Ime.drawingComposition) && Timing.clock % 1000u > 500u)
        cursor = kCursorNone;
    // The call colour is colourTop alone, so after "^8" or "^9" a text with two colours continues
    // in its top colour without the gradient.
    TextPen pen{x,    y,      y,        size,      height,    height,
                clip, cursor, codePage, colourTop, colourTop, colourBottom};
    if (cursor != kCursorExact) {
        // The box starts 3/23 down and is 20/23 high, so its bottom stays on the cell's: a height
        // of 0.23 gives an offset of 0.03 and a box of 0.20.
        pen.top = y + height * 3.0f / 23.0f;
        pen.boxHeight = height * 20.0f / 23.0f;
    }
    const auto* start = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* p = start;
    while (*p) {
        // The cursor is a byte offset and must fall on the start of a unit; inside an escape or a
        // double-byte pair it matches nothing and no caret appears.
        if (caret >= 0 && p - start == caret) PlaceCaret(pen, y, size, height);
        TextUnit u = NextTextUnit(p);
        if (ApplyUnit(u, pen)) DrawCharacter(pen, u.byte, p);
    }
    // The loop stops at the terminator before testing it, so a caret behind the last character is
    // placed here.
    if (caret >= 0 && p - start == caret) PlaceCaret(pen, y, size, height);
    return pen.x;
}

float DrawTextPlain(const char* text, float x, float y, float size, float height, uint32_t colour,
                    int cursor, int codePage) {
    return DrawText(text, x, y, size, height, 0, colour, colour, cursor, codePage);
}

float DrawTextRight(const char* text, float rightX, float y, float size, float height,
                    uint32_t colour, int codePage) {
    float x = rightX - MeasureText(text, size, codePage);
    return DrawTextPlain(text, x, y, size, height, colour, kCursorNone, codePage);
}

float DrawTextShadowed(const char* text, float x, float y, float size, float height,
                       uint32_t colour, int codePage) {
    // Queued first so that the text lies over it; a shadowed text therefore uses up twice the
    // glyphs of the queue's capacity.
    if (TextShadowOption)
        DrawTextPlain(text, x + FramePixelX, y + FramePixelY, size, height, kOpaqueBlack,
                      kCursorShadow, codePage);
    return DrawTextPlain(text, x, y, size, height, colour, kCursorNone, codePage);
}

namespace {
void DrawCentred(const char* text, uint32_t colour, float size, float height, float y,
                 int codePage) {
    // x 0 is the middle of the screen, so starting half the width to the left centres the text.
    float width = MeasureText(text, size, codePage);
    DrawTextShadowed(text, -width / 2.0f, y, size, height, colour, codePage);
}
} // namespace

void DrawCaptionText(const char* text, uint32_t colour) {
    DrawCentred(text, colour, 0.06f, 0.12f, RaceView.raisedCaption ? -0.56f : -0.61f,
                TranslationCodePage);
}

void DrawCaptionTextLatin(const char* text, uint32_t colour) {
    int saved = TranslationCodePage;
    // DrawCaptionText reads this global, so it is swapped for the call; queueing finishes within
    // the call, and the value can be put back at once.
    TranslationCodePage = 0;
    DrawCaptionText(text, colour);
    TranslationCodePage = saved;
}

void DrawSubCaptionText(const char* text, uint32_t colour) {
    DrawCentred(text, colour, 0.03f, 0.06f, -0.43f, TranslationCodePage);
}

void SelectTextQueue(int queue) {
    // Any number other than 1 selects the screen queue.
    currentQueue = queue == 1 ? 1 : 0;
}

void MarkTextQueue() {
    queueMark = CurrentTextQueue().count;
}

void DrawQueuedGlyphs(int first, int last) {
    TextQueue& q = CurrentTextQueue();
    last = std::min(last, q.count);
    int pages = kFirstCachePage + CountGlyphCachePages();
    // Drawing goes by page and not by queue order, so where glyphs of different pages overlap, the
    // higher page ends up on top. The first page without a material ends the glyphs, but the quads
    // are still handled.
    for (int page = 0; page < pages; ++page) {
        if (!DrawGlyphPage(q, page, first, last)) break;
    }
    DrawQuads(q);
}

void FlushGlyphsFirstPass() {
    TextQueue& q = CurrentTextQueue();
    // This covers pending glyphs on both sides of the mark; the second pass does not call
    // AddUnknown, so the first pass has to come before it.
    if (q.pending) AddUnknown();
    q.pending = 0;
    DrawQueuedGlyphs(0, queueMark);
}

void FlushGlyphsSecondPass() {
    TextQueue& q = CurrentTextQueue();
    DrawQueuedGlyphs(queueMark, q.count);
    q.count = q.pending = 0;
    queueMark = 0;
    // Comes last because the glyphs just drawn still needed their cache slots.
    UnlockGlyphCaches();
}

// Leaves queueMark alone, so the instrument queue can be flushed while a mark for the screen queue
// is waiting.
void FlushAllGlyphs() {
    TextQueue& q = CurrentTextQueue();
    if (q.pending) AddUnknown();
    DrawQueuedGlyphs(0, q.count);
    q.count = q.pending = 0;
}
