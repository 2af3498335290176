// Reset requests are answered by the race session (the host's permission,
// the race entry and its path node). Until a race runs there is no entry to
// reset to, so a request does nothing.
#include "vehicle/car.h"

void CarRequestReset(Car&, int) {}
