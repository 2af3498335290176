#include "presentation/helmet_skin.h"

#include <algorithm>
#include <strings.h>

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
