/*
 * Packs 0xAARRGGBB pixels into a binary PPM, dropping the alpha byte, and writes the text header
 * and pixel bytes in one call.
 */
#include "support/ppm.h"

#include "platform/files.h"

#include <string>

void WritePpm(const char* path, int width, int height, const std::vector<uint32_t>& argb) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t p : argb) {
        bytes += char(p >> 16 & 0xFF);
        bytes += char(p >> 8 & 0xFF);
        bytes += char(p & 0xFF);
    }
    platform::WriteWholeFile(path, bytes.data(), bytes.size());
}
