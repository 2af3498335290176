/*
 * Keeps skid marks as linked segments in a ring and turns them into quads. Each segment stores one
 * edge across the tyre, and a quad joins it to the edge of the segment before, so the first
 * segment of a mark draws nothing by itself. Adding keeps the links valid as slots are reused; the
 * walk relies on them and notes batch and vertex numbers in the segments as it goes.
 */
#include "presentation/tyre_marks.h"

#include "platform/render_states.h"
#include "render/batch.h"
#include "render/material.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cmath>

TyreMarkRing TyreMarks;

namespace {

constexpr int FullCount = TyreMarkRingSize - TyreMarkFadeCount; ///< 7680 never fade
constexpr int QuadsPerBatch = 2048;
constexpr int MaxBatches = 4;
constexpr uint8_t MaxSteps = 8;

uint8_t Darkness(float intensity) {
    if (!(intensity > 0)) return 0;
    return uint8_t(std::min(255L, std::lround(intensity * 255)));
}

// The slot at the write index, cut from the mark that continued from it.
int TakeSlot() {
    const int index = TyreMarks.writeIndex;
    TyreMark& slot = TyreMarks.marks[index];
    // The follower loses its earlier edge and becomes the start of its mark; darkness 0 lets the
    // mark set in from transparent.
    if (slot.next) {
        slot.next->previous = nullptr;
        slot.next->darkness = 0;
    }
    // A link left here would make a later reuse of the older segment cut whatever mark holds this
    // slot by then.
    if (slot.previous && slot.previous->next == &slot) slot.previous->next = nullptr;
    slot.next = nullptr;
    if (++TyreMarks.writeIndex >= TyreMarkRingSize) {
        TyreMarks.writeIndex = 0;
        TyreMarks.wrapped = 1;
    }
    return index;
}

bool InRange(int node, int first, int end) {
    if (first == 0 && end == 0) return true;
    if (first < end) return node >= first && node < end;
    // A first of 90 and an end of 10 take nodes 95 and 3 but not 50.
    return node >= first || node < end;
}

} // namespace

int AddTyreMark(const FixedVector& left, const FixedVector& right, float intensity, int previous,
                int pathNode) {
    TyreMark* before = nullptr;
    if (previous >= 0 && previous < TyreMarkRingSize) before = &TyreMarks.marks[previous];
    // A mark opens with three new segments, steps 0, 1 and 2. From 2 on, the same segment is
    // stretched by moving its edge, through 8 and back to 1, and the next call adds a segment with
    // 2. A long mark thus takes one slot per eight calls.
    if (before && before->steps >= 2) {
        before->left = left;
        before->right = right;
        before->steps = before->steps == MaxSteps ? 1 : uint8_t(before->steps + 1);
        before->darkness = Darkness(intensity);
        return previous;
    }
    // The slot about to be taken cannot continue itself.
    if (previous == TyreMarks.writeIndex) before = nullptr;
    const int index = TakeSlot();
    TyreMark& m = TyreMarks.marks[index];
    m.left = left;
    m.right = right;
    m.pathNode = uint16_t(pathNode);
    m.batch = 255;
    if (before) {
        m.steps = uint8_t(before->steps + 1);
        m.previous = before;
        before->next = &m;
        m.darkness = Darkness(intensity);
    } else {
        m.steps = 0;
        m.previous = nullptr;
        m.darkness = 0;
    }
    return index;
}

void ClearTyreMarks() {
    TyreMarks.writeIndex = 0;
    TyreMarks.wrapped = 0;
}

float TyreMarkFade(int i, int count) {
    // With 7936 segments n is 256: the oldest gets 0.5 and full strength starts at i = 256. In a
    // full ring the oldest gets 0.
    const int n = count - FullCount;
    if (n <= 0) return 1;
    return std::min(1.0f, float(TyreMarkFadeCount - n + i) / float(TyreMarkFadeCount));
}

void WalkTyreMarks(int firstNode, int endNode, TyreMarkSink& sink) {
    const int count = TyreMarks.wrapped ? TyreMarkRingSize : TyreMarks.writeIndex;
    const int start = TyreMarks.wrapped ? TyreMarks.writeIndex : 0;
    int batch = 0, quads = 0;
    for (int i = 0; i < count; ++i) {
        TyreMark& m = TyreMarks.marks[(start + i) % TyreMarkRingSize];
        if (!InRange(m.pathNode, firstNode, endNode)) {
            m.batch = 255;
            continue;
        }
        const float fade = TyreMarkFade(i, count);
        const uint8_t alpha = uint8_t(float(m.darkness) * fade);
        m.vertex = uint16_t(sink.Vertex(m.left, alpha));
        sink.Vertex(m.right, alpha);
        m.batch = uint8_t(batch);
        TyreMark* p = m.previous;
        if (!p) continue;
        // Vertex numbers hold within one batch only, so an edge that was out of range or went out
        // before the last flush is sent again.
        if (p->batch != batch) {
            p->vertex = uint16_t(sink.Vertex(p->left, p->darkness));
            sink.Vertex(p->right, p->darkness);
            p->batch = uint8_t(batch);
        }
        // Clockwise seen from above: left, next left, next right, right.
        sink.Quad(p->vertex, m.vertex, uint32_t(m.vertex) + 1, uint32_t(p->vertex) + 1);
        if (++quads % QuadsPerBatch == 0) {
            if (!sink.Flush(++batch) || batch >= MaxBatches) return;
        }
    }
}

namespace {

struct BatchMarkSink final : TyreMarkSink {
    uint32_t Vertex(const FixedVector& p, uint8_t alpha) override {
        return Batch3DVertex(FixedToFloat(p.x), FixedToFloat(p.y), FixedToFloat(p.z), 0, 0,
                             uint32_t(alpha) << 24);
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { Batch3DQuad(a, b, c, d); }
    bool Flush(int batchesUsed) override {
        Batch3DFlush();
        if (batchesUsed >= MaxBatches) return false;
        Batch3DBegin(DefaultMaterial(), 0, 0);
        return true;
    }
};

} // namespace

void DrawTyreMarks(int firstNode, int endNode) {
    if (!TyreMarks.wrapped && TyreMarks.writeIndex == 0) return;
    ResetWorldTransform();
    Batch3DBegin(DefaultMaterial(), 0, 0);
    BatchMarkSink sink;
    WalkTyreMarks(firstNode, endNode, sink);
    Batch3DFlush();
}

TyreMarkNodes TyreMarkWindow(int node, int count, bool backwards, bool mirror) {
    constexpr int Behind = 8;
    const int ahead = mirror ? 18 : 36;
    // On a short lap the window would overlap itself: at node 10 of 40, without a mirror, 2 to 46
    // would wrap to 2 to 6 and lose most of the lap.
    if (node < 0 || node >= count || count <= ahead + Behind) return {};
    const auto wrap = [count](int n) { return ((n % count) + count) % count; };
    // The end is exclusive, so both bounds move up by one to keep the car's node among the 36:
    // node 5 of 100 gives 70 to 14, against 97 to 41 forwards.
    if (backwards) return {wrap(node - ahead + 1), wrap(node + Behind + 1)};
    return {wrap(node - Behind), wrap(node + ahead)};
}
