// Stand-in until the track world is built.

#include "world/world.h"

void StartWorldPreload() {}
