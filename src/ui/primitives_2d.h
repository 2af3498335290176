#pragma once
// Small screen-space drawing helpers for dashboards, gauges, maps and the race
// display: filled discs, centred textured squares, rotated symbols from the
// font textures, and the coloured quads and needle-centre rectangles kept in
// the current text queue and drawn after its glyphs by the queue passes
// (text.h). Coordinates are interface units -1..1 of the screen-space batch;
// with the aspect flag vertical sizes are multiplied by Frame.aspect, so a
// disc looks round.
//
// DrawCircle2D, DrawCentredQuad and BatchQuad add to the screen-space batch
// the caller has begun; a sprite run is BeginSpriteBatch,
// DrawRotatedSprite..., then EndSpriteBatch.

#include <cstdint>

constexpr int kQueuedQuads = 256, kQueuedRects = 256;

// Corners in order; dropped when the queue already holds 256.
void QueueQuad2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour);
// Two opposite corners; dropped when the queue already holds 256.
void QueueRect2D(float x0, float y0, float x1, float y1, uint32_t colour);

// A filled disc as a fan of segments triangles (at least 3).
void DrawCircle2D(int segments, float x, float y, float radius, uint32_t colour, bool aspect);
// A square of half size h with texture coordinates 0..1.
void DrawCentredQuad(float x, float y, float halfSize, uint32_t colour, bool aspect);
// The rectangle from (x0, y0) to (x1, y1) with one colour, its texture
// coordinates from (u0, v0) to (u1, v1); corners top left, top right, bottom
// right, bottom left.
void BatchQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
               uint32_t colour);

// Begins the batch with the font texture that holds the shape; alpha
// switches blending on until EndSpriteBatch.
void BeginSpriteBatch(int shape, bool alpha);
// The shape's cell rotated by angle (radians) about (x, y); size is half the
// side.
void DrawRotatedSprite(int shape, float x, float y, float size, uint32_t colour, float angle,
                       bool aspect);
void EndSpriteBatch(bool alpha);
