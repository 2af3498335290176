#pragma once
// Font textures: the character shapes drawn once by the span filler into four
// textures of 8 rows of character cells, from which every shape glyph, rotated
// symbol and coloured quad is drawn.
//
// Call order: CreateFontTextures after the character set is loaded and the
// device exists, whenever the built-in textures are (re)built;
// ForgetFontTextures before a rebuild and at shut-down.

#include <cstdint>

struct CharacterShape;
struct CurvedStroke;
struct Material;

constexpr int kFontTextures = 4;

// Slices of each curved stroke (7 while font textures are built).
// Program lifetime: a setting of the font textures.
extern int CurveSlices;
// Space after each character, in design units (0.1 once font textures exist).
extern float CharacterSpacing;

// Derives a stroke's base line, side vectors and edge cubics (at load).
void PrepareCurvedStroke(const CharacterShape& shape, CurvedStroke& stroke);
// Draws one shape into the filler's surface with its cell's top-left at (x, y)
// in canvas coordinates -1..1; size is the canvas width of 7 design units,
// height that of 9.
void RasteriseShape(const CharacterShape& shape, float x, float y, float size, float height,
                    uint16_t value);

// False when a texture could not be created (the message line tells which).
bool CreateFontTextures();
void ForgetFontTextures();
// The material of font texture n (0..3); null until created.
Material* FontMaterial(int n);
