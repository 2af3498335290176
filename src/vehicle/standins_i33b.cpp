// Stand-in for the reset request until it lands.
#include "vehicle/car.h"

void CarRequestReset(Car&, int) {}
