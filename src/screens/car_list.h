#pragma once
// The car list's grid: which car stands in each slot and which cars may be
// picked.

#include <cstdint>

constexpr int CarListSlots = 20; ///< four rows of five

// The car table index of a grid slot 0..19, row by row; -1 outside.
int CarListCar(int slot);
// Whether the active allowed-cars mask lets the player pick the car.
bool CarListAllowed(uint32_t allowedMask, int car);
