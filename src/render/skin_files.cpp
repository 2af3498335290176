/*
 * Finds, converts, loads and installs car skin images kept on disk under data. JPEG sources are
 * compressed to DXT1 DDS files, and a skin's file name is the car code, an underscore and the skin
 * name. Loading first picks a source, local files before downloaded ones, then hands it to the
 * texture loader through the shared TexLoad settings. Installing a download writes the DDS that
 * this choice later looks for and drops the texture already loaded under that name.
 */
#include "render/skin_files.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/render_device.h"
#include "render/frame.h"
#include "render/image.h"
#include "render/texture.h"
#include "render/texture_local.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// Numbered UI texts.
constexpr int CouldNotLoadText = 53, CouldNotSaveText = 54;

std::string SkinPath(const char* folder, const char* fullName, const char* extension) {
    return std::string("data\\") + folder + "\\" + fullName + extension;
}

// Returns 0 so that callers can report and fail in one statement. A path too long for the 160-byte
// line is cut off in the message.
int Failed(int text, const std::string& path) {
    char line[160];
    snprintf(line, sizeof line, "%s : ^L%s", UiText(text), path.c_str());
    UiMessage(line, ColourError);
    return 0;
}

} // namespace

// Returns 1 once the DDS is written, otherwise 0. A name unfit for a file fails silently, while
// load and save failures show a message.
int ConvertSkin(const char* fullName) {
    if (!NameFitsFileName(fullName)) return 0;
    LogPrintf("convert : %s", fullName);
    std::string jpeg = SkinPath("skins", fullName, ".jpg");
    std::vector<uint8_t> bytes;
    RgbaImage image;
    if (!platform::ReadWholeFile(jpeg, bytes, kImageFileLimit) ||
        !DecodeJpeg(bytes.data(), bytes.size(), image))
        return Failed(CouldNotLoadText, jpeg);
    LevelImage levels = BuildLevels(image, platform::gpu_format::kDxt1, 0);
    std::string dds = SkinPath("skins_dds", fullName, ".dds");
    if (!WriteFileMakingFolder(dds, WriteDds(levels))) return Failed(CouldNotSaveText, dds);
    return 1;
}

bool SkinNeedsConverting(const char* fullName) {
    if (!NameFitsFileName(fullName)) return false;
    int64_t jpeg = 0, dds = 0;
    if (!platform::FileTimeMinutes(SkinPath("skins", fullName, ".jpg"), jpeg)) return false;
    // A missing DDS counts as out of date. Times are in minutes, so a JPEG saved in the same
    // minute as its DDS does not trigger a conversion.
    return !platform::FileTimeMinutes(SkinPath("skins_dds", fullName, ".dds"), dds) || dds < jpeg;
}

bool CarSkinExists(const char* carCode, const char* skin) {
    if (!SkinNameValid(carCode) || !SkinNameValid(skin) || strcasecmp(skin, "DEFAULT") == 0)
        return false;
    std::string full = std::string(carCode) + "_" + skin;
    // With localSkinsDds set, a JPEG alone does not count as an existing skin; without it, either
    // file will do.
    if (!Config.localSkinsDds && platform::FileExists(SkinPath("skins", full.c_str(), ".jpg")))
        return true;
    return platform::FileExists(SkinPath("skins_dds", full.c_str(), ".dds"));
}

SkinSource ChooseSkinSource(const char* carCode, const char* skin) {
    SkinSource source;
    if (!SkinNameValid(carCode) || !SkinNameValid(skin) || strcasecmp(skin, "DEFAULT") == 0)
        return source;
    if (CarSkinExists(carCode, skin)) {
        BoundedCopy(source.skin, skin, sizeof source.skin);
        return source;
    }
    const bool helmet = strcasecmp(carCode, "HEL") == 0;
    // A setting of 2 selects kind 3 and skins_y, any other value kind 2 and skins_x. Only that one
    // folder is searched, so a skin present just in the other is not found.
    const int kind = (helmet ? Config.helmetSkins : Config.autoGetSkins) == 2 ? 3 : 2;
    const std::string full = std::string(carCode) + "_" + skin;
    if (platform::FileExists(SkinPath(kind == 3 ? "skins_y" : "skins_x", full.c_str(), ".dds"))) {
        source.kind = kind;
        BoundedCopy(source.skin, skin, sizeof source.skin);
    }
    return source;
}

bool LoadSkinTexture(const char* carCode, const char* skin) {
    // True here means only that nothing was attempted, not that a texture is loaded.
    if (!DeviceExists() || !SkinNameValid(carCode)) return true;
    const SkinSource source = ChooseSkinSource(carCode, skin);
    const std::string full = std::string(carCode) + "_" + source.skin;
    // TexLoad is shared state, so both fields are put back right after TexGet, before the result
    // is checked.
    const int savedKind = std::exchange(TexLoad.kind, source.kind);
    const bool savedCompression = TexLoad.compression;
    if (source.kind == 1) TexLoad.compression = Config.localSkinsDds != 0;
    const Texture* texture = TexGet(full.c_str(), 0);
    TexLoad.kind = savedKind;
    TexLoad.compression = savedCompression;
    if (texture && texture != FallbackTexture()) return true;
    Failed(CouldNotLoadText, source.skin);
    return false;
}

bool InstallDownloadedSkinImage(const char* carCode, const char* skin, bool highRes,
                                const uint8_t* jpeg, size_t size) {
    if (!SkinNameValid(carCode) || !SkinNameValid(skin)) return false;
    const std::string full = std::string(carCode) + "_" + skin;
    const std::string dds = SkinPath(highRes ? "skins_y" : "skins_x", full.c_str(), ".dds");
    RgbaImage image;
    // A skin image is 64 to 2048 pixels a side.
    const bool usable = DecodeJpeg(jpeg, size, image) && image.width >= 64 && image.width <= 2048 &&
                        image.height >= 64 && image.height <= 2048;
    if (!usable) {
        // A rejected image also removes any DDS installed earlier under this name.
        platform::RemoveFile(dds);
        return false;
    }
    LevelImage levels = BuildLevels(image, platform::gpu_format::kDxt1, 0);
    if (!WriteFileMakingFolder(dds, WriteDds(levels))) return Failed(CouldNotSaveText, dds) != 0;
    // Reached only after a successful write, so a failed save leaves the loaded texture in place.
    TexDelete(TexFind(full.c_str()));
    return true;
}
