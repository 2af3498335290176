#pragma once
// Dark marks of sliding tyres in a ring of 8192 segments. The car step adds a
// segment per sliding wheel, chaining it to the wheel's previous one; the
// newest overwrite the oldest and the oldest 512 fade out.

#include "core/base/fixed_math.h"

#include <cstdint>

struct TyreMark {
    FixedVector left{}, right{};  ///< 16.16 m
    TyreMark* previous = nullptr; ///< the segment this one continues
    TyreMark* next = nullptr;     ///< the segment that continues this one
    uint16_t pathNode = 0;
    uint8_t darkness = 0; ///< 0 for the first segment of a mark
    uint8_t batch = 255;  ///< written while drawing; 255 not drawn
    uint16_t vertex = 0;  ///< its left vertex in the current batch
    uint8_t steps = 0;    ///< how often it was extended, 0..8
};

constexpr int TyreMarkRingSize = 8192;
constexpr int TyreMarkFadeCount = 512;

// Program lifetime; the write position is cleared when a race starts
// (ClearTyreMarks), the contents stay.
struct TyreMarkRing {
    TyreMark marks[TyreMarkRingSize];
    int writeIndex = 0;
    uint8_t wrapped = 0;
};
extern TyreMarkRing TyreMarks;

// Adds or extends a mark; returns the index to pass as previous next time.
// Any negative previous index starts a new mark.
int AddTyreMark(const FixedVector& left, const FixedVector& right, float intensity, int previous,
                int pathNode);
// Draws the segments whose path node lies in [firstNode, endNode), wrapping
// past the end of the lap when firstNode >= endNode; both 0 draw all.
void DrawTyreMarks(int firstNode, int endNode);
// The path nodes of the marks in view of a camera by the car at `node` of a
// lap of `count` nodes, as DrawTyreMarks takes them: 36 nodes ahead of the
// car (18 in a mirror), or behind it when the camera looks back along the
// path, and the 8 nodes on the camera's side of the car, which a chasing
// camera sees as well. Both 0 (all) for an unknown node or a lap the window
// covers whole.
struct TyreMarkNodes {
    int first = 0, end = 0;
};
TyreMarkNodes TyreMarkWindow(int node, int count, bool backwards, bool mirror);
void ClearTyreMarks();

// What DrawTyreMarks hands on per segment, in ring order from the oldest.
struct TyreMarkSink {
    virtual ~TyreMarkSink() = default;
    virtual uint32_t Vertex(const FixedVector& point, uint8_t alpha) = 0;
    virtual void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    // Called after every 2048 quads; false stops the drawing.
    virtual bool Flush(int batchesUsed) = 0;
};
void WalkTyreMarks(int firstNode, int endNode, TyreMarkSink& sink);
// The fade factor (0..1) of the i-th drawn segment out of count.
float TyreMarkFade(int i, int count);
