// Stand-in until the game textures exist: special names are recognised and
// answered with a marker that must not be dereferenced.
#include "render/texture_lookup.h"

#include <strings.h>

namespace {
char specialMarker;
}

Material* FindSpecialTexture(const char* name, int withPlates) {
    static const char* const names[] = {"s_mirr",          "s_clock",    "s_clock_white",
                                        "s_clock_formula", "s_clock_p1", "s_clock_f3",
                                        "s_clock_phs"};
    bool found = false;
    for (const char* special : names) found = found || strcasecmp(name, special) == 0;
    if (withPlates)
        found = found || strcasecmp(name, "s_plate") == 0 || strcasecmp(name, "s_plate_atest") == 0;
    return found ? reinterpret_cast<Material*>(&specialMarker) : nullptr;
}
