// Reads the input as a whole outline file. An outline that is read has its
// start node among its nodes and no more nodes than the input could hold; a
// refused one is empty.
#include "world/track_outline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrackOutline outline;
    if (ReadTrackOutline(data, size, outline)) {
        if (outline.start < 0 || size_t(outline.start) >= outline.nodes.size()) std::abort();
        if (outline.nodes.size() * TrackOutlineNodeSize > size) std::abort();
    } else if (!outline.nodes.empty()) {
        std::abort();
    }
    return 0;
}
