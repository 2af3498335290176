#pragma once
// Lightmaps: a track's light along its closed path (one row per step along
// the path, a fixed number of pixels across) cut into overlapping strips laid
// side by side into square textures, and the camera that projects the strip
// under a car onto the car's body from above (and gives the car's reflection
// map its matrix).
//
// Source image: rows x width pixels, 4 bytes each: red, green, blue and an
// ignored byte (a little-endian 32-bit value 0x??BBGGRR). Row 0 follows the
// last row (the path is closed).
//
// A set keeps a copy of its source, so that its textures are made again after
// the device dropped every texture (LightmapsForgetTextures, then
// LightmapsRebuildTextures: the device resource listener).

#include "render/state_cache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Texture;

struct LightmapSet {
    int width = 0;       ///< W: pixels across a strip
    int rows = 0;        ///< R: rows of the whole lightmap
    int textureSize = 0; ///< T: pixels
    int overlap = 0;     ///< B: rows shared by consecutive strips
    int advance = 0;     ///< T - B: new rows per strip
    int stripsPerTexture = 0;
    int stripCount = 0;
    int textureCount = 0;
    bool brightened = false;
    std::vector<Texture*> textures; ///< "!!LMAP%02d"; an entry is none when it could not be made
    std::vector<uint32_t> source;   ///< rows x width pixels, kept for rebuilding
};

void LightmapSetInit(LightmapSet* set);
// Cuts the source into textures of T x T 1-5-5-5 texels. The track world
// passes T = 512 and B = 32. Brightened doubles the light (when 2x texture
// blending is not allowed). Sizes that cannot be laid out (W not within 1..T,
// R below 1, B not within 0..T-1, T not within 1..4096, a source shorter
// than R x W) build nothing and return false. A texture that cannot be made
// stays none and the others are still filled.
bool LightmapSetBuild(LightmapSet* set, bool brightened, int width, int rows,
                      const uint32_t* source, size_t sourcePixels, int textureSize, int overlap);
// Deletes every texture and forgets the source; the counts become 0.
void LightmapSetFree(LightmapSet* set);

// The 1-5-5-5 texel of a source pixel (top bit 0): each channel c / 8, or
// with brightening the smaller of c / 4 and 31.
uint16_t LightmapTexel(uint32_t pixel, bool brightened);
// The source row at which strip n starts.
int LightmapStripStart(const LightmapSet& set, int strip);
// Fills texture i's T x T texels (pitch in bytes between rows).
void LightmapFillTexture(const LightmapSet& set, int texture, uint16_t* texels, size_t pitch);

// Device resource listener: every built set drops its texture records (the
// engine is about to free all textures) / makes its textures again.
void LightmapsForgetTextures();
void LightmapsRebuildTextures();

// A car's camera: the fifteen light values of the default camera and the
// position of the car on the lightmap. Refreshed before each draw of the car
// and made current with UseCamera.
class LightmappedCamera final : public Camera {
public:
    DefaultCamera light; ///< the light values k1..k15
    float across = 0.5f; ///< position across the strip, in strip widths
    float along = 0.5f;  ///< position along the loop, 0..1
    float metresPerTexelAcross = 1;
    float metresPerTexelAlong = 1;
    float sine = 1, cosine = 0; ///< heading relative to the lightmap's direction
    float gradient = 0;         ///< rise of the ground per unit along
    const LightmapSet* set = nullptr;
    int textureIndex = 0; ///< of the texture holding the car's strip; written by Apply
    float reflectionStrength = 1;

    void Apply() override;
    Texture* LightmapTile() const override;
};

// Lightmap coordinates of the car's strip: the strip index, the texture index
// and the car's texture point (G across, K along), for a set and a camera.
struct LightmapPoint {
    int strip = 0, texture = 0, column = 0;
    float g = 0, k = 0;
};
LightmapPoint LightmapPointOf(const LightmapSet& set, float along, float across);
