// The world's light map: the lightmap set that car drawing hands to each
// car's lightmapped camera.
#include "world/world.h"

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "render/lightmap.h"
#include "render/view.h"
#include "world/draw/world_draw.h"

#include <algorithm>
#include <vector>

LightmapSet WorldLightmap;

void FreeLightMap() {
    LightmapSetFree(&WorldLightmap);
}

// The set's textures were dropped with the device's and made again by its
// resource listener (LightmapsRebuildTextures), so the set stays current.
void ForgetLightMap() {}

void MakeDefaultLightMap() {
    if (!StartMode.graphics) return;
    // One colour from the camera's sun light, channel by channel.
    LightMapColour = DefaultLightMapColour();
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        int v = DefaultLightMapChannel(CurrentCamera ? CurrentCamera->sunLight[c] : 0);
        pixel |= uint32_t(v) << (8 * c);
    }
    std::vector<uint32_t> image(8 * 8, pixel);
    LightmapSetBuild(&WorldLightmap, Config.allow2xBlend == 0, 8, 8, image.data(), image.size(), 8,
                     0);
}
