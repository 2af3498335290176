#include "presentation/helmet_skin.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "render/skin_files.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

int (*HelmetSkinDownload)(const char* skin, bool highRes) = nullptr;

HelmetSkinChoice ChooseHelmetSkin(const char* skin, const HelmetSkinFacts& f) {
    HelmetSkinChoice c;
    if (!skin || !skin[0] || strcasecmp(skin, "DEFAULT") == 0) return c;
    if (f.painted) {
        c.useSkin = true;
        return c;
    }
    const int state = f.helmetSkins == 2 ? 3 : 2;
    // A downloaded copy is kept when it is at least as new as the older of
    // the skin's stamp and the reference time, or when nothing would fetch a
    // newer one.
    if (f.downloaded != 0 &&
        (f.downloaded >= std::min(f.skinMinutes, f.referenceMinutes) || !f.serviceFlag ||
         f.helmetSkins == 0 || f.downloadBlocked || f.dedicated)) {
        c.useSkin = true;
        c.sourceState = state;
        return c;
    }
    c.requestDownload = true;
    return c;
}

void ChooseHelmetTexture(const char* skin, uint32_t skinMinutes, char* name, int size,
                         int* sourceState) {
    *sourceState = 1;
    std::snprintf(name, size_t(size), "%s_DEFAULT", HelmetCode);
    if (!skin || !skin[0] || !SkinNameValid(skin) || strcasecmp(skin, "DEFAULT") == 0) return;
    HelmetSkinFacts f;
    f.painted = CarSkinExists(HelmetCode, skin);
    f.helmetSkins = Config.helmetSkins;
    char path[64];
    std::snprintf(path, sizeof path, "data\\%s\\%s_%s.dds",
                  f.helmetSkins == 2 ? "skins_y" : "skins_x", HelmetCode, skin);
    f.downloaded = f.painted ? 0 : GetFileMinutes(path);
    f.skinMinutes = skinMinutes;
    f.referenceMinutes = uint32_t(Timing.StartTimeMinutes);
    // Without the downloader a copy on disk is kept whatever its age.
    f.serviceFlag = HelmetSkinDownload != nullptr;
    const HelmetSkinChoice c = ChooseHelmetSkin(skin, f);
    if (c.requestDownload && (!HelmetSkinDownload || !HelmetSkinDownload(skin, f.helmetSkins == 2)))
        UiMessageF(ColourSystem, "%s %s_%s", "Can't load skin :", HelmetCode, skin);
    if (!c.useSkin) return;
    *sourceState = c.sourceState;
    std::snprintf(name, size_t(size), "%s_%s", HelmetCode, skin);
}
