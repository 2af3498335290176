// Reads the input as the body of a layout file into a small world whose
// entries 0 and 1 may go into layouts: the layout must then hold at most 512
// objects, each a library object of a known entry or a route object, at most
// one of each route kind, and the circle list at most 95 circles.
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrackWorld* w = NewWorld();
    CurrentWorld = w;
    w->duplicators.resize(2);
    for (Duplicator& d : w->duplicators) d.layoutUse = 1;
    w->grid.originX = w->grid.originY = -1000 * 65536;
    w->grid.endX = w->grid.endY = 1000 * 65536;
    TaggedStream s;
    OpenBlockMemory(s, data, size);
    int length = 0;
    LayoutReadObjects(s, w, true, &length);
    CloseTagged(s);
    if (w->layoutObjectCount > MaxLayoutObjects || w->layoutObjectCount != w->objectCount)
        std::abort();
    if (LayoutCircles.count > MaxLayoutCircles - 1) std::abort();
    int kinds[6] = {};
    for (int i = 0; i < w->objectCount; ++i) {
        const auto* p = static_cast<const PlacedObject*>(w->objects[i]);
        int kind = LayoutObjectKind(*p);
        if (kind == 0 && (p->duplicator < 0 || p->duplicator > 1)) std::abort();
        if (kind > 0 && ++kinds[kind] > 1) std::abort();
    }
    LayoutClearAll(w);
    CurrentWorld = nullptr;
    DeleteWorld(w);
    return 0;
}
