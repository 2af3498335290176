#include "core/window.h"

// Stand-in until the main window lands.
void RequestExit(int) {}
