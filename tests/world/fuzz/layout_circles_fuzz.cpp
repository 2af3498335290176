// Reads the input as the body of a layout file and adds its circles to the
// list, which must then hold at most 95 circles, all of them circles.
#include "world/layout_circles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LayoutClearCircles();
    LayoutReadCircles(data, size);
    if (LayoutCircles.count > MaxLayoutCircles - 1) std::abort();
    for (int i = 0; i < LayoutCircles.count; ++i)
        if (LayoutCircles.circles[i].record[6] != 255) std::abort();
    LayoutClearCircles();
    return 0;
}
