// Text units, measuring and drawing text into pixels.
#include "ui/charset.h"
#include "ui/font_textures.h"
#include "ui/text.h"
#include "ui/text_local.h"
#include "ui/text_units.h"

#include <cstddef>

// The first byte is consumed without a check, so callers test for the terminator beforehand, as
// the loops here do. A control byte below 32 gives Nothing, and a ^ that ends the text stays an
// ordinary character.
TextUnit NextTextUnit(const uint8_t*& p) {
    TextUnit u;
    uint8_t c = *p++;
    if (c < 32) return u;
    u.kind = TextUnit::Character;
    u.byte = c;
    if (c != '^' || *p == 0) return u;
    uint8_t e = *p++;
    if (e >= '0' && e <= '7') {
        u.kind = TextUnit::Colour;
        u.colour = uint8_t(e - '0');
    } else if (e == '8') {
        u.kind = TextUnit::CallColourAndPage;
    } else if (e == '9') {
        u.kind = TextUnit::CallColour;
    } else if (e == ':') {
        u.kind = TextUnit::CallColourPageZero;
    } else {
        int r = ResolveEscapeLetter(e, nullptr);
        // Results of 32 and up are characters to look up in the code page now selected; lower
        // ones, 0 and negatives included, draw nothing.
        if (r == 0 || r < 32) u.kind = TextUnit::Nothing;
        u.byte = uint8_t(r);
    }
    return u;
}

namespace {

// The trail byte after a lead byte; the terminator is never consumed.
uint8_t TakeTrail(const uint8_t*& p) {
    // A lead byte that ends the text gives trail 0 and leaves p on the terminator, so the caller's
    // loop still stops there.
    return *p ? *p++ : 0;
}

// Applies a unit's code page change; true when it is a character.
bool MeasureUnit(const TextUnit& u, int codePage) {
    if (u.kind == TextUnit::CallColourAndPage) SelectCodePage(codePage);
    if (u.kind == TextUnit::CallColourPageZero) SelectCodePage(0);
    return u.kind == TextUnit::Character;
}

// Calls measure(entry, p) for every character of the text in its code page;
// p is left at the byte after the character's first one.
template <typename Measure> void ForEachCharacter(const char* text, int codePage, Measure measure) {
    // The selection is shared state and is not put back: after the call it is the page the text
    // last selected.
    SelectCodePage(codePage);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        TextUnit u = NextTextUnit(p);
        // The entry is looked up per character because an escape may switch pages in mid-text; p
        // goes by reference so that measure can consume a trail byte.
        if (MeasureUnit(u, codePage)) measure(CurrentCodePage().Entry(u.byte), p);
    }
}

} // namespace

float MeasureText(const char* text, float size, int codePage) {
    return MeasureTextUnscaled(text, size * TextWidthScale, codePage);
}

float MeasureTextUnscaled(const char* text, float size, int codePage) {
    float width = 0.0f;
    ForEachCharacter(text, codePage, [&](const CharacterEntry& entry, const uint8_t*& p) {
        int shape = entry.shape;
        if (entry.flags & kLeadByteFlags) {
            int w = 0, slot = -1;
            float advance = 0.0f;
            shape = LookupDoubleByteGlyph(entry, TakeTrail(p), &w, &advance, &slot);
            // With a negative shape the lookup's own advance counts, without CharacterSpacing.
            if (shape < 0) {
                width += advance * size / 7.0f;
                return;
            }
        }
        // An advance of 7 equals the text size: at size 0.05 it adds 0.05 plus CharacterSpacing x
        // 0.05.
        width += (Charset.shapes[shape].advance / 7.0f + CharacterSpacing) * size;
    });
    return width;
}

float MeasureCanvasText(const char* text, float size, int codePage) {
    float width = 0.0f;
    int count = 0;
    ForEachCharacter(text, codePage, [&](const CharacterEntry& entry, const uint8_t*& p) {
        int shape = entry.shape;
        if (entry.flags & kLeadByteFlags) {
            // The trail byte must be consumed or it would be measured as a character of its own;
            // its value is not used, as double-byte characters all share one shape's width here.
            TakeTrail(p);
            shape = kShapeLeadByte;
        }
        width += Charset.shapes[shape].advance * size / 7.0f;
        ++count;
    });
    // The gap falls between characters only: three of advance 7 at size 7 give 21 + 2 x 0.65 =
    // 22.3.
    if (count > 1) width += float(count - 1) * 0.65f * size / 7.0f;
    return width;
}

namespace {

// Each pixel of the shape moves the target's colour towards rgb by its
// intensity / 256: the faint edges of a stroke are drawn too.
void DrawShapePixels(TextPixels& target, const CharacterShape& shape, int left, int top,
                     uint32_t rgb) {
    for (int row = 0; row < 11; ++row) {
        int y = top + row;
        if (y < 0 || y >= target.height) continue;
        for (int column = 0; column < shape.pixelWidth; ++column) {
            int x = left + column;
            int i = shape.pixels[row * shape.pixelWidth + column];
            if (i == 0 || x < 0 || x >= target.width) continue;
            uint32_t& pixel = target.pixels[size_t(y) * size_t(target.pitch) + size_t(x)];
            uint32_t blended = 0;
            for (int bit = 0; bit < 24; bit += 8) {
                // Signed values let a channel darken as well as brighten: at intensity 128, 0
                // towards 255 gives 127 and 255 towards 0 gives 128. The pixel's top byte ends up
                // 0.
                int under = int(pixel >> bit & 0xFF), over = int(rgb >> bit & 0xFF);
                blended |= uint32_t(under + (over - under) * i / 256) << bit;
            }
            pixel = blended;
        }
    }
}

} // namespace

int DrawTextToDC(TextPixels& target, const char* text, int left, int top, uint32_t rgb,
                 int codePage) {
    SelectCodePage(codePage);
    uint32_t colour = rgb;
    int pen = left;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        TextUnit u = NextTextUnit(p);
        if (u.kind == TextUnit::Colour) colour = EscapeRgb(u.colour);
        if (u.kind == TextUnit::CallColourAndPage || u.kind == TextUnit::CallColour ||
            u.kind == TextUnit::CallColourPageZero)
            colour = rgb;
        if (!MeasureUnit(u, codePage)) continue;
        const CharacterEntry& entry = CurrentCodePage().Entry(u.byte);
        int shape = entry.shape;
        if (entry.flags & kLeadByteFlags) {
            TakeTrail(p);
            shape = kShapeLeadByte;
        }
        DrawShapePixels(target, Charset.shapes[shape], pen, top, colour);
        // The pen moves by the bitmap width plus one pixel even where clipping drew nothing, so
        // the returned position spans the whole text, including the gap after its last character.
        pen += Charset.shapes[shape].pixelWidth + 1;
    }
    return pen;
}
