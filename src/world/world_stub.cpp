// Minimal track world services until the track world exists.
#include "world/world.h"

bool IsWorldLoading() {
    return false;
}
