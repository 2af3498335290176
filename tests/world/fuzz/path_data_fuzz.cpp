// Reads the input as a path state file body for a path of a few nodes, then
// the rest as curve segment records that are set up and measured on that path.
#include "core/base/tagged_stream.h"
#include "world/curve_segment.h"
#include "world/track_path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TrackPath path;
    path.flags = PathClosed;
    int count = 1 + data[0] % 8;
    for (int i = 0; i < count; ++i) {
        PathNode n;
        n.position = {i * 0x40000, (i % 3) * 0x20000, 0};
        n.direction[1] = 1;
        n.roadLeft = -4;
        n.roadRight = 4;
        path.nodes.push_back(n);
    }
    TaggedStream s;
    OpenBlockMemory(s, data + 1, size - 1);
    ReadPathState(path, s);
    CloseTagged(s);
    OpenBlockMemory(s, data + 1, size - 1);
    std::vector<float> offsets(static_cast<size_t>(count));
    CurveSegment segment;
    for (int k = 0; k < 64 && ReadCurveSegment(segment, s); ++k) {
        CurveSegmentOffsets(segment, path, offsets.data());
        int a = int(uint32_t(segment.startNode) % uint32_t(count));
        int b = int(uint32_t(segment.endNode) % uint32_t(count));
        InitCurveSegmentFromNodes(segment, path, nullptr, a, b, segment.valueA, segment.valueB, 0);
        CurveSegmentOffsets(segment, path, offsets.data());
        int touched = 0;
        CheckCurveSegment(segment, path, offsets.data(), &touched, segment.valueA, segment.kind);
        auto line = std::make_unique<int32_t[][3]>(static_cast<size_t>(count));
        CurveSegmentToLine(segment, path, line.get());
    }
    CloseTagged(s);
    return 0;
}
