#pragma once
// Writes a frame read back from the device as a binary PPM image, so that a
// test's picture can be looked at.

#include <cstdint>
#include <vector>

// argb: width x height pixels, rows top to bottom.
void WritePpm(const char* path, int width, int height, const std::vector<uint32_t>& argb);
