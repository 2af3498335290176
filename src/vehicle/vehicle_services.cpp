#include "vehicle/vehicle.h"

HumanSystem Humans;

// Driver bodies have no models yet: loading succeeds with an empty set.
int LoadHumans(HumanSystem* humans, int) {
    if (humans->loaded) return 0;
    humans->loaded = true;
    return 1;
}

void ReloadHumans(HumanSystem*) {}

void FreeHumans(HumanSystem* humans) {
    humans->loaded = false;
}
