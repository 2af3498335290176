#pragma once
// Writes RGB images as JPEG files for the default data.

#include <cstdint>
#include <string>
#include <vector>

// rgb: width x height pixels, 3 bytes each, rows top to bottom.
bool WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
               int quality = 90);
