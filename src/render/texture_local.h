#pragma once
// Shared by the texture cache and the texture file loaders.

#include "render/image.h"
#include "render/texture.h"

#include <cstdint>
#include <string>
#include <vector>

// A managed device texture holding every level of the image; 0 on failure.
platform::GpuHandle UploadLevels(const LevelImage& image);
// The levels of a decoded file as the format at the size with that many levels
// (0 the full chain): taken as they are when the file has them, else decoded,
// resized and encoded again. False when nothing can be made.
bool ConvertLevels(const LevelImage& file, uint32_t format, uint32_t width, uint32_t height,
                   uint32_t levels, LevelImage& out);
// Gives the record the device texture and the size of the image.
void TakeTexture(Texture* texture, platform::GpuHandle device, const LevelImage& image);
// Writes the file, creating its folder when missing; false on failure.
bool WriteFileMakingFolder(const std::string& path, const std::vector<uint8_t>& bytes);
// Case-insensitive substring test.
bool PathContains(const char* path, const char* part);

int TexLoadRaw(Texture* texture, const char* path);
