// ".raw" textures: headerless square images of side N (a power of two from 1
// to 4096), rows from the top, 3 bytes a pixel (red, green, blue): N x N x 3
// bytes. An alpha companion holds N x N alpha bytes in the same order; its
// name is the colour file's name with a suffix before ".raw" that gives the
// alpha kind:
//   (none) kind 0  R5G6B5 / DXT1        ALPHA  kind 4  A4R4G4B4 / DXT3
//   ATEST  kind 1  A1R5G5B5 / DXT1,     ALP24  kind 8  A8R8G8B8 / DXT3, one level
//          alpha-tested at 128          AONLY  kind 32 A4R4G4B4 white / DXT1
//   ALP15  kind 1  A1R5G5B5 / DXT1
// A texture of an alpha kind is loaded by the companion's path; its colour
// file is optional (white without it). Compressed copies go to the DDS cache
// "data\dds\<texture name>.dds".

#include "core/base/config.h"
#include "core/base/file_limits.h"
#include "platform/files.h"
#include "render/device.h"
#include "render/texture_local.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace fmt = platform::gpu_format;

namespace {

struct Suffix {
    const char* text;
    int kind;
    bool alphaTest;
    bool oneLevel;
};

const Suffix Suffixes[] = {
    {"ATEST", kRawAlpha1, true, false},     {"ALP15", kRawAlpha1, false, false},
    {"ALPHA", kRawAlpha4, false, false},    {"ALP24", kRawAlpha8, false, true},
    {"AONLY", kRawAlphaOnly, false, false},
};

// A raw image in memory: side x side pixels of red, green, blue, alpha.
struct RawImage {
    std::vector<uint8_t> own; ///< empty when the pixels are the preloaded image's
    uint8_t* pixels = nullptr;
    int side = 0;
};

int SideOf(size_t bytes, size_t bytesPerPixel) {
    for (int n = 1; n <= 4096; n *= 2) {
        if (size_t(n) * size_t(n) * bytesPerPixel == bytes) return n;
    }
    return 0;
}

// Reads the colour file and the companion into side x side pixels; 0 or -1
// with the error state set.
int ReadRawFiles(const char* path, int kind, int maxSide, std::vector<uint8_t>& pixels, int& side,
                 uint32_t sums[3]) {
    std::vector<uint8_t> colour, alpha;
    bool haveColour = false;
    if (kind == kRawOpaque) {
        if (!platform::ReadWholeFile(path, colour, kImageFileLimit)) return -1;
        haveColour = true;
    } else {
        if (!platform::ReadWholeFile(path, alpha, kImageFileLimit)) return -1;
        bool alphaTest;
        int levels;
        std::string colourPath(path, RawSuffixKind(path, kind, alphaTest, levels));
        colourPath += ".raw";
        haveColour = platform::ReadWholeFile(colourPath, colour, kImageFileLimit);
    }
    side = haveColour ? SideOf(colour.size(), 3) : SideOf(alpha.size(), 1);
    size_t n = size_t(side) * size_t(side);
    if (side == 0 || (kind != kRawOpaque && alpha.size() < n)) {
        TexLoad.errorState = 1;
        return -1;
    }
    if (maxSide && maxSide < side) {
        TexLoad.errorState = 2;
        return -1;
    }
    pixels.assign(n * 4, 255);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &pixels[i * 4];
        if (haveColour) memcpy(p, &colour[i * 3], 3);
        p[3] = kind == kRawOpaque ? 0 : alpha[i];
        for (int c = 0; c < 3; ++c) sums[c] += p[c];
    }
    return 0;
}

// Reads a ".raw" image (or takes the preloaded one) into pixels, halving it
// once when asked and then while it is larger than the maximum texture size.
int ReadRawImage(const char* path, RawImage& out, int kind, int maxSide, bool reduceOnce,
                 uint8_t average[4]) {
    uint32_t sums[3] = {0, 0, 0};
    if (TexLoad.preloaded) {
        out.pixels = TexLoad.preloaded;
        out.side = TexLoad.preloadedSide;
    } else {
        if (ReadRawFiles(path, kind, maxSide, out.own, out.side, sums) != 0) return -1;
        out.pixels = out.own.data();
    }
    uint32_t n = uint32_t(out.side) * uint32_t(out.side);
    for (int c = 0; c < 3; ++c) average[c] = uint8_t(sums[c] / n);
    average[3] = 0;
    if (reduceOnce && out.side > 16) {
        BoxHalve(out.pixels, out.side, kind);
        out.side /= 2;
    }
    while (out.side > Config.textureSizeLimit && out.side > 1) {
        BoxHalve(out.pixels, out.side, kind);
        out.side /= 2;
    }
    return 0;
}

