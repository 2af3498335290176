#pragma once
// Text measuring and drawing.
//
// Coordinates are interface units -1..1 (x to the right, y downward). A text
// call gives a size (the width of a character cell of 7 design units) and a
// height (the cell height); every size is multiplied by TextWidthScale.
//
// Drawing does not render at once: every character becomes a glyph in the
// current text queue, and the button drawing draws the queue in two passes per
// frame (MarkTextQueue between the two layers, then FlushGlyphsFirstPass and
// FlushGlyphsSecondPass), page by page through the screen-space batch. The
// passes leave render states alone: the caller has alpha blending on. Glyphs
// draw from the font textures (CreateFontTextures); without them the passes
// draw nothing and empty the queue all the same.
//
// Escapes after a caret: "^0".."^7" colour by bits (1 red, 2 green, 4 blue),
// "^8" the call's colour and code page, "^9" the call's colour, "^:" the call's
// colour and code page 0, "^" + one of "LETBJCGHSK" code page 0..9, "^" + one of
// "acdlqrstv" one of * : \ < ? > / " |, "^^" a caret. Bytes below 32 are
// skipped.

#include <cstdint>

// Multiplies every text size; the main loop sets it each frame to
// min(1, sqrt(1.333 x height / width)) of the drawing area (1 without graphics).
extern float TextWidthScale;
// Added to x of glyphs queued with clip 127 (horizontally scrolled button text).
// Frame lifetime: set by whoever draws shifted text.
extern float TextShift;

// The text-shadow option of the configuration.
// Program lifetime: a setting.
extern bool TextShadowOption;
// One pixel of the drawing area in interface units, set each frame.
extern float FramePixelX, FramePixelY;

// Cursor values of DrawText besides a character position (0 or more).
constexpr int kCursorNone = -1;
constexpr int kCursorShadow = -2; ///< colour escapes are ignored
constexpr int kCursorExact = -3;  ///< exact box, no overlay shapes

// Queues a text with its top-left at (x, y). clip: 0 none; 1..100 cut that
// percentage off the top; -1..-100 keep only that percentage at the top; 127
// shift right by TextShift. Returns x after the text.
float DrawText(const char* text, float x, float y, float size, float height, int clip,
               uint32_t colourTop, uint32_t colourBottom, int cursor, int codePage);
// DrawText with clip 0 and one colour.
float DrawTextPlain(const char* text, float x, float y, float size, float height, uint32_t colour,
                    int cursor, int codePage);
// Ends at rightX (less MeasureText).
float DrawTextRight(const char* text, float rightX, float y, float size, float height,
                    uint32_t colour, int codePage);
// With TextShadowOption on, first the text in opaque black one pixel right and
// down (FramePixelX, FramePixelY) with colour escapes ignored, then the text.
float DrawTextShadowed(const char* text, float x, float y, float size, float height,
                       uint32_t colour, int codePage);
// Width of a text in interface units as DrawText draws it (TextWidthScale
// applied).
float MeasureText(const char* text, float size, int codePage);
// The same at the width scale of 4:3 (1.0): for layouts made once, whatever
// the window (the core's text pages).
float MeasureTextUnscaled(const char* text, float size, int codePage);
// Width of a text drawn into a texture canvas (number plates).
float MeasureCanvasText(const char* text, float size, int codePage);
// The title line of a screen, centred, shadowed, in the translation code page.
void DrawCaptionText(const char* text, uint32_t colour);
// DrawCaptionText in code page 0.
void DrawCaptionTextLatin(const char* text, uint32_t colour);
void DrawSubCaptionText(const char* text, uint32_t colour);

// The caret at (x, y); returns x.
float DrawTextCaret(float x, float y, float size, float height);
// One shape glyph; dropped when the current queue is full.
void QueueGlyph(int shape, float x, float y, float size, float height, int clip, uint32_t colourTop,
                uint32_t colourBottom);

// 32-bit XRGB pixels that DrawTextToDC draws into (the dedicated host's window).
struct TextPixels {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0; ///< pixels per row
};
// Draws a text from the shapes' pixel images, 11 pixel rows high, with its
// top-left pixel at (left, top); rgb is 0xRRGGBB. Returns the pen's pixel x.
int DrawTextToDC(TextPixels& target, const char* text, int left, int top, uint32_t rgb,
                 int codePage);

// 0 the screen queue (4096 glyphs), 1 the instrument queue (96 glyphs).
void SelectTextQueue(int queue);
// Remembers the glyph count between the two interface layers of a frame.
void MarkTextQueue();
// Draws the glyphs queued before the mark (and the quads and rectangles queued
// so far) and keeps them.
void FlushGlyphsFirstPass();
// Draws the glyphs from the mark on and empties the queue.
void FlushGlyphsSecondPass();
// Draws the whole current queue and empties it (the instrument queue).
void FlushAllGlyphs();
