// Loading texture files that are not ".raw" images: DDS and JPEG files, the
// grey ".jbw" variant of a JPEG, and file images held in memory (downloaded
// skins, which are also written out as DDS files). Images that are not a
// power of two on a side are stretched to the next one, as large as the
// device allows.

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/text.h"
#include "platform/files.h"
#include "render/device.h"
#include "render/texture_local.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fmt = platform::gpu_format;

// Settings for the next load, shared by the loaders. LoadIntoRecord copies them into the record,
// so that ReloadTexture can put them back and load the file the same way.
TextureLoadSettings TexLoad;

namespace {

bool IsDds(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && memcmp(bytes.data(), "DDS ", 4) == 0;
}

// The smallest power of two that is not below v, stopping at the limit, which should itself be a
// power of two. With a limit of 2048, 300 gives 512, 3000 gives 2048 and 0 gives 1.
uint32_t NextPowerOfTwo(uint32_t v, uint32_t limit) {
    uint32_t p = 1;
    while (p < v && p < limit) p <<= 1;
    return p;
}

uint32_t DeviceSideLimit() {
    uint32_t limit = RenderDev.caps.maxTextureSize;
    return limit ? std::min(limit, kMaxImageSide) : kMaxImageSide;
}

// Decodes a DDS or JPEG file image into levels of its own format (JPEG: one
// A8R8G8B8 level).
bool DecodeFileImage(const std::vector<uint8_t>& bytes, LevelImage& out) {
    if (IsDds(bytes)) return ReadDds(bytes.data(), bytes.size(), out);
    RgbaImage image;
    if (!DecodeJpeg(bytes.data(), bytes.size(), image)) return false;
    out = BuildLevels(image, fmt::kA8R8G8B8, 1);
    return true;
}

void MakeGrey(LevelImage& image) {
    std::vector<uint8_t> rgba;
    DecodePixels(image.levels[0].data(), image.levels[0].size(), image.format, image.width,
                 image.height, rgba);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The weights add up to 256, so the shift keeps white at 255; pure red gives 255 * 77 >> 8
        // = 76.
        uint32_t y = (rgba[i] * 77u + rgba[i + 1] * 150u + rgba[i + 2] * 29u) >> 8;
        rgba[i] = rgba[i + 1] = rgba[i + 2] = uint8_t(y);
    }
    image.levels.assign(1, EncodePixels(rgba.data(), image.width, image.height, fmt::kA8R8G8B8));
    image.format = fmt::kA8R8G8B8;
}

// Decodes the bytes and makes the device texture: the default size (the next
// powers of two within the device's limit), levels, the format. -3 on failure.
int CreateFromFileImage(Texture* t, const std::vector<uint8_t>& bytes, uint32_t format,
                        uint32_t levels, bool grey, LevelImage* keep) {
    LevelImage file, made;
    if (!DecodeFileImage(bytes, file)) return -3;
    if (grey) MakeGrey(file);
    uint32_t limit = DeviceSideLimit();
    // Each side is rounded up by itself: 300 x 200 becomes 512 x 256, so the proportions can
    // change.
    uint32_t w = NextPowerOfTwo(file.width, limit), h = NextPowerOfTwo(file.height, limit);
    if (!ConvertLevels(file, format, w, h, levels, made)) return -3;
    platform::GpuHandle device = UploadLevels(made);
    if (!device) return -3;
    TakeTexture(t, device, made);
    if (keep) *keep = std::move(made);
    return 0;
}

// A downloaded skin: made a DXT1 texture with the full chain and saved as the
// DDS file at the path.
int LoadMemoryImage(Texture* t, const char* path) {
    std::vector<uint8_t> bytes(TexLoad.memoryImage, TexLoad.memoryImage + TexLoad.memoryImageSize);
    LevelImage made;
    if (CreateFromFileImage(t, bytes, fmt::kDxt1, 0, false, &made) != 0) return -3;
    return WriteFileMakingFolder(path, WriteDds(made)) ? 0 : -3;
}

} // namespace