std::string CachePath(const Texture* t) {
    return std::string("data\\dds\\") + t->name + ".dds";
}

// A copy written before its image last changed (to the minute) would show the
// old picture: it is made again from the image.
bool CacheIsStale(const std::string& cache, const char* rawPath) {
    int64_t copy = 0, image = 0;
    return platform::FileTimeMinutes(rawPath, image) &&
           (!platform::FileTimeMinutes(cache, copy) || copy < image);
}

// Loads the cached DDS copy: 0 done, -1 missing, out of date or unusable.
int LoadFromCache(Texture* t, const char* rawPath, int kind, bool alphaTest, int levels) {
    std::vector<uint8_t> bytes;
    if (!TexNameIsSafe(t->name) || CacheIsStale(CachePath(t), rawPath) ||
        !platform::ReadWholeFile(CachePath(t), bytes, kImageFileLimit))
        return -1;
    LevelImage file, made;
    if (!ReadDds(bytes.data(), bytes.size(), file)) return -1;
    uint32_t side = file.width;
    if (Config.halfTexRes) {
        uint32_t head[5];
        ReadDdsHead(bytes.data(), bytes.size(), head);
        if (head[1] != 124 || head[4] != head[3] || side < 16 || side > 4096) return -1;
        if (side > 16) side /= 2;
    }
    uint32_t format =
        TexLoad.compressedFormats ? RawCompressedFormat(kind) : RawTextureFormat(kind);
    if (!ConvertLevels(file, format, side, side, uint32_t(levels), made)) return -1;
    platform::GpuHandle device = UploadLevels(made);
    if (!device) return -1;
    TakeTexture(t, device, made);
    if (alphaTest) t->alphaRef = 128;
    return 0;
}

// Replaces the uncompressed texture by a compressed one and writes the cache;
// any failure keeps the uncompressed texture.
void WriteCache(Texture* t, int kind, const std::vector<RgbaImage>& levels) {
    LevelImage image{RawTextureFormat(kind), levels[0].width, levels[0].height, {}};
    if (TexLoad.compressedFormats) image.format = RawCompressedFormat(kind);
    for (const RgbaImage& level : levels) {
        image.levels.push_back(
            EncodePixels(level.pixels.data(), level.width, level.height, image.format));
    }
    if (!TexNameIsSafe(t->name) || !WriteFileMakingFolder(CachePath(t), WriteDds(image))) return;
    if (!TexLoad.compressedFormats) return;
    platform::GpuHandle device = UploadLevels(image);
    if (!device) return;
    TexReleaseDevice(t);
    TakeTexture(t, device, image);
}

// The pixels of a level as they are encoded: white for alpha-only images,
// opaque for images without alpha.
RgbaImage LevelPixels(const uint8_t* pixels, int side, int kind) {
    RgbaImage level;
    level.width = level.height = uint32_t(side);
    level.pixels.assign(pixels, pixels + size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < level.pixels.size(); i += 4) {
        if (kind == kRawAlphaOnly) memset(&level.pixels[i], 255, 3);
        if (kind == kRawOpaque) level.pixels[i + 3] = 255;
    }
    return level;
}

} // namespace

size_t RawSuffixKind(const char* path, int& kind, bool& alphaTest, int& mipLevels) {
    kind = kRawOpaque;
    alphaTest = false;
    mipLevels = TexLoad.mipLevels;
    size_t length = strlen(path);
    for (const char* p = strcasestr(path, ".raw"); p; p = strcasestr(p + 1, ".raw"))
        length = size_t(p - path);
    if (length < 5) return length;
    for (const Suffix& s : Suffixes) {
        if (strncasecmp(path + length - 5, s.text, 5) != 0) continue;
        kind = s.kind;
        alphaTest = s.alphaTest;
        if (s.oneLevel) mipLevels = 1;
        return length - 5;
    }
    return length;
}

uint32_t RawTextureFormat(int kind) {
    switch (kind) {
    case kRawAlpha1:
        return fmt::kA1R5G5B5;
    case kRawAlpha4:
    case kRawAlphaOnly:
        return fmt::kA4R4G4B4;
    case kRawAlpha8:
        return fmt::kA8R8G8B8;
    default:
        return fmt::kR5G6B5;
    }
}

uint32_t RawCompressedFormat(int kind) {
    return kind == kRawAlpha4 || kind == kRawAlpha8 ? fmt::kDxt3 : fmt::kDxt1;
}

