// The racing line on the road: a ribbon through the three racing-line points
// of each path node, coloured and faded by the rubber the cars have laid
// there (the path state kept per configuration).

#include "core/base/fixed_math.h"
#include "render/batch.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "world/draw/world_draw.h"
#include "world/track_path.h"

#include <algorithm>

int WalkPathSections(const TrackPath& path, int first, int last, PathRibbonSink& sink) {
    const int count = int(path.nodes.size());
    if (count == 0 || first < 0 || first >= count || last < 0 || last >= count) return 0;
    constexpr float U[3] = {0, 0.5f, 1};
    uint32_t before[3] = {};
    bool havePrevious = false;
    int quads = 0, inBatch = 0, previous = first;
    for (int i = first, steps = 0; steps < count; i = (i + 1) % count, ++steps) {
        if (havePrevious && ++inBatch == PathRibbonNodesPerBatch) {
            // The next batch starts again from the previous node's points.
            sink.Flush();
            inBatch = 0;
            const PathNode& node = path.nodes[size_t(previous)];
            for (int k = 0; k < 3; ++k)
                before[k] = sink.Vertex(node.line[k].point, U[k], node.line[k].colour);
        }
        const PathNode& node = path.nodes[size_t(i)];
        uint32_t now[3];
        for (int k = 0; k < 3; ++k)
            now[k] = sink.Vertex(node.line[k].point, U[k], node.line[k].colour);
        if (havePrevious) {
            // Clockwise seen from above: left, next left, next right, right.
            sink.Quad(before[0], now[0], now[1], before[1]);
            sink.Quad(before[1], now[1], now[2], before[2]);
            quads += 2;
        }
        std::copy(now, now + 3, before);
        havePrevious = true;
        previous = i;
        if (i == last) break;
    }
    return quads;
}

void RacingLineRange(int nodeCount, int node, int length, bool backwards, int& first, int& last) {
    first = last = node;
    if (nodeCount <= 0 || node < 0 || node >= nodeCount) return;
    const int span = std::clamp(length, 0, nodeCount - 1);
    if (backwards)
        first = (node - span + nodeCount) % nodeCount;
    else
        last = (node + span) % nodeCount;
}

namespace {

struct BatchRibbonSink final : PathRibbonSink {
    uint32_t Vertex(const FixedVector& p, float u, uint32_t colour) override {
        return Batch3DVertex(FixedToFloat(p.x), FixedToFloat(p.y), FixedToFloat(p.z), u, 0.5f,
                             colour);
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { Batch3DQuad(a, b, c, d); }
    void Flush() override {
        Batch3DFlush();
        Batch3DBegin(DefaultMaterial(), 0, 0);
    }
};

} // namespace

void DrawPathSections(const TrackPath& path, int first, int last) {
    if (path.nodes.empty()) return;
    ResetWorldTransform();
    Batch3DBegin(DefaultMaterial(), 0, 0);
    BatchRibbonSink sink;
    WalkPathSections(path, first, last, sink);
    Batch3DFlush();
}
