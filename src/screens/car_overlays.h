#pragma once
// The live suspension view and the car information panels, drawn over the
// race picture in interface coordinates (-1..1, y downwards) into the screen
// queue. They read the car and never change it.

struct Car;

// One axle (1 front, 0 rear) in the rectangle with its top-left corner at
// (x, y).
void DrawSuspensionView(const Car& car, int axle, float x, float y, float w, float h);
// The wheel's panel of information mode 1 (the tyre) or 2 (the links), above
// the base line baseY on the wheel's side of the screen.
void DrawTyrePanel(float baseY, const Car& car, int wheel, bool compact, bool narrow);
void DrawCarDiagram(float baseY, const Car& car, int wheel, bool compact, bool narrow);
// The tyre's cross-section coloured by temperature, centred on centreX with
// its tread at baseY; a non-zero overrideColour replaces every colour.
void DrawTyreTemperatures(const Car& car, int wheel, float centreX, float baseY,
                          unsigned overrideColour);
// Forgets the link states shown. At each race start.
void ResetCarOverlays();