bool TexNameIsSafe(const char* name) {
    return !name[0] || NameFitsFileName(name);
}

bool PathContains(const char* path, const char* part) {
    return strcasestr(path, part) != nullptr;
}

// Creates each missing parent in turn: data\dds\a.dds makes data, then data\dds. A folder that
// cannot be made shows up only as a failed write.
bool WriteFileMakingFolder(const std::string& path, const std::vector<uint8_t>& bytes) {
    for (size_t slash = path.find_first_of("\\/"); slash != std::string::npos;
         slash = path.find_first_of("\\/", slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (!platform::IsDirectory(folder)) platform::MakeDirectory(folder);
    }
    return platform::WriteWholeFile(path, bytes.data(), bytes.size());
}

// The caller owns the returned handle. A failure at any level releases the whole texture, so a
// partly filled one does not get out.
platform::GpuHandle UploadLevels(const LevelImage& image) {
    if (!RenderDev.gpu || image.levels.empty()) return 0;
    platform::GraphicsDevice& gpu = *RenderDev.gpu;
    platform::GpuHandle texture =
        gpu.CreateTexture(image.width, image.height, uint32_t(image.levels.size()), 0, image.format,
                          platform::gpu_flag::kPoolManaged);
    if (!texture) return 0;
    bool block = IsBlockFormat(image.format);
    for (uint32_t i = 0; i < image.levels.size(); ++i) {
        uint32_t w = LevelSide(image.width, i), h = LevelSide(image.height, i);
        size_t rowBytes = LevelBytes(image.format, w, block ? 4 : 1);
        // Block formats store 4 x 4 pixels together, so a row here is a row of blocks: height 16
        // gives 4 rows, and height 2 still gives (2 + 3) / 4 = 1.
        uint32_t rows = block ? (h + 3) / 4 : h;
        platform::GpuHandle surface = gpu.GetSurfaceLevel(texture, i);
        platform::LockedRect lock =
            surface ? gpu.LockSurface(surface, nullptr, platform::gpu_flag::kLockDiscard)
                    : platform::LockedRect{};
        if (!lock.bits || size_t(lock.pitch) < rowBytes) {
            if (surface) gpu.ReleaseSurface(surface);
            gpu.ReleaseTexture(texture);
            return 0;
        }
        for (uint32_t y = 0; y < rows; ++y) {
            memcpy(static_cast<uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch),
                   image.levels[i].data() + y * rowBytes, rowBytes);
        }
        gpu.UnlockSurface(surface);
        gpu.ReleaseSurface(surface);
    }
    return texture;
}

