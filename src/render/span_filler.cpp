/*
 * Fills triangles, ellipses and rectangles with one 16-bit value in the surface held by the global
 * Filler. SetFillSurface comes first, then three SetFillVertex calls, then FillTriangle, which
 * walks a left and a right edge down the rows and writes the span between them. FillEllipse reuses
 * the same three vertex slots, so vertices set before it are lost. FillRect and ClearSurface take
 * whole pixels and go straight to the span writer, without regard to the row limits.
 */
#include "render/span_filler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

SpanFiller Filler;

namespace {

// Walks one triangle edge from vertex a to vertex b, one pixel row at a time.
// The arithmetic is 64-bit: vertices anywhere in the int range neither
// overflow nor cost more than a division per row.
struct EdgeWalker {
    int64_t x = 0, error = 0, step = 1;
    bool flat = false;
    int64_t dx = 0, dy = 0;

    // Sets the start column and the error term from the quarter-pixel fractions of vertex a. An
    // edge is flat when it covers more columns than rows. From (0,0) to (16,8) dx is 16, dy 8 and
    // the error 8, so StepBeforeSpan moves x to 1 in the first row and to 3 in the second.
    void Setup(int xa, int ya, int xb, int yb) {
        x = xa >> 2;
        step = xb < xa ? -1 : 1;
        dx = std::abs(int64_t(xb) - xa);
        dy = int64_t(yb) - ya;
        flat = dx > dy;
        int64_t fa = xa & 3, fy = ya & 3;
        if (flat) {
            error =
                step > 0 ? (fy * dx >> 2) - (fa * dy >> 2) + dy : (fy * dx >> 2) + (fa * dy >> 2);
        } else {
            int64_t d = step > 0 ? fa * dy >> 2 : dy - (fa * dy >> 2);
            error = d + dx - (fy * dx >> 2);
        }
    }
    // Steps at least once, then until the error reaches dx.
    void StepBeforeSpan() {
        // A horizontal edge has dy 0 and must not reach the division below.
        if (!flat || dy <= 0) return;
        int64_t steps = error + dy >= dx ? 1 : (dx - error + dy - 1) / dy;
        x += step * steps;
        error += dy * steps - dx;
    }
    // A steep edge has dx no greater than dy, so one column per row is enough.
    void StepAfterSpan() {
        if (flat) return;
        error += dx;
        if (error >= dy) {
            x += step;
            error -= dy;
        }
    }
    // The column clamped into int, for the span filler that clips anyway.
    int Column() const { return int(std::clamp<int64_t>(x, -1, INT32_MAX)); }
};

uint16_t* Row(int row) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(Filler.surface.pixels) +
                                       size_t(row) * size_t(Filler.surface.pitch));
}

// A first odd pixel, then pixel pairs as 32-bit values, then a last odd pixel.
void FillSpan(uint16_t* row, int x0, int x1, uint16_t value) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, Filler.surface.width);
    if (x0 >= x1) return;
    // Starting the pairs at an even column keeps them on 4-byte steps from the row's start:
    // columns 3 to 7 are written as 3, then 4-5 and 6-7.
    if (x0 & 1) row[x0++] = value;
    uint32_t pair = uint32_t(value) | uint32_t(value) << 16;
    for (; x0 + 1 < x1; x0 += 2) std::memcpy(row + x0, &pair, 4);
    if (x0 < x1) row[x0] = value;
}

} // namespace

// Resets both row limits, so narrower limits have to be set after this call.
void SetFillSurface(const FillSurface& surface) {
    Filler.surface = surface;
    Filler.topLimit = 0;
    Filler.bottomLimit = surface.height;
}

void SetFillVertex(int index, int x, int y) {
    Filler.vx[index] = x;
    Filler.vy[index] = y;
}

void FillTriangle(uint16_t value) {
    const int* vx = Filler.vx;
    const int* vy = Filler.vy;
    int top = 0;
    for (int i = 1; i < 3; ++i) {
        if (vy[i] < vy[top]) top = i;
    }
    int next = (top + 1) % 3, prev = (top + 2) % 3;
    int bottomRow = std::max({vy[0], vy[1], vy[2]}) >> 2;
    bottomRow = std::min({bottomRow, Filler.bottomLimit, Filler.surface.height});
    int row = vy[top] >> 2;
    // A triangle whose top vertex lies above row 0 is skipped as a whole, not clipped.
    if (row < 0 || !Filler.surface.pixels) return;
    EdgeWalker left, right;
    left.Setup(vx[top], vy[top], vx[next], vy[next]);
    right.Setup(vx[top], vy[top], vx[prev], vy[prev]);
    // The upper of the two remaining vertices ends its edge at this row; from there that side
    // follows the edge between next and prev.
    int middleRow = std::min(vy[next] >> 2, vy[prev] >> 2);
    for (; row < bottomRow; ++row) {
        if (row == middleRow) {
            if (vy[next] >> 2 == middleRow)
                left.Setup(vx[next], vy[next], vx[prev], vy[prev]);
            else
                right.Setup(vx[prev], vy[prev], vx[next], vy[next]);
        }
        left.StepBeforeSpan();
        right.StepBeforeSpan();
        // Rows above topLimit are still stepped through, so both edges arrive at the first visible
        // row with the right columns.
        if (row >= Filler.topLimit && left.x < right.x)
            FillSpan(Row(row), left.Column(), right.Column(), value);
        left.StepAfterSpan();
        right.StepAfterSpan();
    }
}

void FillEllipse(int cx, int cy, int rx, int ry, uint16_t value, int segments) {
    SetFillVertex(0, cx, cy);
    SetFillVertex(1, cx + rx, cy);
    for (int i = 1; i <= segments; ++i) {
        if (i == segments) {
            // The last rim point is the exact start point, so rounding cannot leave a gap.
            SetFillVertex(2, cx + rx, cy);
        } else {
            double a = 2.0 * std::numbers::pi * i / segments;
            SetFillVertex(2, cx + int(std::lround(std::cos(a) * rx)),
                          cy - int(std::lround(std::sin(a) * ry)));
        }
        FillTriangle(value);
        SetFillVertex(1, Filler.vx[2], Filler.vy[2]);
    }
}

void FillRect(int x0, int y0, int x1, int y1, uint16_t value) {
    if (!Filler.surface.pixels) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, Filler.surface.height);
    for (int y = y0; y < y1; ++y) FillSpan(Row(y), x0, x1, value);
}

void ClearSurface(uint16_t value) {
    FillRect(0, 0, Filler.surface.width, Filler.surface.height, value);
}
