// libFuzzer target for cutting a track's lightmap into strips: the sizes and
// pixels come from the track file. Without a device no textures are made, so
// each texture is filled into memory instead, and the car's strip is looked
// up at a position from the input.
//
// Input layout: width (int16), rows (int16), texture size (int16), overlap
// (int16), along (float), then the pixels (4 bytes each).

#include "render/lightmap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    int16_t sizes[4];
    float along;
    std::memcpy(sizes, data, sizeof sizes);
    std::memcpy(&along, data + 8, sizeof along);
    std::vector<uint32_t> pixels((size - 12) / 4);
    if (!pixels.empty()) std::memcpy(pixels.data(), data + 12, pixels.size() * 4);
    LightmapSet set;
    bool built = LightmapSetBuild(&set, sizes[0] & 1, sizes[0] >> 1, sizes[1], pixels.data(),
                                  pixels.size(), sizes[2], sizes[3]);
    if (built) {
        if (set.textureCount < 1 || int(set.textures.size()) != set.textureCount) abort();
        // Large textures are filled by the same loop; they only slow the run.
        if (set.textureSize <= 512) {
            std::vector<uint16_t> texels(size_t(set.textureSize) * size_t(set.textureSize));
            LightmapFillTexture(set, 0, texels.data(), size_t(set.textureSize) * 2);
            LightmapFillTexture(set, set.textureCount - 1, texels.data(),
                                size_t(set.textureSize) * 2);
        }
        LightmapPoint p = LightmapPointOf(set, along, 0.5f);
        if (p.strip < 0 || p.strip >= set.stripCount || p.texture >= set.textureCount) abort();
    }
    LightmapSetFree(&set);
    return 0;
}
