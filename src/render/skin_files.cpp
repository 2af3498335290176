#include "render/skin_files.h"

#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/log.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/render_device.h"
#include "render/image.h"
#include "render/texture_local.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Numbered UI texts.
constexpr int CouldNotLoadText = 53, CouldNotSaveText = 54;

std::string SkinPath(const char* folder, const char* fullName, const char* extension) {
    return std::string("data\\") + folder + "\\" + fullName + extension;
}

int Failed(int text, const std::string& path) {
    char line[160];
    snprintf(line, sizeof line, "%s : ^L%s", UiText(text), path.c_str());
    UiMessage(line, ColourError);
    return 0;
}

} // namespace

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
    return !platform::FileTimeMinutes(SkinPath("skins_dds", fullName, ".dds"), dds) || dds < jpeg;
}
