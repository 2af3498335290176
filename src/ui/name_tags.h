#pragma once
// Name tags over cars: a text drawn at once as quads in 3D, y upward, at a
// depth, in the view transform the caller has set (the car's); afterwards the
// world transform is the identity and the view transform the camera's again.

#include <cstdint>

// Draws the text with its pen starting at x (moving left when mirrored); the
// cell reaches from y - height x 3/23 down by height x 20/23. Colour escapes
// keep the colour's alpha. Returns x after the text.
float DrawNameTagText(const char* text, float x, float y, float depth, float size, float height,
                      uint32_t colour, bool mirrored, int codePage);
// Draws and empties the name-tag list (DrawNameTagText calls it).
void DrawNameTagGlyphs(float depth, bool mirrored);
