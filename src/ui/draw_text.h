#pragma once
// What the toolkit's drawing needs of the text drawing and the panel textures.

#include <cstdint>

struct Material;

// Width of a text in interface units at a character size, in a code page.
float MeasureText(const char* text, float size, int codePage);
// Queues the text's glyphs at (x, y) (top left); returns x after the text.
// cursor -1 draws no caret; 0 or more draws it before that character.
float DrawText(const char* text, float x, float y, float size, float height, int clip,
               uint32_t colourTop, uint32_t colourBottom, int cursor, int codePage);
// Queues one character shape of the character set.
void QueueGlyph(int shape, float x, float y, float size, float height, int clip,
                uint32_t colourTop, uint32_t colourBottom);
// The two layers of the screen text queue: glyphs queued before the mark are
// drawn by the first pass, the rest by the second.
void MarkTextQueue();
void FlushGlyphsFirstPass();
void FlushGlyphsSecondPass();
// The code page of the keyboard layout.
int KeyboardCodePageNow();

// The built-in panel textures: "BUTTALPHA", "SMLBALPHA", "TVNFLAGSALPHA";
// null draws untextured.
Material* PanelMaterial(const char* name);
