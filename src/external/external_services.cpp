#include "external/external.h"

void TelvexShutdown() {}
