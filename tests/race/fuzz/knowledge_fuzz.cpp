// Reads a knowledge file body (after its header) for a path of 64 nodes and,
// when it is read, shapes and measures the line over a flat ring path with
// no world: every count, node index and value of the file is checked before
// use.
#include "core/base/tagged_stream.h"
#include "race/ai_line.h"
#include "world/track_path.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

TrackPath MakeRing() {
    TrackPath path;
    path.flags = PathClosed | PathRouteInfo;
    path.nodes.resize(64);
    for (int i = 0; i < 64; ++i) {
        double a = 2 * M_PI * i / 64;
        PathNode& n = path.nodes[size_t(i)];
        n.position = {int32_t(std::lround(80 * std::cos(a) * 65536)),
                      int32_t(std::lround(80 * std::sin(a) * 65536)), 0};
        n.direction[0] = float(-std::sin(a));
        n.direction[1] = float(std::cos(a));
        n.roadLeft = n.drivableLeft = -6;
        n.roadRight = n.drivableRight = 6;
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TrackPath path = MakeRing();
    TaggedStream s;
    OpenBlockMemory(s, data, size);
    AILine line;
    if (AILineRead(line, s, 64) == KnowledgeOk) AILineBuild(line, path, 0.9f);
    return 0;
}
