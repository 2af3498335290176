#pragma once
// Textures: the record and the set of all textures by name (compared without
// regard to case, so a texture used by many objects is loaded once), binding
// to the eight stages with the mip LOD bias of the detail class, the fallback
// texture, the two block surfaces of the render-ahead wait, what a device
// reset does to textures, and loading texture files (".raw" images with their
// alpha companions, DDS, JPEG and the grey ".jbw" variant) with the DDS cache.
//
// Texture operations return 0 for success and a negative value for failure.

#include "platform/render_device.h"

#include <cstddef>
#include <cstdint>

struct Texture {
    platform::GpuHandle device = 0;
    uint32_t width = 0, height = 0;
    uint32_t format = 0;
    uint32_t pool = platform::gpu_flag::kPoolManaged; ///< default pool for render targets
    bool renderTarget = false;               ///< kept in the default pool; released by a reset
    uint8_t averageColour[4] = {0, 0, 0, 0}; ///< red, green, blue averages of a ".raw" image
    uint8_t alphaRef = 0;                    ///< 128 for alpha-tested textures
    uint8_t detailClass = 0;                 ///< 0..3, selects the mip LOD bias; never lowered
    uint8_t flags = 0;                       ///< bit 1: released by a reset, to be re-created
    uint16_t id = 0;                         ///< skins: a lower id was used longer ago
    int mipLevels = 0;  ///< asked for at creation; after a file load, what the texture has
    char path[64] = {}; ///< the file it was loaded from
    char name[35] = {}; ///< the key of the set
    // The load settings (TexLoad) of the last file load, so that the file can
    // be loaded again alike.
    uint8_t loadKind = 0;
    bool loadCompression = true;
    bool loadOutput32 = false;
    bool loadFromMemory = false; ///< made from pixels or a file image in memory
    int loadMipLevels = 0, loadMaxRawSide = 0;
};

// Mip LOD bias per detail class ("MIP_0".."MIP_3").
// Program lifetime: from the settings.
extern float MipLodBias[4];

// False for a name that could leave its folder as part of a file name: one
// holding '\\', '/', ':' or "..". Texture and skin names from other players
// and downloads become file names.
bool TexNameIsSafe(const char* name);
// 1..65534, then 1 again.
uint16_t TexNextId();
void TexInit(Texture* texture, const char* name);
// The record of that name in any letter case, or null.
Texture* TexFind(const char* name);
// Calls f with every named record, in the set's order (by name, case ignored).
void TexForEachNamed(void (*f)(Texture* texture, void* context), void* context);
// Reuses the record of the name or makes one. width or height 0 makes a record
// without device texture. mipLevels 0 is the full chain. On failure the record
// is released and freed and -1 returned.
int TexCreate(const char* name, uint32_t width, uint32_t height, uint32_t format, Texture** out,
              bool renderTarget, int detailClass, int mipLevels, uint16_t id);
// An unnamed render-target texture (one level, default pool). Null on failure.
Texture* TexCreateRenderTarget(uint32_t width, uint32_t height, uint32_t format);
// The record of the name with its class raised, else a load by kind; a failed
// load gives the fallback texture.
Texture* TexGet(const char* name, int detailClass);
// Chooses the file by TexLoad.kind and loads it; out is the fallback texture
// on failure and the error code of TexLoadFile is returned.
int TexLoadByKind(const char* name, Texture** out, int detailClass);

void TexBind(uint32_t stage, Texture* texture);
// TexBind; on stage 0 also alpha test from the texture's alpha reference.
void TexApply(Texture* texture, uint32_t stage);
// Every stage bound to the texture's device texture (null: every stage) gets none.
void TexUnbind(Texture* texture);
void TexUnbindAll();
// Makes the next binding set the LOD bias again.
void TexForgetDetailClass();
Texture* FallbackTexture();
platform::GpuHandle BlockSurface(int index);

