#pragma once
// The car info file: a one-shot description of a car written beside the car
// data recordings, so that an analysis tool can read a recording. The layout
// is in car_info_file.cpp.

#include <cstdint>
#include <vector>

struct Car;

// The file's bytes (header included) for the car as it is now.
std::vector<uint8_t> CarInfoBytes(const Car& car);
// Writes "data\raf\<code>_info.bin" whole; false, with the error line
// "Output : Could not open file", when it cannot be written (nothing is then
// left half written).
bool WriteCarInfoFile(const Car& car);
