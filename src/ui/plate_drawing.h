#pragma once
// Draws the texts of the number plate groups that changed (render/
// number_plates.h) into their plate and alpha-test textures. The garage
// screens and the race scene call it before drawing cars.

void RenderNumberPlates();

// One plate text (at most 8 characters) centred in band 0..3 of a 512 x 512
// canvas, kept to the band's rows; a text wider than 1.9 units is scaled down
// to fit.
void DrawPlateBand(const char* text, int band);

// Draws one plate text into the current texture canvas with its top-left at
// (x, y) in canvas units -1..1, each character size wide (7 design units);
// colour escapes set 16-bit colours, the text starts black.
void DrawPlateText(const char* text, float x, float y, float size);