// Removes the record from the set when it has a device texture, and releases
// that. The record itself stays allocated.
void TexRelease(Texture* texture);
void TexReleaseDevice(Texture* texture);
// TexRelease and free.
void TexDelete(Texture* texture);
void TexRemoveFromSet(Texture* texture);

void TexRestoreDefaults();
void TexReleaseVolatile();
int TexRecreateVolatile();
void TexFreeAll(bool recreateFallback);
void TexFreeAllFinal();
void CreateBlockSurfaces();
void ReleaseBlockSurfaces();

// Shadow textures, filled by the shadow maps and emptied here.
constexpr int kShadowTextureSlots = 64;
constexpr int kShadowAtlasSlots = 4;
// Device lifetime.
extern Texture* ShadowTextures[kShadowTextureSlots];
extern Texture* ShadowAtlasTextures[kShadowAtlasSlots];
// Empties both tables, clears the shadow failure code and drops the frame's
// shadow slots; the shadow maps make their textures again on first use.
void TexFreeShadowTextures();

// Bytes of all levels of the record's device texture; all records.
uint64_t TexMemorySize(const Texture* texture);
uint64_t TexMemoryTotal();

// Load settings: globals that callers set around a load and restore after.
struct TextureLoadSettings {
    int kind = 0; ///< 0 pictures, 1 skins, 2 and 3 the other skin sets, 4 training pictures
    bool compression = true;      ///< DXT formats and the DDS cache
    int mipLevels = 0;            ///< 0: the full chain
    bool output32 = false;        ///< uncompressed ".raw" textures become X8R8G8B8
    uint8_t* preloaded = nullptr; ///< red, green, blue, alpha bytes; ".raw" loads take these
    int preloadedSide = 0;
    const uint8_t* memoryImage = nullptr; ///< a file image other loads decode instead
    size_t memoryImageSize = 0;
    int maxRawSide = 0;            ///< 0: no limit
    int errorState = 0;            ///< of the last load: 0 none, 1 invalid size, 2 too big
    bool compressedFormats = true; ///< DXT1 and DXT3 both usable on the device
};
// Program lifetime: from the settings and the device's capabilities.
extern TextureLoadSettings TexLoad;

// Loads again what the loaded textures were loaded from, after a change of
// the settings that shape them: with pictures the ".raw" images (their size
// follows "Half Tex Res"), with skins the local skins whose file follows
// "Local Skins DDS". Materials keep their records; a texture whose file no
// longer loads keeps its old picture. Returns the count of textures loaded
// again. Render targets, textures made in memory and downloaded skins are
// left alone.
int TexReloadFiles(bool pictures, bool skins);

// Alpha kinds of ".raw" textures by the companion's suffix.
enum RawKind { kRawOpaque = 0, kRawAlpha1 = 1, kRawAlpha4 = 4, kRawAlpha8 = 8, kRawAlphaOnly = 32 };

// Loads the file into the record of the name: 0, -1 empty path or a bad ".raw"
// (see TexLoad.errorState), -2 a file that cannot be opened, -3 an image that
// cannot be decoded or saved, -4 a ".raw" texture that cannot be created.
int TexLoadFile(const char* name, const char* path, Texture** out, int detailClass, uint16_t id);
// The alpha kind of a ".raw" path (by the suffix before ".raw"); returns the
// path's length.
size_t RawSuffixKind(const char* path, int& kind, bool& alphaTest, int& mipLevels);
uint32_t RawTextureFormat(int kind);
uint32_t RawCompressedFormat(int kind);
// Halves a side x side image in place (red, green, blue, alpha bytes), rows
// packed at the new side. side must be 2 or more.
void BoxHalve(uint8_t* pixels, int side, int kind);
// Writes the alpha of a side x side image (red, green, blue, alpha bytes; halved
// in place between levels) into the square cell (cellX, cellY) of each of the
// first levels of an alpha-only (A8) texture.
void TexFillAlphaMips(Texture* texture, uint8_t* pixels, int side, int cellX, int cellY,
                      int levels);
