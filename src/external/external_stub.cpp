// Minimal external control services until the control server exists.
#include "external/external.h"

void TelvexShutdown() {}
