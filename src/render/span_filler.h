#pragma once
// A small integer triangle filler that writes 16-bit values into a memory
// surface, with quarter-pixel vertex precision (pixel = value >> 2). Filled
// ellipses and the character shapes are built from its triangles. Not
// reentrant: one surface and one set of vertices at a time.
//
// Winding: a triangle fills only when, from its top vertex (the smallest y, y
// downward), the next vertex lies to the left of the previous one.

#include <cstdint>

struct FillSurface {
    uint16_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0; ///< bytes per row
};

struct SpanFiller {
    FillSurface surface;
    int vx[3] = {}, vy[3] = {}; ///< quarter pixels
    int topLimit = 0;           ///< spans are written from this row on
    int bottomLimit = 0;        ///< filling stops at this row
};
// Program lifetime: the span filler's surface, set by whoever fills.
extern SpanFiller Filler;

// Makes a surface current with row limits 0 and its height.
void SetFillSurface(const FillSurface& surface);
void SetFillVertex(int index, int x, int y);
void FillTriangle(uint16_t value);
// A fan of segments triangles around (cx, cy), all in quarter pixels.
void FillEllipse(int cx, int cy, int rx, int ry, uint16_t value, int segments);
// Rows y0..y1 - 1, pixels x0..x1 - 1 (clipped to the surface).
void FillRect(int x0, int y0, int x1, int y1, uint16_t value);
void ClearSurface(uint16_t value);