void BoxHalve(uint8_t* pixels, int side, int kind) {
    int half = side / 2;
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < half; ++x) {
            const uint8_t* q[4] = {
                &pixels[(size_t(2 * y) * size_t(side) + size_t(2 * x)) * 4],
                &pixels[(size_t(2 * y) * size_t(side) + size_t(2 * x + 1)) * 4],
                &pixels[(size_t(2 * y + 1) * size_t(side) + size_t(2 * x)) * 4],
                &pixels[(size_t(2 * y + 1) * size_t(side) + size_t(2 * x + 1)) * 4]};
            uint32_t s = q[0][3] + q[1][3] + q[2][3] + q[3][3];
            uint8_t out[4];
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = q[0][c] + q[1][c] + q[2][c] + q[3][c];
                uint32_t weighted =
                    q[0][c] * q[0][3] + q[1][c] * q[1][3] + q[2][c] * q[2][3] + q[3][c] * q[3][3];
                bool byAlpha = kind != kRawOpaque && kind != kRawAlphaOnly && s > 0;
                out[c] = uint8_t(byAlpha ? weighted / s : sum >> 2);
            }
            out[3] = kind == kRawOpaque || (kind != kRawAlphaOnly && s == 0) ? 0 : uint8_t(s >> 2);
            // The output pixel lies at or before every input pixel still to be read.
            memcpy(&pixels[(size_t(y) * size_t(half) + size_t(x)) * 4], out, 4);
        }
    }
}

int TexLoadRaw(Texture* t, const char* path) {
    int kind, levels;
    bool alphaTest;
    RawSuffixKind(path, kind, alphaTest, levels);
    bool cacheInUse = !TexLoad.preloaded && TexLoad.compression;
    bool cacheMissed = false;
    if (cacheInUse) {
        if (LoadFromCache(t, path, kind, alphaTest, levels) == 0) return 0;
        cacheMissed = true;
    }
    RawImage raw;
    bool reduceOnce = Config.halfTexRes && !cacheInUse;
    if (ReadRawImage(path, raw, kind, TexLoad.maxRawSide, reduceOnce, t->averageColour) != 0)
        return -1;
    if (alphaTest) t->alphaRef = 128;

    uint32_t format = TexLoad.output32 ? fmt::kX8R8G8B8 : RawTextureFormat(kind);
    LevelImage image{format, uint32_t(raw.side), uint32_t(raw.side), {}};
    uint32_t full = FullChainLevels(image.width, image.height);
    uint32_t cacheCount = levels <= 0 ? full : std::min(uint32_t(levels), full);
    uint32_t count = cacheMissed ? 1 : cacheCount;
    std::vector<RgbaImage> kept;
    int side = raw.side;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            BoxHalve(raw.pixels, side, kind);
            side /= 2;
        }
        RgbaImage level = LevelPixels(raw.pixels, side, kind);
        image.levels.push_back(
            EncodePixels(level.pixels.data(), level.width, level.height, format));
        if (cacheInUse) kept.push_back(std::move(level));
    }
    platform::GpuHandle device = UploadLevels(image);
    if (!device && kind == kRawAlpha8 && !TexLoad.output32) {
        image.format = fmt::kA4R4G4B4;
        for (size_t i = 0; i < kept.size(); ++i)
            image.levels[i] =
                EncodePixels(kept[i].pixels.data(), kept[i].width, kept[i].height, image.format);
        device = UploadLevels(image);
    }
    if (!device) return -4;
    TakeTexture(t, device, image);
    if (cacheInUse) {
        // The copy holds the whole chain it will be asked for, so that later loads take its
        // levels as they are instead of encoding the missing ones again at every start.
        for (uint32_t i = count; i < cacheCount; ++i) {
            BoxHalve(raw.pixels, side, kind);
            side /= 2;
            kept.push_back(LevelPixels(raw.pixels, side, kind));
        }
        WriteCache(t, kind, kept);
    }
    return 0;
}

void TexFillAlphaMips(Texture* texture, uint8_t* pixels, int side, int cellX, int cellY,
                      int levels) {
    if (!texture || !texture->device || !RenderDev.gpu) return;
    platform::GraphicsDevice& gpu = *RenderDev.gpu;
    for (int level = 0; level < levels && side > 0; ++level) {
        if (level > 0) {
            BoxHalve(pixels, side, kRawAlphaOnly);
            side /= 2;
        }
        platform::GpuHandle surface = gpu.GetSurfaceLevel(texture->device, uint32_t(level));
        if (!surface) return;
        platform::Rect cell{cellX * side, cellY * side, (cellX + 1) * side, (cellY + 1) * side};
        platform::LockedRect lock = gpu.LockSurface(surface, &cell, 0);
        if (lock.bits) {
            for (int y = 0; y < side; ++y) {
                uint8_t* row = static_cast<uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch);
                for (int x = 0; x < side; ++x)
                    row[x] = pixels[(size_t(y) * size_t(side) + size_t(x)) * 4 + 3];
            }
            gpu.UnlockSurface(surface);
        }
        gpu.ReleaseSurface(surface);
    }
}