// When the file has the wanted format and a level of exactly the wanted size, its encoded bytes
// are copied as they are and only missing smaller levels are made. Otherwise one level is decoded,
// resized if need be and encoded again with a new chain. The file must hold at least one level.
bool ConvertLevels(const LevelImage& file, uint32_t format, uint32_t width, uint32_t height,
                   uint32_t levels, LevelImage& out) {
    uint32_t full = FullChainLevels(width, height);
    uint32_t wanted = levels == 0 || levels > full ? full : levels;
    size_t first = 0;
    // Finds the level that already has the target size: a 512 x 512 file asked for at 256 x 256
    // starts at level 1.
    while (first < file.levels.size() && (LevelSide(file.width, uint32_t(first)) != width ||
                                          LevelSide(file.height, uint32_t(first)) != height)) {
        ++first;
    }
    if (file.format == format && first < file.levels.size()) {
        out = LevelImage{format, width, height, {}};
        // For a 256 x 256 target with a full chain of 9 levels, a file with one level gives take =
        // 1 and the loop below makes the other 8. take is at least 1, so back() and take - 1 are
        // valid.
        size_t take = std::min(size_t(wanted), file.levels.size() - first);
        out.levels.assign(file.levels.begin() + long(first),
                          file.levels.begin() + long(first + take));
        if (take == wanted) return true;
        RgbaImage level;
        level.width = LevelSide(width, uint32_t(take - 1));
        level.height = LevelSide(height, uint32_t(take - 1));
        const std::vector<uint8_t>& last = out.levels.back();
        if (!DecodePixels(last.data(), last.size(), format, level.width, level.height,
                          level.pixels)) {
            return false;
        }
        // Each level is halved from the decoded pixels of the one before, not from its encoded
        // form, so encoding losses do not add up.
        while (out.levels.size() < wanted) {
            level = HalveImage(level);
            out.levels.push_back(
                EncodePixels(level.pixels.data(), level.width, level.height, format));
        }
        return true;
    }
    bool sized = first < file.levels.size();
    size_t source = sized ? first : 0;
    RgbaImage image;
    image.width = LevelSide(file.width, uint32_t(source));
    image.height = LevelSide(file.height, uint32_t(source));
    if (!DecodePixels(file.levels[source].data(), file.levels[source].size(), file.format,
                      image.width, image.height, image.pixels)) {
        return false;
    }
    if (!sized) image = ResizeImage(image, width, height);
    out = BuildLevels(image, format, wanted);
    return !out.levels.empty() && !out.levels[0].empty();
}

// Overwrites the handle without releasing it, so a record that holds a texture goes through
// TexReleaseDevice first.
void TakeTexture(Texture* t, platform::GpuHandle device, const LevelImage& image) {
    t->device = device;
    t->format = image.format;
    t->width = image.width;
    t->height = image.height;
    t->mipLevels = int(image.levels.size());
}

namespace {

// The file into the record, whose path is set: TexLoadFile's codes.
int LoadIntoRecord(Texture* t, const char* path) {
    memset(t->averageColour, 0, sizeof t->averageColour);
    t->loadKind = uint8_t(TexLoad.kind);
    t->loadCompression = TexLoad.compression;
    t->loadOutput32 = TexLoad.output32;
    t->loadFromMemory = TexLoad.preloaded != nullptr || TexLoad.memoryImage != nullptr;
    t->loadMipLevels = TexLoad.mipLevels;
    t->loadMaxRawSide = TexLoad.maxRawSide;
    if (PathContains(path, ".raw")) return TexLoadRaw(t, path);
    if (TexLoad.memoryImage) return LoadMemoryImage(t, path);

    std::string file = path;
    uint32_t format = TexLoad.compression ? fmt::kDxt1 : fmt::kR5G6B5;
    uint32_t levels = uint32_t(TexLoad.mipLevels);
    bool grey = false;
    if (PathContains(path, ".dds")) {
        format = fmt::kDxt1;
        levels = 0;
    } else if (const char* jbw = strcasestr(path, ".jbw")) {
        // The grey variant is read from the JPEG of the same name: sign.jbw opens sign.jpg, while
        // the record keeps the .jbw path.
        file.replace(size_t(jbw - path), 4, ".jpg");
        format = fmt::kA8R8G8B8; // grey pixels; the device has no grey format
        grey = true;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes, kImageFileLimit)) return -2;
    return CreateFromFileImage(t, bytes, format, levels, grey, nullptr);
}

} // namespace

// The record enters the index before the file is read and stays there if loading fails, so TexGet
// answers later lookups with the fallback without trying the file again. With an empty path
// nothing is created and out is left untouched.
int TexLoadFile(const char* name, const char* path, Texture** out, int detailClass, uint16_t id) {
    TexLoad.errorState = 0;
    if (!path || !path[0]) return -1;
    if (TexCreate(name, 0, 0, 0, out, false, detailClass, -1, id) != 0) return -1;
    Texture* t = *out;
    // TexCreate with size 0 leaves a reused record's old texture in place; it goes here, before
    // the loader overwrites the handle.
    TexReleaseDevice(t);
    BoundedCopy(t->path, path, sizeof t->path);
    return LoadIntoRecord(t, path);
}

