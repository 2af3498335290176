/*
 * Turns a car code and a skin name into a file time, checking both names before any path is built
 * from them.
 */
#include "core/base/skin_stamp.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"

#include <string>
#include <strings.h>

uint32_t SkinFileStamp(const char* carCode, const char* skin) {
    if (!carCode || !skin || !SkinNameValid(carCode) || !SkinNameValid(skin) ||
        strcasecmp(skin, "DEFAULT") == 0)
        return 0;
    const std::string full = std::string(carCode) + "_" + skin;
    const uint32_t painted =
        Config.localSkinsDds ? 0 : GetFileMinutes(("data\\skins\\" + full + ".jpg").c_str());
    // A zero JPEG time falls through to the DDS copy.
    return painted ? painted : GetFileMinutes(("data\\skins_dds\\" + full + ".dds").c_str());
}