namespace {

struct ReloadPass {
    bool pictures = false, skins = false;
    std::vector<Texture*> due;
    int reloaded = 0;
};

// The file the texture is to be loaded from again, "" for none: a local skin
// from its painted JPEG while "Local Skins DDS" is off and the JPEG exists,
// else from its compressed copy, only when that is not the file it came from;
// a ".raw" picture from its own file.
std::string ReloadPath(const Texture& t, const ReloadPass& pass) {
    if (!t.path[0] || t.renderTarget || t.loadFromMemory) return {};
    if (t.loadKind == 1) {
        if (!pass.skins || !TexNameIsSafe(t.name)) return {};
        std::string path = std::string("data\\skins\\") + t.name + ".jpg";
        if (Config.localSkinsDds || !platform::FileExists(path))
            path = std::string("data\\skins_dds\\") + t.name + ".dds";
        // A skin already loaded from the chosen file needs no work, while raw pictures below are
        // loaded again from the same path.
        return strcasecmp(path.c_str(), t.path) == 0 ? std::string() : path;
    }
    if (pass.pictures && t.loadKind == 0 && PathContains(t.path, ".raw")) return t.path;
    return {};
}

// Loads into a temporary record, so that a failed load leaves the old texture in use, and then
// moves the result over. The original record stays at its address with its id and detail class, so
// pointers to it remain valid.
bool ReloadTexture(Texture* t, const std::string& path) {
    const TextureLoadSettings saved = TexLoad;
    TexLoad.kind = t->loadKind;
    // Skins follow the present setting, as that decides their file; other textures repeat the
    // compression they were loaded with.
    TexLoad.compression = t->loadKind == 1 ? Config.localSkinsDds != 0 : t->loadCompression;
    TexLoad.output32 = t->loadOutput32;
    TexLoad.mipLevels = t->loadMipLevels;
    TexLoad.maxRawSide = t->loadMaxRawSide;
    // Otherwise LoadIntoRecord could take pixels waiting for another load instead of the file.
    TexLoad.preloaded = nullptr;
    TexLoad.memoryImage = nullptr;
    TexLoad.memoryImageSize = 0;
    Texture fresh;
    // The name is needed because the raw loader builds its cache path from it.
    TexInit(&fresh, t->name);
    BoundedCopy(fresh.path, path.c_str(), sizeof fresh.path);
    const int result = LoadIntoRecord(&fresh, fresh.path);
    TexLoad = saved;
    if (result != 0 || !fresh.device) {
        if (fresh.device && RenderDev.gpu) Gpu().ReleaseTexture(fresh.device);
        return false;
    }
    TexReleaseDevice(t);
    t->device = fresh.device;
    t->format = fresh.format;
    t->width = fresh.width;
    t->height = fresh.height;
    t->mipLevels = fresh.mipLevels;
    t->alphaRef = fresh.alphaRef;
    std::memcpy(t->averageColour, fresh.averageColour, sizeof t->averageColour);
    std::memcpy(t->path, fresh.path, sizeof t->path);
    // The other load settings were taken from this record, so only the compression can differ.
    t->loadCompression = fresh.loadCompression;
    return true;
}

} // namespace

// Counts only the textures replaced; those not due or whose load failed keep what they had.
int TexReloadFiles(bool pictures, bool skins) {
    if (!RenderDev.gpu) return 0;
    ReloadPass pass;
    pass.pictures = pictures;
    pass.skins = skins;
    // The set is walked first: a load may write to it.
    TexForEachNamed([](Texture* t, void* p) { static_cast<ReloadPass*>(p)->due.push_back(t); },
                    &pass);
    for (Texture* t : pass.due) {
        const std::string path = ReloadPath(*t, pass);
        if (path.empty()) continue;
        if (ReloadTexture(t, path)) ++pass.reloaded;
    }
    return pass.reloaded;
}
